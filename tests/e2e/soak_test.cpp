// The soak: two players over virtual modems at 9600 bit/s, random keys from a
// fixed seed, for many frames. Nothing may crash, the sides stay in step, the
// programs' memory stays flat, and every frame's state follows from what the
// trace says went in. scripts/soak.sh runs the long form (TD_SOAK_FRAMES,
// TD_SOAK_SEED); the suite runs a short one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/replay.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

long fromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Resident memory of a process in KiB, from /proc.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Keys that handleKeys leaves as typed, so that the trace's keyCode is the key
// the frame took; "/" is left out, the match ends by damage alone.
const std::string soakKeys = "82FDT461350AS";

bool matchOver(ProgramRunner& program, int index) {
    int ends = 0;
    return program.seen([&](const Event& e) { return e.value("ev", "") == "end" && ends++ == index; }, 0);
}

TEST(Soak, RandomKeysOverTheModemStayInStepWithFlatMemory) {
    const long frames = fromEnvironment("TD_SOAK_FRAMES", 1000 / sanitizerSlowdown);
    const unsigned seed = static_cast<unsigned>(fromEnvironment("TD_SOAK_SEED", 20261222));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> whichKey(0, soakKeys.size() - 1);
    std::bernoulli_distribution typing(0.3);

    ModemPair pair = startModemPair('3');
    ASSERT_EQ(call(pair, false), "");
    ProgramRunner* side[2] = {pair.one.get(), pair.two.get()};
    const long warmUp = std::min(1000L, frames / 3);
    long rssAfterWarmUp[2] = {-1, -1};
    long played = 0;  // COM1's frames, all matches together
    int matches = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 + frames / 40);
    while (played < frames) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << played << " frames";
        side[matches % 2]->type(altQ);  // the sides take turns to start
        ASSERT_FALSE(side[0]->waitForEvent("match").is_null());
        ASSERT_FALSE(side[1]->waitForEvent("match").is_null());
        int last = 0;
        while (!matchOver(*side[0], matches) && !matchOver(*side[1], matches)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << played << " frames";
            const Event frame = newestFrame(*side[0], 2);
            if (frame.is_null()) continue;
            played += frame["n"].get<int>() - last;
            last = frame["n"];
            if (played >= frames) {
                side[1]->type("/");  // the soak is over
                break;
            }
            for (ProgramRunner* p : side)
                if (typing(random)) p->type(std::string(1, soakKeys[whichKey(random)]));
            if (rssAfterWarmUp[0] < 0 && played >= warmUp)
                for (int i = 0; i < 2; ++i) rssAfterWarmUp[i] = residentKiB(programPid(*side[i]));
        }
        ASSERT_TRUE(backInTerminal(*side[0], matches, 30) && backInTerminal(*side[1], matches, 30));
        ++matches;
    }
    long rssAtEnd[2];
    for (int i = 0; i < 2; ++i) rssAtEnd[i] = residentKiB(programPid(*side[i]));

    int replayed = 0;
    const std::vector<Event> events[2] = {side[0]->events(), side[1]->events()};
    std::vector<MatchRecord> records[2];
    for (int m = 0; m < matches; ++m) {
        for (int i = 0; i < 2; ++i) records[i].push_back(matchRecord(events[i], m));
        SCOPED_TRACE("match " + std::to_string(m + 1));
        expectInStep(records[0].back(), records[1].back());
    }
    // Each side's matches in turn: a match begins with what the one before left.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("side " + std::to_string(i + 1));
        expectReplaysGiveTheSameStates(records[i]);
        for (const MatchRecord& r : records[i]) replayed += static_cast<int>(r.frames.size());
    }
    for (ProgramRunner* p : side) p->type(altX);
    for (ProgramRunner* p : side) EXPECT_EQ(p->waitExit(), 0);

    std::printf(
        "soak: seed %u, %ld frames in %d matches, %d frames replayed; VmRSS after %ld frames %ld and %ld "
        "KiB, "
        "at the end %ld and %ld KiB\n",
        seed, played, matches, replayed, warmUp, rssAfterWarmUp[0], rssAfterWarmUp[1], rssAtEnd[0],
        rssAtEnd[1]);
    // Flat: no more than a few pages more than after the warm-up. The sanitizers
    // keep their own books (shadow memory, freed blocks held back) and grow.
    if (sanitizerSlowdown == 1) {
        for (int i = 0; i < 2; ++i) EXPECT_LE(rssAtEnd[i] - rssAfterWarmUp[i], 256) << "side " << i + 1;
    }
}

}  // namespace
}  // namespace td::testing::e2e
