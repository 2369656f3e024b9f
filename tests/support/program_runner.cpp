/*
 * Starts a child process in a temporary folder, types to it through a pipe and follows the trace
 * file it writes there. The waits poll: running() reaps the child, readTrace() turns finished
 * lines into events_, and waitFor() searches them from next_ on. The exit state is shared through
 * status_: -1 until the child is reaped, -2 once waitExit() has had to kill it, otherwise its exit
 * code. The free functions at the end read screen events and bring the game to a known state.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace td::testing {

namespace {
using Clock = std::chrono::steady_clock;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ProgramRunner::ProgramRunner(std::vector<std::string> args, std::vector<int> inherited, bool headless) {
    start(TD_BINARY, headless ? std::vector<std::string>{"--headless"} : std::vector<std::string>{},
          std::move(args), inherited);
}

ProgramRunner::ProgramRunner(const Other& other, std::vector<std::string> args) : stopSignal_(other.stopSignal) {
    start(other.program, other.leading, std::move(args), {});
}

void ProgramRunner::start(const std::string& program, std::vector<std::string> leading,
                          std::vector<std::string> args, const std::vector<int>& inherited) {
    // A program that has ended must not take the test down when it is typed to.
    ::signal(SIGPIPE, SIG_IGN);
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tankduels-run-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    dir_ = pattern;

    int pipeFds[2];
    // With close-on-exec the child keeps only the copy that dup2 makes on descriptor 0. If it also
    // inherited the writing end, endInput() would never give it an end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
    input_ = pipeFds[1];

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), leading.begin(), leading.end());
    argv.insert(argv.end(), {"--trace", dir_ + "/trace.jsonl", "--screenshot-dir", dir_});
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    // These pointers lead into the strings of argv, which must not grow or change from here until
    // the spawn.
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    for (int fd : inherited) {
        // Keep the descriptor open across exec under its own number.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    // The program's data (its match recordings) goes into its own folder.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + dir_};
    // An inherited XDG_DATA_HOME is left out, because with two entries of one name it is not
    // certain which the program would read.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // After a failed spawn pid_ is -1, so running() is false and waitFor() gives up after one pass
    // instead of using its whole time-out.
    if (::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, cargs.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
}

// The polite signal comes first. waitExit() kills the child itself when the five seconds run out,
// so the second block serves runners whose stop signal is SIGKILL. The folder goes last, when the
// child can no longer write into it.
ProgramRunner::~ProgramRunner() {
    if (running() && stopSignal_ != SIGKILL) {
        ::kill(pid_, stopSignal_);
        waitExit(5);
    }
    if (running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// A write may take only part of the bytes, hence the loop. Once the program has closed its input
// the write fails, SIGPIPE being ignored, and the remaining keys are dropped.
void ProgramRunner::type(std::string_view bytes) {
    if (input_ < 0) return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ProgramRunner::endInput() {
    if (input_ >= 0) ::close(input_);
    // The -1 turns later type() calls into no-ops and keeps the destructor from closing the
    // descriptor twice.
    input_ = -1;
}

void ProgramRunner::signal(int signo) {
    if (pid_ > 0) ::kill(pid_, signo);
}

// The program may be caught in the middle of a line, so the unfinished tail waits in partial_. If
// the first read brings the 12 bytes {"a":1}, newline, {"b" then one event is stored, four bytes
// stay behind and the next read starts at offset 12. A trace file that does not exist yet is
// simply tried again at the next poll.
void ProgramRunner::readTrace() {
    std::ifstream in(dir_ + "/trace.jsonl", std::ios::binary);
    if (!in) return;
    in.seekg(traceOffset_);
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    traceOffset_ += static_cast<long>(chunk.size());
    partial_ += chunk;
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        events_.push_back(Event::parse(partial_.substr(0, end)));
        partial_.erase(0, end + 1);
    }
}

// A match also uses up the events before it: with next_ at 3 and a match at index 5, next_ becomes
// 6, and later waits no longer see 3 and 4. A wait that fails leaves next_ alone. Even a time-out
// of zero searches once what is already written.
Event ProgramRunner::waitFor(const std::function<bool(const Event&)>& match, double timeout_s) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        // Whatever the program wrote before it ended is read before giving up.
        const bool ended = !running();
        readTrace();
        for (std::size_t i = next_; i < events_.size(); ++i) {
            if (match(events_[i])) {
                next_ = i + 1;
                return events_[i];
            }
        }
        if (ended || Clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Event ProgramRunner::waitForEvent(std::string_view ev, double timeout_s) {
    return waitFor([ev](const Event& e) { return e.value("ev", "") == ev; }, timeout_s);
}

Event ProgramRunner::waitForScreen(std::string_view needle, double timeout_s) {
    return waitFor([needle](const Event& e) { return e.value("ev", "") == "screen" && screenHas(e, needle); },
                   timeout_s);
}

// Searches from the first event by setting next_ to 0 for the call, then restores it whether or
// not something matched.
bool ProgramRunner::seen(const std::function<bool(const Event&)>& match, double timeout_s) {
    const std::size_t place = next_;
    next_ = 0;
    const bool found = !waitFor(match, timeout_s).is_null();
    next_ = place;
    return found;
}

std::vector<Event> ProgramRunner::events() {
    readTrace();
    return events_;
}

// A child can be reaped only once, so its result is kept in status_ and later calls answer from
// there. Death by a signal is stored as 128 plus its number, as shells do: SIGKILL gives 137.
bool ProgramRunner::running() {
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ProgramRunner::waitExit(double timeout_s) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (running()) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // Unlike -1, which means not yet reaped, -2 makes running() false from now on, while a
            // repeated waitExit() still returns -1.
            status_ = -2;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Takes in what the program wrote just before it ended, so that the events are complete.
    readTrace();
    return status_ == -2 ? -1 : status_;
}

// The order is that of the sorted paths, so it follows age only as far as the file names do. A
// folder that was never made gives an empty list.
std::vector<std::string> ProgramRunner::recordings() const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/tankduels/matches", ignored))
        if (entry.path().extension() == ".match") found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string ProgramRunner::errorText() const {
    return readWhole(dir_ + "/stderr");
}
std::string ProgramRunner::outputText() const {
    return readWhole(dir_ + "/stdout");
}

// A null event, as a timed-out wait returns, gives no rows, so callers need not test for it first.
std::vector<std::string> screenRows(const Event& screen) {
    std::vector<std::string> rows;
    if (screen.is_object() && screen.contains("text"))
        for (const auto& row : screen["text"]) rows.push_back(row.get<std::string>());
    return rows;
}

// Rows are searched one by one, so text that runs on into the next row is not found.
bool screenHas(const Event& screen, std::string_view needle) {
    for (const std::string& row : screenRows(screen))
        if (row.find(needle) != std::string::npos) return true;
    return false;
}

// An option counts as given only when it stands in `more` as a word of its own. For example
// {"--fps", "30"} drops the default "--fps", "0" and keeps the other three pairs, which come
// before it.
std::vector<std::string> fastArgs(std::vector<std::string> more) {
    // Ports joined to nothing unless a test says otherwise: the default modem
    // would listen on a fixed port, which tests running side by side share.
    const std::pair<const char*, const char*> defaults[] = {
        {"--time-scale", "50"}, {"--fps", "0"}, {"--com1", "loop"}, {"--com2", "loop"}};
    std::vector<std::string> args;
    for (auto [option, value] : defaults)
        if (std::find(more.begin(), more.end(), option) == more.end())
            args.insert(args.end(), {option, value});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The first keys can be sent at once, since they wait in the pipe until the program reads them. On
// success the search place stands just after the terminal screen, so the caller's next wait finds
// only later events.
bool reachTerminal(ProgramRunner& program) {
    program.type("y" + enter);
    if (program.waitForScreen("Select your MODEM Speed").is_null()) return false;
    program.type(enter + enter + enter);
    return !program.waitForScreen("ALT+Q-START GAME").is_null();
}

}  // namespace td::testing
