// Number texts both ways. The whole input is a received text for textToNumber;
// its first four bytes are also a single and its first two an int16, whose wire
// texts (the number text without blanks) must read back as the opponent reads
// them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "link/text_to_number.h"
#include "machine/display.h"
#include "machine/number_text.h"

namespace {

std::string wireText(float value) {
    std::string text = td::numberText(value);
    std::erase(text, ' ');
    return text;
}

bool hasDecimalDigit(std::string_view text) {
    for (char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// True when the text, blanks left out, starts with "&H" (hexadecimal digits
// need no decimal digit).
bool startsHexadecimal(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') kept += c;
    return kept.size() >= 2 && kept[0] == '&' && (kept[1] == 'H' || kept[1] == 'h');
}

void readsAnyText(std::string_view text) {
    const double value = td::textToNumber(text);
    td::fuzz::require(!std::isnan(value), "a text read as no number");
    if (!hasDecimalDigit(text) && !startsHexadecimal(text))
        td::fuzz::require(value == 0, "a text without digits read as a number other than 0");
}

void singleRoundTrip(float value) {
    if (!std::isfinite(value)) return;
    const std::string wire = wireText(value);
    const double read = td::textToNumber(wire);
    // The opponent reads a wire number exactly as the C library reads a decimal.
    td::fuzz::require(read == std::strtod(wire.c_str(), nullptr),
                      "a wire number read differently from strtod");
    const auto back = static_cast<float>(read);
    // Seven digits do not tell every single apart, but the text read back must
    // give the same text again ...
    td::fuzz::require(wireText(back) == wire, "a wire number read back gives another wire text");
    // ... and a single that seven digits do tell apart comes back as itself.
    char seven[32];
    std::snprintf(seven, sizeof seven, "%.6e", static_cast<double>(value));
    if (std::strtof(seven, nullptr) == value)
        td::fuzz::require(back == value, "a single of seven digits read back as another single");
}

void int16RoundTrip(std::int16_t value) {
    std::string wire = td::numberText(value);
    std::erase(wire, ' ');
    td::fuzz::require(td::textToNumber(wire) == value, "an int16 wire number read back as another number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    td::fuzz::endsInFailureOrReturn(
        [&] {
            readsAnyText(text);
            if (size >= 4) {
                float value = 0;
                std::memcpy(&value, data, sizeof value);
                singleRoundTrip(value);
            }
            if (size >= 2) {
                std::int16_t value = 0;
                std::memcpy(&value, data, sizeof value);
                int16RoundTrip(value);
            }
        },
        {});
    return 0;
}
