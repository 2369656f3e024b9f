#pragma once
// Golden pictures: a page compared pixel for pixel with a PNG in tests/golden/.
// Run the tests with TD_UPDATE_GOLDEN=1 to write the pictures anew after a
// deliberate change (then look at them before committing).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/display.h"

namespace td::golden {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row after row
};

// Reads any PNG as 0xRRGGBB pixels; false when the file is missing or broken.
bool readPng(const std::string& path, Picture& picture);

// The page in the default palette.
Picture pictureOf(const Page& page);

// Compares `page` with TD_GOLDEN_DIR/name, or writes it there when TD_UPDATE_GOLDEN
// is set. On a mismatch the actual picture is left as name.actual.png in the
// working directory.
::testing::AssertionResult matchesGolden(const Page& page, const std::string& name);

}  // namespace td::golden
