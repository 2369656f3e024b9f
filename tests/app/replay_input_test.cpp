// What --replay is given that is no recording it can read: a device or a pipe
// is refused at once with status 2 (nothing is read from it); and a recording
// larger than the memory the program may take still replays, read a frame at a
// time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/program_runner.h"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool sanitized = false;
#endif

struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("tankduels-replay-input-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
};

TEST(ReplayInput, WhatIsNoRegularFileIsRefusedAtOnce) {
    Scratch scratch;
    const std::string pipe = (scratch.dir / "match.match").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        ProgramRunner program({"--replay", path});
        EXPECT_EQ(program.waitExit(10), 2) << path;
        EXPECT_NE(program.errorText().find(path + ": not a regular file"), std::string::npos)
            << program.errorText();
    }
}

TEST(ReplayInput, ARecordingLargerThanTheMemoryReplaysAFrameAtATime) {
    if (sanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit gives";
    Scratch scratch;
    const fs::path file = scratch.dir / "large.match";
    {
        // A practice match of 700 frames in which the tank stands still, each
        // frame's line made long by times (a token of the first recordings
        // that a replay passes over).
        std::ofstream out(file);
        out << "tankduels match 1\nsetup practice 1 line COM1:9600,N,8,1\nstart 450 120 7 random 58e5a3\n";
        std::string times;
        while (times.size() < 60000) times += " t1";
        for (int frame = 1; frame < 700; ++frame) out << 'f' << frame << times << '\n';
    }
    // 40 MB of recording in 64 MB of address space: the program itself runs
    // in less than that, the recording read whole would not fit.
    const std::string command = "ulimit -v 65536; exec " + std::string(TD_BINARY) + " --headless --replay " +
                                file.string() + " >/dev/null 2>" + (scratch.dir / "err").string();
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    std::ifstream err(scratch.dir / "err");
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

}  // namespace
}  // namespace td::testing
