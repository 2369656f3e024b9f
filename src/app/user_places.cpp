#include "app/user_places.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "host/base_dirs.h"

extern char** environ;

namespace td {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// What `xdg-user-dir PICTURES` prints, without its line end; empty when the tool
// is missing or fails. Run directly, never through a shell.
std::string xdgPicturesDir() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char tool[] = "xdg-user-dir";
    char which[] = "PICTURES";
    char* argv[] = {tool, which, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[512];
        ssize_t got = 0;
        while (text.size() < 4096 &&
               ((got = ::read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::string defaultPhonebookPath() {
    namespace fs = std::filesystem;
    const std::string config = baseDir("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    const fs::path book = fs::path(config) / "tankduels" / "phonebook";
    std::error_code ec;
    return fs::is_regular_file(book, ec) ? book.string() : std::string();
}

std::string defaultScreenshotFolder() {
    namespace fs = std::filesystem;
    const std::string home = environment("HOME");
    std::string pictures = xdgPicturesDir();
    // The tool answers the home folder itself when no pictures folder is set up;
    // screenshots then go to ~/Pictures rather than loose into the home folder.
    if (pictures.empty() || pictures.front() != '/' || fs::path(pictures) == fs::path(home))
        pictures = home.empty() ? std::string() : home + "/Pictures";
    if (pictures.empty()) return {};
    return (fs::path(pictures) / "Tank Duels").string();
}

}  // namespace td
