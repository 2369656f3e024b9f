/*
 * Starts the game as a child process and lets a test follow it from outside, through its trace
 * file, its standard error and its exit status. The constructor makes the directory and spawns the
 * child, and the destructor ends the child before it removes that directory. The waits for events
 * share one forward-moving position in the trace, so a test must ask for events in the order they
 * are written. Reading happens only inside those waits, on the caller's thread.
 */
#pragma once
// Runs the real tankduels binary in its window on the test's X server, with a
// trace and a screenshot folder of its own; the trace is read back as JSON
// events. Every wait is bounded; a program still running at the end is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace td::test {

class WindowedProgram {
public:
    using Event = nlohmann::json;

    explicit WindowedProgram(std::vector<std::string> args) {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // apart the instances within one process.
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("tankduels-window-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dir_);
        std::vector<std::string> all = {TD_BINARY, "--trace", (dir_ / "trace.jsonl").string(),
                                        "--screenshot-dir", dir_.string()};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers lead into the strings of all, so that vector must stay unchanged until the
        // spawn has returned.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, TD_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowedProgram() {
        // The wait also reaps a child that has already ended, so the kill only goes to a process
        // id that is still ours.
        if (pid_ > 0 && waitExit(0.2) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    bool started() const { return pid_ > 0; }

    // The next event after the last one found that matches; null on time-out.
    Event waitFor(const std::function<bool(const Event&)>& match, double timeout_s = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            readTrace();
            // Events passed over without a match are consumed too, and a later wait won't find
            // them. The trace is read before the deadline is checked, so even a zero timeout looks
            // once.
            for (; next_ < events_.size(); ++next_) {
                if (match(events_[next_])) return events_[next_++];
            }
            if (std::chrono::steady_clock::now() > deadline) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Event waitForScreen(const std::string& needle, double timeout_s = 20) {
        return waitFor(
            [&](const Event& e) {
                if (e.value("ev", "") != "screen" || !e.contains("text")) return false;
                // The needle must lie within a single row; text that runs on into the next row is
                // not found.
                for (const auto& row : e["text"])
                    if (row.get<std::string>().find(needle) != std::string::npos) return true;
                return false;
            },
            timeout_s);
    }
    Event waitForEvent(const std::string& ev, double timeout_s = 20) {
        return waitFor([&](const Event& e) { return e.value("ev", "") == ev; }, timeout_s);
    }

    // The exit status, or -1 while it still runs after the time.
    int waitExit(double timeout_s = 20) {
        // A child can be reaped only once, so later calls return the kept status. A program that
        // never started also gives -1.
        if (status_ != -1 || pid_ <= 0) return status_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string errorText() const {
        std::ifstream in(dir_ / "stderr");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    void readTrace() {
        std::ifstream in(dir_ / "trace.jsonl");
        in.seekg(offset_);
        std::string line;
        while (std::getline(in, line)) {
            // The offset stays before the unfinished line, so the next read takes it again from
            // its start.
            if (in.eof()) break;  // a line still being written
            // The one added is the newline getline removed: a line of 10 bytes moves the offset by
            // 11.
            offset_ += static_cast<long>(line.size()) + 1;
            events_.push_back(Event::parse(line, nullptr, false));
        }
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int status_ = -1;
    long offset_ = 0;
    std::vector<Event> events_;
    std::size_t next_ = 0;
};

}  // namespace td::test
