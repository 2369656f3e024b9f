#include "base/data_dir.h"

#include <filesystem>

namespace td {

std::string dataDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // The folders where the install rules and the build put the data, seen from
    // the program's own folder; the font marks the one that holds it.
    for (const char* relative : {"../share/games/tankduels", "../share/tankduels", "data"}) {
        const fs::path dir = (self.parent_path() / relative).lexically_normal();
        if (fs::is_regular_file(dir / "font-8x14.bin", ec)) return dir.string();
    }
    return {};
}

}  // namespace td
