/*
 * The constructor starts the server, waits for the display number on a pipe, and only then sets
 * the environment, so windows and X clients must be opened after it. The failures it detects leave
 * running() false and the reason in why(). The destructor stops the server.
 */
#pragma once
// A private X server for window tests: Xvfb on a display number it picks itself,
// with DISPLAY pointing at it for as long as the object lives.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

namespace td::test {

class Xvfb {
public:
    Xvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            why_ = "Xvfb is not installed (apt-get install xvfb)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe";
            return;
        }
        // Only the read end closes on exec: the child must inherit the write end, whose number it
        // gets as an argument.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x1024x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Once the parent's copy is closed, a child that exits early ends the read below at once
        // instead of using up the deadline.
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            why_ = "Xvfb could not be started";
            return;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // Waits at most 200 ms at a time, so the deadline is checked even when nothing
            // arrives.
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            why_ = "Xvfb did not report a display";
            return;
        }
        // The bytes "99" and a line end give ":99".
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    ~Xvfb() {
        // A child that never reported a display is stopped here too, and the wait reaps it.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

}  // namespace td::test
