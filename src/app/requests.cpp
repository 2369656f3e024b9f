#include "app/requests.h"

#include <atomic>
#include <csignal>

namespace td {

namespace {
// 0: no request; otherwise the exit status asked for, plus one.
std::atomic<int> quitCode{0};
std::atomic<bool> screenshotWanted{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onSignal(int signo) {
    if (signo == SIGUSR1) {
        screenshotWanted.store(true);
    } else {
        int expected = 0;
        quitCode.compare_exchange_strong(expected, 128 + signo + 1);
    }
}
}  // namespace

void requestQuit(int exitCode) {
    int expected = 0;
    quitCode.compare_exchange_strong(expected, exitCode + 1);
}

void requestScreenshot() {
    screenshotWanted.store(true);
}

bool quitRequested() {
    return quitCode.load() != 0;
}

int quitStatusRequested() {
    return quitCode.load() - 1;
}

bool takeScreenshotRequest() {
    return screenshotWanted.exchange(false);
}

void clearRequests() {
    quitCode.store(0);
    screenshotWanted.store(false);
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal went away: end as for TERM, with the trace's closing line.
    // QUIT keeps its default, a core dump for whoever asked for one.
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    // A peer or a trace reader that went away is an error of that write, not the
    // end of the program.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace td
