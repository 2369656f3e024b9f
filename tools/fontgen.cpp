// Build-time tool: turns the 8 x 14 console font (a gzip'd PSF1 file with 256
// glyphs) into the game's font data: the 256 glyphs of 14 rows, one byte a row.
//   fontgen <font.psf.gz> <font-8x14.bin>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <font.psf.gz> <font-8x14.bin>\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[4096];
    int got = 0;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    gzclose(in);

    constexpr int glyphs = 256;
    constexpr int height = 14;
    if (got < 0 || data.size() < 4 + glyphs * height || data[0] != 0x36 || data[1] != 0x04 ||
        data[3] != height) {
        std::fprintf(stderr, "fontgen: %s is not an 8 x %d PSF1 font\n", argv[1], height);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(&data[4]), glyphs * height);
    out.close();
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
