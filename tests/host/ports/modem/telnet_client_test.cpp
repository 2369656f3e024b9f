// A real telnet client (Debian's) calling the virtual modem, driven through a
// pseudo-terminal as a person at a terminal would drive it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

// Runs telnet as a child process whose keyboard and screen are a pseudo-terminal; the test holds
// the master end, writes keystrokes to it and reads the screen from it. Copying an object would
// make two destructors kill and close the same child and descriptor, so keep one owner.
class TelnetClient {
public:
    explicit TelnetClient(const std::string& address) {
        std::string host = address.substr(0, address.rfind(':'));
        // "-PORT" asks for the option negotiation a non-telnet port is spared.
        std::string port = "-" + address.substr(address.rfind(':') + 1);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execlp("telnet", "telnet", host.c_str(), "--", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~TelnetClient() {
        // The guard matters: kill with -1 would signal every process the user may signal. Waiting
        // after the kill reaps the child.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // Tells only that the fork worked; if telnet could not be executed, the child exits with 127
    // and the later waits fail.
    bool started() const { return pid_ > 0; }
    void type(const std::string& text) {
        [[maybe_unused]] auto n = ::write(master_, text.data(), text.size());
    }
    // Reads the client's screen until `needle` shows (true) or 5 s pass.
    bool screenShows(const std::string& needle) {
        // One deadline covers all the reads, so output trickling in cannot stretch the wait.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Searches everything read so far, so text split between two reads is found and text
        // already shown succeeds at once.
        while (screen_.find(needle) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd r{master_, POLLIN, 0};
            if (::poll(&r, 1, static_cast<int>(left.count())) != 1) return false;
            char buffer[512];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
};

bool haveTelnet() {
    return ::system("command -v telnet >/dev/null 2>&1") == 0;
}

TEST(TelnetClientCall, ATelnetClientPlaysThroughTheModem) {
    if (!haveTelnet()) GTEST_SKIP() << "telnet is not installed (scripts/setup-deps.sh --test)";
    ModemConfig config;
    // Port 0 lets the system pick a free port, which the client learns from listeningAddress().
    config.listenAt = HostPort{"127.0.0.1", 0};
    ModemTransport modem(config, true);
    RecordingListener game;
    modem.open({"COM1", 9600}, game);
    // S0=1 makes the modem answer on the first ring, as nobody types ATA here.
    ASSERT_TRUE(typeInto(modem, "ATS0=1\r") && game.waitFor("OK"));

    TelnetClient client(modem.listeningAddress());
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(game.waitFor("CONNECT 9600")) << game.bytes();
    ASSERT_TRUE(client.screenShows("Connected to"));
    // Drops the modem's own replies, so the check below can demand that telnet's text comes first.
    game.take();
    ASSERT_TRUE(typeInto(modem, "from the game\r\n"));
    EXPECT_TRUE(client.screenShows("from the game")) << client.screen();
    client.type("from telnet\r");
    EXPECT_TRUE(game.waitFor("from telnet")) << game.bytes();
    // Nothing of the negotiation reached the game.
    std::string got = game.bytes();
    EXPECT_EQ(got.find('\xff'), std::string::npos);
    EXPECT_EQ(got.substr(0, 11), "from telnet");
    modem.close();
}

}  // namespace
}  // namespace td::line
