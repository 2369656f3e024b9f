/*
 * Checks the upkeep of the recordings folder: which files pruning deletes, and which folder is
 * used by default. The first test fills a temporary folder, prunes it once and compares the whole
 * listing, so a wrong deletion shows as clearly as a missed one. The second changes the process
 * environment and must put it back, since later tests in the process share it.
 */
#include "replay/match_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace td {
namespace {

namespace fs = std::filesystem;

// Only the newest recordings stay, and only files named as the recorder names
// them are ever touched.
TEST(RecordingFolder, KeepsTheNewestAndNothingElseIsTouched) {
    const fs::path dir = fs::temp_directory_path() / ("tankduels-prune-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::set<std::string> names;
    for (int minute = 0; minute < 6; ++minute) {
        const std::string base = "2026-12-24_11-0" + std::to_string(minute) + "-00";
        names.insert(base + ".match");
        names.insert(base + "_2.match");
    }
    // Near misses that pruning must leave alone: a further suffix, no timestamp, and a letter
    // after the underscore where the recordings above have a number.
    const std::string others[] = {"notes.txt", "2026-12-24_11-00-00.match.bak", "old.match",
                                  "1999-01-01_00-00-00_x.match"};
    for (const std::string& n : names) std::ofstream(dir / n) << "tankduels match 1\n";
    for (const std::string& n : others) std::ofstream(dir / n) << "mine";
    fs::create_directories(dir / "1999-01-01_00-00-00.match");  // a folder, not a recording

    // Twelve recordings shrink to five: both from minutes 05 and 04, then from 03 only the _2
    // file, which counts as newer than the plain name of the same time.
    pruneRecordings(dir.string(), 5);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    std::set<std::string> expected(others, others + 4);
    expected.insert("1999-01-01_00-00-00.match");
    for (const char* kept :
         {"2026-12-24_11-03-00_2.match", "2026-12-24_11-04-00.match", "2026-12-24_11-04-00_2.match",
          "2026-12-24_11-05-00.match", "2026-12-24_11-05-00_2.match"})
        expected.insert(kept);
    EXPECT_EQ(left, expected);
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
