#pragma once
// An animated GIF of the game's screen, written as it goes: the 16 colours of
// the default palette as the one colour table, each picture only where it
// changed from the one before (coded whichever way is smallest: opaque, or
// with what did not change see-through where that pays), pictures that did
// not change folded into the one before. The pictures come already in the
// shape and size they are shown at (host/picture_scale.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/picture_scale.h"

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
    void writePicture(const Picture& picture, int delay_cs);
    void writeHeader(const Picture* first, const Picture* second);

    std::unique_ptr<File> file_;
    int width_;
    int height_;
    std::unique_ptr<Picture> shown_;    // what the file shows after the pictures written
    std::unique_ptr<Picture> pending_;  // the last picture, held until it changes
    int pendingDelay_cs_ = 0;
    int written_ = 0;
    bool headerWritten_ = false;
    std::array<std::uint8_t, 16> fileColour_{};  // the file's number of each of the game's colours
};

}  // namespace td
