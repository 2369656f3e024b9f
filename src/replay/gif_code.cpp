#include "replay/gif_code.h"

#include <algorithm>
#include <array>
#include <vector>

namespace td {

namespace {

constexpr int largestCodeWidth = 12;
// The last entry a decoder's table holds; the coder begins a new table rather
// than fill it, as decoders expect.
constexpr int lastEntry = (1 << largestCodeWidth) - 1;
constexpr int symbols = 16;
constexpr std::uint16_t none = 0;  // no string goes on this way (entry 0 is never a child)

// Codes, least significant bit first, into the blocks of at most 255 bytes.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(int code, int width) {
        bits_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            byte(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void finish() {
        if (count_ > 0) byte(static_cast<char>(bits_ & 0xFF));
        if (!block_.empty()) flushBlock();
        out_ += '\0';
    }

private:
    void byte(char b) {
        block_ += b;
        if (block_.size() == 255) flushBlock();
    }
    void flushBlock() {
        out_ += static_cast<char>(block_.size());
        out_ += block_;
        block_.clear();
    }
    std::string& out_;
    std::string block_;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

}  // namespace

bool appendPictureCode(const std::uint8_t* values, const std::uint8_t* other, std::size_t count,
                       TableFull whenFull, FreePixel free, std::string& out, std::size_t sizeLimit) {
    const bool likeBefore = free == FreePixel::likeTheOneBefore;
    // The smallest code size that holds every value (a GIF's is at least 2).
    int highest = 0;
    for (std::size_t i = 0; i < count; ++i) highest = std::max<int>(highest, values[i]);
    int codeSize = 2;
    while ((1 << codeSize) <= highest) ++codeSize;
    // A second value must fit the same code size, or it is not offered.
    const int limit = 1 << codeSize;
    out += static_cast<char>(codeSize);
    BitWriter bits(out);
    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;

    // next[entry][value]: the entry of that string followed by the value. One
    // table for every picture of the thread, left empty after each: only the
    // entries a picture used are emptied again.
    thread_local std::vector<std::array<std::uint16_t, symbols>> next(lastEntry + 1);
    int width = codeSize + 1;
    int nextEntry = endCode + 1;
    struct Emptied {
        std::vector<std::array<std::uint16_t, symbols>>& table;
        const int& roots;
        const int& used;
        ~Emptied() {
            for (int v = 0; v < roots; ++v) table[static_cast<std::size_t>(v)].fill(none);
            for (int e = roots + 2; e < used; ++e) table[static_cast<std::size_t>(e)].fill(none);
        }
    } emptied{next, clearCode, nextEntry};
    bool full = false;
    bool filled = false;
    // While a full table is kept: bits spent and pixels coded since, and how
    // well the table coded while it filled.
    std::size_t fullBits = 0, fullPixels = 0;
    std::size_t tableBits = 0, tablePixels = 0;
    auto clear = [&] {
        bits.put(clearCode, width);
        for (int e = endCode + 1; e < nextEntry; ++e) next[static_cast<std::size_t>(e)].fill(none);
        for (int v = 0; v < clearCode; ++v) next[static_cast<std::size_t>(v)].fill(none);
        width = codeSize + 1;
        nextEntry = endCode + 1;
        full = false;
        tableBits = tablePixels = 0;
    };
    bits.put(clearCode, width);
    if (count == 0) {
        bits.put(endCode, width);
        bits.finish();
        return false;
    }
    auto second = [&](std::size_t i) -> int {
        if (!other || other[i] == noOtherValue || other[i] >= limit) return -1;
        return other[i];
    };

    int current = values[0];
    // Of the two values a free pixel may take, the one the pixel before took
    // comes first: runs of either kind go on.
    int lastChosen = current;
    std::size_t stringLength = 1;
    for (std::size_t i = 1; i < count; ++i) {
        const int own = values[i];
        const int alt = second(i);
        const auto& children = next[static_cast<std::size_t>(current)];
        const std::uint16_t byOwn = children[static_cast<std::size_t>(own)];
        const std::uint16_t byAlt = alt >= 0 ? children[static_cast<std::size_t>(alt)] : none;
        int chosen = -1;
        if (byAlt != none && alt == lastChosen && likeBefore)
            chosen = alt;
        else if (byOwn != none)
            chosen = own;
        else if (byAlt != none)
            chosen = alt;
        if (chosen >= 0) {
            current = children[static_cast<std::size_t>(chosen)];
            lastChosen = chosen;
            ++stringLength;
            continue;
        }
        // The string ends here: out with it, and the string with this pixel
        // after it becomes an entry.
        bits.put(current, width);
        if (out.size() > sizeLimit) return false;  // longer than what it is measured against
        const int start = alt >= 0 && alt == lastChosen && likeBefore ? alt : own;
        if (!full) {
            tableBits += static_cast<std::size_t>(width);
            tablePixels += stringLength;
            if (nextEntry >= (1 << width) && width < largestCodeWidth) ++width;
            if (nextEntry >= lastEntry) {
                filled = true;
                if (whenFull == TableFull::clearAtOnce) {
                    clear();
                } else {
                    full = true;
                    fullBits = fullPixels = 0;
                }
            } else {
                next[static_cast<std::size_t>(current)][static_cast<std::size_t>(start)] =
                    static_cast<std::uint16_t>(nextEntry++);
            }
        } else {
            fullBits += static_cast<std::size_t>(width);
            fullPixels += stringLength;
            // A table that no longer fits the pictures codes worse than it did
            // while it filled: a new one pays once it does so by a fifth.
            if (fullPixels >= 4096 && fullBits * tablePixels * 5 > tableBits * fullPixels * 6) clear();
        }
        current = start;
        lastChosen = start;
        stringLength = 1;
    }
    bits.put(current, width);
    if (!full && nextEntry >= (1 << width) && width < largestCodeWidth) ++width;
    bits.put(endCode, width);
    bits.finish();
    return filled;
}

}  // namespace td
