#pragma once
// The compressed pixels of one GIF picture: the LZW code of its colour indices,
// as a GIF holds it (the code size byte, then blocks of at most 255 bytes, then
// an empty block).
//
// The pixels come as runs of one value. The game's pictures are mostly long
// runs (the field's black, the see-through of what did not change, every
// screen pixel repeated at the larger scales), and the coder follows a run
// along the strings it already knows a whole string at a time, so that the
// work goes with the codes it writes rather than with the pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace td {

// `length` pixels of one colour index (below 16).
struct PixelRun {
    std::uint8_t value = 0;
    std::uint32_t length = 0;
};

// When the string table is full: begin a new one at once (what every coder
// does), or code the rest of the picture with the full one (better where the
// rest looks like what filled it, as the larger scales' repeated rows do).
enum class TableFull { clearAtOnce, keepToTheEnd };

// What coding one picture came to.
struct PictureCode {
    bool filled = false;    // the string table filled up (else `whenFull` made no difference)
    bool complete = false;  // false: it grew past the size limit and was left unfinished
};

// The coder of a file's pictures. Its string table (some 150 KB) and its buffer
// serve picture after picture: each picture empties only what it used.
class PictureCoder {
public:
    PictureCoder();
    ~PictureCoder();
    PictureCoder(const PictureCoder&) = delete;
    PictureCoder& operator=(const PictureCoder&) = delete;

    // Appends the code of `count` runs to `out`. Once what it appends would be
    // longer than `sizeLimit` bytes the coding stops there, unfinished: it has
    // lost to another way of coding the same picture.
    PictureCode append(const PixelRun* runs, std::size_t count, TableFull whenFull, std::string& out,
                       std::size_t sizeLimit = static_cast<std::size_t>(-1));

private:
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

// One picture coded by a coder of its own.
PictureCode appendPictureCode(const PixelRun* runs, std::size_t count, TableFull whenFull, std::string& out,
                              std::size_t sizeLimit = static_cast<std::size_t>(-1));

}  // namespace td
