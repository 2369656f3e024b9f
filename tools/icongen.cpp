// Build-time tool: the game's icon, drawn from the own tank's shape strings by
// the game's own shape interpreter, in the screen's palette, on the black of the
// battlefield. Writes the hicolor theme's PNGs and the scalable SVG:
//   icongen <folder>   ->  <folder>/<N>x<N>/apps/tankduels.png, scalable/apps/tankduels.svg
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/match_state.h"
#include "core/session.h"
#include "machine/display.h"
#include "machine/manual_clock.h"
#include "machine/shape.h"

namespace {

using namespace td;

struct Stroke {
    double x1, y1, x2, y2;
    int colour;
};

// Takes down the strokes the interpreter draws, in screen pixels.
class StrokeRecorder final : public ShapeCanvas {
public:
    std::vector<Stroke> strokes;
    bool graphicsMode() const override { return true; }
    void strokeLine(int x1, int y1, int x2, int y2) override {
        strokes.push_back({double(x1), double(y1), double(x2), double(y2), colour_});
    }
    void setDrawingColour(int colour) override { colour_ = std::min(colour, 15); }
    void fillFrom(int, int, int, int) override {}

private:
    int colour_ = 15;
};

// The picture in icon units (0..256 both ways): the strokes, pixel centres joined,
// stretched upright as the monitor showed the 350 lines, centred in the square.
struct Icon {
    std::vector<Stroke> strokes;
    double unit = 1;  // one screen pixel across, in icon units
};

Icon layOut(const std::vector<Stroke>& screen) {
    const double yStretch = 256.0 / 187.0;  // the monitor's pixel: taller than wide
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const Stroke& s : screen) {
        left = std::min({left, s.x1, s.x2});
        right = std::max({right, s.x1, s.x2});
        top = std::min({top, s.y1 * yStretch, s.y2 * yStretch});
        bottom = std::max({bottom, s.y1 * yStretch, s.y2 * yStretch});
    }
    // The tank fills about two thirds of the square, leaving the field around it.
    Icon icon;
    icon.unit = 168.0 / std::max(right - left, bottom - top);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    for (Stroke s : screen) {
        s.x1 = 128 + (s.x1 - cx) * icon.unit;
        s.x2 = 128 + (s.x2 - cx) * icon.unit;
        s.y1 = 128 + (s.y1 * yStretch - cy) * icon.unit;
        s.y2 = 128 + (s.y2 * yStretch - cy) * icon.unit;
        icon.strokes.push_back(s);
    }
    return icon;
}

constexpr double cornerRadius = 40;  // of the black square, in icon units

double segmentDistance(double px, double py, const Stroke& s) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

bool insideSquare(double x, double y) {
    const double r = cornerRadius;
    const double nx = std::clamp(x, r, 256 - r), ny = std::clamp(y, r, 256 - r);
    return x >= 0 && x <= 256 && y >= 0 && y <= 256 && std::hypot(x - nx, y - ny) <= r;
}

// The stroke width in icon units at a size: one screen pixel, but never thinner
// than about 1.4 pixels of the icon, so the small sizes still show the tank.
double strokeWidth(const Icon& icon, int size) {
    return std::max(icon.unit, 1.4 * 256.0 / size);
}

bool writePngIcon(const std::string& path, const Icon& icon, int size) {
    const int samples = 4;  // per pixel and axis, for smooth edges
    const double width = strokeWidth(icon, size);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double px = (x + (sx + 0.5) / samples) * 256.0 / size;
                    const double py = (y + (sy + 0.5) / samples) * 256.0 / size;
                    if (!insideSquare(px, py)) continue;
                    std::uint32_t colour = defaultPalette[0];
                    // Later strokes are drawn over earlier ones, as on the screen.
                    for (const Stroke& s : icon.strokes)
                        if (segmentDistance(px, py, s) <= width / 2) colour = defaultPalette[s.colour];
                    r += (colour >> 16) & 0xFF;
                    g += (colour >> 8) & 0xFF;
                    b += colour & 0xFF;
                    a += 1;
                }
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            if (a > 0) {
                p[0] = static_cast<std::uint8_t>(std::lround(r / a));
                p[1] = static_cast<std::uint8_t>(std::lround(g / a));
                p[2] = static_cast<std::uint8_t>(std::lround(b / a));
            }
            p[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (samples * samples)));
        }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool writeSvgIcon(const std::string& path, const Icon& icon) {
    std::ofstream out(path);
    char buffer[256];
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Drawn by tools/icongen.cpp from the tank's shape strings; do not edit. -->\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 "
           "256\">\n";
    std::snprintf(buffer, sizeof buffer, "  <rect width=\"256\" height=\"256\" rx=\"%g\" fill=\"#%06X\"/>\n",
                  cornerRadius, static_cast<unsigned>(defaultPalette[0]));
    out << buffer;
    std::snprintf(
        buffer, sizeof buffer,
        "  <g fill=\"none\" stroke-width=\"%.2f\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n",
        strokeWidth(icon, 256));
    out << buffer;
    for (const Stroke& s : icon.strokes) {
        std::snprintf(buffer, sizeof buffer,
                      "    <line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#%06X\"/>\n", s.x1,
                      s.y1, s.x2, s.y2, static_cast<unsigned>(defaultPalette[s.colour]));
        out << buffer;
    }
    out << "  </g>\n</svg>\n";
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <folder>\n");
        return 2;
    }
    // The own tank as a match draws it, heading up the screen, by a game that
    // never opens its line.
    ManualClock clock;
    Session game(clock, [](std::string_view) { return nullptr; });
    SessionScope running(game);
    buildShapeStrings();
    StrokeRecorder recorder;
    ShapeInterpreter pen(recorder, game.shapeRefs);
    pen.drawShape("BM320,175 " + state().ownHullShape + state().ownMarkShape);
    if (recorder.strokes.empty()) {
        std::fprintf(stderr, "icongen: the tank's shape drew nothing\n");
        return 1;
    }
    const Icon icon = layOut(recorder.strokes);

    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    std::error_code ec;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const fs::path dir = root / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(dir, ec);
        if (!writePngIcon((dir / "tankduels.png").string(), icon, size)) {
            std::fprintf(stderr, "icongen: cannot write %s\n", (dir / "tankduels.png").c_str());
            return 1;
        }
    }
    const fs::path scalable = root / "scalable" / "apps";
    fs::create_directories(scalable, ec);
    if (!writeSvgIcon((scalable / "tankduels.svg").string(), icon)) {
        std::fprintf(stderr, "icongen: cannot write %s\n", (scalable / "tankduels.svg").c_str());
        return 1;
    }
    return 0;
}
