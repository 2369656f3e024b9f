// Every match is recorded as it is played, and the recording played headless
// gives the same frames as the match: a practice match and both sides of a
// match over the virtual modem, with every command key (those that handleKeys
// rewrites too). A recording cut short replays up to where it stopped; a
// damaged one up to the damage; an edited one is caught where it parts.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

// Every key of a match except "/", which ends it.
const std::string matchKeys = "82+-FfDdTt4613579 0AaSs";

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so the caller's search for a line is what fails.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a program
// started afterwards reads the whole text. An older file of the same name is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Replayed {
    int status = -1;
    std::string errors;
    std::vector<Event> events;
};

// Errors and events are collected only after waitExit, when the program has nothing more to add.
// They are returned by value because the runner ends with this function.
Replayed replay(std::vector<std::string> args) {
    ProgramRunner program(std::move(args));
    Replayed r;
    r.status = program.waitExit(60);
    r.errors = program.errorText();
    r.events = program.events();
    return r;
}

// Frame for frame the same states (every field the trace has, the key as
// handleKeys left it too), for the first `frames` frames or all of them.
void expectSameFrames(const MatchRecord& played, const std::vector<Event>& replayedEvents,
                      std::size_t frames = 0) {
    // The ASSERTs here leave only this helper, not the test that called it.
    const MatchRecord again = matchRecord(replayedEvents);
    ASSERT_TRUE(again.found);
    // Zero stands for the whole match. With 59, the replay must hold exactly 59 frames: one frame
    // more fails as one frame less does.
    const std::size_t expected = frames ? frames : played.frames.size();
    // Without this, a match with no frames would agree with an empty replay and prove nothing.
    ASSERT_GT(expected, 0u);
    ASSERT_EQ(again.frames.size(), expected);
    for (std::size_t f = 0; f < expected; ++f)
        ASSERT_EQ(again.frames[f].state, played.frames[f].state) << "frame " << f + 1;
    // A shortened recording stops somewhere else than the match did, so its result can't be
    // compared.
    if (!frames) {
        EXPECT_EQ(again.result, played.result);
    }
}

// A practice match with random keys, until `frames` frames have gone by; then
// "/" ends it unless `leave` is false.
void playPractice(ProgramRunner& program, int frames, unsigned seed, bool leave = true) {
    // A failed ASSERT returns from this helper alone; a caller that must not go on has to ask
    // HasFatalFailure itself.
    ASSERT_TRUE(reachTerminal(program));
    program.type(altP);
    ASSERT_FALSE(program.waitForEvent("match").is_null());
    // The seed fixes the order of the keys, not the frame each one falls in, which depends on
    // timing. A replay is therefore compared with the trace of this very run, never with stored
    // values.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> whichKey(0, matchKeys.size() - 1);
    // The count comes from the frame's own number, so frames that passed between two looks count
    // too, and the match may run a little beyond `frames`. One key is typed for each frame looked
    // at.
    for (int n = 0; n < frames;) {
        const Event frame = newestFrame(program, 5);
        ASSERT_FALSE(frame.is_null());
        n = frame["n"];
        program.type(std::string(1, matchKeys[whichKey(random)]));
    }
    if (!leave) return;
    // The wait that follows matters: keys typed by the caller after this, such as ALT+X, are meant
    // for the terminal and not for the match.
    program.type("/");
    ASSERT_TRUE(backInTerminal(program, 0));
}

// The match is played once for the suite, and the statics hold its trace and its recording. Tests
// must leave `file` as it is and write altered texts through variant().
class PracticeRecording : public ::testing::Test {
protected:
    // One practice match, recorded, shared by the checks below.
    static void SetUpTestSuite() {
        player = std::make_unique<ProgramRunner>(fastArgs({"--fps", "60"}));
        playPractice(*player, 120, 20261224);
        // The program has to exit before its events and recordings are read, so that both are
        // complete.
        player->type(altX);
        EXPECT_EQ(player->waitExit(), 0);
        played = matchRecord(player->events());
        const auto files = player->recordings();
        ASSERT_EQ(files.size(), 1u) << "one match, one recording";
        // The process number keeps test runs going on at the same time out of each other's
        // directory.
        copy = std::filesystem::temp_directory_path() / ("tankduels-practice-" + std::to_string(::getpid()));
        std::filesystem::create_directories(copy);
        file = (copy / "match.match").string();
        std::filesystem::copy_file(files[0], file);
    }
    static void TearDownTestSuite() {
        player.reset();
        std::filesystem::remove_all(copy);
    }
    // Puts an altered recording beside the original one and returns its path for --replay. Each
    // use needs its own name, since a second text under the same name replaces the first.
    static std::string variant(const std::string& name, const std::string& text) {
        const std::string path = (copy / name).string();
        writeFile(path, text);
        return path;
    }
    static inline std::unique_ptr<ProgramRunner> player;
    static inline MatchRecord played;
    static inline std::filesystem::path copy;
    static inline std::string file;
};

TEST_F(PracticeRecording, ReplaysFrameForFrame) {
    ASSERT_TRUE(played.found);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string text = readFile(file);
    // Searching backwards from position 0 can match only at position 0, so this tests how the file
    // begins.
    EXPECT_EQ(text.rfind("tankduels match 1\n", 0), 0u);
    // The newline in front ties the match to the start of a line.
    EXPECT_NE(text.find("\nsetup practice 1 line COM1:"), std::string::npos);
    // Leaving with "/" is recorded as a lost match.
    EXPECT_NE(text.find("\nend lost\n"), std::string::npos);
    const Replayed r = replay({"--replay", file});
    EXPECT_EQ(r.status, 0) << r.errors;
    expectSameFrames(played, r.events);
    std::printf("practice recording: %zu frames in %zu bytes\n", played.frames.size(), text.size());
}

TEST_F(PracticeRecording, CutShortOrDamagedReplaysUpToWhereItStops) {
    const std::string text = readFile(file);
    // The line of frame 60, which a kill might have cut in two.
    const std::size_t frame60 = text.find("\nf60");
    ASSERT_NE(frame60, std::string::npos);
    // The search starts after the newline that begins the match, so it finds the one that ends
    // frame 60's line. Two less drops that newline and the last two characters of the line from
    // the text kept.
    const std::size_t cut = text.find('\n', frame60 + 1) - 2;
    struct Case {
        const char* name;
        std::string text;
        std::size_t frames;
        const char* told;
    } cases[] = {
        {"killed", text.substr(0, frame60 + 1), 59, ""},
        {"cut", text.substr(0, cut), 59, "line "},
        {"edited", text.substr(0, frame60 + 1) + "f60 x\n" + text.substr(text.find('\n', frame60 + 1) + 1),
         59, "an unknown token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replayed r = replay({"--replay", variant(c.name, c.text)});
        // Damage further on is no failure: the frames before it are played and the status stays 0,
        // unlike 2 for a file refused at once and 1 for a replay that parts from its recording.
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find(c.told), std::string::npos) << r.errors;
        expectSameFrames(played, r.events, c.frames);
    }
}

TEST_F(PracticeRecording, UnreadableRecordingsAreRefusedClearly) {
    // The length 10 is given because the noise contains zero bytes; built from the literal alone,
    // the string would end at the first of them. "newer" differs from a real recording's first
    // line in its number, 7 in place of 1.
    struct Case {
        const char* name;
        std::string text;
        const char* told;
    } cases[] = {
        {"noise", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not a match recording"},
        {"newer", "tankduels match 7\n", "newer version of the game"},
        {"empty", "", "not a match recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replayed r = replay({"--replay", variant(c.name, c.text)});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.errors.find(c.told), std::string::npos) << r.errors;
        // The trace may be empty or hold other events, but no frame may have been played.
        EXPECT_TRUE(r.events.empty() || matchRecord(r.events).frames.empty());
    }
}

TEST_F(PracticeRecording, AnEditedKeyIsFoundWhereTheReplayParts) {
    std::string text = readFile(file);
    // Frame 30 turns the other way: the tank goes its own way from there.
    const std::size_t at = text.find("\nf30");
    ASSERT_NE(at, std::string::npos);
    // `end` is the newline closing frame 30's line, and `line` is taken without it.
    const std::size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end - at - 1);
    const std::size_t p = line.find(" p");
    // Only the key is replaced: what follows from " p" on is kept, so "f30 k4 p..." becomes "f30
    // k6 p...". Without a " p" the line is just "f30 k6".
    line = "f30 k6" + (p == std::string::npos ? std::string{} : line.substr(p));
    // The tail starts at the old newline, so the new line is still properly ended and frame 31
    // stays on its own line.
    text = text.substr(0, at + 1) + line + text.substr(end);
    const Replayed r = replay({"--replay", variant("turned", text)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("went its own way at frame 30"), std::string::npos) << r.errors;
    bool noted = false;
    // The event's name is tested first, so "frame" is looked up only in a divergence event, which
    // surely is the kind that has it.
    for (const Event& e : r.events) noted = noted || (e.value("ev", "") == "divergence" && e["frame"] == 30);
    EXPECT_TRUE(noted);
}

// The picture: the clip's frames at the game's frame rate, and the scale.
TEST_F(PracticeRecording, AGifOfAClipIsWrittenAndOpens) {
    for (int scale : {1, 2}) {
        const std::string gif = (copy / ("clip" + std::to_string(scale) + ".gif")).string();
        // Both ends belong to the clip: 10 to 45 is 45 - 10 + 1 = 36 frames.
        const Replayed r = replay({"--replay", file, "--gif", gif, "--from", "10", "--to", "45",
                                   "--gif-scale", std::to_string(scale)});
        ASSERT_EQ(r.status, 0) << r.errors;
        int error = 0;
        GifFileType* in = DGifOpenFileName(gif.c_str(), &error);
        ASSERT_NE(in, nullptr);
        // Slurping reads the whole file into memory; the images and their extension blocks counted
        // below are there only after it.
        ASSERT_EQ(DGifSlurp(in), GIF_OK);
        EXPECT_EQ(in->SWidth, 640 * scale);
        EXPECT_EQ(in->SHeight, 480 * scale);  // 4:3, as the window shows it
        ASSERT_NE(in->SColorMap, nullptr);
        EXPECT_EQ(in->SColorMap->ColorCount, 16);
        // GIF delays are in hundredths of a second: 36 frames at 18 a second last 2 seconds, or
        // 200. The sum is checked instead of the number of images, so the clip's length is held
        // however many images carry it.
        int total_cs = 0;
        for (int i = 0; i < in->ImageCount; ++i) {
            // Zeroed for each image, so one without a control block adds nothing instead of the
            // delay before it.
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(in, i, &control);
            total_cs += control.DelayTime;
        }
        // 36 frames at 18 a second.
        EXPECT_EQ(total_cs, 200);
        EXPECT_GT(in->ImageCount, 1);
        DGifCloseFile(in, &error);
        std::printf("GIF of 36 frames at scale %d: %ju bytes\n", scale,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(gif)));
    }
    // A clip that begins after the match is refused, and leaves no empty file.
    const std::string none = (copy / "none.gif").string();
    const Replayed r = replay({"--replay", file, "--gif", none, "--from", "100000"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("has no frame 100000"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(Recording, AKilledMatchReplaysUpToItsLastFrame) {
    ProgramRunner program(fastArgs({"--fps", "60"}));
    // With `leave` false the match is still running on return, which the kill below needs.
    playPractice(program, 40, 7, false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // SIGKILL can't be caught, so the program has no chance to finish the file: only what it had
    // already written is there to replay.
    program.signal(SIGKILL);
    // The status is of no interest after a kill; the wait makes sure the recording and the trace
    // no longer change.
    program.waitExit();
    const auto files = program.recordings();
    ASSERT_EQ(files.size(), 1u);
    const MatchRecord played = matchRecord(program.events());
    const Replayed r = replay({"--replay", files[0]});
    EXPECT_EQ(r.status, 0) << r.errors;
    // The frames written before the kill; the trace may have one more.
    const MatchRecord again = matchRecord(r.events);
    // With 41 frames in the trace, a replay of 40 passes and one of 39 fails.
    ASSERT_GE(again.frames.size() + 1, played.frames.size());
    expectSameFrames(played, r.events, again.frames.size());
}

// Two runs share one outside directory: the first must record nothing and the second must put its
// one file there and not in the runner's own place.
TEST(Recording, NoRecordAndRecordDirAreObeyed) {
    const std::string elsewhere =
        (std::filesystem::temp_directory_path() / ("tankduels-elsewhere-" + std::to_string(::getpid())))
            .string();
    for (bool record : {false, true}) {
        std::vector<std::string> args = {"--fps", "60", "--no-record"};
        // Turns the trailing --no-record into --record-dir and its value. The comma keeps both
        // steps under the one `if`.
        if (record) args.back() = "--record-dir", args.push_back(elsewhere);
        ProgramRunner program(fastArgs(args));
        playPractice(program, 3, 1);
        program.type(altX);
        EXPECT_EQ(program.waitExit(), 0);
        EXPECT_TRUE(program.recordings().empty());
    }
    // Counted after both runs, so a file from the --no-record run would make it 2. The test
    // doesn't create the directory itself; if the program hasn't, the iterator throws and the test
    // fails.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(elsewhere))
        files += e.path().extension() == ".match";
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(elsewhere);
}

// Both sides of a match over the virtual modem, random keys on both, each
// side's recording replayed on its own.
TEST(Recording, BothSidesOfAModemMatchReplayFrameForFrame) {
    ModemPair pair = startModemPair('3');
    ASSERT_EQ(call(pair, false), "");
    // Plain pointers for indexing by side; `pair` still owns both programs and must outlive them.
    ProgramRunner* side[2] = {pair.one.get(), pair.two.get()};
    // One side asks for the match, and both must report its start.
    side[0]->type(altQ);
    ASSERT_FALSE(side[0]->waitForEvent("match").is_null());
    ASSERT_FALSE(side[1]->waitForEvent("match").is_null());
    std::mt19937 random(20261224);
    std::uniform_int_distribution<std::size_t> whichKey(0, matchKeys.size() - 1);
    // Each side types at about half of the looks, so the recordings also hold frames without a new
    // key. Both draw from the one generator and so get different keys.
    std::bernoulli_distribution typing(0.5);
    // A sanitizer build runs slower and plays fewer frames in return.
    const int frames = 300 / sanitizerSlowdown;
    for (int n = 0; n < frames;) {
        const Event frame = newestFrame(*side[0], 5);
        ASSERT_FALSE(frame.is_null());
        n = frame["n"];
        for (ProgramRunner* p : side)
            if (typing(random)) p->type(std::string(1, matchKeys[whichKey(random)]));
    }
    // The side that wasn't used for counting frames leaves, and the other must come back to the
    // terminal through the line alone.
    side[1]->type("/");
    ASSERT_TRUE(backInTerminal(*side[0], 0, 30) && backInTerminal(*side[1], 0, 30));
    for (ProgramRunner* p : side) p->type(altX);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("side " + std::to_string(i + 1));
        EXPECT_EQ(side[i]->waitExit(), 0);
        const auto files = side[i]->recordings();
        ASSERT_EQ(files.size(), 1u);
        const std::string text = readFile(files[0]);
        // The recording names the side's own port: COM1 for the first, COM2 for the second.
        EXPECT_NE(text.find("\nsetup practice 0 line COM" + std::to_string(i + 1) + ":9600,N,8,1\n"),
                  std::string::npos)
            << text.substr(0, 200);
        const MatchRecord played = matchRecord(side[i]->events());
        // The replay is given nothing but this side's file, so all that came from the other side
        // has to be in it.
        const Replayed r = replay({"--replay", files[0]});
        EXPECT_EQ(r.status, 0) << r.errors;
        expectSameFrames(played, r.events);
        std::printf("modem match, side %d: %zu frames recorded in %zu bytes\n", i + 1, played.frames.size(),
                    text.size());
    }
}

}  // namespace
}  // namespace td::testing::e2e

namespace td::testing::e2e {
namespace {

// A match abandoned because the other side was killed (the call drops) or
// stopped (its line goes silent): the replay ends the same way, with the same
// words on the screen.
TEST(Recording, AnAbandonedMatchReplaysToTheSameEnd) {
    // `why` is the word the recording must hold for the end, `shown` the text the replay must put
    // on the screen.
    struct Case {
        int signal;
        const char* why;
        const char* shown;
    } cases[] = {{SIGKILL, "dropped", "CONNECTION LOST"},
                 {SIGSTOP, "silent", "NO ANSWER FROM THE OTHER PLAYER"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The short line timeout matters for the stopped side, whose silence is all there is to
        // notice.
        ModemPair pair = startModemPair('3', {"--line-timeout", "1"});
        ASSERT_EQ(call(pair, false), "");
        pair.one->type(altQ);
        ASSERT_FALSE(pair.two->waitForEvent("match").is_null());
        for (int n = 0; n < 40;) {
            const Event frame = newestFrame(*pair.one, 5);
            ASSERT_FALSE(frame.is_null());
            n = frame["n"];
            pair.one->type("8");
        }
        // A killed program's connections are closed by the system; a stopped one keeps them open
        // and sends nothing.
        pair.two->signal(c.signal);
        ASSERT_TRUE(backInTerminal(*pair.one, 0, 30));
        // A stopped process can't act on anything typed, but SIGKILL ends it even so.
        if (c.signal == SIGSTOP) pair.two->signal(SIGKILL);
        pair.one->type(altX);
        EXPECT_EQ(pair.one->waitExit(), 0);
        const auto files = pair.one->recordings();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(readFile(files[0]).find(std::string(" w") + c.why + "\n"), std::string::npos);
        const MatchRecord played = matchRecord(pair.one->events());
        EXPECT_EQ(played.result, "abandoned");
        const Replayed r = replay({"--replay", files[0]});
        EXPECT_EQ(r.status, 0) << r.errors;
        expectSameFrames(played, r.events);
        bool shown = false;
        for (const Event& e : r.events)
            shown = shown || (e.value("ev", "") == "screen" && screenHas(e, c.shown));
        EXPECT_TRUE(shown) << c.shown;
    }
}

}  // namespace
}  // namespace td::testing::e2e

namespace td::testing::e2e {
namespace {

// The computer opponent behind COM2: the player's side of the match, keys and
// all, replays frame for frame from its recording alone.
TEST(Recording, AMatchAgainstTheComputerReplaysFrameForFrame) {
    ProgramRunner program(fastArgs({"--com2", "bot:2", "--seed", "11"}));
    program.type("y\r");
    ASSERT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
    program.type("3\r2\r\r");
    ASSERT_FALSE(program.waitForScreen("Press ALT+Q to play.").is_null()) << program.errorText();
    program.type(altQ);
    ASSERT_FALSE(program.waitForEvent("match").is_null());
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> whichKey(0, matchKeys.size() - 1);
    const int frames = 250 / sanitizerSlowdown;
    // The 0 asks whether the end has been traced by now, without waiting for it.
    const auto over = [&] {
        return program.seen([](const Event& e) { return e.value("ev", "") == "end"; }, 0);
    };
    for (int n = 0; n < frames && !over();) {  // the computer may win first
        const Event frame = newestFrame(program, 2);
        // The match may end between the test in the loop and this wait. No frame is then expected,
        // but without an end event it is a failure.
        if (frame.is_null()) {
            ASSERT_TRUE(over()) << "no frame came";
            break;
        }
        n = frame["n"];
        program.type(std::string(1, matchKeys[whichKey(random)]));
    }
    // After an end of the match's own, "/" would be typed into the terminal instead.
    if (!over()) program.type("/");
    ASSERT_TRUE(backInTerminal(program, 0, 30));
    program.type(altX);
    EXPECT_EQ(program.waitExit(), 0);
    const auto files = program.recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(readFile(files[0]).find("\nsetup practice 0 line COM2:9600,N,8,1\n"), std::string::npos);
    const MatchRecord played = matchRecord(program.events());
    // No --com2 is passed: the computer's moves must come out of the recording, not from a new
    // opponent.
    const Replayed r = replay({"--replay", files[0]});
    EXPECT_EQ(r.status, 0) << r.errors;
    expectSameFrames(played, r.events);
    std::printf("against the computer: %zu frames recorded in %ju bytes\n", played.frames.size(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(files[0])));
}

}  // namespace
}  // namespace td::testing::e2e
