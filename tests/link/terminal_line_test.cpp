// Terminal mode of the real program with COM1 on one end of a socket pair: the
// test is the modem and the other side.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/program_runner.h"

namespace td::testing {
namespace {

// The other side of a direct TCP link on loopback, with bounded reads.
struct Cable {
    int listener = -1;
    int far = -1;
    int port = 0;
    Cable() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
    ~Cable() {
        ::close(listener);
        if (far >= 0) ::close(far);
    }
    bool accept(int timeout_ms = 10000) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return far >= 0;
    }
    void send(std::string_view bytes) const {
        ASSERT_EQ(::write(far, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads until `count` bytes have come or the time is up.
    std::string receive(std::size_t count, int timeout_ms = 10000) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{far, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(far, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
};

// The last event of a kind in the whole trace.
Event lastEvent(ProgramRunner& program, std::string_view ev) {
    Event found;
    for (const Event& e : program.events())
        if (e["ev"] == ev) found = e;
    return found;
}

struct Session {
    Cable cable;
    ProgramRunner program;
    explicit Session(std::vector<std::string> more)
        : program(fastArgs(withPort(std::move(more), "tcp:127.0.0.1:" + std::to_string(cable.port)))) {}
    static std::vector<std::string> withPort(std::vector<std::string> more, std::string setting) {
        more.insert(more.end(), {"--com1", std::move(setting), "--unpaced"});
        return more;
    }
};

// The program in terminal mode with its line connected to the test.
std::unique_ptr<Session> startSession(std::vector<std::string> more = {}) {
    auto s = std::make_unique<Session>(std::move(more));
    EXPECT_TRUE(reachTerminal(s->program)) << s->program.errorText();
    EXPECT_TRUE(s->cable.accept());
    EXPECT_TRUE(
        s->program.seen([](const Event& e) { return e["ev"] == "line" && e["state"] == "connected"; }));
    return s;
}

TEST(TerminalLine, TypedKeysGoOutAndTheModemsReplyIsShownOnTheNextLine) {
    auto s = startSession();
    s->program.type("AT" + enter);
    EXPECT_EQ(s->cable.receive(3), "AT\r");
    s->cable.send("\r\nOK\r\n");
    const Event screen = s->program.waitForScreen("OK");
    ASSERT_FALSE(screen.is_null());
    // The echo "AT" and its carriage return, then the reply: CR LF makes one line.
    const auto rows = screenRows(screen);
    EXPECT_EQ(rows[0].substr(0, 3), "AT ");
    EXPECT_EQ(rows[1].substr(0, 3), "   ");
    EXPECT_EQ(rows[2].substr(0, 3), "OK ");
}

TEST(TerminalLine, AltQPutsExactlyTheStartMarkOnTheLineBeforeTheFirstFrame) {
    auto s = startSession();
    s->program.type(extended(16));
    EXPECT_EQ(s->cable.receive(2), "&\r");
    const Event match = s->program.waitForEvent("match");
    ASSERT_FALSE(match.is_null());
    EXPECT_EQ(match["practice"], 0);
    // The first frame's messages follow; the other side's DefeatMark ends the match.
    EXPECT_FALSE(s->cable.receive(1).empty());
    s->cable.send("~");
    const Event end = s->program.waitForEvent("end");
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["result"], "win");
    EXPECT_FALSE(s->program.waitForScreen("ALT+Q-START GAME").is_null());
}

TEST(TerminalLine, TheOtherSidesStartMarkStartsTheMatchHere) {
    auto s = startSession();
    // A line feed ahead of the mark is removed first, so the batch opens with it.
    s->cable.send("\n&\r");
    const Event match = s->program.waitForEvent("match");
    ASSERT_FALSE(match.is_null()) << s->program.errorText();
    EXPECT_EQ(match["practice"], 0);
    s->cable.send("~");
    EXPECT_EQ(s->program.waitForEvent("end")["result"], "win");
    s->program.signal(SIGTERM);
    EXPECT_EQ(s->program.waitExit(), 128 + SIGTERM);
}

TEST(MatchCycle, LineTextAndKeysFromTheMatchEndAreThrownAwayBeforeTheTerminal) {
    // A slower clock: the match end's nine seconds take almost two.
    auto s = startSession({"--time-scale", "5"});
    s->program.type(extended(25));
    ASSERT_FALSE(s->program.waitForEvent("match").is_null());
    s->cable.send("RING\r\n");
    s->program.type("/");
    ASSERT_FALSE(s->program.waitForEvent("end").is_null());
    s->program.type("qq");  // typed while the result is shown
    const Event terminal = s->program.waitForScreen("ALT+Q-START GAME");
    ASSERT_FALSE(terminal.is_null());
    s->program.type("x");
    EXPECT_EQ(s->cable.receive(3), "~~x") << "the two DefeatMarks, then the key";
    const Event typed = s->program.waitForScreen("x");
    ASSERT_FALSE(typed.is_null());
    EXPECT_FALSE(screenHas(typed, "RING"));
}

TEST(MatchCycle, AFloodInTheMatchEndWaitWaitsOnAnUnpacedLine) {
    // A slower clock than usual, so that the flood surely lands inside the wait.
    auto s = startSession({"--time-scale", "5"});
    s->program.type(extended(25));
    ASSERT_FALSE(s->program.waitForEvent("match").is_null());
    // The match end's wait reads nothing: of 600 characters, 512 fill the buffer
    // and the rest wait in the socket. None is lost, and terminal mode comes back.
    s->program.type("/");
    ASSERT_FALSE(s->program.waitForEvent("end").is_null());
    s->cable.send(std::string(600, 'A') + "then");
    ASSERT_FALSE(s->program.waitForScreen("then").is_null());
    EXPECT_TRUE(lastEvent(s->program, "failure").is_null());
    EXPECT_FALSE(screenHas(lastEvent(s->program, "screen"), "Communication-buffer overflow"));
    EXPECT_TRUE(s->program.running());
}

// A device that is there but no serial port fails when the line set-up opens it.
TEST(TerminalLine, AFailureOfThePortIsShownAndEndsTheProgram) {
    ProgramRunner program(fastArgs({"--com1", "/dev/null"}));
    program.type("y" + enter);
    ASSERT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
    program.type(enter + enter + enter);
    EXPECT_EQ(program.waitExit(), 1);
    EXPECT_NE(program.errorText().find("tankduels: Device unavailable"), std::string::npos);
    EXPECT_EQ(lastEvent(program, "failure")["text"], "Device unavailable");
    EXPECT_TRUE(screenHas(lastEvent(program, "screen"), "Device unavailable"));
    EXPECT_EQ(program.events().back()["code"], 1);
    // Standard error says which path and why.
    EXPECT_NE(program.errorText().find("COM1: unavailable: /dev/null: "), std::string::npos)
        << program.errorText();
    EXPECT_NE(program.errorText().find("not a serial port"), std::string::npos) << program.errorText();
}

}  // namespace
}  // namespace td::testing
