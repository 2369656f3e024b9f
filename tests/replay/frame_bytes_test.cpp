#include "replay/frame_bytes.h"

#include <gtest/gtest.h>

#include "link/receive_state.h"

namespace td {
namespace {

std::string times(std::size_t n, char c) {
    return std::string(n, c);
}

// What a frame's recording keeps of what the frame read: every byte that
// changes what the game makes of the frame, and of the others (noise between
// messages, a field past the characters it keeps, what follows the frame's
// end) a sample of the first 4096.
TEST(FrameBytes, KeepsWhatTheFrameNeedsAndASampleOfTheRest) {
    const std::size_t field = maxFieldLength, sample = FrameBytes::idleKept;
    const std::string clean = "[14](620,330){620,330}<620,330>\\620,330/#620,330$!320,175,7@";
    const std::string noise = times(sample, 'x');  // uses up the sample
    std::string floodOfMarks;
    for (int i = 0; i < 400000; ++i) floodOfMarks += "[1]";
    struct Case {
        const char* what;
        std::string read, kept;
        std::uint64_t leftOut;
    };
    const Case cases[] = {
        {"a frame of every message", clean, clean, 0},
        {"an endless number field", "!" + times(10000, '7') + ",5,3@",
         "!" + times(field + sample, '7') + ",5,3@", 10000 - field - sample},
        {"noise between messages and after the frame's end", times(5000, 'x') + "!1,2,3@" + times(100, 'y'),
         noise + "!1,2,3@", 5000 - sample + 100},
        // Blanks fill a field only while it has room; digits then take their places.
        {"blanks and digits past a field's room", noise + "[" + times(300, ' ') + times(300, '1') + "]",
         noise + "[" + times(field, ' ') + times(field, '1') + "]", 90},
        {"marks inside a field are its characters", noise + "!1[2]~3,5,6@", noise + "!1[2]~3,5,6@", 0},
        {"a pair's first field flooded", noise + "(" + times(300, '9') + ",1)!1,2,3@",
         noise + "(" + times(field, '9') + ",1)!1,2,3@", 300 - field},
        {"the defeat mark ends the frame's reading", noise + "~!1,2,3@", noise + "~", 7},
        {"more messages than a frame keeps", floodOfMarks, floodOfMarks.substr(0, FrameBytes::mostKept),
         floodOfMarks.size() - FrameBytes::mostKept},
    };
    for (const Case& c : cases) {
        FrameBytes bytes;
        std::string kept;
        // In pieces of every size, as the line hands them over.
        for (std::size_t at = 0, piece = 1; at < c.read.size(); at += piece, piece = piece % 7 + 1)
            bytes.add(std::string_view(c.read).substr(at, piece), kept);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(bytes.leftOut(), c.leftOut) << c.what;
        // The next frame begins between messages, with a sample of its own.
        bytes.frameEnded();
        std::string next;
        bytes.add(noise + clean, next);
        EXPECT_EQ(next, noise + clean) << c.what;
    }
}

}  // namespace
}  // namespace td
