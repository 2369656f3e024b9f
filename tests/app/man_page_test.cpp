// The manual page keeps up with the program: it describes exactly the options
// that --help lists, no more and no fewer.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/program_runner.h"

namespace td::testing {
namespace {

// The long options named at the start of the lines of --help's option list.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    const std::regex entry(R"(^\s+(-\w,)?(--[a-z0-9-]+))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) options.insert(m[2]);
    }
    return options;
}

// The long options that head an entry (the line after .TP) of the page's OPTIONS section.
std::set<std::string> manPageOptions(std::istream& page) {
    std::set<std::string> options;
    const std::regex option(R"(\\-\\-([a-z0-9\\-]+))");
    bool inOptions = false, entryHead = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (entryHead) {
            for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
                options.insert("--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
        }
        entryHead = line == ".TP";
    }
    return options;
}

TEST(ManPage, ListsExactlyTheOptionsTheProgramAccepts) {
    ProgramRunner program({"--help"});
    ASSERT_EQ(program.waitExit(), 0);
    const std::set<std::string> accepted = helpOptions(program.outputText());
    ASSERT_GT(accepted.size(), 10u) << program.outputText();

    std::ifstream page(TD_SOURCE_DIR "/docs/tankduels.6");
    ASSERT_TRUE(page) << "no manual page";
    const std::set<std::string> described = manPageOptions(page);
    for (const std::string& o : accepted)
        EXPECT_TRUE(described.count(o)) << o << " is missing from the manual page";
    for (const std::string& o : described)
        EXPECT_TRUE(accepted.count(o)) << o << " is in the manual page only";
}

}  // namespace
}  // namespace td::testing
