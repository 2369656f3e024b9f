/*
 * Drives two running programs through a call by invite code, typing at their terminals and
 * following their screens and traces. callByInvite takes the code off the inviter's screen, dials
 * it from the caller and waits until both have read their CONNECT lines. meteredRoundTrip_ms takes
 * the line's delay from a program's trace.
 */
#include "e2e/invite_players.h"

#include <chrono>
#include <cstdlib>

#include "e2e/match_record.h"
#include "host/net/invite/invite_code.h"
#include "support/wait.h"

namespace td::testing::e2e {

namespace {
// Whether the program has read a line that begins with `start` to its end: a
// player reads CONNECT before pressing anything.
bool readLineStarting(ProgramRunner& program, const std::string& start) {
    return waitUntil(
        [&] {
            // The bytes of all rx events are joined first, since a line may be spread over
            // several.
            std::string read;
            for (const Event& e : program.events())
                if (e.value("ev", "") == "rx") read += bytesOfTraceText(e.value("data", ""));
            const std::size_t at = read.find(start);
            return at != std::string::npos && read.find("\r\n", at) != std::string::npos;
        },
        10);
}
}  // namespace

// Returns an empty string once the call stands, otherwise the step that failed. *connect_s is
// written only after the caller's CONNECT has shown.
std::string callByInvite(InvitePair& pair, const std::string& callerPath, const std::string& inviterPath,
                         double* connect_s, const std::function<void()>& beforeDial) {
    pair.inviter->type("AT+INVITE" + enter);
    Event shown = pair.inviter->waitForScreen("expires in", 20);
    if (shown.is_null()) return "no code: " + pair.inviter->errorText();
    std::string code;
    for (const std::string& row : screenRows(shown)) {
        const std::size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
        if (first == std::string::npos) continue;
        // Rows that do not parse as a code are passed over; if several do, the last one is
        // dialled.
        if (auto found = line::invite::parseInviteCode(row.substr(first, last - first + 1)))
            code = line::invite::codeText(*found);
    }
    if (code.empty()) return "no code on the screen";
    if (beforeDial) beforeDial();
    // The clock starts after beforeDial, so its waits do not count in *connect_s.
    const auto dialled = std::chrono::steady_clock::now();
    pair.caller->type("ATD+" + code + enter);
    if (pair.inviter->waitForScreen("RING", 20).is_null()) return "no RING: " + pair.caller->errorText();
    pair.inviter->type("ATA" + enter);
    const std::string connect = "CONNECT 9600 - " + callerPath, answered = "CONNECT 9600 - " + inviterPath;
    if (pair.caller->waitForScreen(connect, 20).is_null()) return "no " + connect + " for the caller";
    if (connect_s)
        *connect_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - dialled).count();
    if (pair.inviter->waitForScreen(answered, 20).is_null()) return "no " + answered + " for the inviter";
    if (!readLineStarting(*pair.caller, connect) || !readLineStarting(*pair.inviter, answered))
        return "a CONNECT line not read";
    return "";
}

// Gives -1 when no meter event with a round trip comes within the time-out.
double meteredRoundTrip_ms(ProgramRunner& program, double timeout_s) {
    double found = -1;
    program.seen(
        [&](const Event& e) {
            if (e.value("ev", "") != "line" || e.value("state", "") != "meter") return false;
            const std::string detail = e.value("detail", "");
            const std::size_t at = detail.find("round trip ");
            if (at == std::string::npos) return false;
            // 11 is the length of "round trip ", so atof starts at the number: "round trip 42 ms"
            // gives 42.
            found = std::atof(detail.c_str() + at + 11);
            return true;
        },
        timeout_s);
    return found;
}

}  // namespace td::testing::e2e
