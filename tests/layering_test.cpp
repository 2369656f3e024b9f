// The folders of src/ are layers: each one includes only the folders below it.
// A new include across folders must be an edge of this table; a new folder must
// take its place in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Folder -> the folders it may include, besides itself. The emulated machine
// reads only the helpers below it; the host's parts build on the machine, each
// port kind on the host's net, the modem on the serial ports and the router's
// protocols; the game's lowest layer (the match record, the session and the
// text-screen helpers) reads only the machine; the program sits on the game's
// parts, and the application on everything.
const std::map<std::string, std::set<std::string>> allowed = {
    {"base", {}},
    {"machine", {"base"}},
    {"host", {"machine", "base"}},
    {"host/headless", {"machine", "base"}},
    {"host/sdl", {"host", "machine", "base"}},
    {"host/net", {"base"}},
    {"host/net/dnssd", {"base"}},
    // The invite's call talks to the rendezvous and tries its paths over the net.
    {"host/net/invite", {"host/net", "base"}},
    {"host/ports", {"host/net", "machine", "base"}},
    {"host/ports/router", {"host/net", "base"}},
    {"host/ports/modem",
     {"host/ports/router", "host/ports", "host/net/invite", "host/net/dnssd", "host/net", "machine", "base"}},
    // The browser's line is paced as every port is, its trace written as the desktop's.
    {"host/web", {"host/ports", "host/headless", "host", "machine", "base"}},
    {"core", {"machine", "base"}},
    {"combat", {"core", "machine", "base"}},
    {"screens", {"core", "machine", "base"}},
    {"link", {"screens", "core", "machine", "base"}},
    {"program", {"combat", "link", "screens", "core", "machine", "base"}},
    // The computer's own game runs on the system clock; recordings go to the
    // user's folders and become pictures.
    {"bot", {"program", "combat", "link", "screens", "core", "host", "machine", "base"}},
    {"person", {"bot", "core", "machine", "base"}},
    {"replay", {"program", "combat", "link", "screens", "core", "host", "machine", "base"}},
    {"app",
     {"bot", "replay", "program", "combat", "link", "screens", "core", "host/web", "host/sdl", "host/headless",
      "host/ports/modem", "host/ports/router", "host/ports", "host/net/invite", "host/net/dnssd", "host/net",
      "host", "machine", "base"}},
};

const fs::path sourceRoot = fs::path(TD_SOURCE_DIR) / "src";

std::string folderOf(const fs::path& file) {
    return file.parent_path().lexically_relative(sourceRoot).generic_string();
}

// The folders named by the file's quoted includes that exist under src/.
std::vector<std::string> includedFolders(const fs::path& file) {
    std::vector<std::string> folders;
    std::ifstream in(file);
    const std::string prefix = "#include \"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t end = line.find('"', prefix.size());
        if (end == std::string::npos) continue;
        const fs::path included = line.substr(prefix.size(), end - prefix.size());
        if (!fs::exists(sourceRoot / included)) continue;  // generated at build time
        folders.push_back(included.parent_path().generic_string());
    }
    return folders;
}

// A folder reaches itself through the table's edges.
bool onACycle(const std::string& start) {
    std::vector<std::string> next(allowed.at(start).begin(), allowed.at(start).end());
    std::set<std::string> seen;
    while (!next.empty()) {
        const std::string f = next.back();
        next.pop_back();
        if (f == start) return true;
        if (!seen.insert(f).second || !allowed.count(f)) continue;
        next.insert(next.end(), allowed.at(f).begin(), allowed.at(f).end());
    }
    return false;
}

TEST(Layering, TheTableOfEdgesHasNoCycle) {
    for (const auto& [folder, below] : allowed) EXPECT_FALSE(onACycle(folder)) << folder;
}

TEST(Layering, EveryIncludeAcrossFoldersIsAnAllowedEdge) {
    ASSERT_TRUE(fs::is_directory(sourceRoot)) << sourceRoot;
    std::set<std::string> unplaced;
    std::vector<std::string> forbidden;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp")) continue;
        ++files;
        const std::string from = folderOf(file);
        const auto edges = allowed.find(from);
        if (edges == allowed.end()) {
            unplaced.insert(from);
            continue;
        }
        for (const std::string& to : includedFolders(file))
            if (to != from && !edges->second.count(to))
                forbidden.push_back(file.lexically_relative(sourceRoot).generic_string() + " includes " + to);
    }
    EXPECT_GT(files, 0);
    for (const std::string& folder : unplaced)
        ADD_FAILURE() << "src/" << folder << " has no place in the layers";
    for (const std::string& edge : forbidden) ADD_FAILURE() << edge;
}

}  // namespace
