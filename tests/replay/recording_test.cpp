/*
 * Checks the text form of a match recording in both directions. Set-ups, frames and an end are
 * turned into text by headerText, frameLine and endLine, parsed back and compared, while
 * hand-written texts probe what the parser refuses. A bad header throws RecordingError, but damage
 * among the frames keeps the frames before it and reports a line and a reason. The later tests
 * read frame by frame through RecordingReader and open a path that does not exist.
 */
#include "replay/recording.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace td {
namespace {

MatchSetup lineSetup() {
    MatchSetup s;
    s.date = "2026-12-24 11:05:12";
    s.seed = 43200.55f;
    s.practice = 0;
    s.lineRequest = "COM1:9600,N,8,1";
    s.start = {450, 120, 7};
    s.randomState = 0x58e5a3;
    return s;
}

// A header, two ended frames and an end, as the writer puts them out.
std::string recordedText(const MatchSetup& setup, const std::vector<RecordedFrame>& frames,
                         const RecordedEnd* end) {
    std::string text = headerText(setup);
    // Each frame line is written against the position before it, beginning with the start in the
    // set-up, since a p token appears only on a change. With lineSetup and twoFrames, 450 to 452
    // is a change for frame 1, and 452 to 452 is none for frame 2.
    TankPosition before = setup.start;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Frames are numbered from 1 in the text, so index 0 becomes f1. The parser expects the
        // numbers to follow on without a gap.
        text += frameLine(static_cast<int>(i) + 1, frames[i], before);
        before = frames[i].position;
    }
    if (end) text += endLine(*end);
    return text;
}

std::vector<RecordedFrame> twoFrames() {
    RecordedFrame one;
    // The braces make a string of two bytes, a zero byte and byte 16, so the key must survive a
    // zero inside it. Parentheses would choose the count-and-character constructor and give an
    // empty string.
    one.keys = {"8", std::string{'\0', 16}};
    one.read = "!320,175,0@";
    one.position = {452, 120, 7};
    RecordedFrame two;
    two.read = "{12,30}!320,175,0.5@ %\r";  // blanks, a percent and a carriage return
    two.late = "~";
    two.position = {452, 120, 7};  // unchanged: no p token
    return {one, two};
}

TEST(RecordingFormat, WhatIsWrittenReadsBackTheSame) {
    const RecordedEnd end{"abandoned", "!1,2,3@~", "silent"};
    const std::string text = recordedText(lineSetup(), twoFrames(), &end);
    const Recording rec = parseRecording(text);
    EXPECT_EQ(rec.damage, "");
    EXPECT_EQ(rec.setup.date, "2026-12-24 11:05:12");
    // A header may leave the seed out, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(rec.setup.seed);
    EXPECT_EQ(*rec.setup.seed, 43200.55f);
    EXPECT_EQ(rec.setup.lineRequest, "COM1:9600,N,8,1");
    EXPECT_EQ(rec.setup.start, (TankPosition{450, 120, 7}));
    EXPECT_EQ(rec.setup.randomState, 0x58e5a3u);
    ASSERT_EQ(rec.frames.size(), 2u);
    const auto frames = twoFrames();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rec.frames[i].keys, frames[i].keys);
        EXPECT_EQ(rec.frames[i].read, frames[i].read);
        EXPECT_EQ(rec.frames[i].late, frames[i].late);
        EXPECT_EQ(rec.frames[i].position, frames[i].position);
    }
    ASSERT_TRUE(rec.end);
    EXPECT_EQ(rec.end->result, "abandoned");
    EXPECT_EQ(rec.end->read, "!1,2,3@~");
    EXPECT_EQ(rec.end->why, "silent");
    // A frame line carries what changed only, and stays readable.
    EXPECT_NE(text.find("\nf2 r{12,30}!320,175,0.5@%20%25%0D l~\n"), std::string::npos) << text;
}

// Floats are compared exactly, so the text must carry enough digits to restore each one. Six
// significant digits would not do: 86399.99 would come back as 86400 and 31.000002 as 31.
TEST(RecordingFormat, HeadingsAndSeedsComeBackBitForBit) {
    MatchSetup s = lineSetup();
    s.seed = 86399.99f;
    s.start.heading = 31.000002f;
    RecordedFrame f;
    f.position = {-6, 349, 0.1f};
    const Recording rec = parseRecording(recordedText(s, {f}, nullptr));
    EXPECT_EQ(*rec.setup.seed, 86399.99f);
    EXPECT_EQ(rec.setup.start.heading, 31.000002f);
    EXPECT_EQ(rec.frames[0].position, f.position);
    // No end line was written, and the recording still parses, with its end left empty.
    EXPECT_FALSE(rec.end);
}

TEST(RecordingFormat, EveryByteEscapesAndComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string text = escapeBytes(all);
    // Blanks separate the tokens of a line, so a raw one inside a value would split it in two.
    EXPECT_EQ(text.find(' '), std::string::npos);
    std::string back;
    ASSERT_TRUE(unescapeBytes(text, back));
    EXPECT_EQ(back, all);
    // In turn: a percent with no digits, with one digit, with a digit that is not hexadecimal,
    // then a raw blank and a raw 0x7F byte, which must be written as escapes.
    for (const char* bad : {"%", "%4", "%G0", "a b", "\x7f"}) EXPECT_FALSE(unescapeBytes(bad, back)) << bad;
}

// What cannot be replayed at all: a clear error, never a crash.
TEST(RecordingFormat, UnreadableRecordingsAreRefusedWithTheReason) {
    // These two lines are good by themselves, so a case built from them fails for the one thing it
    // changes, leaves out or adds.
    const std::string setup = "setup practice 1 line COM1:1200,N,8,1\n";
    const std::string start = "start 1 2 3 random 050000\n";
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "not a match recording"},
        {"\x89PNG\r\n", "not a match recording"},
        {"tankduels match x\n", "a bad version line"},
        {"tankduels match 2\n" + setup + start,
         "newer version of the game (format 2; this one reads format 1)"},
        {"tankduels match 1\n" + start + "f1\n", "line 3: the set-up is missing"},
        {"tankduels match 1\n" + setup, "the set-up is missing"},
        {"tankduels match 1\nsetup practice 2 line COM1:1200\n" + start, "line 2: a bad practice value"},
        {"tankduels match 1\n" + setup + "start 1 2 3 random 1000000\n", "line 3: a bad random state"},
        {"tankduels match 1\n" + setup + "start 1 2 nan random 0\n", "line 3: a bad start"},
        {"tankduels match 1\n" + setup + "colour 3\n" + start, "line 3: an unknown header line"},
    };
    for (const Case& c : cases) {
        try {
            (void)parseRecording(c.text);
            // Reached only when nothing was thrown, which means that a text that should be refused
            // was read.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const RecordingError& e) {
            // The reason is looked for inside the message, so a message may hold more words around
            // it.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << e.what() << " / " << c.reason;
        }
    }
}

// Damage after the header: the frames before it replay, and the reader says where.
TEST(RecordingFormat, DamageEndsTheFramesWhereItIs) {
    const std::string head =
        "tankduels match 1\nsetup practice 0 line COM1:9600,N,8,1\nstart 10 20 4 random 0a0b0c\n"
        "f1 k8 r!1,2,3@ p11,20,4\n";
    struct Case {
        std::string rest;
        std::size_t frames;
        std::string damage;
        bool ended;
    } cases[] = {
        {"f2 r!1,2,3@\nend lost\n", 2, "", true},
        {"f2 r!1,2", 1, "line 5: cut short", false},  // killed while writing
        {"f3 r!1,2,3@\n", 1, "line 5: frame 2 expected", false},
        {"f2 r!1,2,3@ r!\n", 1, "line 5: a bad read", false},
        {"f2 k%0\n", 1, "line 5: a bad key", false},
        {"f2 kABC\n", 1, "line 5: a bad key", false},
        {"f2 p1,2\n", 1, "line 5: a bad position", false},
        {"f2 z9\n", 1, "line 5: an unknown token", false},
        {"f2 t55 k8\nf3 tx\n", 2, "line 6: a bad time", false},  // times of early recordings are passed over
        {"\nf2\n", 1, "line 5: an empty line", false},
        {"seed 5\n", 1, "line 5: a header line among the frames", false},
        {"end\n", 1, "line 5: a bad end", false},
        {"end win\nf2\n", 1, "line 6: more after the end", true},
        {"end abandoned r!1 wsilent\n", 1, "", true},
        {"end abandoned wsilent wdropped\n", 1, "line 5: a bad end", false},
        {"end abandoned w\n", 1, "line 5: a bad end", false},
        {"f2 r" + std::string(70000, 'x') + "\n", 1, "line 5: a line too long", false},
    };
    for (const Case& c : cases) {
        const Recording rec = parseRecording(head + c.rest);
        // Only 40 characters go into a failure message, as one case is over 70000 long.
        EXPECT_EQ(rec.frames.size(), c.frames) << c.rest.substr(0, 40);
        EXPECT_EQ(rec.damage, c.damage) << c.rest.substr(0, 40);
        EXPECT_EQ(rec.end.has_value(), c.ended) << c.rest.substr(0, 40);
        EXPECT_EQ(rec.frames[0].position, (TankPosition{11, 20, 4}));
    }
}

// A replay reads its recording a frame at a time, once to learn how it ends and
// again at every play (Home in the window): each reading gives the same.
TEST(RecordingFormat, TheReaderGivesTheSameFramesAfterGoingBack) {
    const RecordedEnd end{"win", "~", ""};
    for (const std::string& tail : {endLine(end), std::string("f3 r!1")}) {
        const std::string text = recordedText(lineSetup(), twoFrames(), nullptr) + tail;
        RecordingReader reader(std::make_unique<std::istringstream>(text));
        RecordedFrame frame;
        ASSERT_TRUE(reader.next(frame));  // part of the way only
        for (int reading = 0; reading < 2; ++reading) {
            // Going back must also reset the count: one frame has been read already, so a count
            // that ran on would give 3 instead of 2.
            ASSERT_TRUE(reader.rewind());
            const auto frames = twoFrames();
            for (const RecordedFrame& expected : frames) {
                // The same frame object is filled again each time, so what a line leaves out must
                // not linger: frame 2 has no keys and must not keep those of frame 1.
                ASSERT_TRUE(reader.next(frame));
                EXPECT_EQ(frame.keys, expected.keys);
                EXPECT_EQ(frame.read, expected.read);
                EXPECT_EQ(frame.late, expected.late);
                EXPECT_EQ(frame.position, expected.position);
            }
            EXPECT_FALSE(reader.next(frame));
            // Asking once more after the last frame must still give false and leave the count, end
            // and damage as they are.
            EXPECT_FALSE(reader.next(frame));
            EXPECT_EQ(reader.framesRead(), 2);
            EXPECT_EQ(reader.end().has_value(), tail[0] == 'e') << tail;
            EXPECT_EQ(reader.damage(), tail[0] == 'e' ? "" : "line 8: cut short") << tail;
        }
    }
}

TEST(RecordingFormat, AFileThatIsMissingIsNamedInTheError) {
    try {
        (void)openRecording("/nonexistent/match.tdmatch");
        ADD_FAILURE();
    } catch (const RecordingError& e) {
        // The whole message is compared, so the path has to come first.
        EXPECT_STREQ(e.what(), "/nonexistent/match.tdmatch: cannot be read");
    }
}

}  // namespace
}  // namespace td
