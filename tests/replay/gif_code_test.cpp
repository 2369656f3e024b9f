#include "replay/gif_code.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::uint8_t> pixelsOf(const std::vector<PixelRun>& runs) {
    std::vector<std::uint8_t> out;
    for (const PixelRun& r : runs) out.insert(out.end(), r.length, r.value);
    return out;
}

// Pictures that fill the string table several times over, and runs of every
// length, also of many rows that repeat (as the larger scales make them):
// each pixel reads back as it was, whichever way the coder goes on when the
// table is full.
TEST(GifCode, EveryPixelReadsBackAsItWas) {
    std::uint32_t seed = 7;
    auto random = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    struct Case {
        const char* what;
        std::size_t count;
        int colours;
        int longestRun;
        int rowRepeats;  // each row of 640 pixels this many times (0: no rows)
    } cases[] = {
        {"nothing", 0, 2, 1, 0},
        {"one pixel", 1, 2, 1, 0},
        {"noise of 16 colours", 200000, 16, 1, 0},
        {"short runs of 3 colours", 300000, 3, 6, 0},
        {"runs of 8 colours up to 5000 long", 2000000, 8, 5000, 0},
        {"rows of 5 colours, each 6 times", 640 * 6 * 400, 5, 40, 6},
        {"one long run", 3000000, 1, 3000000, 0},
    };
    for (const Case& c : cases) {
        std::vector<PixelRun> runs;
        std::vector<PixelRun> row;
        std::size_t pixels = 0;
        while (pixels < c.count) {
            const auto length = std::min<std::size_t>(c.count - pixels, 1 + random() % c.longestRun);
            const auto value = static_cast<std::uint8_t>(random() % c.colours);
            if (c.rowRepeats == 0) {
                runs.push_back({value, static_cast<std::uint32_t>(length)});
                pixels += length;
                continue;
            }
            // A row of 640, then again.
            std::size_t inRow = 0;
            row.clear();
            while (inRow < 640) {
                const auto n = std::min<std::size_t>(640 - inRow, 1 + random() % c.longestRun);
                row.push_back(
                    {static_cast<std::uint8_t>(random() % c.colours), static_cast<std::uint32_t>(n)});
                inRow += n;
            }
            for (int k = 0; k < c.rowRepeats; ++k) runs.insert(runs.end(), row.begin(), row.end());
            pixels += 640u * static_cast<std::size_t>(c.rowRepeats);
        }
        const std::vector<std::uint8_t> pixelsIn = pixelsOf(runs);
        for (TableFull whenFull : {TableFull::clearAtOnce, TableFull::keepToTheEnd}) {
            std::string coded;
            const PictureCode result = appendPictureCode(runs.data(), runs.size(), whenFull, coded);
            EXPECT_TRUE(result.complete) << c.what;
            const std::vector<std::uint8_t> back = decode(coded);
            ASSERT_EQ(back.size(), pixelsIn.size()) << c.what;
            EXPECT_TRUE(back == pixelsIn) << c.what;
        }
    }
}

// The code size follows the highest value: a picture of four colours codes in
// two bits to begin with, one of the sixteen in four.
TEST(GifCode, TheCodeSizeIsTheSmallestThatHoldsTheValues) {
    for (const auto& [highest, size] : {std::pair{0, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {15, 4}}) {
        const std::vector<PixelRun> runs{{0, 1}, {static_cast<std::uint8_t>(highest), 1}};
        std::string coded;
        appendPictureCode(runs.data(), runs.size(), TableFull::clearAtOnce, coded);
        EXPECT_EQ(coded[0], size) << highest;
        EXPECT_EQ(decode(coded), pixelsOf(runs));
    }
}

// A way of coding that comes out longer than the size it must beat stops, and
// leaves what it was appending to as it was; one exactly as long is finished.
TEST(GifCode, CodingStopsOnceLongerThanTheLimit) {
    std::vector<PixelRun> runs;
    for (int i = 0; i < 50000; ++i) runs.push_back({static_cast<std::uint8_t>(i * 7 % 11), 1 + i % 3u});
    std::string whole = "head";
    ASSERT_TRUE(appendPictureCode(runs.data(), runs.size(), TableFull::clearAtOnce, whole).complete);
    const std::size_t size = whole.size() - 4;
    for (const std::size_t limit : {std::size_t{0}, size / 2, size - 1, size}) {
        std::string out = "head";
        const PictureCode result =
            appendPictureCode(runs.data(), runs.size(), TableFull::clearAtOnce, out, limit);
        EXPECT_EQ(result.complete, limit >= size) << limit;
        EXPECT_EQ(out, limit >= size ? whole : "head") << limit;
    }
}

}  // namespace
}  // namespace td
