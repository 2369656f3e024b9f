#include "replay/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace td {

struct GifWriter::File {
    GifFileType* gif = nullptr;
    int error = 0;  // the first error of giflib
    bool check(int result) {
        if (result == GIF_ERROR && error == 0) error = gif->Error ? gif->Error : E_GIF_ERR_WRITE_FAILED;
        return result != GIF_ERROR;
    }
};

namespace {

constexpr int colours = 16;
// A GIF delay is 16 bits of hundredths.
constexpr int longestDelay_cs = 65535;

}  // namespace

std::unique_ptr<GifWriter> GifWriter::create(const std::string& path, int width, int height,
                                             std::string& error) {
    // A GIF's sizes are 16 bits.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        error = "a GIF picture is 1 to 65535 pixels each way";
        return nullptr;
    }
    // Readable by others as the player's umask allows: a picture is made to share.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    int code = 0;
    auto file = std::make_unique<File>();
    file->gif = EGifOpenFileHandle(fd, &code);
    if (!file->gif) {
        ::close(fd);
        error = path + ": " + (GifErrorString(code) ? GifErrorString(code) : "cannot be written");
        return nullptr;
    }
    EGifSetGifVersion(file->gif, true);
    std::array<GifColorType, colours> map{};
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb = defaultPalette[static_cast<std::size_t>(i)];
        map[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(rgb >> 16),
                                            static_cast<GifByteType>(rgb >> 8),
                                            static_cast<GifByteType>(rgb)};
    }
    ColorMapObject* colourMap = GifMakeMapObject(colours, map.data());
    file->check(EGifPutScreenDesc(file->gif, width, height, colours, 0, colourMap));
    GifFreeMapObject(colourMap);
    // Played over and over.
    static const GifByteType loopName[] = "NETSCAPE2.0";
    static const GifByteType loopForever[] = {1, 0, 0};
    file->check(EGifPutExtensionLeader(file->gif, APPLICATION_EXT_FUNC_CODE));
    file->check(EGifPutExtensionBlock(file->gif, 11, loopName));
    file->check(EGifPutExtensionBlock(file->gif, 3, loopForever));
    file->check(EGifPutExtensionTrailer(file->gif));
    return std::unique_ptr<GifWriter>(new GifWriter(std::move(file), width, height));
}

GifWriter::GifWriter(std::unique_ptr<File> file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height) {}

GifWriter::~GifWriter() {
    if (file_ && file_->gif) {
        int ignored = 0;
        EGifCloseFile(file_->gif, &ignored);
    }
}

void GifWriter::addPicture(const Picture& picture, int delay_cs) {
    if (pending_ && *pending_ == picture) {
        pendingDelay_cs_ += delay_cs;
        return;
    }
    if (pending_) writePicture(*pending_, pendingDelay_cs_);
    if (!pending_) pending_ = std::make_unique<Picture>();
    *pending_ = picture;
    pendingDelay_cs_ = delay_cs;
}

void GifWriter::writePicture(const Picture& picture, int delay_cs) {
    const std::vector<std::uint8_t>& pixels = picture.pixels;
    if (picture.width != width_ || picture.height != height_ ||
        pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        if (file_->error == 0) file_->error = E_GIF_ERR_DATA_TOO_BIG;  // not a picture of this file
        return;
    }
    // Where this picture differs from what is shown.
    int left = width_, top = height_, right = -1, bottom = -1;
    std::array<bool, colours> usedInChange{};
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
            if (shown_ && shown_->pixels[at] == pixels[at]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            usedInChange[pixels[at] & 15] = true;
        }
    }
    if (right < 0) left = top = right = bottom = 0;  // nothing changed: one pixel carries the delay
    // A colour the changed pixels do not use stands for "as before".
    int clear = NO_TRANSPARENT_COLOR;
    if (shown_)
        for (int c = colours - 1; c >= 0 && clear == NO_TRANSPARENT_COLOR; --c)
            if (!usedInChange[static_cast<std::size_t>(c)]) clear = c;

    while (delay_cs > longestDelay_cs) {
        // Longer than a GIF can hold in one picture: the rest goes to one more.
        writePicture(picture, longestDelay_cs);
        delay_cs -= longestDelay_cs;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = std::max(delay_cs, 0);
    control.TransparentColor = clear;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    File& f = *file_;
    f.check(EGifPutExtension(f.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    f.check(EGifPutImageDesc(f.gif, left, top, width, height, false, nullptr));
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
            const bool same = clear != NO_TRANSPARENT_COLOR && shown_->pixels[at] == pixels[at];
            row[static_cast<std::size_t>(x - left)] =
                static_cast<GifPixelType>(same ? clear : (pixels[at] & 15));
        }
        f.check(EGifPutLine(f.gif, row.data(), width));
    }
    if (!shown_) shown_ = std::make_unique<Picture>();
    *shown_ = picture;
    ++written_;
}

bool GifWriter::finish(std::string& error) {
    if (pending_) writePicture(*pending_, pendingDelay_cs_);
    pending_.reset();
    int code = 0;
    const int closed = EGifCloseFile(file_->gif, &code);
    file_->gif = nullptr;
    if (closed == GIF_ERROR && file_->error == 0) file_->error = code ? code : E_GIF_ERR_CLOSE_FAILED;
    if (file_->error) {
        const char* text = GifErrorString(file_->error);
        error = text ? text : "the picture could not be written";
        return false;
    }
    return true;
}

}  // namespace td
