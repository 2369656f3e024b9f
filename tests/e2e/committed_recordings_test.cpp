// Recordings kept with the game, as a port keeps the demos of the version it
// came from: each is replayed headless and must play as it was recorded (no
// frame going its own way), to the same result and the same last frame. A
// change that alters play shows up here against the earlier version, not only
// against a match recorded in the same run.
//
// After a deliberate change of play, TD_UPDATE_GOLDEN=1 plays the matches
// again, keeps their recordings in tests/golden/recordings/ and writes what
// each must end in beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

const std::string folder = std::string(TD_GOLDEN_DIR) + "/recordings/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a replay must end in: the result, the frames and the last frame's state.
Event endOf(const MatchRecord& match) {
    return Event{{"result", match.result},
                 {"frames", match.frames.size()},
                 {"last", match.frames.empty() ? Event{} : match.frames.back().state}};
}

// The newest recording of `player`, copied to the folder as `name`.
void keep(const ProgramRunner& player, const std::string& name) {
    const auto files = player.recordings();
    ASSERT_FALSE(files.empty()) << name;
    std::filesystem::copy_file(files.back(), folder + name,
                               std::filesystem::copy_options::overwrite_existing);
}

// How each recording is made when the recordings are made anew.
void makePractice() {
    auto player = std::make_unique<ProgramRunner>(fastArgs({"--seed", "11"}));
    ASSERT_TRUE(reachTerminal(*player));
    player->type(altP);
    ASSERT_FALSE(player->waitForEvent("match").is_null());
    for (const char* key : {"8", "8", "4", "0", "5", "S", "6", "6", "F", "A", "D", "T", "3"})
        ASSERT_FALSE(pressInMatch(*player, key, key).is_null()) << key;
    ASSERT_FALSE(pressInMatch(*player, "/", "/").is_null());
    ASSERT_TRUE(backInTerminal(*player, 0));
    player->type(altX);
    ASSERT_EQ(player->waitExit(), 0);
    keep(*player, "practice.match");
}

void makeAgainstTheComputer() {
    ProgramRunner player(fastArgs({"--com2", "bot:2", "--seed", "12"}));
    player.type("y\r");
    ASSERT_FALSE(player.waitForScreen("Select your MODEM Speed").is_null());
    player.type("3\r2\r\r");
    ASSERT_FALSE(player.waitForScreen("Press ALT+Q to play.").is_null());
    player.type(altQ);
    ASSERT_FALSE(player.waitForEvent("end", 120).is_null());
    ASSERT_TRUE(backInTerminal(player, 0));
    player.type(altX);
    ASSERT_EQ(player.waitExit(), 0);
    keep(player, "computer.match");
}

void makeModemMatch() {
    ModemPair pair = startModemPair('3', {"--seed", "13"});
    ASSERT_EQ(call(pair, false), "");
    ASSERT_TRUE(readTheConnect(*pair.one) && readTheConnect(*pair.two));
    playTheScriptedMatch(*pair.one, *pair.two, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    keep(*pair.one, "modem-caller.match");
    keep(*pair.two, "modem-called.match");
}

void makeAbandoned() {
    ModemPair pair = startModemPair('3', {"--seed", "14", "--line-timeout", "1"});
    ASSERT_EQ(call(pair, false), "");
    ASSERT_TRUE(readTheConnect(*pair.one) && readTheConnect(*pair.two));
    pair.one->type(altQ);
    ASSERT_FALSE(pair.two->waitForEvent("match").is_null());
    ASSERT_FALSE(pressInMatch(*pair.one, "8", "8").is_null());
    pair.two.reset();  // the other player's program is gone mid-match
    ASSERT_TRUE(backInTerminal(*pair.one, 0, 60));
    keep(*pair.one, "abandoned.match");
}

struct Committed {
    const char* file;
    const char* result;
    std::function<void()> make;  // also makes the rows after it that share the match
};

const std::vector<Committed>& committed() {
    static const std::vector<Committed> rows = {
        {"practice.match", "lost", makePractice},        {"computer.match", "lost", makeAgainstTheComputer},
        {"modem-caller.match", "win", makeModemMatch},   {"modem-called.match", "lost", nullptr},
        {"abandoned.match", "abandoned", makeAbandoned},
    };
    return rows;
}

TEST(CommittedRecordings, PlayAsTheyWereRecorded) {
    const bool update = std::getenv("TD_UPDATE_GOLDEN") != nullptr;
    if (update) std::filesystem::create_directories(folder);
    for (const Committed& row : committed()) {
        SCOPED_TRACE(row.file);
        if (update && row.make) {
            row.make();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        const std::string file = folder + row.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "TD_UPDATE_GOLDEN=1 makes it";
        ProgramRunner replay({"--replay", file});
        const int status = replay.waitExit(60);
        ASSERT_EQ(status, 0) << replay.errorText();
        const MatchRecord match = matchRecord(replay.events());
        ASSERT_TRUE(match.found);
        EXPECT_EQ(match.result, row.result);
        const std::string expectedPath = file + ".end.json";
        if (update) std::ofstream(expectedPath) << endOf(match).dump(1) << "\n";
        const std::string expected = readFile(expectedPath);
        ASSERT_FALSE(expected.empty()) << "TD_UPDATE_GOLDEN=1 writes " << expectedPath;
        EXPECT_EQ(endOf(match), Event::parse(expected));
    }
}

}  // namespace
}  // namespace td::testing::e2e
