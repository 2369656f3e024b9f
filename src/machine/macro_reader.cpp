/*
 * Moves one cursor, at_, forward through a text and hands out characters, 16-bit numbers and
 * referenced texts. Every take leaves the cursor just past what it took, and nothing steps back,
 * so the order of calls decides the meaning. Bad references, and numbers out of range or too long,
 * end in fail().
 */
#include "machine/macro_reader.h"

#include <cmath>

#include "base/ascii.h"
#include "base/failure.h"
#include "machine/shape_refs.h"

namespace td {

namespace {
constexpr int mostDigits = 5;
}  // namespace

double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double diff = value - below;
    if (diff < 0.5) return below;
    if (diff > 0.5) return below + 1.0;
    // An exact half: 2.5 gives 2 and 3.5 gives 4. It holds below zero too: -2.5 has the floor -3,
    // which is odd, so the result is -2.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::int16_t referencedInteger(double value) {
    const double whole = roundHalfEven(value);
    // Beyond 32 bits (or not a number) the value has no integer form at all.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) fail(failure::illegalFunctionCall);
    const auto wide = static_cast<std::int32_t>(whole);
    std::uint16_t low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide) & 0xFFFFu);
    // Without this a negative value could turn positive: -65535 has the low bits 0x0001, which
    // become 0x8001, or -32767. Positive values simply wrap, 40000 to -25536.
    if (wide < 0) low |= 0x8000u;
    return static_cast<std::int16_t>(low);
}

void MacroReader::skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
}

bool MacroReader::atEnd() {
    skipBlanks();
    return at_ >= text_.size();
}

char MacroReader::peek() {
    // A zero byte in the text gives the same answer as the end; only atEnd() tells them apart.
    if (atEnd()) return 0;
    return upper(text_[at_]);
}

char MacroReader::next() {
    if (atEnd()) return 0;
    return upper(text_[at_++]);
}

bool MacroReader::takeDirect(char wanted) {
    if (at_ < text_.size() && upper(text_[at_]) == upper(wanted)) {
        ++at_;
        return true;
    }
    return false;
}

bool MacroReader::take(char wanted) {
    skipBlanks();
    return takeDirect(wanted);
}

bool MacroReader::numberFollows() {
    // Punctuation counts as a number too: readNumber() then gives 0 and may leave the cursor where
    // it is.
    return !atEnd() && !isLetter(text_[at_]);
}

std::int16_t MacroReader::readNumber() {
    // Signs in a loop, not by recursion: a text of a million signs is still read.
    bool negated = false;
    for (;;) {
        skipBlanks();
        if (takeDirect('+')) continue;
        if (!takeDirect('-')) break;
        negated = !negated;
    }
    const std::int16_t value = takeDirect('=') ? readReference() : readDigits();
    // Negation works in 16 bits, as the value itself does.
    return negated ? static_cast<std::int16_t>(-static_cast<std::uint16_t>(value)) : value;
}

std::int16_t MacroReader::readReference() {
    // No blanks are skipped here, since the three raw bytes may themselves equal a blank. The
    // subtraction cannot wrap, as at_ never passes the size.
    if (text_.size() - at_ < 3) fail(failure::illegalFunctionCall);
    const auto typeCode = static_cast<std::uint8_t>(text_[at_]);
    const auto handle = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text_[at_ + 1]) |
                                                   static_cast<std::uint8_t>(text_[at_ + 2]) << 8);
    at_ += 3;
    if (typeCode >= 9) fail(failure::illegalFunctionCall);
    const double value = refs_.value(typeCode, handle);
    if (typeCode == 2) return static_cast<std::int16_t>(value);
    return referencedInteger(value);
}

std::string MacroReader::readTextReference() {
    if (text_.size() - at_ < 3) fail(failure::illegalFunctionCall);
    const auto typeCode = static_cast<std::uint8_t>(text_[at_]);
    const auto handle = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text_[at_ + 1]) |
                                                   static_cast<std::uint8_t>(text_[at_ + 2]) << 8);
    at_ += 3;
    return refs_.text(typeCode, handle);
}

std::int16_t MacroReader::readDigits() {
    std::uint16_t value = 0;
    int digits = 0;
    while (digits < mostDigits && at_ < text_.size() && isDigit(text_[at_])) {
        // Wraps at 16 bits: 99999 becomes 34463, returned as -31073.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text_[at_] - '0'));
        ++digits;
        ++at_;
    }
    // Five digits must end the text: a sixth character of any kind is refused.
    if (digits == mostDigits && at_ < text_.size()) fail(failure::illegalFunctionCall);
    // One ";" directly after the digits belongs to the number; after a blank it stays unread.
    if (digits > 0) takeDirect(';');
    return static_cast<std::int16_t>(value);
}

}  // namespace td
