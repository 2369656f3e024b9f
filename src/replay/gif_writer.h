#pragma once
// An animated GIF of the game's screen, written as it goes: the 16 colours of
// the default palette as the one colour table, each picture only where it
// changed from the one before (coded whichever of a few ways is smallest,
// replay/gif_picture.h), pictures that did not change folded into the one
// before. The pictures come already in the shape and size they are shown at
// (host/picture_scale.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/picture_scale.h"
#include "replay/gif_code.h"
#include "replay/gif_picture.h"

namespace td {

class GifWriter {
public:
    // Creates the file for pictures of width x height; null with the reason in
    // `error` when it cannot be written.
    static std::unique_ptr<GifWriter> create(const std::string& path, int width, int height,
                                             std::string& error);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // A picture of the file's size, shown for delay_cs hundredths of a second.
    void addPicture(const Picture& picture, int delay_cs);
    // Writes what is held back and closes the file; false with the reason when
    // something could not be written.
    bool finish(std::string& error);
    int pictures() const { return written_; }

private:
    struct File;
    GifWriter(std::unique_ptr<File> file, int width, int height);
    // Writes the picture and takes it as what is shown, leaving `picture` the
    // one shown before (or null).
    void writePicture(std::unique_ptr<Picture>& picture, int delay_cs);
    // Codes a picture of the file's size, whose rows differ from what is shown
    // as `rows` says.
    void codePicture(const Picture& picture, int delay_cs, const RowChanges& rows);
    void codeArea(const ChangedArea& area, int delay_cs);
    // Chooses the file's colour numbers, writes what comes before the
    // pictures, then the pictures held until then.
    void writeHeader();

    std::unique_ptr<File> file_;
    int width_;
    int height_;
    std::unique_ptr<Picture> shown_;    // what the file shows after the pictures written
    std::unique_ptr<Picture> pending_;  // the last picture, held until it changes
    int pendingDelay_cs_ = 0;
    // Where the held picture differs from what is shown, found when it came
    // (while looking whether it changed at all); unknown after a picture of
    // the wrong size.
    RowChanges pendingRows_;
    bool pendingRowsKnown_ = false;
    RowChanges incomingRows_;
    ChangedArea area_;            // of the picture being coded
    std::vector<PixelRun> runs_;  // one way of coding it
    PictureCoder coder_;
    int written_ = 0;
    bool headerWritten_ = false;
    std::array<std::uint8_t, 16> fileColour_{};  // the file's number of each of the game's colours
    // The first pictures, held until the file's colour numbers are chosen,
    // and how they use each of the game's colours.
    struct Held {
        ChangedArea area;
        int delay_cs = 0;
    };
    std::vector<Held> held_;
    std::size_t heldBytes_ = 0;
    std::array<std::size_t, 16> changes_{};    // pictures that change pixels to the colour
    std::array<std::size_t, 16> firstUses_{};  // pixels of it in the first picture
};

}  // namespace td
