// The manual page keeps up with the program: it describes exactly the options
// that --help lists, no more and no fewer.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "support/program_runner.h"

namespace td::testing {
namespace {

// The long options "--name" in a text, where `dash` is how the text writes a
// hyphen ("-" in plain text, "\\-" in the page's source).
std::set<std::string> longOptions(const std::string& text, const std::string& dash) {
    std::set<std::string> options;
    const std::string start = dash + dash;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
        std::string name = "--";
        at += start.size();
        while (at < text.size()) {
            if (text.compare(at, dash.size(), dash) == 0) {
                name += '-';
                at += dash.size();
            } else if (std::islower(static_cast<unsigned char>(text[at])) ||
                       std::isdigit(static_cast<unsigned char>(text[at]))) {
                name += text[at++];
            } else {
                break;
            }
        }
        if (name.size() > 2) options.insert(name);
    }
    return options;
}

// The long options named at the start of the lines of --help's option list.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == 0 || first == std::string::npos || line[first] != '-') continue;
        const std::string head = line.substr(first, line.find(' ', first) - first);
        for (const std::string& o : longOptions(head, "-")) options.insert(o);
    }
    return options;
}

// The long options that head an entry (the line after .TP) of the page's OPTIONS section.
std::set<std::string> manPageOptions(std::istream& page) {
    std::set<std::string> options;
    bool inOptions = false, entryHead = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (inOptions && entryHead)
            for (const std::string& o : longOptions(line, "\\-")) options.insert(o);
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
