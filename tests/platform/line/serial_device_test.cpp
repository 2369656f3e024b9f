/*
 * Tests the transports that work on terminals, a serial device and a pseudo-terminal, against real
 * programs. The device tests get their port from socat, which joins two pseudo-terminals like a
 * cable; the others open a PtyTransport and join its other end directly or through picocom. Bytes
 * are sent both ways and compared, and each wait has a time limit, so a dead helper fails a test
 * instead of hanging it. The two kinds differ when the other end leaves: the device reports a
 * hang-up, the pseudo-terminal waits for the next program.
 */
#include "platform/line/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/line/line_test_support.h"
#include "platform/line/port_spec.h"
#include "platform/line/pty_line.h"
#include "platform/serial_line.h"
#include "platform/system_clock.h"

// POSIX leaves this declaration to the program; it hands the test's own environment to the helpers
// it starts.
extern char** environ;

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

// Two pseudo-terminals joined by socat, as a null-modem cable between two ports.
class SocatPair {
public:
    // Starts socat with its standard error on a pipe and learns the names of the two terminals
    // from its messages. A failure on the way leaves fewer than two names, so callers must check
    // ready() before they use end().
    SocatPair() {
        int err[2];
        if (::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Together with the group number 0 below, this puts socat in a new process group of its
        // own.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        // The two -d options raise the message level far enough for socat to print its "PTY is"
        // lines.
        const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
        if (posix_spawnp(&pid_, "socat", &actions, &attributes, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(err[1]);
        // This side's copy of the writing end is closed by now, so if socat exits, read returns 0
        // and the loop stops early.
        std::string text;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid_ > 0 && ends_.size() < 2 && std::chrono::steady_clock::now() < until) {
            pollfd p{err[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char bytes[256];
            ssize_t n = ::read(err[0], bytes, sizeof bytes);
            if (n <= 0) break;
            text.append(bytes, static_cast<std::size_t>(n));
            // A read may end in the middle of a line, so the whole text is searched again after
            // each one; without clearing, names found before would be counted twice.
            ends_.clear();
            for (std::size_t at = text.find("PTY is "); at != std::string::npos;
                 at = text.find("PTY is ", at + 1)) {
                auto end = text.find('\n', at);
                // Without its newline the name may be cut short; the next read completes it.
                if (end == std::string::npos) break;
                // 7 is the length of "PTY is ". In "PTY is /dev/pts/3\n" the newline is at 17, so
                // 17 - 0 - 7 = 10 characters are taken: "/dev/pts/3".
                ends_.push_back(text.substr(at + 7, end - at - 7));
            }
        }
        errFd_ = err[0];  // left open so that socat never blocks on its messages
    }
    // Ends socat and waits for it, so that no zombie process stays behind. Its terminals close
    // with it, which the hang-up test relies on.
    ~SocatPair() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) ::close(errFd_);
    }
    bool ready() const { return ends_.size() == 2; }
    const std::string& end(int i) const { return ends_[static_cast<std::size_t>(i)]; }

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
    std::vector<std::string> ends_;
};

// Opens a terminal in raw mode, so that the system neither echoes nor translates bytes. O_NOCTTY
// keeps it from becoming the test's controlling terminal. Returns -1 when it cannot be opened; the
// caller closes the descriptor.
int openRaw(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Collects up to `count` bytes for at most about 5 s. It returns what it has if time runs out or
// the other end closes, so callers compare the result with what they expect.
std::string readExactly(int fd, std::size_t count) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[512];
        // Asks for no more than is still missing, which leaves later bytes for the next call.
        ssize_t n = ::read(fd, bytes, std::min(sizeof bytes, count - got.size()));
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

// All 256 values, among them those a terminal would act on outside raw mode, such as 3
// (interrupt), 17 and 19 (flow control).
std::string everyByte() {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    return all;
}

TEST(SerialDevice, CarriesEveryByteUnchangedThroughTheLineEngine) {
    SocatPair cable;
    ASSERT_TRUE(cable.ready());
    SystemClock clock;
    // The game's side opens one end as COM1; the other end stands for the modem.
    SerialLine line(clock, [&](std::string_view port) { return transportForSpec(port, cable.end(0), {})(); });
    line.openLine("COM1:9600,N,8,1", 1, 256);  // a pty has no signals: they count as present
    int far = openRaw(cable.end(1));
    ASSERT_GE(far, 0);

    line.sendText(1, everyByte());
    EXPECT_EQ(readExactly(far, 256), everyByte());

    std::string back = everyByte();
    ASSERT_EQ(::write(far, back.data(), back.size()), 256);
    // The bytes arrive in their own time, so they are counted until all 256 are waiting and then
    // read at once.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.charsWaiting(1) < 256 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(line.readChars(1, 256), back);  // 255 and 26 among them
    line.closeLine();
    ::close(far);
}

TEST(SerialDevice, MissingDeviceIsUnavailable) {
    // Three ways to be no serial port: a name that does not exist, a device that opens but is no
    // terminal, and a directory. All have to give the same error text.
    const char* missing[] = {"/dev/tankduels-no-such-port", "/dev/null", "/"};
    for (const char* path : missing) {
        SCOPED_TRACE(path);
        SerialDeviceTransport device(path, {}, true);
        RecordingListener game;
        try {
            device.open({"COM1", 1200}, game);
            ADD_FAILURE() << "opened";
        } catch (const Failure& f) {
            EXPECT_EQ(f.text(), "Device unavailable");
        }
    }
}

TEST(SerialDevice, OtherEndClosingIsAHangUp) {
    // Held by pointer so that the cable can be pulled in the middle of the test.
    auto cable = std::make_unique<SocatPair>();
    ASSERT_TRUE(cable->ready());
    SerialDeviceTransport device(cable->end(0), {false}, true);
    RecordingListener game;
    device.open({"COM1", 9600}, game);
    EXPECT_TRUE(device.clearToSend() && device.dataSetReady());
    cable.reset();
    EXPECT_TRUE(game.waitForHangUp());
    device.close();
}

TEST(PtyLine, OtherEndReachesTheGameBothWays) {
    // Made before the pty is opened, because the name of the other end is reported during open.
    testing::LineTrace trace;
    PtyTransport pty(true);
    RecordingListener game;
    pty.open({"COM2", 2400}, game);
    ASSERT_FALSE(pty.otherEnd().empty());
    EXPECT_TRUE(trace.has("COM2 pty " + pty.otherEnd()));
    EXPECT_EQ(pty.status(), "pty: " + pty.otherEnd());
    for (int round = 0; round < 2; ++round) {
        // A second program may join after the first has left.
        int other = openRaw(pty.otherEnd());
        ASSERT_GE(other, 0);
        ASSERT_TRUE(typeInto(pty, everyByte()));
        EXPECT_EQ(readExactly(other, 256), everyByte());
        // The line is no modem: the escape and the command must reach the game as plain bytes.
        ASSERT_EQ(::write(other, "\r\n+++ATH0\r", 10), 10);
        EXPECT_TRUE(game.waitFor("\r\n+++ATH0\r"));
        ::close(other);
        // Clears the record, so the second round cannot pass on the first round's text.
        game.take();
    }
    // Two programs have come and gone by now, and neither departure may count as a hang-up.
    EXPECT_TRUE(game.hangUps().empty());
    pty.close();
}

}  // namespace
}  // namespace td::line

namespace td::line {
namespace {

// A real terminal program on the other end of the pseudo-terminal: what the
// player types there reaches the game, and what the game sends appears there.
TEST(PtyLine, TerminalProgramTypesAndReceives) {
    PtyTransport pty(false);
    RecordingListener game;
    pty.open({"COM1", 9600}, game);
    // `in` serves as picocom's keyboard and `out` as its screen; index 0 is the reading end of
    // each.
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the ends that belong to the test. If it kept in[1], its own keyboard would
    // never reach end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Kept in a variable because `argv` points into it until picocom has been started.
    std::string path = pty.otherEnd();
    const char* argv[] = {"picocom", "-q", "-b", "9600", "--noreset", "--nolock", path.c_str(), nullptr};
    // In a process group of its own: on leaving, picocom signals its group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "picocom", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    ASSERT_GT(pid, 0);
    ::close(in[0]);
    ::close(out[1]);

    // picocom sets the port up before it reads its keyboard; keep typing until
    // the line has it.
    bool typed = false;
    // At most 50 tries of 0.1 s, about 5 s. Late copies of the command do no harm, since the wait
    // looks for the text anywhere in what was received.
    for (int attempt = 0; attempt < 50 && !typed; ++attempt) {
        ASSERT_EQ(::write(in[1], "ATD1\r", 5), 5);
        typed = game.waitFor("ATD1\r", 0.1);
    }
    EXPECT_TRUE(typed);
    ASSERT_TRUE(typeInto(pty, "\r\nCONNECT 9600\r\n&\r"));
    std::string shown;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The text may arrive in pieces, so the pieces are joined and the whole is searched each time.
    while (shown.find("CONNECT 9600\r\n&\r") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[256];
        ssize_t n = ::read(out[0], bytes, sizeof bytes);
        if (n <= 0) break;
        shown.append(bytes, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("CONNECT 9600\r\n&\r"), std::string::npos) << shown;
    ::close(in[1]);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    pty.close();
}

}  // namespace
}  // namespace td::line
