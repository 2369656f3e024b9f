/*
 * Loads the glyph table from the data file and keeps either the table or the reason it could not
 * be read. Both public functions go through one function-local static, so the file is read once
 * and a failure stays for the rest of the run. Calling loadFont first lets the program show the
 * message before fontGlyphs would abort.
 */
#include "machine/font.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/data_dir.h"

namespace td {

namespace {

struct LoadedFont {
    FontTable glyphs{};
    // Empty means that glyphs holds the complete table; otherwise the glyphs must not be used.
    std::string error;
    LoadedFont() {
        const std::string dir = dataDir();
        if (dir.empty()) {
            error = "the game's data (font-8x14.bin) is missing beside the program: reinstall the game";
            return;
        }
        const std::string path = dir + "/font-8x14.bin";
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(glyphs.data()), sizeof glyphs);
        // Exactly the table, nothing more: a short or long file is not this font.
        if (!in || in.peek() != std::ifstream::traits_type::eof())
            error = "cannot read the screen font " + path + ": reinstall the game";
    }
};

const LoadedFont& loaded() {
    static const LoadedFont font;
    return font;
}

}  // namespace

std::string loadFont() {
    return loaded().error;
}

const FontTable& fontGlyphs() {
    const LoadedFont& font = loaded();
    if (!font.error.empty()) {
        std::fprintf(stderr, "tankduels: %s\n", font.error.c_str());
        std::abort();
    }
    return font.glyphs;
}

}  // namespace td
