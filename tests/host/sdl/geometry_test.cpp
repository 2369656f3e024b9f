#include "host/sdl/geometry.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(WindowGeometry, DefaultScaleIsTheLargestMultipleOf640x480ThatFits) {
    struct Row {
        Size usable;
        int scale;
    };
    const Row rows[] = {
        {{800, 600}, 1},    // one window only
        {{1280, 984}, 1},   // 960 rows inside leave no room for the title bar
        {{1920, 1040}, 2},  // a full-HD desktop with a panel
        {{2560, 1400}, 2},  // 1440 rows would not fit
        {{3840, 2120}, 4},  // 4K
        {{5120, 1000}, 1},  // the height decides
        {{400, 300}, 1},    // never below one
    };
    for (const Row& row : rows) {
        EXPECT_EQ(defaultWindowScale(row.usable), row.scale) << row.usable.w << "x" << row.usable.h;
    }
    EXPECT_EQ(windowSizeForScale(3), (Size{1920, 1440}));
    EXPECT_EQ(windowSizeForScale(0), (Size{640, 480}));
}

TEST(WindowGeometry, FirstWindowIsTheLargestThatFitsComfortably) {
    struct Row {
        Size usable;
        Size window;
    };
    const Row rows[] = {
        {{800, 600}, {640, 480}},      // nothing larger fits
        {{1280, 1024}, {1136, 852}},   // 1280 x 960 does not fit: not 640 x 480 either
        {{1280, 984}, {1104, 828}},    // the same with a panel
        {{1920, 1040}, {1280, 960}},   // twice 640 x 480 fits
        {{2560, 1400}, {1600, 1200}},  // three times does not, twice is much smaller
        {{3840, 2120}, {2560, 1920}},  // 4K: four times
        {{5120, 1000}, {1120, 840}},   // the height decides
        {{400, 300}, {640, 480}},      // never below the smallest
    };
    for (const Row& row : rows)
        EXPECT_EQ(defaultWindowSize(row.usable), row.window) << row.usable.w << "x" << row.usable.h;
}

TEST(WindowGeometry, PictureFillsACentred4To3Area) {
    struct Row {
        Size output;
        Rect area;
    };
    const Row rows[] = {
        {{640, 480}, {0, 0, 640, 480}},        // the window of scale 1: no bars
        {{1280, 960}, {0, 0, 1280, 960}},      // HiDPI output of the same window
        {{1920, 1080}, {240, 0, 1440, 1080}},  // wide: bars left and right
        {{800, 1000}, {0, 200, 800, 600}},     // tall: bars above and below
        {{1001, 750}, {0, 0, 1000, 750}},      // one odd column left over, kept to the right
        {{641, 480}, {0, 0, 640, 480}},       {{0, 0}, {0, 0, 0, 0}},  // minimised
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pictureArea(row.output), row.area) << row.output.w << "x" << row.output.h;
    }
}

TEST(WindowGeometry, IntermediateIsTheLargestWholeMultipleWithinTheArea) {
    struct Row {
        Rect area;
        Size maxTexture;
        Size factors;
    };
    const Row rows[] = {
        {{0, 0, 640, 480}, {}, {1, 1}},              // 350 rows to 480: the smooth step alone
        {{0, 0, 1280, 960}, {}, {2, 2}},             // scale 2
        {{0, 0, 1440, 1080}, {}, {2, 3}},            // full HD
        {{0, 0, 2880, 2160}, {}, {4, 6}},            // 4K
        {{0, 0, 640, 350}, {}, {1, 1}},              // exactly the picture
        {{0, 0, 320, 240}, {}, {1, 1}},              // smaller than the picture
        {{0, 0, 2880, 2160}, {2048, 2048}, {3, 5}},  // limited by the renderer
    };
    for (const Row& row : rows) {
        EXPECT_EQ(intermediateFactors(row.area, row.maxTexture), row.factors)
            << row.area.w << "x" << row.area.h;
    }
}

TEST(WindowGeometry, CursorIsTheUnderlineOfItsCell) {
    struct Row {
        Rect area;
        int row, column;
        Rect cursor;
    };
    const Row rows[] = {
        {{0, 0, 640, 350}, 1, 1, {0, 11, 8, 2}},         // scan lines 11 and 12 of the first cell
        {{0, 0, 640, 350}, 25, 81, {632, 347, 8, 2}},    // column 81 shows in the last column
        {{0, 0, 640, 480}, 3, 10, {72, 53, 8, 3}},       // taller pixels
        {{240, 0, 1440, 1080}, 1, 1, {240, 33, 18, 7}},  // in a wide window
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cursorArea(row.area, row.row, row.column), row.cursor) << row.row << "," << row.column;
    }
}

}  // namespace
}  // namespace td
