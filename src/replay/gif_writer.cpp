#include "replay/gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "replay/gif_code.h"
#include "replay/gif_picture.h"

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
// Pictures held before the file's colour numbers are chosen by how they
// change: five seconds and a half of a match at 18 frames a second, or what
// their changes take in memory.
constexpr std::size_t heldPictures = 100;
constexpr std::size_t heldBytes = std::size_t{32} << 20;
// A GIF delay is 16 bits of hundredths.
constexpr int longestDelay_cs = 65535;

void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The graphic control and image descriptor before a picture's pixels.
std::string pictureHead(const ChangedArea& area, int delay_cs, int transparent) {
    std::string out;
    out += "\x21\xF9\x04";
    // Left as it is for the next picture to draw over; see-through or not.
    out += static_cast<char>(1 << 2 | (transparent >= 0 ? 1 : 0));
    put16(out, delay_cs);
    out += static_cast<char>(transparent >= 0 ? transparent : 0);
    out += '\0';
    out += '\x2C';
    put16(out, area.left);
    put16(out, area.top);
    put16(out, area.width);
    put16(out, area.height);
    out += '\0';  // no colour table of its own, not interlaced
    return out;
}

// The picture coded one way, the smaller of the two ways to go on when the
// string table fills; empty when it comes out longer than `sizeLimit`.
std::string pictureBlocks(PictureCoder& coder, const ChangedArea& area, int delay_cs, int transparent,
                          const std::vector<PixelRun>& runs, std::size_t sizeLimit) {
    std::string out = pictureHead(area, delay_cs, transparent);
    const std::size_t head = out.size();
    if (sizeLimit <= head) return {};
    const PictureCode first =
        coder.append(runs.data(), runs.size(), TableFull::clearAtOnce, out, sizeLimit - head);
    if (first.filled) {
        std::string kept = out.substr(0, head);
        const std::size_t limit = first.complete ? out.size() - head - 1 : sizeLimit - head;
        if (coder.append(runs.data(), runs.size(), TableFull::keepToTheEnd, kept, limit).complete)
            return kept;
    }
    if (!first.complete) return {};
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

// The file's colour table is the game's 16 colours, those that the first
// pictures change most often first (and of those as often, the ones the first
// picture shows most): a picture that changes only the colours of the match,
// its tanks' and shots' and the field's black, then codes them in the fewest
// bits. The order is chosen once those pictures are in, and they are coded
// after it.
void GifWriter::writeHeader() {
    std::array<int, colours> order{};
    for (int c = 0; c < colours; ++c) order[static_cast<std::size_t>(c)] = c;
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
        return changes_[x] != changes_[y] ? changes_[x] > changes_[y] : firstUses_[x] > firstUses_[y];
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
    for (Held& held : held_) {
        renumber(held.area, fileColour_);
        codeArea(held.area, held.delay_cs);
    }
    held_.clear();
}

GifWriter::GifWriter(std::unique_ptr<File> file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height) {}

GifWriter::~GifWriter() {
    if (file_ && file_->fd >= 0) ::close(file_->fd);
}

void GifWriter::addPicture(const Picture& picture, int delay_cs) {
    const auto size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const auto fits = [&](const Picture& p) {
        return p.width == width_ && p.height == height_ && p.pixels.size() == size;
    };
    bool known = false;
    if (pending_ && fits(*pending_) && fits(picture)) {
        if (!compareRows(picture.pixels.data(), pending_->pixels.data(), width_, height_, incomingRows_)) {
            pendingDelay_cs_ += delay_cs;  // the same again: shown longer
            return;
        }
        known = true;
    }
    if (pending_) writePicture(pending_, pendingDelay_cs_);
    if (!pending_) pending_ = std::make_unique<Picture>();
    *pending_ = picture;
    pendingDelay_cs_ = delay_cs;
    std::swap(pendingRows_, incomingRows_);
    pendingRowsKnown_ = known;
}

void GifWriter::writePicture(std::unique_ptr<Picture>& picture, int delay_cs) {
    if (picture->width != width_ || picture->height != height_ ||
        picture->pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        if (file_->error == 0) file_->error = EINVAL;  // not a picture of this file
        return;
    }
    if (shown_ && !pendingRowsKnown_)
        compareRows(picture->pixels.data(), shown_->pixels.data(), width_, height_, pendingRows_);
    for (; delay_cs > longestDelay_cs; delay_cs -= longestDelay_cs) {
        // Longer than a GIF can hold in one picture: the rest goes to more
        // that change nothing.
        codePicture(*picture, longestDelay_cs, pendingRows_);
        if (!shown_) shown_ = std::make_unique<Picture>();
        *shown_ = *picture;
        pendingRows_.assign(static_cast<std::size_t>(height_), RowChange{});
    }
    codePicture(*picture, delay_cs, pendingRows_);
    // Now shown; the picture shown before holds the next one.
    std::swap(shown_, picture);
}

void GifWriter::codePicture(const Picture& picture, int delay_cs, const RowChanges& rows) {
    const std::uint8_t* before = shown_ ? shown_->pixels.data() : nullptr;
    if (headerWritten_) {
        findChange(picture.pixels.data(), before, rows, width_, height_, fileColour_, area_);
        codeArea(area_, delay_cs);
        return;
    }
    // Held, in the game's colour numbers, until the file's are chosen.
    static constexpr std::array<std::uint8_t, colours> gameColours = {0, 1, 2,  3,  4,  5,  6,  7,
                                                                      8, 9, 10, 11, 12, 13, 14, 15};
    Held& held = held_.emplace_back();
    held.delay_cs = delay_cs;
    findChange(picture.pixels.data(), before, rows, width_, height_, gameColours, held.area);
    for (int c = 0; c < colours; ++c)
        changes_[static_cast<std::size_t>(c)] += held.area.changedColours[static_cast<std::size_t>(c)];
    if (held_.size() == 1)
        for (const Stretch& s : held.area.stretches) firstUses_[s.value] += s.length;
    heldBytes_ += held.area.stretches.size() * sizeof(Stretch);
    if (held_.size() >= heldPictures || heldBytes_ >= heldBytes) writeHeader();
}

void GifWriter::codeArea(const ChangedArea& area, int delay_cs) {
    // A colour the changed pixels do not use can stand for "as before"; the
    // lowest such keeps the codes short.
    int clear = -1;
    if (shown_)
        for (int c = 0; c < colours && clear < 0; ++c)
            if (!area.changedColours[static_cast<std::size_t>(c)]) clear = c;

    // Whichever way codes smallest, those that win most often first: the
    // others stop once they are longer.
    std::string best;
    auto consider = [&](int transparent) {
        const std::size_t limit = best.empty() ? static_cast<std::size_t>(-1) : best.size() - 1;
        std::string candidate = pictureBlocks(coder_, area, delay_cs, transparent, runs_, limit);
        if (!candidate.empty()) best = std::move(candidate);
    };
    const auto seeThrough = static_cast<std::uint8_t>(std::max(clear, 0));
    if (clear >= 0) {
        seeThroughRuns(area.stretches, seeThrough, OneColour::kept, false, runs_);
        consider(clear);
    }
    opaqueRuns(area.stretches, runs_);
    consider(-1);
    if (clear >= 0) {
        struct Way {
            OneColour oneColour;
            bool keepEnds;
        };
        for (const Way way : {Way{OneColour::keptBesideItself, false}, Way{OneColour::seeThrough, false},
                              Way{OneColour::kept, true}}) {
            seeThroughRuns(area.stretches, seeThrough, way.oneColour, way.keepEnds, runs_);
            consider(clear);
        }
    }
    file_->put(best);
    ++written_;
}

bool GifWriter::finish(std::string& error) {
    if (pending_) writePicture(pending_, pendingDelay_cs_);
    pending_.reset();
    if (!headerWritten_) writeHeader();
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
