// The players on this network at the modem's command line: what &L shows, and
// which of a list's numbers, a phonebook's numbers and a player's name ATD dials.
#include <gtest/gtest.h>

#include "host/ports/modem/modem_brain.h"

namespace td::line {
namespace {

const LanPlayers twoPlayers{true,
                            {{"Bob's laptop", {"192.168.1.21", 2301}, false},
                             {"Tom on box", {"192.168.1.22", 2400}, true}}};

// What the game reads and where a dial goes, with the brain given `live` as the
// players there are now and `listed` as &L's answer once it is asked.
struct Run {
    std::string replies, dialled;
};

Run typeWith(const std::vector<std::string>& lines, const LanPlayers& live, const LanPlayers& listed) {
    static const Phonebook book;  // 1 and 2: this program's own modems
    ModemBrain brain({"COM1", "listening", 9600, "alice on gamebox"}, book);
    brain.setLanPlayers(live);
    Run run;
    double now = 0;
    for (const std::string& line : lines) {
        brain.fromTerminal(line + "\r", now += 1);
        for (const auto& a : brain.takeActions()) {
            if (a.kind == ModemBrain::Action::Kind::listPlayers) brain.showLanPlayers(listed);
            if (a.kind == ModemBrain::Action::Kind::dial) {
                run.dialled += a.text + (a.style == CallStyle::modem ? " modem;" : ";");
                brain.dialFailed(ModemResult::noCarrier, "x", now);  // back to commands
            }
        }
    }
    run.replies = brain.takeToTerminal();
    return run;
}

TEST(ModemPlayers, TheListIsNumberedAndSaysWhyWhenEmpty) {
    struct Case {
        LanPlayers listed;
        std::string shown;
    } cases[] = {
        {twoPlayers,
         "\r\n1 Bob s laptop 192.168.1.21:2301\r\n2 Tom on box 192.168.1.22:2400 in a call\r\n\r\nOK\r\n"},
        {LanPlayers{true, {}}, "\r\nplayer list: no other players on this network\r\n\r\nOK\r\n"},
        {LanPlayers{false, {}}, "\r\nplayer list: no mDNS daemon running\r\n\r\nOK\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(typeWith({"AT&L"}, {}, c.listed).replies, c.shown);
}

TEST(ModemPlayers, TheListWaitsForTheNetworkAndComesOnce) {
    const Phonebook book;
    ModemBrain brain({}, book);
    brain.fromTerminal("ATE0&L\r", 0);
    ASSERT_EQ(brain.takeActions().size(), 1u);
    EXPECT_EQ(brain.takeToTerminal(), "") << "no OK before the list";
    EXPECT_TRUE(brain.listingPlayers());
    brain.showLanPlayers(LanPlayers{true, {}});
    brain.showLanPlayers(twoPlayers);  // late news: nobody asked any more
    EXPECT_EQ(brain.takeToTerminal(), "\r\nplayer list: no other players on this network\r\n\r\nOK\r\n");
}

// A number is the list's once &L has shown it, as long as the list has that
// number; otherwise, before any list and after ATZ, the phonebook's. A name is
// a player's when one of them has it, in any capitals and with the characters
// the list shows as blanks; otherwise a host.
TEST(ModemPlayers, DialPrecedence) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string dialled;
    } cases[] = {
        {"a number before any list is the phonebook's", {"ATD1"}, "127.0.0.1:2301;"},
        {"a listed number is the list's", {"AT&L", "ATD1", "ATDT 2"}, "192.168.1.21:2301 modem;192.168.1.22:2400 modem;"},
        {"a number past the list's end is the phonebook's", {"AT&L", "ATD3"}, ""},
        {"Z forgets the list", {"AT&L", "ATZ", "ATD2"}, "127.0.0.1:2302;"},
        {"DL dials the list's player again", {"AT&L", "ATD2", "ATDL"}, "192.168.1.22:2400 modem;192.168.1.22:2400 modem;"},
        {"a name as the list shows it", {"ATDbob s LAPTOP"}, "192.168.1.21:2301 modem;"},
        {"a name as announced", {"ATD Bob's laptop "}, "192.168.1.21:2301 modem;"},
        {"a name starting with T is not a tone dial", {"ATDTom on box"}, "192.168.1.22:2400 modem;"},
        {"any other name is a host", {"ATDgamebox.local"}, "gamebox.local:2301;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeWith(c.lines, twoPlayers, twoPlayers).dialled, c.dialled) << c.what;
    // Number 3 is in neither list nor phonebook.
    EXPECT_NE(typeWith({"AT&L", "ATD3"}, twoPlayers, twoPlayers).replies.find("number 3 is not in the phonebook"),
              std::string::npos);
}

}  // namespace
}  // namespace td::line
