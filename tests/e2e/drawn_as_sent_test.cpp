// Two real programs at the game's own frame rate: in every frame after the
// first, each side drew the other where the other said it was in its frame,
// and read every weapon message the other sent, over each way of joining them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/frame_messages.h"
#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/pty_cable.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

enum class Link { modem, tcp, pty };

struct Row {
    const char* name;
    Link link;
    char speedDigit;  // of the line set-up: 1 for 1200 bit/s, 3 for 9600
    const char* fpsOne;
    const char* fpsTwo;
    int frames;  // how long one's side plays before two leaves with "/"
    // The first frame compared. Against a side without a frame limit, the
    // first frames cross on the line and that side's second follows its first
    // at once, while the other still reads the first: its second frame may
    // read a tail, as in the old game, where no side ever waited.
    int firstFrame = 2;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

struct Players {
    std::unique_ptr<PtyCable> cable;
    std::unique_ptr<ProgramRunner> one;  // presses ALT+Q
    std::unique_ptr<ProgramRunner> two;
};

// Both programs in terminal mode, joined as the row says; empty `why` when so.
Players join(const Row& row, std::string& why) {
    Players p;
    const std::string speed = row.speedDigit == '1' ? "1200" : "9600";
    if (row.link == Link::modem) {
        ModemPair pair;
        pair.one = startPlayer(1, "modem:127.0.0.1:0", {}, row.fpsOne);
        pair.two = startPlayer(2, "modem:127.0.0.1:0", {}, row.fpsTwo);
        if (!setUpLine(*pair.one, row.speedDigit, 1) || !setUpLine(*pair.two, row.speedDigit, 2)) {
            why = "no terminal mode: " + pair.one->errorText() + pair.two->errorText();
            return p;
        }
        pair.portOne = listeningPort(*pair.one);
        pair.portTwo = listeningPort(*pair.two);
        why = call(pair, true, speed);
        p.one = std::move(pair.one);
        p.two = std::move(pair.two);
        return p;
    }
    std::string settingOne = "listen:127.0.0.1:0", settingTwo;
    if (row.link == Link::pty) {
        p.cable = std::make_unique<PtyCable>();
        if (!p.cable->ready()) {
            why = "socat made no pseudo-terminals";
            return p;
        }
        settingOne = p.cable->end(1);
        settingTwo = p.cable->end(2);
    }
    p.one = startPlayer(1, settingOne, {}, row.fpsOne);
    if (!setUpLine(*p.one, row.speedDigit, 1)) {
        why = "no terminal mode: " + p.one->errorText();
        return p;
    }
    if (row.link == Link::tcp) settingTwo = "tcp:127.0.0.1:" + std::to_string(listeningPort(*p.one));
    p.two = startPlayer(2, settingTwo, {}, row.fpsTwo);
    if (!setUpLine(*p.two, row.speedDigit, 2)) why = "no terminal mode: " + p.two->errorText();
    if (why.empty() && (!lineState(*p.one, "connected") || !lineState(*p.two, "connected")))
        why = "the line never connected";
    return p;
}

class DrawnAsSent : public ::testing::TestWithParam<Row> {};

TEST_P(DrawnAsSent, EveryFrameShowsWhereTheOtherSideWasAndEveryShot) {
    const Row row = GetParam();
    std::string why;
    Players p = join(row, why);
    ASSERT_EQ(why, "") << (p.one ? p.one->errorText() : "") << (p.two ? p.two->errorText() : "");
    ProgramRunner& one = *p.one;
    ProgramRunner& two = *p.two;
    one.type(altQ);
    ASSERT_FALSE(one.waitForEvent("match", 20).is_null()) << one.errorText();
    ASSERT_FALSE(two.waitForEvent("match", 20).is_null()) << two.errorText();

    // Both drive, turn and fire now and then: torpedoes in flight send messages
    // frame after frame, a phaser shot one. A key every third of a second keeps
    // the note queue from filling, which would hold the frames as it always did.
    // The frames keep their real pace under the sanitizers too; only the
    // start-up is slower there, so the match is shortened less than others.
    const int frames = row.frames * 2 / (1 + sanitizerSlowdown);
    const std::string keysOne = "5F406A5064", keysTwo = "06F5A4604";
    for (std::size_t k = 0; !one.seen(
             [&](const Event& e) { return e.value("ev", "") == "frame" && e.value("n", 0) >= frames; }, 0);
         ++k) {
        ASSERT_LT(k, 600u) << "the match stopped going on";
        one.type(std::string(1, keysOne[k % keysOne.size()]));
        two.type(std::string(1, keysTwo[k % keysTwo.size()]));
        std::this_thread::sleep_for(std::chrono::milliseconds(330));
    }
    ASSERT_FALSE(pressInMatch(two, "/", "/", 20).is_null()) << two.errorText();
    ASSERT_TRUE(backInTerminal(one, 0)) << one.errorText();
    ASSERT_TRUE(backInTerminal(two, 0)) << two.errorText();
    EXPECT_EQ(matchRecord(one.events()).result, "win");
    EXPECT_EQ(matchRecord(two.events()).result, "lost");

    const std::vector<SidedFrame> framesOne = sidedFrames(one.events());
    const std::vector<SidedFrame> framesTwo = sidedFrames(two.events());
    for (const auto& [side, reader, sender] :
         {std::tuple{"one", &framesOne, &framesTwo}, std::tuple{"two", &framesTwo, &framesOne}}) {
        SCOPED_TRACE(std::string("as ") + side + " saw it");
        const Seen seen = compareFrames(*reader, *sender, row.firstFrame);
        EXPECT_GE(seen.frames, frames - 2);
        EXPECT_GT(seen.weaponMessages, 0);
        // A foreground tune, or a full note queue, may cost the frame after it.
        EXPECT_LE(seen.afterATune, seen.frames / 10);
        // Under the sanitizers the programs run several times slower on a busy
        // machine, and a side held up between the end of its reading and its
        // key handling throws away the head of the other's next frame, as the
        // old game would on a machine that slow: there one frame in ten may,
        // in the plain build none.
        const std::size_t allowed = sanitizerSlowdown == 1 ? 0 : static_cast<std::size_t>(seen.frames / 10);
        if (seen.stale.size() > allowed)
            for (const std::string& s : seen.stale) ADD_FAILURE() << "stale: " << s;
        if (seen.lost.size() > allowed)
            for (const std::string& l : seen.lost) ADD_FAILURE() << "lost: " << l;
    }
    one.type(altX);
    two.type(altX);
    EXPECT_EQ(one.waitExit(), 0);
    EXPECT_EQ(two.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(AtTheDefaultFrameRate, DrawnAsSent,
                         ::testing::Values(Row{"Modem9600", Link::modem, '3', "18", "18", 90},
                                           Row{"PacedTcp", Link::tcp, '3', "18", "18", 90},
                                           Row{"Modem9600AgainstUnlimited", Link::modem, '3', "18", "0", 90,
                                               3},
                                           Row{"Modem1200", Link::modem, '1', "18", "18", 50},
                                           Row{"PseudoTerminals", Link::pty, '3', "18", "18", 90}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace td::testing::e2e
