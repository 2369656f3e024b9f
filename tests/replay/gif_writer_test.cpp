#include "replay/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace td {
namespace {

struct Decoded {
    int width = 0;
    int height = 0;
    bool loops = false;
    std::vector<std::vector<std::uint32_t>> pictures;  // each as shown, after composing: colours as RGB
    std::vector<int> delays_cs;
    std::vector<std::uint32_t> colours;
};

// Reads a GIF back with giflib and composes its pictures as a viewer shows them.
Decoded decode(const std::string& path) {
    Decoded d;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "not a readable GIF";
        if (gif) DGifCloseFile(gif, &error);
        return d;
    }
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    for (int i = 0; gif->SColorMap && i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        d.colours.push_back(static_cast<std::uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue));
    }
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(d.width * d.height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e)
            if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) d.loops = true;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& at = image.ImageDesc;
        for (int y = 0; y < at.Height; ++y)
            for (int x = 0; x < at.Width; ++x) {
                const int value = image.RasterBits[y * at.Width + x];
                if (value != control.TransparentColor)
                    canvas[static_cast<std::size_t>((at.Top + y) * d.width + at.Left + x)] =
                        static_cast<std::uint8_t>(value);
            }
        std::vector<std::uint32_t> shown;
        for (std::uint8_t index : canvas)
            shown.push_back(index < d.colours.size() ? d.colours[index] : 0xDEAD);
        d.pictures.push_back(shown);
        d.delays_cs.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return d;
}

// The screen as a GIF shows it: 4:3, 640 x 480.
Picture shared(const Page& page) {
    return PictureScaler(PictureShape::fourByThree, 1).scale(page);
}

// The same, each pixel its colour.
std::vector<std::uint32_t> shown(const Page& page) {
    std::vector<std::uint32_t> out;
    for (std::uint8_t p : shared(page).pixels) out.push_back(defaultPalette[p & 15]);
    return out;
}

class GifWriterTest : public ::testing::Test {
protected:
    std::string path =
        (std::filesystem::temp_directory_path() / ("tankduels-gif-" + std::to_string(::getpid()) + ".gif"))
            .string();
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(GifWriterTest, PicturesComposeBackToTheScaledPagesWithTheirDelays) {
    std::string error;
    auto gif = GifWriter::create(path, 640, 480, error);
    ASSERT_TRUE(gif) << error;
    auto a = std::make_unique<Page>();
    a->fill(1);
    for (int x = 0; x < screenWidth; ++x) (*a)[static_cast<std::size_t>(340 * screenWidth + x)] = 14;
    auto b = std::make_unique<Page>(*a);
    (*b)[100 * screenWidth + 200] = 15;  // a point appears far from another change
    (*b)[349 * screenWidth + 639] = 4;   // and one in the last pixel
    auto c = std::make_unique<Page>();
    for (std::size_t i = 0; i < c->size(); ++i)
        (*c)[i] = static_cast<std::uint8_t>(i % 16);  // every colour changes
    gif->addPicture(shared(*a), 6);
    gif->addPicture(shared(*b), 5);
    gif->addPicture(shared(*b), 6);  // the same again: one picture shown longer
    gif->addPicture(shared(*c), 5);
    gif->addPicture(shared(*a), 100);
    ASSERT_TRUE(gif->finish(error)) << error;

    const Decoded d = decode(path);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_TRUE(d.loops);
    ASSERT_EQ(d.colours.size(), 16u);
    // The game's 16 colours, in whatever order codes best.
    EXPECT_TRUE(std::is_permutation(d.colours.begin(), d.colours.end(), defaultPalette.begin()));
    ASSERT_EQ(d.pictures.size(), 4u);
    EXPECT_EQ(d.pictures[0], shown(*a));
    EXPECT_EQ(d.pictures[1], shown(*b));
    EXPECT_EQ(d.pictures[2], shown(*c));
    EXPECT_EQ(d.pictures[3], shown(*a));
    EXPECT_EQ(d.delays_cs, (std::vector<int>{6, 11, 5, 100}));
}

// Reads a GIF back with giflib and hands each picture, composed as a viewer
// shows it, to `look` as RGB: the composed picture and its delay.
template <typename Look>
void composeEach(const std::string& path, Look look) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "not a readable GIF";
        if (gif) DGifCloseFile(gif, &error);
        return;
    }
    std::vector<std::uint32_t> colours;
    for (int i = 0; gif->SColorMap && i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        colours.push_back(static_cast<std::uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue));
    }
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif->SWidth) *
                                      static_cast<std::size_t>(gif->SHeight));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& at = image.ImageDesc;
        for (int y = 0; y < at.Height; ++y)
            for (int x = 0; x < at.Width; ++x) {
                const int value = image.RasterBits[y * at.Width + x];
                if (value != control.TransparentColor)
                    canvas[static_cast<std::size_t>((at.Top + y) * gif->SWidth + at.Left + x)] =
                        static_cast<std::size_t>(value) < colours.size()
                            ? colours[static_cast<std::size_t>(value)]
                            : 0xDEAD;
            }
        look(canvas, control.DelayTime);
    }
    DGifCloseFile(gif, &error);
}

// A match as the GIF sees it: the field drawn, two tanks of two colours each
// driving over it and leaving black behind, shots, the score changing, and
// at the end a picture held longer than one GIF picture can hold. At every
// scale (where pictures are large enough to fill the coder's string table
// many times, and rows repeat), every picture composes back to its page; at
// scale 1 the match is long enough for pictures both before and after the
// file's colour numbers are chosen.
TEST_F(GifWriterTest, AMatchComposesBackPictureByPictureAtEveryScale) {
    std::vector<Page> pages;
    auto page = std::make_unique<Page>();
    auto box = [&page](int left, int top, int width, int height, std::uint8_t colour) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                (*page)[static_cast<std::size_t>(y * screenWidth + x)] = colour;
    };
    // Where each tank is in a frame: to and fro across the field.
    auto to_and_fro = [](int frame, int step, int span) {
        const int at = frame * step % (2 * span);
        return at < span ? at : 2 * span - at;
    };
    auto tanks = [&](int frame, bool drawn) {
        const int x1 = 40 + to_and_fro(frame, 6, 500), y1 = 40 + to_and_fro(frame, 2, 250);
        const int x2 = 560 - to_and_fro(frame, 5, 500), y2 = 280 - to_and_fro(frame, 3, 250);
        box(x1, y1, 24, 16, drawn ? 2 : 0);
        box(x2, y2, 24, 16, drawn ? 4 : 0);
        if (!drawn) return;
        box(x1 + 6, y1 + 4, 10, 6, 10);
        box(x2 + 6, y2 + 4, 10, 6, 12);
    };
    pages.push_back(*page);  // the blank page before the field
    box(0, 0, screenWidth, 4, 9);
    box(0, 330, screenWidth, 20, 9);
    box(300, 120, 40, 90, 6);  // a wall of two colours
    box(310, 130, 20, 70, 14);
    constexpr int frames = 130;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame > 0) tanks(frame - 1, false);  // black where they were
        tanks(frame, true);
        if (frame % 5 == 2) box(200 + frame, 60 + frame % 50, 2, 2, 15);              // a shot
        box(8 + 8 * (frame % 3), 336, 6, 10, static_cast<std::uint8_t>(frame % 16));  // the score
        pages.push_back(*page);
    }
    for (int scale = 1; scale <= 4; ++scale) {
        const std::vector<Page> match(pages.begin(), pages.begin() + (scale == 1 ? frames + 1 : 30));
        const PictureScaler scaler(PictureShape::fourByThree, scale);
        std::string error;
        auto gif = GifWriter::create(path, scaler.width(), scaler.height(), error);
        ASSERT_TRUE(gif) << error;
        for (const Page& p : match) gif->addPicture(scaler.scale(p), 6);
        gif->addPicture(scaler.scale(match.back()), 70000);  // the same again: shown longer
        ASSERT_TRUE(gif->finish(error)) << error;
        std::vector<int> delays_cs;
        composeEach(path, [&](const std::vector<std::uint32_t>& canvas, int delay_cs) {
            const std::size_t n = std::min(delays_cs.size(), match.size() - 1);
            std::vector<std::uint32_t> expected;
            for (std::uint8_t p : scaler.scale(match[n]).pixels) expected.push_back(defaultPalette[p & 15]);
            EXPECT_TRUE(canvas == expected) << "scale " << scale << ", picture " << delays_cs.size();
            delays_cs.push_back(delay_cs);
        });
        // The last page for 6 + 70000: as long as one picture holds, then the rest.
        std::vector<int> expected(match.size() - 1, 6);
        expected.push_back(65535);
        expected.push_back(70006 - 65535);
        EXPECT_EQ(delays_cs, expected) << "scale " << scale;
    }
}

TEST_F(GifWriterTest, AFileThatCannotBeWrittenOrAPictureOfAnotherSizeIsRefusedWithTheReason) {
    std::string error;
    EXPECT_FALSE(GifWriter::create("/nonexistent/folder/out.gif", 640, 480, error));
    EXPECT_NE(error.find("/nonexistent/folder/out.gif"), std::string::npos) << error;
    EXPECT_FALSE(GifWriter::create(path, 0, 480, error));
    auto gif = GifWriter::create(path, 640, 480, error);
    ASSERT_TRUE(gif) << error;
    gif->addPicture(PictureScaler(PictureShape::screen, 1).scale(Page{}), 5);
    EXPECT_FALSE(gif->finish(error));
}

}  // namespace
}  // namespace td
