#include <gtest/gtest.h>

#include <string>

#include "combat/frame.h"
#include "combat/keys.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "link/receive_state.h"
#include "link/send_state.h"
#include "support/golden.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// A practice match played for five frames, one key in each: shield up, a little
// speed, two torpedoes, then the phaser. The fifth frame is what the player sees.
// The picture was made from this drawing code as it stood, so it holds against
// regressions only: a fault that was there when it was made is in the picture
// too. The drawing rules themselves are held pixel by pixel in frame_test.cpp,
// phaser_test.cpp, torpedoes_test.cpp and the drawing engine's tests.
TEST(MatchFrame, LooksAsThePlayerSeesIt) {
    TestPlatform p;
    p.startMatch(true);
    MatchState& s = state();
    s.ownX = 250;  // clear of the target, so that nothing hits it
    s.ownY = 260;
    s.heading = 2;
    for (const char* key : {"S", "8", "5", "5", "0"}) {
        p.keyboard.push(key);
        sendState();
        receiveState();
        handleKeys();
        combatFrame();
        moveTank();
    }
    ASSERT_EQ(s.torpedoActive[1] + s.torpedoActive[2], 2 * s.TRUE);
    ASSERT_EQ(s.beamReach, 110);  // the whole beam, no hit
    EXPECT_EQ(p.visibleRow(25).substr(0, 52), "DAMAGE 0 SHIELD 100 PHASER 100 TORPEDOES 48 SPEED 2 ");
    EXPECT_TRUE(golden::matchesGolden(renderVisible(display()), "match_frame.png"));
}

}  // namespace
}  // namespace td
