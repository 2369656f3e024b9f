// The benchmark results name the commit they were measured on; figures of a
// commit that is not in this history describe some other program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace td {
namespace {

const std::string sourceDir = TD_SOURCE_DIR;

// The exit status of a shell command run in the source folder, its output dropped.
int run(const std::string& command) {
    const int status = std::system(("cd '" + sourceDir + "' && " + command + " >/dev/null 2>&1").c_str());
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

TEST(BenchResults, NameACommitOfThisHistory) {
    if (run("git rev-parse --git-dir") != 0) GTEST_SKIP() << "not a git checkout (or no git)";
    if (run("test \"$(git rev-parse --is-shallow-repository)\" = false") != 0)
        GTEST_SKIP() << "a shallow clone does not hold the whole history";
    std::ifstream file(sourceDir + "/bench/RESULTS.md");
    ASSERT_TRUE(file) << "no bench/RESULTS.md";
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    // Every run the file keeps: "<!-- run -->" for bench/run.sh's, "<!-- run
    // NAME -->" for another script's, each closed by its "<!-- /run... -->".
    int blocks = 0;
    for (auto begin = all.find("<!-- run"); begin != std::string::npos;
         begin = all.find("<!-- run", begin + 1)) {
        const auto name = all.substr(begin + 8, all.find("-->", begin) - begin - 8);
        const auto end = all.find("<!-- /run" + name + "-->", begin);
        ASSERT_NE(end, std::string::npos) << "the run block \"" << name << "\" is not closed";
        const std::string block = all.substr(begin, end - begin);
        ++blocks;
        // "commit " and 7 to 40 hexadecimal digits; read by hand, since <regex>
        // does not build warning-free in the sanitizer build.
        std::string id;
        for (auto at = block.find("commit "); at != std::string::npos && id.empty();
             at = block.find("commit ", at + 1)) {
            std::size_t n = at + 7;
            while (n < block.size() && std::isxdigit(static_cast<unsigned char>(block[n])) &&
                   !std::isupper(static_cast<unsigned char>(block[n])))
                ++n;
            if (n - (at + 7) >= 7 && n - (at + 7) <= 40) id = block.substr(at + 7, n - (at + 7));
        }
        ASSERT_FALSE(id.empty()) << "the run block \"" << name << "\" names no commit";
        EXPECT_EQ(run("git merge-base --is-ancestor " + id + " HEAD"), 0)
            << "bench/RESULTS.md was measured on " << id << ", which is not in the history of HEAD";
    }
    EXPECT_GT(blocks, 0) << "bench/RESULTS.md has no run block";
}

}  // namespace
}  // namespace td
