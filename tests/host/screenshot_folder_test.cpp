// One folder and one numbering for every screenshot of a run.
#include "host/screenshot_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace td {
namespace {

namespace fs = std::filesystem;

// Gives a test a fresh folder and removes it with its contents at the end. Its destructor runs
// after those of objects declared later in the test, so declare it first.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string name = (fs::temp_directory_path() / "tankduels-shots-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so name has to be a writable string and holds the
        // real path only after the call.
        if (!::mkdtemp(name.data())) std::abort();
        dir = name;
    }
    ~Scratch() {
        // With an error code remove_all reports failure instead of throwing, which in a destructor
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(ScreenshotFolder, NumbersGoOnAcrossCallersAndSkipNamesAlreadyTaken) {
    Scratch s;
    std::ofstream(s.dir / "tankduels-0002.png") << "an earlier run's";
    ScreenshotFolder folder(s.dir.string());
    Page page{};
    // The first picture takes 0001; 0002 is on disk already, so the second goes to 0003.
    EXPECT_EQ(folder.write(page), (s.dir / "tankduels-0001.png").string());
    EXPECT_EQ(folder.write(page), (s.dir / "tankduels-0003.png").string());
    // A name freed meanwhile is not reused: the run's pictures stay in order.
    fs::remove(s.dir / "tankduels-0001.png");
    EXPECT_EQ(folder.write(page), (s.dir / "tankduels-0004.png").string());

    // The window thread and the game thread at once never share a name.
    std::vector<std::string> paths(8);
    std::vector<std::thread> takers;
    // Each thread assigns to its own element, and the vector keeps its size until all are joined,
    // so only the folder itself is shared.
    for (auto& path : paths) takers.emplace_back([&] { path = folder.write(page); });
    for (auto& t : takers) t.join();
    // unique finds only neighbouring duplicates, hence the sort. The padded numbers sort as text
    // in numeric order: after 0004, eight more pictures end at 0012.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(paths.back(), (s.dir / "tankduels-0012.png").string());
}

TEST(ScreenshotFolder, TheDefaultFolderIsMadeAtTheFirstPictureOnly) {
    Scratch s;
    const fs::path pictures = s.dir / "Pictures" / "Tank Duels";
    int asked = 0;
    ScreenshotFolder folder("", [&] {
        ++asked;
        return pictures.string();
    });
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(fs::exists(s.dir / "Pictures"));
    EXPECT_EQ(folder.folder(), "");
    EXPECT_EQ(folder.write(Page{}), (pictures / "tankduels-0001.png").string());
    EXPECT_EQ(folder.write(Page{}), (pictures / "tankduels-0002.png").string());
    EXPECT_EQ(asked, 1);
}

TEST(ScreenshotFolder, ADefaultFolderThatCannotBeMadeGivesWayToTheCurrentFolder) {
    Scratch s;
    std::ofstream(s.dir / "Pictures") << "a file where the folder would be";
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before Scratch removes the folder.
    fs::current_path(s.dir);
    ScreenshotFolder folder("", [&] { return (s.dir / "Pictures" / "Tank Duels").string(); });
    const std::string path = folder.write(Page{});
    fs::current_path(before);
    EXPECT_EQ(path, "./tankduels-0001.png");
    EXPECT_TRUE(fs::exists(s.dir / "tankduels-0001.png"));
}

TEST(ScreenshotFolder, AFolderThatCannotBeWrittenReportsNoPicture) {
    ScreenshotFolder folder("/proc/tankduels-no-such-folder");
    EXPECT_EQ(folder.write(Page{}), "");
}

}  // namespace
}  // namespace td
