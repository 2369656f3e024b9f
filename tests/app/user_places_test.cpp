// The player's phonebook and pictures folder, found where the desktop keeps them.
#include "app/user_places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace td {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards.
class Environment {
public:
    ~Environment() {
        for (auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    // An empty optional removes the variable, which is not the same as setting it to an empty
    // string.
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before the change, because the pointer from getenv
        // may not survive setenv or unsetenv.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Home {
    fs::path dir;
    Home() {
        // mkdtemp writes the unique name over the X's in place, so it needs a mutable string.
        std::string name = (fs::temp_directory_path() / "tankduels-home-XXXXXX").string();
        if (!::mkdtemp(name.data())) std::abort();
        dir = name;
    }
    ~Home() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void file(const fs::path& path, const std::string& text, bool executable = false) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so a script is written out and
        // no longer open for writing when it is run.
        std::ofstream(path) << text;
        if (executable) ::chmod(path.c_str(), 0755);
    }
};

TEST(UserPlaces, ThePhonebookIsTheOneInTheConfigurationFolderWhenItExists) {
    Home h;
    // Both phonebooks exist with the same text, so only the returned path tells which folder was
    // chosen.
    h.file(h.dir / ".config/tankduels/phonebook", "5 localhost:2323\n");
    h.file(h.dir / "xdg/tankduels/phonebook", "5 localhost:2323\n");
    struct Case {
        const char* what;
        std::optional<std::string> xdgConfigHome;
        std::string expected;
    } cases[] = {
        {"unset: ~/.config", std::nullopt, (h.dir / ".config/tankduels/phonebook").string()},
        {"set", (h.dir / "xdg").string(), (h.dir / "xdg/tankduels/phonebook").string()},
        {"relative, ignored", std::string("xdg"), (h.dir / ".config/tankduels/phonebook").string()},
        {"set, no phonebook there", (h.dir / "empty").string(), ""},
    };
    for (const Case& c : cases) {
        Environment env;
        env.set("HOME", h.dir.string());
        env.set("XDG_CONFIG_HOME", c.xdgConfigHome);
        // An absolute XDG_CONFIG_HOME without a phonebook must give an empty path, with no
        // fallback to the phonebook that does exist in ~/.config.
        EXPECT_EQ(defaultPhonebookPath(), c.expected) << c.what;
    }
    Environment env;
    env.set("HOME", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(defaultPhonebookPath(), "") << "no home folder";
}

TEST(UserPlaces, ScreenshotsGoToTheDesktopsPicturesFolderElseToPictures) {
    Home h;
    const fs::path tools = h.dir / "bin";
    struct Case {
        const char* what;
        std::optional<std::string> script;  // the xdg-user-dir on the PATH, none if empty
        std::string expected;
    } cases[] = {
        {"the desktop's folder", "#!/bin/sh\necho " + (h.dir / "Bilder").string() + "\n",
         (h.dir / "Bilder/Tank Duels").string()},
        {"no tool", std::nullopt, (h.dir / "Pictures/Tank Duels").string()},
        {"the tool answers the home folder", "#!/bin/sh\necho \"$HOME\"\n",
         (h.dir / "Pictures/Tank Duels").string()},
        {"the tool fails", "#!/bin/sh\nexit 1\n", (h.dir / "Pictures/Tank Duels").string()},
    };
    for (const Case& c : cases) {
        // Clears away the script of the case before; otherwise "no tool" would still find the one
        // that echoes Bilder.
        fs::remove_all(tools);
        fs::create_directories(tools);
        if (c.script) h.file(tools / "xdg-user-dir", *c.script, true);
        Environment env;
        env.set("HOME", h.dir.string());
        env.set("PATH", tools.string() + ":/usr/bin:/bin");
        // Without a script the PATH shrinks to the empty folder, so that an xdg-user-dir installed
        // in /usr/bin cannot answer instead.
        if (!c.script) env.set("PATH", tools.string());
        // A tool that is absent, fails or names the home folder itself must lead to Pictures under
        // HOME.
        EXPECT_EQ(defaultScreenshotFolder(), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace td
