#pragma once
// The compressed pixels of one GIF picture: the LZW code of its colour indices,
// as a GIF holds it (the code size byte, then blocks of at most 255 bytes, then
// an empty block).
//
// A pixel may carry a second value that shows the same on screen: one that did
// not change from the picture before can be its own colour or the see-through
// one. The coder then takes, pixel by pixel, whichever value lets the string it
// is matching go on, which keeps runs that plain see-through would break (an
// unchanged black next to a changed black).
#include <cstddef>
#include <cstdint>
#include <string>

namespace td {

// No second value.
inline constexpr std::uint8_t noOtherValue = 0xFF;

// When the string table is full: begin a new one at once (what every coder
// does), or go on with the full one while it still codes well.
enum class TableFull { clearAtOnce, keepWhileItPays };

// Which value a free pixel takes where both let the string go on: the one the
// pixel before took, or its own.
enum class FreePixel { likeTheOneBefore, ownFirst };

// Codes `count` values (each below 16) into `out`, appending. `other`, when not
// null, holds each pixel's second value or noOtherValue. True when the string
// table filled up (else `whenFull` made no difference). Once `out` grows past
// `sizeLimit` the coding stops there, unfinished: it has lost to another.
bool appendPictureCode(const std::uint8_t* values, const std::uint8_t* other, std::size_t count,
                       TableFull whenFull, FreePixel free, std::string& out,
                       std::size_t sizeLimit = static_cast<std::size_t>(-1));

}  // namespace td
