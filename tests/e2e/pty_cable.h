#pragma once
// Two pseudo-terminals joined back to back by socat, as a null-modem cable
// joins two serial ports: each program opens one end as its serial device.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace td::testing::e2e {

// Two pseudo-terminals joined back to back, as a null-modem cable joins two ports.
struct PtyCable {
    std::string dir;
    pid_t socat = -1;
    PtyCable() {
        char pattern[] = "/tmp/tankduels-cable-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dir = pattern;
        std::vector<std::string> argv = {"socat", "pty,raw,echo=0,link=" + end(1),
                                         "pty,raw,echo=0,link=" + end(2)};
        std::vector<char*> cargs;
        for (std::string& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&socat, "socat", &actions, nullptr, cargs.data(), environ) != 0) socat = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PtyCable() {
        if (socat > 0) {
            ::kill(socat, SIGTERM);
            ::waitpid(socat, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string end(int n) const { return dir + "/com" + std::to_string(n); }
    bool ready() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(end(1)) && std::filesystem::exists(end(2))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

}  // namespace td::testing::e2e
