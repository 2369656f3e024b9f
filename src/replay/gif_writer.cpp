#include "replay/gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "replay/gif_code.h"

namespace td {

// The file, written through a buffer; the first error is kept for finish().
struct GifWriter::File {
    int fd = -1;
    int error = 0;  // errno of the first failed write
    std::string buffer;
    void put(const std::string& bytes) {
        buffer += bytes;
        if (buffer.size() >= (1u << 16)) flush();
    }
    void flush() {
        std::size_t at = 0;
        while (error == 0 && at < buffer.size()) {
            const ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                at += static_cast<std::size_t>(n);
        }
        buffer.clear();
    }
};

namespace {

constexpr int colours = 16;
// A GIF delay is 16 bits of hundredths.
constexpr int longestDelay_cs = 65535;

void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The pixels of one picture's rectangle as the file codes them, and the
// graphic control and image descriptor before them; the smaller of the two
// ways to go on when the string table fills. Empty when it comes out longer
// than `sizeLimit`.
std::string pictureBlocks(int left, int top, int width, int height, int delay_cs, int transparent,
                          const std::vector<std::uint8_t>& values, const std::vector<std::uint8_t>* other,
                          FreePixel free, std::size_t sizeLimit) {
    std::string out;
    out += "\x21\xF9\x04";
    // Left as it is for the next picture to draw over; see-through or not.
    out += static_cast<char>(1 << 2 | (transparent >= 0 ? 1 : 0));
    put16(out, delay_cs);
    out += static_cast<char>(transparent >= 0 ? transparent : 0);
    out += '\0';
    out += '\x2C';
    put16(out, left);
    put16(out, top);
    put16(out, width);
    put16(out, height);
    out += '\0';  // no colour table of its own, not interlaced
    const std::size_t head = out.size();
    const std::uint8_t* second = other ? other->data() : nullptr;
    const bool filled =
        appendPictureCode(values.data(), second, values.size(), TableFull::clearAtOnce, free, out, sizeLimit);
    if (filled) {
        std::string kept = out.substr(0, head);
        appendPictureCode(values.data(), second, values.size(), TableFull::keepWhileItPays, free, kept,
                          std::min(sizeLimit, out.size()));
        if (kept.size() < out.size()) out = std::move(kept);
    }
    if (out.size() > sizeLimit) out.clear();
    return out;
}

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
    auto file = std::make_unique<File>();
    file->fd = fd;
    return std::unique_ptr<GifWriter>(new GifWriter(std::move(file), width, height));
}

// The file's colour table is the game's 16 colours, in the order of how much
// the first two pictures show them (a replay's first is often the blank page
// before the field is drawn): the colours of a match then have the lowest
// numbers, and a picture that uses only those codes them in fewer bits.
void GifWriter::writeHeader(const Picture* first, const Picture* second) {
    std::array<std::size_t, colours> uses{};
    for (const Picture* picture : {first, second})
        if (picture)
            for (std::uint8_t p : picture->pixels) ++uses[p & 15];
    std::array<int, colours> order{};
    for (int c = 0; c < colours; ++c) order[static_cast<std::size_t>(c)] = c;
    std::stable_sort(order.begin(), order.end(), [&uses](int a, int b) {
        return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)];
    });
    for (int i = 0; i < colours; ++i)
        fileColour_[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] =
            static_cast<std::uint8_t>(i);
    std::string head = "GIF89a";
    put16(head, width_);
    put16(head, height_);
    // One colour table of 16 colours of 8 bits a channel.
    head += static_cast<char>(0x80 | 7 << 4 | 3);
    head += '\0';  // background colour
    head += '\0';  // square pixels as far as the file says
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb =
            defaultPalette[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        head += static_cast<char>(rgb >> 16 & 0xFF);
        head += static_cast<char>(rgb >> 8 & 0xFF);
        head += static_cast<char>(rgb & 0xFF);
    }
    // Played over and over.
    head += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    put16(head, 0);
    head += '\0';
    file_->put(head);
    headerWritten_ = true;
}

GifWriter::GifWriter(std::unique_ptr<File> file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height) {}

GifWriter::~GifWriter() {
    if (file_ && file_->fd >= 0) ::close(file_->fd);
}

void GifWriter::addPicture(const Picture& picture, int delay_cs) {
    if (pending_ && *pending_ == picture) {
        pendingDelay_cs_ += delay_cs;
        return;
    }
    if (pending_ && !headerWritten_) writeHeader(pending_.get(), &picture);
    if (pending_) writePicture(*pending_, pendingDelay_cs_);
    if (!pending_) pending_ = std::make_unique<Picture>();
    *pending_ = picture;
    pendingDelay_cs_ = delay_cs;
}

void GifWriter::writePicture(const Picture& picture, int delay_cs) {
    const std::vector<std::uint8_t>& pixels = picture.pixels;
    if (picture.width != width_ || picture.height != height_ ||
        pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        if (file_->error == 0) file_->error = EINVAL;  // not a picture of this file
        return;
    }
    if (!headerWritten_) writeHeader(&picture, nullptr);
    // Where this picture differs from what is shown.
    int left = width_, top = height_, right = -1, bottom = -1;
    std::array<bool, colours> usedInChange{};
    const auto rowWidth = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * rowWidth;
        // Most rows of a frame are as they were: one comparison passes them.
        if (shown_ && std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(row),
                                 pixels.begin() + static_cast<std::ptrdiff_t>(row + rowWidth),
                                 shown_->pixels.begin() + static_cast<std::ptrdiff_t>(row)))
            continue;
        for (int x = 0; x < width_; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x);
            if (shown_ && shown_->pixels[at] == pixels[at]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            usedInChange[fileColour_[pixels[at] & 15]] = true;
        }
    }
    if (right < 0) left = top = right = bottom = 0;  // nothing changed: one pixel carries the delay
    // A colour the changed pixels do not use can stand for "as before"; the
    // lowest such keeps the codes short.
    int clear = -1;
    if (shown_)
        for (int c = 0; c < colours && clear < 0; ++c)
            if (!usedInChange[static_cast<std::size_t>(c)]) clear = c;

    while (delay_cs > longestDelay_cs) {
        // Longer than a GIF can hold in one picture: the rest goes to one more.
        writePicture(picture, longestDelay_cs);
        delay_cs -= longestDelay_cs;
    }
    // The rectangle: each pixel's own colour, and whether it is as before.
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    std::vector<std::uint8_t> own, asBefore;
    own.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    asBefore.reserve(own.capacity());
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
            own.push_back(fileColour_[pixels[at] & 15]);
            asBefore.push_back(shown_ && shown_->pixels[at] == pixels[at] ? 1 : 0);
        }
    // Whichever codes smallest: every unchanged pixel see-through; every
    // pixel its own colour; or each unchanged one free to be either, taking
    // whichever lets the string being coded go on.
    // The ways to code it; the one that codes smallest is written.
    struct Way {
        int transparent;
        const std::vector<std::uint8_t>* values;
        const std::vector<std::uint8_t>* other;
        FreePixel free;
    };
    std::vector<Way> ways;
    std::vector<std::uint8_t> seeThrough, blobs, blobsOther;
    if (clear < 0) {
        ways.push_back({-1, &own, nullptr, FreePixel::ownFirst});
    } else {
        seeThrough = own;
        for (std::size_t i = 0; i < own.size(); ++i)
            if (asBefore[i]) seeThrough[i] = static_cast<std::uint8_t>(clear);
        // Each unchanged pixel free to be either, the rectangle's commonest
        // colour (the field's black, mostly) first staying itself and the rest
        // first going see-through: long runs of the one, blobs of the other
        // over what stands still, each grown where that lets a string go on.
        std::array<std::size_t, colours> uses{};
        for (std::uint8_t v : own) ++uses[v];
        const auto common =
            static_cast<std::uint8_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
        blobs = own;
        blobsOther.assign(own.size(), noOtherValue);
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (!asBefore[i]) continue;
            if (own[i] != common) blobs[i] = static_cast<std::uint8_t>(clear);
            blobsOther[i] = own[i] != common ? own[i] : static_cast<std::uint8_t>(clear);
        }
        ways.push_back({clear, &seeThrough, nullptr, FreePixel::ownFirst});
        ways.push_back({-1, &own, nullptr, FreePixel::ownFirst});
        ways.push_back({clear, &blobs, &blobsOther, FreePixel::likeTheOneBefore});
    }
    std::string best;
    for (const Way& way : ways) {
        const std::size_t limit = best.empty() ? static_cast<std::size_t>(-1) : best.size() - 1;
        std::string candidate = pictureBlocks(left, top, width, height, delay_cs, way.transparent,
                                              *way.values, way.other, way.free, limit);
        if (!candidate.empty()) best = std::move(candidate);
    }
    file_->put(best);
    if (!shown_) shown_ = std::make_unique<Picture>();
    *shown_ = picture;
    ++written_;
}

bool GifWriter::finish(std::string& error) {
    if (pending_) writePicture(*pending_, pendingDelay_cs_);
    pending_.reset();
    if (!headerWritten_) writeHeader(nullptr, nullptr);
    file_->put("\x3B");
    file_->flush();
    if (::close(file_->fd) != 0 && file_->error == 0) file_->error = errno;
    file_->fd = -1;
    if (file_->error) {
        error = std::strerror(file_->error);
        return false;
    }
    return true;
}

}  // namespace td
