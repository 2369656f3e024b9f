// Every program a test starts keeps its data (the match recordings) out of the
// home folder of whoever runs the tests: the test process points XDG_DATA_HOME
// at a folder of its own before any test runs, and removes it at the end.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct OwnDataHome {
    std::string folder;
    pid_t owner = ::getpid();  // a forked child that exits leaves it alone
    OwnDataHome() {
        char pattern[] = "/tmp/tankduels-data-XXXXXX";
        if (::mkdtemp(pattern)) {
            folder = pattern;
            ::setenv("XDG_DATA_HOME", pattern, 1);
        }
    }
    ~OwnDataHome() {
        std::error_code ignored;
        if (!folder.empty() && ::getpid() == owner) std::filesystem::remove_all(folder, ignored);
    }
};

const OwnDataHome ownDataHome;

}  // namespace
