#pragma once
// The reader that the shape and the tune language share: blanks and tabs are
// skipped, letters count in either case, numbers carry optional signs and may be
// "=" with a three-byte reference to a variable, read when it is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace td {

class ShapeRefs;

class MacroReader {
public:
    // References are read from `refs`, the table of the game whose text it is.
    MacroReader(std::string_view text, ShapeRefs& refs) : text_(text), refs_(refs) {}

    // Skips blanks; true when nothing but blanks is left.
    bool atEnd();
    // The next character after blanks, letters in upper case; 0 at the end.
    char peek();
    // Takes the next character after blanks (upper case); 0 at the end.
    char next();
    // Takes the very next character if it is `wanted` (either case), blanks not skipped.
    bool takeDirect(char wanted);
    // Takes the next character after blanks if it is `wanted`.
    bool take(char wanted);
    // A number stands here unless the text ends or a letter comes next.
    bool numberFollows();
    // Signs, then a reference or up to five digits; a 16-bit value.
    std::int16_t readNumber();
    // The three bytes of a text reference, directly here (after "X"), and the
    // text behind them; copied, so that the text may change while it is read.
    std::string readTextReference();

private:
    void skipBlanks();
    std::int16_t readReference();
    std::int16_t readDigits();

    std::string_view text_;
    ShapeRefs& refs_;
    std::size_t at_ = 0;
};

// A referenced single or double as the languages use it: rounded to the nearest
// whole number (halves to even) as 32 bits, then the low 16 bits with the sign
// of the 32-bit result.
std::int16_t referencedInteger(double value);

// How deep "X" may nest texts in texts; a text that names itself fails.
inline constexpr int mostNestedTexts = 16;

// Rounds to the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double value);

}  // namespace td
