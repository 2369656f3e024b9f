/*
 * Feeds a table of typed dial strings to parseDialString and writes each result as its kind, a
 * space and its text, so that a wrong kind and a wrong text fail the same comparison.
 */
#include "host/ports/modem/dial_string.h"

#include <gtest/gtest.h>

namespace td::line {
namespace {

struct Case {
    const char* typed;
    const char* expected;  // "number 5551234", "host my-home.example.net", or "" for nothing to dial
};

class DialStrings : public ::testing::TestWithParam<Case> {};

TEST_P(DialStrings, NumbersAreCleanedHostsAreKept) {
    auto parsed = parseDialString(GetParam().typed);
    std::string got;
    // With nothing to dial, got stays empty and matches the "" rows.
    if (parsed) got = (parsed->kind == DialString::Kind::number ? "number " : "host ") + parsed->text;
    EXPECT_EQ(got, GetParam().expected) << "typed '" << GetParam().typed << "'";
}

// The T of Tmy-home.example.net goes, yet tankhost and pc-2.lan keep their first letter: these
// rows fix where a dial prefix ends and a name begins.
INSTANTIATE_TEST_SUITE_P(
    Modem, DialStrings,
    ::testing::Values(
        Case{"my-home.example.net", "host my-home.example.net"},
        Case{"  my-home.example.net  ", "host my-home.example.net"}, Case{"T5551234", "number 5551234"},
        Case{"P555-1234", "number 5551234"}, Case{"T 2", "number 2"}, Case{"t2", "number 2"},
        Case{"T(0)99 555 12-34", "number 0995551234"}, Case{"9,,555,1234", "number 95551234"},
        Case{"T9W5551234", "number 95551234"}, Case{"TW5551234", "number 5551234"},
        Case{"Tmy-home.example.net", "host my-home.example.net"},
        Case{"T my-home.example.net", "host my-home.example.net"}, Case{"tankhost", "host tankhost"},
        Case{"pc-2.lan", "host pc-2.lan"}, Case{"T192.168.1.20:2302", "host 192.168.1.20:2302"},
        Case{"P[::1]:2301", "host [::1]:2301"}, Case{"[2001:db8::7]:2301,", "host [2001:db8::7]:2301"},
        Case{"www.example.net", "host www.example.net"}, Case{"T", ""}, Case{"  ", ""}, Case{"", ""}));

}  // namespace
}  // namespace td::line
