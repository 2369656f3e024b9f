/*
 * Starts a socat child, learns the two device paths from its standard error, and keeps it running
 * while the pair object lives. Check ready() before calling end(), since a failed start leaves
 * fewer than two paths. openRaw() opens a path for plain byte traffic and leaves closing the
 * descriptor to the caller. The reading loops give up after about five seconds, so a silent peer
 * gives a short result instead of a hang.
 */
#pragma once
// What the serial device and pseudo-terminal tests share: a socat cable between
// two pseudo-terminals, raw opening, bounded reads and a sample of every byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace td::line::testing {

// Two pseudo-terminals joined by socat, as a null-modem cable between two ports.
class SocatPair {
public:
    SocatPair() {
        int err[2];
        if (::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 puts the child in a process group of its own, so a Ctrl-C at the terminal does
        // not reach it directly.
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
        if (posix_spawnp(&pid_, "socat", &actions, &attributes, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(err[1]);
        std::string text;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid_ > 0 && ends_.size() < 2 && std::chrono::steady_clock::now() < until) {
            pollfd p{err[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char bytes[256];
            ssize_t n = ::read(err[0], bytes, sizeof bytes);
            if (n <= 0) break;
            text.append(bytes, static_cast<std::size_t>(n));
            // A message may arrive in pieces, so the paths are found afresh in all the text so
            // far; one still lacking its newline waits for the next read.
            ends_.clear();
            for (std::size_t at = text.find("PTY is "); at != std::string::npos;
                 at = text.find("PTY is ", at + 1)) {
                auto end = text.find('\n', at);
                if (end == std::string::npos) break;
                // The marker is 7 characters long: "PTY is /dev/pts/3" gives "/dev/pts/3".
                ends_.push_back(text.substr(at + 7, end - at - 7));
            }
        }
        errFd_ = err[0];  // left open so that socat never blocks on its messages
    }
    ~SocatPair() {
        // Without this check a failed start would call kill() with -1, which signals every process
        // the user may signal.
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

inline int openRaw(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

inline std::string readExactly(int fd, std::size_t count) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[512];
        // Never takes more than is still missing: with 200 of 256 bytes read, it asks for 56.
        ssize_t n = ::read(fd, bytes, std::min(sizeof bytes, count - got.size()));
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

inline std::string everyByte() {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    return all;
}

}  // namespace td::line::testing
