// The automation trace: its JSON, its screens and its threads.
#include "host/headless/trace_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "core/match_report.h"
#include "core/match_state.h"
#include "core/session.h"
#include "host/sdl/screenshot.h"
#include "machine/display.h"
#include "machine/manual_clock.h"
#include "support/test_host.h"

namespace td {
namespace {

using Json = nlohmann::json;

// A writer on a fresh file; lines() reads back what it wrote once it is gone.
struct TraceFile {
    std::string path;
    std::unique_ptr<TraceWriter> writer;
    TraceFile() {
        // mkstemp writes the name it chose over the X's, so the pattern must be a writable array
        // and not a literal. It also creates the file; the descriptor it returns is not needed,
        // since the writer opens the file by its path.
        char pattern[] = "/tmp/tankduels-trace-XXXXXX";
        const int fd = ::mkstemp(pattern);
        ::close(fd);
        path = pattern;
        writer = TraceWriter::open(path);
    }
    ~TraceFile() { std::remove(path.c_str()); }
    // May be called once, as the last step of a test: it destroys the writer before the file is
    // read, and `writer` is null from then on. A line that is not whole JSON makes Json::parse
    // throw, which fails the test.
    std::vector<Json> lines() {
        writer.reset();
        std::vector<Json> events;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) events.push_back(Json::parse(line));
        return events;
    }
};

std::unique_ptr<TraceFile> makeTrace() {
    return std::make_unique<TraceFile>();
}

TEST(JsonText, BytesOutsidePrintableAsciiBecomeEscapes) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{{"OK", "\"OK\""},
                                           {"&\r", "\"&\\u000d\""},
                                           {std::string("\0\x10", 2), "\"\\u0000\\u0010\""},
                                           {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
                                           {"\x7f\xe9\xff", "\"\\u007f\\u00e9\\u00ff\""}}) {
        EXPECT_EQ(jsonString(c.in), c.out);
        EXPECT_TRUE(Json::parse(c.out).is_string());
    }
}

// A screenshot's path is bytes like any other text of the trace: a reader gets
// back exactly the bytes of the file's name.
TEST(JsonText, TheScreenshotNoteNamesItsFileByTheSameRule) {
    // \xc3\xa9 is one letter in UTF-8 but gives two escapes, and the lone \xe9 after it is not
    // valid UTF-8 at all. Escaping byte by byte keeps both apart without decoding the name.
    const std::string path = "shots/\xc3\xa9t\xe9\x7f.png";
    EXPECT_EQ(screenshotNote(path), "\"file\":" + jsonString(path));
    EXPECT_EQ(screenshotNote(path), "\"file\":\"shots/\\u00c3\\u00a9t\\u00e9\\u007f.png\"");
}

TEST(JsonText, NumbersAreWholeOrNineDigits) {
    // The whole form ends below 1e15: 999999999999999 keeps its 15 digits, while 1e15 falls to
    // nine significant digits and an exponent. Nine digits also cut 123456789.25 to 123456789 and
    // 2.0000000005 to 2, yet they are enough to restore any float exactly.
    struct Case {
        double in;
        const char* out;
    };
    // As printf's "%.0f" and "%.9g" wrote them: rounding, exponents and all.
    for (const Case& c :
         {Case{3, "3"}, Case{-1, "-1"}, Case{0, "0"}, Case{-0.0, "-0"}, Case{0.5, "0.5"},
          Case{static_cast<double>(1.828574f), "1.82857394"}, Case{-32768, "-32768"},
          Case{999999999999999, "999999999999999"}, Case{1e15, "1e+15"}, Case{123456789.25, "123456789"},
          Case{1e-7, "1e-07"}, Case{0.1, "0.1"}, Case{2.0000000005, "2"}, Case{-1234.5678901, "-1234.56789"}})
        EXPECT_EQ(jsonNumber(c.in), c.out) << c.in;
}

TEST(TraceWriter, WritesOneObjectALineWithTimeAndEvent) {
    auto trace = makeTrace();
    trace->writer->seed(43210.57f);
    trace->writer->tx("&\r");
    trace->writer->rx("~");
    trace->writer->tune("MBL16O3C");
    trace->writer->failureShown("Device timeout");
    trace->writer->png("/tmp/x.png");
    // The second argument is already JSON, a quoted name with its value, and becomes a member of
    // the event's own object: it reads back below as events[6]["port"].
    trace->writer->note("open", "\"port\":\"COM1\"");
    trace->writer->exit(0);
    const auto events = trace->lines();
    ASSERT_EQ(events.size(), 8u);
    double last = 0;
    for (const Json& e : events) {
        // Equal times are allowed, as two events may fall within one step of the clock; only going
        // backwards is wrong.
        EXPECT_GE(e["t"].get<double>(), last);
        last = e["t"].get<double>();
    }
    // The seed reads back as the very same single.
    EXPECT_EQ(static_cast<float>(events[0]["value"].get<double>()), 43210.57f);
    EXPECT_EQ(events[1]["data"], "&\r");
    EXPECT_EQ(events[2]["ev"], "rx");
    EXPECT_EQ(events[3]["text"], "MBL16O3C");
    EXPECT_EQ(events[4]["ev"], "failure");
    EXPECT_EQ(events[5]["file"], "/tmp/x.png");
    EXPECT_EQ(events[6]["port"], "COM1");
    EXPECT_EQ(events[7]["ev"], "exit");
}

TEST(TraceWriter, AFailedWriteIsSaidOnceAndStopsTheTrace) {
    // Every write to /dev/full fails as on a full disk.
    auto writer = TraceWriter::open("/dev/full");
    // Opening /dev/full succeeds, so the writer exists; the fault shows only when something is
    // written.
    ASSERT_NE(writer, nullptr);
    ::testing::internal::CaptureStderr();
    // The first event meets the error and reports it. The two after it must add nothing, which the
    // comparison with the whole of the captured stderr proves.
    writer->seed(1.0f);
    writer->tx("!1,2,3@");
    writer->exit(0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(writer->failed());
    EXPECT_EQ(said,
              "tankduels: cannot write the trace file /dev/full: No space left on device; "
              "the trace stops here\n");
}

TEST(TraceWriter, ScreensAreWrittenOnlyWhenTheyChange) {
    auto trace = makeTrace();
    Display screen;
    // Five calls give three events: the first screen is written though it is blank, the second
    // call finds it unchanged, the printed text makes the next event, and the change of mode the
    // last.
    trace->writer->screen(screen);
    trace->writer->screen(screen);
    screen.printText(std::string("A\x01", 2), false);
    trace->writer->screen(screen);
    trace->writer->screen(screen);
    screen.setScreenMode(graphicsMode);
    trace->writer->screen(screen);
    const auto events = trace->lines();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["mode"], 0);
    ASSERT_EQ(events[1]["text"].size(), 25u);
    // A text screen is written as 25 rows, each filled with blanks to 80 columns, so a column can
    // be found by its index. The control byte 1 comes back as itself and not as a blank.
    EXPECT_EQ(events[1]["text"][0].get<std::string>().substr(0, 3), "A\x01 ");
    EXPECT_EQ(events[1]["text"][24].get<std::string>().size(), 80u);
    EXPECT_EQ(events[2]["mode"], 9);
}

TEST(TraceWriter, FramesCarryTheMatchValuesWithSlotsOneToThree) {
    auto trace = makeTrace();
    // The match record's values reach the trace by name, as the game reports them.
    ManualClock clock;
    testing::TestHost host;
    // MatchReport below is built without arguments, so the state and the trace must reach it
    // through the session that SessionScope makes the running one, and through this host. The
    // scope therefore has to outlive the calls on the report.
    host.logTo = trace->writer.get();
    Session game(
        clock, [](std::string_view) { return nullptr; }, host);
    SessionScope running(game);
    MatchState& s = game.state;
    s.ownX = 320;
    s.heading = 8;
    s.shieldOn = -1;
    // The 7 here and the 9 below are marks in slot 0: if the unused slot were written too, the
    // arrays read back would have four entries and begin with them.
    s.torpedoActive = {7, -1, 0, -1};  // slot 0 is never used
    s.torpedoX = {9, 100, 200, 300};
    s.keyCode = std::string("\0\x10", 2);
    s.practice = 1;
    MatchReport report;
    report.matchStarted();
    report.frameEnded(1);
    report.matchEnded("lost");
    const auto events = trace->lines();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["practice"], 1);
    const Json& state = events[1]["state"];
    EXPECT_EQ(events[1]["n"], 1);
    EXPECT_EQ(state["ownX"], 320);
    EXPECT_EQ(state["heading"], 8);
    EXPECT_EQ(state["shieldOn"], -1);
    EXPECT_EQ(state["torpedoActive"], Json::parse("[-1,0,-1]"));
    EXPECT_EQ(state["torpedoX"], Json::parse("[100,200,300]"));
    EXPECT_EQ(state["keyCode"], std::string("\0\x10", 2));
    EXPECT_EQ(events[2]["result"], "lost");
}

// A match reads its frame a character at a time: those reads reach the file
// with the next event that is not one, in their order and with their own
// times; outside a match a read is in the file at once.
TEST(TraceWriter, AMatchFramesReadsGoOutWithItsNextEvent) {
    auto trace = makeTrace();
    // Reads the file while the writer still has it open, so it shows only what has really been
    // written out by then. lines() would not do here, because it ends the writer.
    auto kinds = [&] {
        std::vector<std::string> seen;
        std::ifstream in(trace->path);
        for (std::string line; std::getline(in, line);) seen.push_back(Json::parse(line)["ev"]);
        return seen;
    };
    using Kinds = std::vector<std::string>;
    trace->writer->rx("CONNECT 9600\r\n");
    EXPECT_EQ(kinds(), (Kinds{"rx"}));
    trace->writer->matchStarted(false);
    trace->writer->rx("!");
    trace->writer->rx("3");
    // The two reads made in the match are still held back: the file shows the match event but
    // neither "!" nor "3".
    EXPECT_EQ(kinds(), (Kinds{"rx", "match"}));
    trace->writer->note("keys_read", "\"clock_s\":1.0");
    // The note pushes the held reads out ahead of itself, so the file keeps the order in which
    // things happened.
    EXPECT_EQ(kinds(), (Kinds{"rx", "match", "rx", "rx", "keys_read"}));
    trace->writer->rx("@");
    // The end of the match also writes the read still held, so "@" comes before "end" and none is
    // lost.
    trace->writer->matchEnded("lost");
    const auto events = trace->lines();
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[2]["data"], "!");
    EXPECT_EQ(events[3]["data"], "3");
    EXPECT_EQ(events[5]["data"], "@");
    EXPECT_EQ(events[6]["ev"], "end");
    // Held reads carry the time at which they were made, not that of their writing; as they go out
    // before the next event, the times still never fall.
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1]["t"], events[i]["t"]);
}

TEST(TraceWriter, LinesFromManyThreadsStayWhole) {
    auto trace = makeTrace();
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&trace, n] {
            for (int i = 0; i < 200; ++i) trace->writer->line("COM" + std::to_string(n), "connected", "x");
        });
    // This thread writes among the other four: 4 x 200 lines and 200 more make 1000. All are
    // joined before lines(), which destroys the writer they use, and a line broken by another
    // would fail to parse there.
    for (int i = 0; i < 200; ++i) trace->writer->tx("A");
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(trace->lines().size(), 1000u);
}

}  // namespace
}  // namespace td
