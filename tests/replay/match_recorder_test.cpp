#include "replay/match_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "core/match_state.h"

namespace td {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The recorder at work in a folder that already holds 20 files named as
// recordings from a clock set years ahead, and a copy made by hand: it keeps
// its newest own recordings, never the one it writes, and touches nothing
// that it did not record itself.
TEST(RecordingFolder, TheRotationRemovesOnlyTheRecordersOwnOldestFiles) {
    const fs::path dir = fs::temp_directory_path() / ("tankduels-rotation-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::set<std::string> foreign = {"notes.txt", "2026-12-24_11-00-00.match"};
    for (int minute = 0; minute < 20; ++minute)
        foreign.insert("2099-12-24_11-" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
                       "-00.match");
    for (const std::string& n : foreign) std::ofstream(dir / n) << "tankduels match 1\n";

    MatchState state;
    RecorderParts parts;
    parts.state = &state;
    std::vector<std::string> made;
    {
        MatchRecorder recorder(dir.string(), parts, 3);
        for (int match = 0; match < 5; ++match) {
            recorder.matchStarted();
            ASSERT_TRUE(fs::exists(recorder.lastFile())) << "the recording being made was removed";
            recorder.frameEnded(1);
            recorder.matchEnded("win");
            made.push_back(fs::path(recorder.lastFile()).filename().string());
        }
    }
    std::set<std::string> expected = foreign;
    expected.insert(made.end() - 3, made.end());
    expected.insert(recorderList);
    EXPECT_EQ(namesIn(dir), expected);
    fs::remove_all(dir);
}

// By the files' own times, not their names; and never the one being written,
// even when its time reads oldest (a clock set back).
TEST(RecordingFolder, TheOldestByTheirTimesGoButNeverTheOneBeingWritten) {
    const fs::path dir = fs::temp_directory_path() / ("tankduels-prune-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto now = fs::file_time_type::clock::now();
    // Name, and how many hours ago the file was last written.
    const std::pair<const char*, int> files[] = {
        {"2099-01-01_00-00-00.match", 50},  {"2026-12-24_11-00-00.match", 1},
        {"2026-12-24_11-00-00_2.match", 2}, {"2000-01-01_00-00-00.match", 3},
        {"2026-12-24_12-00-00.match", 40},  {"2027-01-04_09-00-00.match", 99},
    };
    for (const auto& [name, hours] : files) {
        std::ofstream(dir / name) << "tankduels match 1\n";
        fs::last_write_time(dir / name, now - std::chrono::hours(hours));
        noteRecording(dir.string(), name);
    }
    pruneRecordings(dir.string(), 3, "2027-01-04_09-00-00.match");
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{recorderList, "2026-12-24_11-00-00.match", "2026-12-24_11-00-00_2.match",
                                     "2027-01-04_09-00-00.match"}));
    // The list names what is left, and a file gone from the folder leaves it.
    fs::remove(dir / "2026-12-24_11-00-00_2.match");
    pruneRecordings(dir.string(), 3);
    std::ifstream list(dir / recorderList);
    std::set<std::string> listed;
    for (std::string line; std::getline(list, line);) listed.insert(line);
    EXPECT_EQ(listed, (std::set<std::string>{"2026-12-24_11-00-00.match", "2027-01-04_09-00-00.match"}));
    fs::remove_all(dir);
}

TEST(RecordingFolder, FollowsTheDataFolderRules) {
    const char* savedData = std::getenv("XDG_DATA_HOME");
    // Copied at once because setenv and unsetenv may invalidate what getenv returned; later the
    // pointer only tells whether the variable was set at all.
    const std::string data = savedData ? savedData : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    struct Case {
        const char* data;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/data", "/home/p", "/data/tankduels/matches"},
        {"relative", "/home/p", "/home/p/.local/share/tankduels/matches"},  // a relative value is ignored
        {nullptr, "/home/p", "/home/p/.local/share/tankduels/matches"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.data ? ::setenv("XDG_DATA_HOME", c.data, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(defaultRecordingFolder(), c.folder);
    }
    savedData ? ::setenv("XDG_DATA_HOME", data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace td
