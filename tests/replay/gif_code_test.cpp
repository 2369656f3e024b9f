#include "replay/gif_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace td {
namespace {

// Reads the code back as any GIF decoder does: the blocks joined, then the
// codes, least significant bit first, growing a string table that starts
// again at each clear code and stops growing when it is full.
std::vector<std::uint8_t> decode(const std::string& coded) {
    const int codeSize = static_cast<unsigned char>(coded.at(0));
    std::string data;
    std::size_t at = 1;
    while (static_cast<unsigned char>(coded.at(at)) != 0) {
        const std::size_t n = static_cast<unsigned char>(coded[at]);
        data += coded.substr(at + 1, n);
        at += n + 1;
    }
    EXPECT_EQ(at + 1, coded.size()) << "bytes after the last block";
    const int clear = 1 << codeSize, end = clear + 1;
    std::vector<std::vector<std::uint8_t>> table;
    auto reset = [&] {
        table.clear();
        for (int v = 0; v < clear; ++v) table.push_back({static_cast<std::uint8_t>(v)});
        table.emplace_back();
        table.emplace_back();
    };
    reset();
    std::vector<std::uint8_t> out, previous;
    int width = codeSize + 1;
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t next = 0;
    for (;;) {
        while (held < width && next < data.size()) {
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[next++])) << held;
            held += 8;
        }
        if (held < width) {
            ADD_FAILURE() << "no end code";
            return out;
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        held -= width;
        if (code == clear) {
            reset();
            width = codeSize + 1;
            previous.clear();
            continue;
        }
        if (code == end) return out;
        std::vector<std::uint8_t> entry;
        if (code < static_cast<int>(table.size()))
            entry = table[static_cast<std::size_t>(code)];
        else if (code == static_cast<int>(table.size()) && !previous.empty()) {
            entry = previous;
            entry.push_back(previous[0]);
        } else {
            ADD_FAILURE() << "code " << code << " not in the table";
            return out;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        if (!previous.empty() && table.size() < 4096) {
            previous.push_back(entry[0]);
            table.push_back(previous);
        }
        if (table.size() == (1u << width) && width < 12) ++width;
        previous = entry;
    }
}

// Pictures that fill the string table several times over, and free pixels
// everywhere: whatever the coder chooses, each pixel reads back as its own
// value or its second one.
TEST(GifCode, EveryPixelReadsBackAsOneOfItsValues) {
    std::uint32_t seed = 7;
    auto random = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    struct Case {
        const char* what;
        std::size_t count;
        int colours;
        int freeEvery;  // every n-th pixel free (0: none)
        int runs;       // a value holds for this many pixels
    } cases[] = {
        {"nothing", 0, 2, 0, 1},
        {"one pixel", 1, 2, 0, 1},
        {"noise of 16 colours", 200000, 16, 0, 1},
        {"noise of 3 colours, free pixels", 200000, 3, 3, 1},
        {"runs of 8 colours, mostly free", 300000, 8, 1, 40},
        {"one long run", 500000, 1, 2, 500000},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> values(c.count), other(c.count, noOtherValue);
        std::uint8_t v = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            if (i % static_cast<std::size_t>(c.runs) == 0)
                v = static_cast<std::uint8_t>(random() % c.colours);
            values[i] = v;
            if (c.freeEvery && random() % c.freeEvery == 0)
                other[i] = static_cast<std::uint8_t>(random() % c.colours);
        }
        for (TableFull whenFull : {TableFull::clearAtOnce, TableFull::keepWhileItPays})
            for (FreePixel free : {FreePixel::ownFirst, FreePixel::likeTheOneBefore}) {
                std::string coded;
                appendPictureCode(values.data(), other.data(), c.count, whenFull, free, coded);
                const std::vector<std::uint8_t> back = decode(coded);
                ASSERT_EQ(back.size(), c.count) << c.what;
                for (std::size_t i = 0; i < c.count; ++i)
                    ASSERT_TRUE(back[i] == values[i] || back[i] == other[i]) << c.what << " at " << i;
            }
    }
}

// The code size follows the highest value: a picture of four colours codes in
// two bits to begin with, one of the sixteen in four.
TEST(GifCode, TheCodeSizeIsTheSmallestThatHoldsTheValues) {
    for (const auto& [highest, size] : {std::pair{0, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {15, 4}}) {
        const std::vector<std::uint8_t> values{0, static_cast<std::uint8_t>(highest)};
        std::string coded;
        appendPictureCode(values.data(), nullptr, values.size(), TableFull::clearAtOnce, FreePixel::ownFirst,
                          coded);
        EXPECT_EQ(coded[0], size) << highest;
        EXPECT_EQ(decode(coded), values);
    }
}

}  // namespace
}  // namespace td
