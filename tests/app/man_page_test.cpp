// The manual page keeps up with the program: it describes exactly the options
// that --help lists, no more and no fewer.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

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

// The lines that head the entries (the line after each .TP) of one of the page's sections.
std::vector<std::string> entryHeads(std::istream& page, const std::string& section) {
    std::vector<std::string> heads;
    bool inSection = false, entryHead = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inSection = line == ".SH " + section;
        if (inSection && entryHead) heads.push_back(line);
        entryHead = line == ".TP";
    }
    return heads;
}

// The long options that head an entry of the page's OPTIONS section.
std::set<std::string> manPageOptions(std::istream& page) {
    std::set<std::string> options;
    for (const std::string& head : entryHeads(page, "OPTIONS"))
        for (const std::string& o : longOptions(head, "\\-")) options.insert(o);
    return options;
}

// A port setting's form as the texts write it, with every placeholder (a word in
// capitals, an italic word, a device path) as "*" and the options after a comma
// left out: "modem:ADDR:PORT" and "modem: address : port" are both "modem:*:*".
std::string settingForm(std::string written) {
    std::string form;
    for (std::size_t i = 0; i < written.size();) {
        if (written[i] == ',') break;
        if (std::isupper(static_cast<unsigned char>(written[i])) || written[i] == '/' || written[i] == '*') {
            form += '*';
            while (i < written.size() && written[i] != ':' && written[i] != ',') ++i;
        } else {
            form += written[i++];
        }
    }
    return form;
}

// The forms at the head of the lines of --help's list of port settings.
std::set<std::string> helpSettings(const std::string& help) {
    std::set<std::string> forms;
    std::istringstream lines(help);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Port settings", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.rfind("  ", 0) != 0) break;
        if (line[2] == ' ') continue;  // a description's second line
        std::string head = line.substr(2, line.find("  ", 2) - 2);
        for (std::size_t at; (at = head.find(", ")) != std::string::npos; head.erase(0, at + 2))
            forms.insert(settingForm(head.substr(0, at)));
        forms.insert(settingForm(head));
    }
    return forms;
}

// The words of a font macro's line, quotes removed.
std::vector<std::string> macroWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The forms an entry head of the page's PORT SETTINGS names, such as
// .BR bot ", " bot: \fIlevel\fP (bot and bot:*): its italic words are
// placeholders, and a roman ", " parts two forms.
std::vector<std::string> manPageEntryForms(const std::string& head) {
    std::vector<std::string> words = macroWords(head);
    if (words.empty() || words[0].size() < 2 || words[0][0] != '.') return {};
    const std::string fonts = words[0].substr(1);
    std::vector<std::string> forms(1);
    for (std::size_t w = 1; w < words.size(); ++w) {
        char font = fonts[(w - 1) % fonts.size()], previous = font;
        const std::string& text = words[w];
        std::string roman;
        auto endRoman = [&] {
            if (roman == ", ")
                forms.emplace_back();
            else
                forms.back() += roman;
            roman.clear();
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\\f") == 0 && i + 2 < text.size()) {
                const char next = text[i + 2] == 'P' ? previous : text[i + 2];
                previous = font;
                font = next;
                i += 2;
                if (font != 'R') endRoman();
            } else if (text.compare(i, 2, "\\-") == 0) {
                (font == 'R' ? roman : forms.back()) += '-';
                ++i;
            } else if (font == 'R') {
                roman += text[i];
            } else if (font == 'I') {
                if (forms.back().empty() || forms.back().back() != '*') forms.back() += '*';
            } else {
                forms.back() += text[i];
            }
        }
        endRoman();
    }
    for (std::string& f : forms) f = settingForm(f);
    return forms;
}

std::set<std::string> manPageSettings(std::istream& page) {
    std::set<std::string> forms;
    for (const std::string& head : entryHeads(page, "PORT SETTINGS"))
        for (const std::string& f : manPageEntryForms(head)) forms.insert(f);
    return forms;
}

// The forms in the first column of the table of settings that opens the links' guide.
std::set<std::string> guideSettings(std::istream& guide) {
    std::set<std::string> forms;
    bool inTable = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("| Setting |", 0) == 0) inTable = true;
        if (!inTable) continue;
        if (line.rfind("|", 0) != 0) break;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
            const std::size_t end = cell.find('`', at + 1);
            if (end == std::string::npos) break;
            forms.insert(settingForm(cell.substr(at + 1, end - at - 1)));
            at = end;
        }
    }
    return forms;
}

TEST(ManPage, HelpPageAndGuideNameTheSamePortSettings) {
    ProgramRunner program({"--help"});
    ASSERT_EQ(program.waitExit(), 0);
    const std::set<std::string> helped = helpSettings(program.outputText());
    std::ifstream page(TD_SOURCE_DIR "/docs/tankduels.6");
    std::ifstream guide(TD_SOURCE_DIR "/docs/LINKS.md");
    ASSERT_TRUE(page && guide);
    const std::set<std::string> described = manPageSettings(page);
    const std::set<std::string> guided = guideSettings(guide);
    // The forms every text must hold, so that a parser that finds nothing fails too.
    for (const char* form : {"modem", "modem:off", "modem:*:*", "loop", "fd:*", "bot:*", "*"})
        EXPECT_TRUE(guided.count(form)) << form << " is missing from the links' guide";
    for (const std::string& f : guided) {
        EXPECT_TRUE(helped.count(f)) << f << " is missing from --help";
        EXPECT_TRUE(described.count(f)) << f << " is missing from the manual page";
    }
    for (const std::string& f : helped) EXPECT_TRUE(guided.count(f)) << f << " is in --help only";
    for (const std::string& f : described) EXPECT_TRUE(guided.count(f)) << f << " is in the manual page only";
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
