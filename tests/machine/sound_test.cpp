#include "machine/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "machine/event_log.h"
#include "machine/host.h"
#include "machine/shape_refs.h"

namespace td {
std::ostream& operator<<(std::ostream& os, const NoteEntry& e) {
    return os << e.frequency_hz << "Hz/" << e.ticks;
}
}  // namespace td

namespace {

using td::NoteEntry;

struct RecordingSink : td::ToneSink {
    std::vector<NoteEntry> started;
    void tone(int frequency_hz, int ticks) override { started.push_back({frequency_hz, ticks}); }
};

// The references of this file's tunes: one table, as one game has.
td::ShapeRefs& refs() {
    static td::ShapeRefs table;
    return table;
}

// The speaker with time in the test's hand: every wait of playTune lets one tick pass.
struct TuneRig : td::Host {
    RecordingSink sink;
    td::NoteQueue queue{&sink};
    int ticksWaited = 0;
    td::EventLog* logTo = nullptr;
    td::Sound sound{queue, refs(), *this};

    void soundWait(td::NoteQueue& q) override {
        q.advance(1);
        ++ticksWaited;
    }
    td::EventLog& log() override { return logTo ? *logTo : Host::log(); }

    // Everything queued, in the order it sounds.
    std::vector<NoteEntry> played() {
        queue.advance(1e9);
        return sink.started;
    }
};

constexpr int C4 = 1047, D4 = 1175, E4 = 1319, F4 = 1397;

// The game's eight tunes at tempo 120 with normal articulation: each note is a
// sounding entry and a silence (lengths 60, 55, 50, 45 give 16+1, 18+1, 21+3, 21+3 ticks).
TEST(Tunes, TheGameTunesQueueEightEntries) {
    struct Row {
        const char* text;
        std::vector<int> notes;
        int on, off;
    };
    const Row rows[] = {
        {"L60 MB DDDD", {D4, D4, D4, D4}, 16, 1}, {"L55 MB CCDF", {C4, C4, D4, F4}, 18, 1},
        {"L60 MB FFFF", {F4, F4, F4, F4}, 16, 1}, {"L60 MB CFCF", {C4, F4, C4, F4}, 16, 1},
        {"L45 CFED", {C4, F4, E4, D4}, 21, 3},    {"L60 MB CDCD", {C4, D4, C4, D4}, 16, 1},
        {"L60 MB EFFD", {E4, F4, F4, D4}, 16, 1}, {"L50 MB CEDC", {C4, E4, D4, C4}, 21, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TuneRig rig;
        rig.sound.playTune(r.text);
        std::vector<NoteEntry> expected;
        for (int note : r.notes) {
            expected.push_back({note, r.on});
            expected.push_back({0, r.off});
        }
        EXPECT_EQ(rig.played(), expected);
    }
}

TEST(Tunes, ForegroundTuneHoldsTheGameUntilItsLastSilence) {
    // At program start the mode is foreground: "L45 CFED" returns once 95 of its
    // 96 ticks have passed, the last silence still running (about 163 ms).
    TuneRig rig;
    rig.sound.playTune("L45 CFED");
    EXPECT_EQ(rig.ticksWaited, 95);
    EXPECT_NEAR(rig.ticksWaited / td::ticksPerSecond, 0.160, 0.005);
    EXPECT_EQ(rig.queue.waiting(), 0);
    EXPECT_EQ(rig.queue.remainingTicks(), 1);

    // After any background tune the mode stays background, and the same tune
    // returns at once.
    TuneRig later;
    later.sound.playTune("L60 MB DDDD");
    later.sound.playTune("L45 CFED");
    EXPECT_EQ(later.ticksWaited, 0);
    EXPECT_EQ(later.sound.state().musicMode, td::MusicMode::background);
    EXPECT_EQ(later.queue.waiting(), 16);
}

TEST(Tunes, FifthBackgroundTuneWaitsForRoom) {
    TuneRig rig;
    for (int i = 0; i < 4; ++i) rig.sound.playTune("L60 MB DDDD");
    EXPECT_EQ(rig.ticksWaited, 0);
    EXPECT_EQ(rig.queue.waiting(), 32);
    rig.sound.playTune("L60 MB DDDD");
    // The queue holds 38: the first note and its silence had to start first.
    EXPECT_EQ(rig.sink.started.size(), 2u);
    EXPECT_EQ(rig.ticksWaited, 16);
    EXPECT_EQ(rig.queue.waiting(), 38);
}

TEST(Tunes, PitchesOfTheOctaves) {
    struct Row {
        int octave, semitone, hz;
    };
    // Octave 4 of the game's tunes, then the top octave as it stands and the
    // lowest with its half-up rounding.
    const Row rows[] = {{4, 0, 1047},  {4, 2, 1175}, {4, 4, 1319}, {4, 5, 1397}, {6, 9, 7040},
                        {6, 11, 7902}, {3, 9, 880},  {2, 0, 262},  {0, 0, 65},   {0, 11, 123}};
    for (const Row& r : rows)
        EXPECT_EQ(td::notePitch_hz(r.octave, r.semitone), r.hz) << r.octave << "/" << r.semitone;
}

TEST(Tunes, CommandsOfTheLanguage) {
    struct Row {
        const char* text;
        std::vector<NoteEntry> entries;
    };
    // Quarter notes at tempo 120 are 200 units: 175 + 25 normal, 150 + 50 staccato.
    const Row rows[] = {
        {"MB C", {{C4, 262}, {0, 37}}},
        {"MB MS C", {{C4, 225}, {0, 75}}},
        {"MB ML C", {{C4, 300}}},
        {"MB C4.", {{C4, 393}, {0, 55}}},   // 200 + 100
        {"MB C4..", {{C4, 459}, {0, 64}}},  // 200 + 100 + 50
        {"MB P4", {{0, 300}}},
        {"MB P8.", {{0, 225}}},
        {"MB N0", {{0, 300}}},
        {"MB ML N1 N84", {{65, 300}, {7902, 300}}},
        {"MB ML O2 C > C O6 > C O0 < C", {{262, 300}, {523, 300}, {4186, 300}, {65, 300}}},
        {"MB ML C# D- D+ E- A#", {{1109, 300}, {1109, 300}, {1245, 300}, {1245, 300}, {1865, 300}}},
        {"MB ML L8 C C16 C", {{C4, 150}, {C4, 75}, {C4, 150}}},
        {"mb ml l60 d", {{D4, 19}}},
        {"MB T255 L64 C", {{C4, 6}}},  // 5 units: 4 sounding, no silence
        {"MB MS T255 L64 C", {{C4, 4}, {0, 1}}},
        {"MB T32 L1 ML C", {{C4, 4500}}},  // the longest note: 3000 units
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TuneRig rig;
        rig.sound.playTune(r.text);
        EXPECT_EQ(rig.played(), r.entries);
    }
}

TEST(Tunes, SettingsLastFromOneTuneToTheNext) {
    TuneRig rig;
    rig.sound.playTune("L45 MB MS O3 T200 C");
    rig.sound.playTune("C");
    const auto played = rig.played();
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[2], played[0]);
    const td::TuneState& s = rig.sound.state();
    EXPECT_EQ(s.defaultLength, 45);
    EXPECT_EQ(s.tempo, 200);
    EXPECT_EQ(s.octave, 3);
    EXPECT_EQ(s.articulation, td::Articulation::staccato);

    // A length may come from a referenced variable.
    static std::int16_t length = 60;
    TuneRig ref;
    ref.sound.playTune("MB L=" + refs().reference(length) + " D");
    EXPECT_EQ(ref.played(), (std::vector<NoteEntry>{{D4, 16}, {0, 1}}));
}

TEST(Tunes, XPlaysAReferencedTextInPlace) {
    static std::string inner = "C D";
    TuneRig rig;
    rig.sound.playTune("MB ML X" + refs().reference(inner) + " E");
    EXPECT_EQ(rig.played(), (std::vector<NoteEntry>{{C4, 300}, {D4, 300}, {E4, 300}}));

    // A text that names itself, or a number's reference after "X", fails.
    static std::string self;
    self = "C X" + refs().reference(self);
    static float single = 1.0f;
    for (const std::string& text : {"MB X" + refs().reference(self), "X" + refs().reference(single)}) {
        TuneRig failing;
        EXPECT_THROW(failing.sound.playTune(text), td::Failure);
    }
}

TEST(Tunes, FailuresAreIllegalFunctionCalls) {
    for (const char* text : {"MB C-",  "MB E#", "MB F-", "MB B#", "MB B+", "L0", "L65",   "L",     "T31",
                             "T256",   "O7",    "O-1",   "N85",   "N-1",   "P0", "P65",   "P",     "MB C0",
                             "MB C65", "MX",    "M",     "Z",     "X",     "H",  "MB C;", "X=\x04"}) {
        SCOPED_TRACE(text);
        TuneRig rig;
        try {
            rig.sound.playTune(text);
            ADD_FAILURE() << "no failure";
        } catch (const td::Failure& f) {
            EXPECT_EQ(f.text(), td::failure::illegalFunctionCall);
        }
    }
}

TEST(Tunes, EveryTuneGoesToTheTrace) {
    struct Log : td::EventLog {
        std::vector<std::string> tunes;
        void tune(std::string_view text) override { tunes.emplace_back(text); }
    } log;
    TuneRig rig;
    rig.logTo = &log;
    rig.sound.playTune("L60 MB DDDD");
    EXPECT_EQ(log.tunes, (std::vector<std::string>{"L60 MB DDDD"}));
}

TEST(NoteQueue, EntriesLeaveAsTheyStartToSound) {
    RecordingSink sink;
    td::NoteQueue queue(&sink);
    EXPECT_TRUE(queue.idle());
    EXPECT_TRUE(queue.tryPush({1000, 10}));
    EXPECT_TRUE(queue.tryPush({0, 4}));
    EXPECT_EQ(queue.waiting(), 2);
    EXPECT_EQ(queue.advance(0), 1000);  // starts sounding, no time passed yet
    EXPECT_EQ(queue.waiting(), 1);
    EXPECT_EQ(queue.advance(9.5), 1000);
    EXPECT_DOUBLE_EQ(queue.remainingTicks(), 0.5);
    EXPECT_EQ(queue.advance(1), 0);  // the silence, half a tick into it
    EXPECT_DOUBLE_EQ(queue.remainingTicks(), 3.5);
    EXPECT_EQ(queue.advance(100), 0);
    EXPECT_TRUE(queue.idle());
    // Time while idle is not saved up for the next entry.
    EXPECT_TRUE(queue.tryPush({500, 3}));
    queue.advance(1);
    EXPECT_DOUBLE_EQ(queue.remainingTicks(), 2);
    EXPECT_EQ(sink.started, (std::vector<NoteEntry>{{1000, 10}, {0, 4}, {500, 3}}));

    td::NoteQueue full;
    for (int i = 0; i < td::noteQueueCapacity; ++i) EXPECT_TRUE(full.tryPush({100, 1}));
    EXPECT_FALSE(full.tryPush({100, 1}));
}

}  // namespace
