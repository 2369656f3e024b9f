/*
 * Starts the game as separate processes, types at them and learns what happened from the events in
 * their traces. A modem test goes through startModemPair, which launches both programs, takes them
 * through the line set-up and collects their listening ports, and then through call, which dials
 * one of those ports. The trace keeps its old events, so steps that can happen twice, connecting
 * and hanging up, are recognised by a count taken beforehand that has to rise. Most helpers report
 * failure through their return value and leave the assertion to the test.
 */
#include "e2e/players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/match_record.h"
#include "support/wait.h"

namespace td::testing::e2e {

std::unique_ptr<ProgramRunner> startPlayer(int com, const std::string& setting, std::vector<std::string> more,
                                           const std::string& fps) {
    std::vector<std::string> args = {"--fps", fps, com == 1 ? "--com1" : "--com2", setting};
    // The default speed goes in only when the caller named none, so the option is never passed
    // twice on account of this function.
    if (std::find(more.begin(), more.end(), "--time-scale") == more.end()) {
        args.push_back("--time-scale");
        args.push_back("20");
    }
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<ProgramRunner>(args);
}

bool setUpLine(ProgramRunner& program, char speedDigit, int com) {
    program.type("y" + enter);
    if (program.waitForScreen("Select your MODEM Speed").is_null()) return false;
    program.type(std::string(1, speedDigit) + enter + std::to_string(com) + enter + enter);
    return !program.waitForScreen("ALT+Q-START GAME").is_null();
}

int listeningPort(ProgramRunner& program, double timeout_s) {
    int port = 0;
    program.seen(
        [&port](const Event& e) {
            if (e.value("ev", "") != "line" || e.value("state", "") != "listening") return false;
            const std::string detail = e.value("detail", "");
            port = std::atoi(detail.substr(detail.rfind(':') + 1).c_str());
            return true;
        },
        timeout_s);
    return port;
}

bool lineState(ProgramRunner& program, const std::string& state, double timeout_s) {
    return program.seen(
        [&state](const Event& e) { return e.value("ev", "") == "line" && e.value("state", "") == state; },
        timeout_s);
}

bool screenSeen(ProgramRunner& program, const std::string& needle, double timeout_s) {
    return program.seen(
        [&needle](const Event& e) { return e.value("ev", "") == "screen" && screenHas(e, needle); },
        timeout_s);
}

pid_t programPid(const ProgramRunner& program) {
    const std::string trace = program.folder() + "/trace.jsonl";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The kernel separates the arguments in cmdline with NUL bytes, so a NUL on both sides
        // matches the path only as a whole argument, not as part of a longer one. A process that
        // ended meanwhile reads as empty and doesn't match.
        if (cmdline.find(std::string(1, '\0') + trace + std::string(1, '\0')) != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

ModemPair startModemPair(char speedDigit, std::vector<std::string> more, const std::string& fps) {
    ModemPair pair;
    pair.one = startPlayer(1, "modem:127.0.0.1:0", more, fps);
    pair.two = startPlayer(2, "modem:127.0.0.1:0", more, fps);
    // EXPECT because gtest's ASSERT macros need a function returning void; after a failure the
    // pair still comes back, with port 0 where none was reported.
    EXPECT_TRUE(setUpLine(*pair.one, speedDigit, 1)) << pair.one->errorText();
    EXPECT_TRUE(setUpLine(*pair.two, speedDigit, 2)) << pair.two->errorText();
    pair.portOne = listeningPort(*pair.one);
    pair.portTwo = listeningPort(*pair.two);
    EXPECT_GT(pair.portOne, 0);
    EXPECT_GT(pair.portTwo, 0);
    return pair;
}

std::string call(ModemPair& pair, bool autoAnswer, const std::string& speed, int dialPort) {
    // An earlier call's CONNECT stays on the screen and in the trace.
    const int oneBefore = connectLinesRead(*pair.one, speed);
    const int twoBefore = connectLinesRead(*pair.two, speed);
    if (autoAnswer) {
        // Auto-answer has to be acknowledged before the other side dials, since nobody types ATA
        // in this case.
        pair.two->type("ATS0=1" + enter);
        if (pair.two->waitForScreen("OK", 10).is_null()) return "no OK to ATS0=1";
    }
    pair.one->type("ATD127.0.0.1:" + std::to_string(dialPort > 0 ? dialPort : pair.portTwo) + enter);
    if (!autoAnswer) {
        if (pair.two->waitForScreen("RING", 10).is_null()) return "no RING";
        pair.two->type("ATA" + enter);
    }
    const std::string connect = "CONNECT " + speed;
    if (pair.one->waitForScreen(connect, 15).is_null()) return "no " + connect + " for the caller";
    if (pair.two->waitForScreen(connect, 15).is_null()) return "no " + connect + " for the called";
    // The screen check above can be met by an earlier call's CONNECT; the count can't. With one
    // such line read before dialling, this waits for the second.
    if (!readTheConnect(*pair.one, oneBefore + 1, speed))
        return "the caller never read its " + connect + " line";
    if (!readTheConnect(*pair.two, twoBefore + 1, speed))
        return "the called never read its " + connect + " line";
    return "";
}

// Joins all received data before searching, so a CONNECT line split over several rx events still
// counts.
int connectLinesRead(ProgramRunner& program, const std::string& speed) {
    std::string read;
    for (const Event& e : program.events())
        if (e.value("ev", "") == "rx") read += bytesOfTraceText(e.value("data", ""));
    // "CONNECT 9600", or with its reason: "CONNECT 9600 - player bob on laptop".
    const std::string start = "CONNECT " + speed;
    int lines = 0;
    for (std::size_t at = read.find(start); at != std::string::npos;
         at = read.find(start, at + start.size())) {
        const std::size_t after = at + start.size();
        const std::size_t end = read.find("\r\n", after);
        // Right after the speed must come the line end, or " - " with a line end somewhere later.
        // Counting "CONNECT 1200" thus passes over "CONNECT 12000", and a line still arriving
        // isn't counted yet.
        if (end == after || (end != std::string::npos && read.compare(after, 3, " - ") == 0)) ++lines;
    }
    return lines;
}

bool readTheConnect(ProgramRunner& program, int lines, const std::string& speed, double timeout_s) {
    return waitUntil([&] { return connectLinesRead(program, speed) >= lines; }, timeout_s);
}

bool escapeAndType(ProgramRunner& program, const std::string& command, const std::function<bool()>& done) {
    // Five tries of 2.5 seconds each, so about 12.5 seconds before giving up. The command may be
    // typed more than once, so it should be one that bears repeating.
    for (int attempt = 0; attempt < 5; ++attempt) {
        program.type("+++" + command + enter);
        if (waitUntil(done, 2.5)) return true;
    }
    return false;
}

bool escapeAndHangUp(ProgramRunner& program) {
    const auto hangUps = [&program] {
        const std::vector<Event> events = program.events();
        return std::count_if(events.begin(), events.end(), [](const Event& e) {
            return e.value("ev", "") == "line" && e.value("state", "") == "hung up";
        });
    };
    // Taken before typing, so that a hang-up from an earlier call doesn't pass for this one.
    const auto before = hangUps();
    return escapeAndType(program, "ATH0", [&] { return hangUps() > before; });
}

}  // namespace td::testing::e2e
