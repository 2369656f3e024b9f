#pragma once
// A small X client for window tests: finds the game's window on the test's X
// server, asks it to close as a window manager would, and reads its pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace td::test {

struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row after row
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// The id of the first top-level window whose name starts with `prefix`; 0 if none.
unsigned long findWindow(const std::string& prefix);
// Sends the window the close request of the window manager's close button.
bool requestClose(unsigned long window);
// The window's current inside, as shown.
WindowImage grabWindow(unsigned long window);

// Another client's white window laid over `window` for as long as it lives, as a
// window dragged across the game's would; gone again, it exposes what it hid.
class Cover {
public:
    explicit Cover(unsigned long window);
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;
    bool shown() const { return cover_ != 0; }

private:
    void* display_ = nullptr;
    unsigned long cover_ = 0;
};

}  // namespace td::test
