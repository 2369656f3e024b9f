// Faults the fuzz targets of the shape and tune languages once found in the
// reader they share.
#include <gtest/gtest.h>

#include <string>

#include "machine/display.h"
#include "machine/macro_reader.h"
#include "machine/shape_refs.h"

namespace td {
namespace {

// A long run of signs once overflowed the stack: each sign was one more call
// deep. Three million signs stand for any length; an odd count negates.
TEST(MacroReaderFuzzRegressions, AnyRunOfSignsIsRead) {
    const std::string signs(3'000'000, '-');
    const std::string evenText = signs + "7";
    ShapeRefs refs;
    MacroReader even(evenText, refs);
    EXPECT_EQ(even.readNumber(), 7);
    const std::string oddText = "-" + signs + "+ + 7";
    MacroReader odd(oddText, refs);
    EXPECT_EQ(odd.readNumber(), -7);

    Display display;
    display.setScreenMode(graphicsMode);
    display.drawShape("BM100,100 BR-" + signs + "5");
    EXPECT_EQ(display.penPosition(0), 95);
}

}  // namespace
}  // namespace td
