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

// Codes, least significant bit first, into one buffer, cut into the blocks of
// at most 255 bytes at the end.
class BitWriter {
public:
    explicit BitWriter(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
    void put(std::uint32_t code, int width) {
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        if (count_ >= 32) {
            const char four[4] = {static_cast<char>(bits_ & 0xFF), static_cast<char>(bits_ >> 8 & 0xFF),
                                  static_cast<char>(bits_ >> 16 & 0xFF),
                                  static_cast<char>(bits_ >> 24 & 0xFF)};
            bytes_.append(four, 4);
            bits_ >>= 32;
            count_ -= 32;
        }
    }
    // What the code takes in the file so far: the code size, the bytes, a
    // length before each block and the empty block at the end.
    std::size_t fileBytes() const {
        const std::size_t bytes = bytes_.size() + static_cast<std::size_t>(count_ + 7) / 8;
        return 2 + bytes + (bytes + 254) / 255;
    }
    void finish(int codeSize, std::string& out) {
        for (; count_ > 0; count_ -= 8, bits_ >>= 8) bytes_ += static_cast<char>(bits_ & 0xFF);
        out.reserve(out.size() + fileBytes());
        out += static_cast<char>(codeSize);
        for (std::size_t at = 0; at < bytes_.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes_.size() - at);
            out += static_cast<char>(n);
            out.append(bytes_, at, n);
        }
        out += '\0';
    }

private:
    std::string& bytes_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// The string table. Besides the usual tree (each entry's children by the
// value that follows), the entries that only add more of one value to a
// string form a chain: s+v, s+vv, s+vvv... for a string s that does not end
// in v (or for no string at all: v, vv, vvv...). Every string's beginnings
// are in the table too, so a chain has no gaps, and a run of n more v from
// any entry of it is at most n places further along.
struct Strings {
    std::vector<std::array<std::uint16_t, symbols>> next =
        std::vector<std::array<std::uint16_t, symbols>>(lastEntry + 1);
    std::array<std::uint8_t, lastEntry + 1> last{};      // the value each entry's string ends in
    std::array<std::uint16_t, lastEntry + 1> chainOf{};  // the chain each entry is in
    std::array<std::uint16_t, lastEntry + 1> place{};    // and where: 1 for s+v
    std::vector<std::vector<std::uint16_t>> chains;      // [0] the string s, then the entries
    std::size_t chainsUsed = 0;

    // Empties the entries a picture used (so that the next one finds the
    // tree empty), and starts the chains of the single values again.
    void begin(int roots, int used) {
        for (int v = 0; v < roots; ++v) next[static_cast<std::size_t>(v)].fill(none);
        for (int e = roots + 2; e < used; ++e) next[static_cast<std::size_t>(e)].fill(none);
        for (std::size_t c = 0; c < chainsUsed; ++c) chains[c].clear();
        chainsUsed = 0;
        for (int v = 0; v < roots; ++v) {
            const auto chain = newChain(none);
            chains[chain].push_back(static_cast<std::uint16_t>(v));
            last[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
            chainOf[static_cast<std::size_t>(v)] = chain;
            place[static_cast<std::size_t>(v)] = 1;
        }
    }
    std::uint16_t newChain(std::uint16_t before) {
        if (chainsUsed == chains.size()) chains.emplace_back();
        chains[chainsUsed].push_back(before);
        return static_cast<std::uint16_t>(chainsUsed++);
    }
    // The string of `from` followed by v becomes `entry`.
    void add(int from, int v, int entry) {
        const auto f = static_cast<std::size_t>(from);
        const auto e = static_cast<std::size_t>(entry);
        next[f][static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(entry);
        last[e] = static_cast<std::uint8_t>(v);
        if (last[f] == v) {
            // `from` ends the chain of its value, or it would have this child.
            chainOf[e] = chainOf[f];
            place[e] = static_cast<std::uint16_t>(place[f] + 1);
        } else {
            chainOf[e] = newChain(static_cast<std::uint16_t>(from));
            place[e] = 1;
        }
        chains[chainOf[e]].push_back(static_cast<std::uint16_t>(entry));
    }
};

}  // namespace

struct PictureCoder::Scratch {
    Strings table;
    std::string bytes;
};

PictureCoder::PictureCoder() : scratch_(std::make_unique<Scratch>()) {}
PictureCoder::~PictureCoder() = default;

PictureCode appendPictureCode(const PixelRun* runs, std::size_t count, TableFull whenFull, std::string& out,
                              std::size_t sizeLimit) {
    return PictureCoder().append(runs, count, whenFull, out, sizeLimit);
}

PictureCode PictureCoder::append(const PixelRun* runs, std::size_t count, TableFull whenFull,
                                 std::string& out, std::size_t sizeLimit) {
    // The smallest code size that holds every value (a GIF's is at least 2).
    int highest = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (runs[i].length) highest = std::max<int>(highest, runs[i].value);
    int codeSize = 2;
    while ((1 << codeSize) <= highest) ++codeSize;
    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;

    Strings& table = scratch_->table;
    BitWriter bits(scratch_->bytes);
    int width = codeSize + 1;
    int nextEntry = endCode + 1;
    table.begin(clearCode, nextEntry);
    struct Emptied {
        Strings& table;
        const int& roots;
        const int& used;
        ~Emptied() { table.begin(roots, used); }
    } emptied{table, clearCode, nextEntry};

    PictureCode result;
    bool full = false;  // and kept
    auto clear = [&] {
        bits.put(static_cast<std::uint32_t>(clearCode), width);
        table.begin(clearCode, nextEntry);
        width = codeSize + 1;
        nextEntry = endCode + 1;
    };
    bits.put(static_cast<std::uint32_t>(clearCode), width);

    int current = -1;  // the entry of the string being matched
    for (std::size_t r = 0; r < count; ++r) {
        const int v = runs[r].value;
        std::uint32_t left = runs[r].length;
        while (left > 0) {
            const std::uint16_t child =
                current < 0 ? none
                            : table.next[static_cast<std::size_t>(current)][static_cast<std::size_t>(v)];
            if (current >= 0 && child == none) {
                // The string ends here: out with it, and the string with this
                // pixel after it becomes an entry.
                bits.put(static_cast<std::uint32_t>(current), width);
                if (bits.fileBytes() > sizeLimit) return result;  // longer than what it is measured against
                if (!full) {
                    if (nextEntry >= (1 << width) && width < largestCodeWidth) ++width;
                    if (nextEntry < lastEntry) {
                        table.add(current, v, nextEntry++);
                    } else {
                        result.filled = true;
                        if (whenFull == TableFull::clearAtOnce)
                            clear();
                        else
                            full = true;
                    }
                }
                current = v;
            } else {
                current = current < 0 ? v : child;
            }
            --left;
            // The string now ends in v: the rest of the run goes along its chain
            // as far as the table knows it.
            if (left > 0) {
                const auto e = static_cast<std::size_t>(current);
                const std::vector<std::uint16_t>& chain = table.chains[table.chainOf[e]];
                const std::size_t place = table.place[e];
                const std::size_t further = std::min<std::size_t>(left, chain.size() - 1 - place);
                current = chain[place + further];
                left -= static_cast<std::uint32_t>(further);
            }
        }
    }
    if (current >= 0) bits.put(static_cast<std::uint32_t>(current), width);
    if (!full && nextEntry >= (1 << width) && width < largestCodeWidth) ++width;
    bits.put(static_cast<std::uint32_t>(endCode), width);
    if (bits.fileBytes() > sizeLimit) return result;
    bits.finish(codeSize, out);
    result.complete = true;
    return result;
}

}  // namespace td
