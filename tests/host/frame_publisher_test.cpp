// What the game thread hands the window: only pictures that changed.
#include "host/frame_publisher.h"

#include <gtest/gtest.h>

#include "machine/display.h"
#include "machine/event_log.h"

namespace td {
namespace {

TEST(FramePublisher, HandsOnAFrameOnlyWhenThePictureOrTheCursorChanged) {
    Display screen;
    int wakes = 0;
    FramePublisher publisher(screen, [&wakes] { ++wakes; });
    VisibleFrame seen;
    screen.setScreenMode(graphicsMode, std::nullopt, 0, 0);
    publisher.pageSwitched(screen);
    ASSERT_TRUE(publisher.takeIfNewer(seen));
    // A match redraws the same picture (a tank standing still): nothing new.
    screen.clearScreen();
    publisher.pageSwitched(screen);
    EXPECT_FALSE(publisher.takeIfNewer(seen));
    EXPECT_EQ(wakes, 1);
    // One pixel of difference is a new frame.
    screen.drawLine(10, 10, 10, 10, 14);
    publisher.pageSwitched(screen);
    ASSERT_TRUE(publisher.takeIfNewer(seen));
    EXPECT_EQ(seen.pixels[10 * screenWidth + 10], 14);
    // In text mode the cursor moving alone is new too (the window draws it).
    screen.setScreenMode(0, std::nullopt, std::nullopt, std::nullopt);
    publisher.pageSwitched(screen);
    ASSERT_TRUE(publisher.takeIfNewer(seen));
    screen.placeCursor(5, 5);
    EventLog log;
    publisher.poll(log);
    ASSERT_TRUE(publisher.takeIfNewer(seen));
    EXPECT_EQ(seen.cursorRow, 5);
    EXPECT_EQ(wakes, 4);
}

}  // namespace
}  // namespace td
