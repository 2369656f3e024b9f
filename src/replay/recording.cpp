/*
 * Turns a recording into text and back. headerText, frameLine and endLine build the lines;
 * RecordingReader reads the header in its constructor, and each next() then gives one frame until
 * over_ is set by the end line, the stream's end or damage. A frame's line leaves out a position
 * that has not changed, so the reader carries position_ from frame to frame and has to go through
 * them in order. A fault in the header throws RecordingError, while later damage is kept as a text
 * and leaves the frames before it standing. rewind() goes back to the first frame without parsing
 * the header again.
 */
#include "replay/recording.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace td {

namespace {

constexpr std::string_view magic = "tankduels match ";
// Far beyond any real frame (a frame reads at most a few hundred bytes), small
// enough that a damaged file cannot make one line take the memory.
constexpr std::size_t longestLine = 1 << 16;

// Space and line end lie outside this range, so an escaped value can stand among words split at
// spaces and lines split at line ends; "%" is left out because it opens an escape.
bool plainByte(unsigned char b) {
    return b >= 0x21 && b <= 0x7E && b != '%';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string floatText(float value) {
    // Nine significant digits bring every single back as itself.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

template <typename T>
bool readNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and fails on a value outside the type, such
    // as 40000 for a 16-bit x. The stop test refuses leftovers: "12x" is no number.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

// from_chars also reads "inf" and "nan", which are refused here.
bool readFloat(std::string_view text, float& value) {
    return readNumber(text, value) && std::isfinite(value);
}

// The words are views into the line and last only until it changes. Runs of spaces give no empty
// word, so callers may look at a word's first character without a test.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t stop = space == std::string_view::npos ? line.size() : space;
        if (stop > at) words.push_back(line.substr(at, stop - at));
        at = stop + 1;
    }
    return words;
}

// "x,y,heading" as the p token and the start line write it.
std::string positionText(const TankPosition& p) {
    return std::to_string(p.x) + ',' + std::to_string(p.y) + ',' + floatText(p.heading);
}

// For "452,120,7" the commas are at 3 and 7, giving "452", "120" and "7". A third comma would fall
// into the heading, which readFloat then refuses. On failure p may be half filled.
bool readPosition(std::string_view text, TankPosition& p) {
    const std::size_t c1 = text.find(',');
    if (c1 == std::string_view::npos) return false;
    const std::size_t c2 = text.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    return readNumber(text.substr(0, c1), p.x) && readNumber(text.substr(c1 + 1, c2 - c1 - 1), p.y) &&
           readFloat(text.substr(c2 + 1), p.heading);
}

// One header line into the set-up; an empty text when it is fine, else what is wrong.
std::string readHeaderLine(const std::vector<std::string_view>& w, MatchSetup& setup, bool& sawSetup,
                           bool& sawStart) {
    const std::string_view key = w[0];
    if (key == "date") {
        for (std::size_t i = 1; i < w.size(); ++i) setup.date += (i > 1 ? " " : "") + std::string(w[i]);
        return {};
    }
    if (key == "seed") {
        float seed = 0;
        if (w.size() != 2 || !readFloat(w[1], seed)) return "a bad seed";
        setup.seed = seed;
        return {};
    }
    if (key == "setup") {
        if (w.size() != 5 || w[1] != "practice" || w[3] != "line") return "a bad set-up";
        if (!readNumber(w[2], setup.practice) || (setup.practice != 0 && setup.practice != 1))
            return "a bad practice value";
        if (!unescapeBytes(w[4], setup.lineRequest)) return "a bad line setting";
        sawSetup = true;
        return {};
    }
    if (key == "start") {
        if (w.size() != 6 || w[4] != "random") return "a bad start";
        if (!readNumber(w[1], setup.start.x) || !readNumber(w[2], setup.start.y) ||
            !readFloat(w[3], setup.start.heading))
            return "a bad start";
        std::uint32_t random = 0;
        const char* end = w[5].data() + w[5].size();
        // Bare hexadecimal digits, as headerText writes them; the state has 24 bits, so anything
        // above ffffff is refused.
        const auto [stop, error] = std::from_chars(w[5].data(), end, random, 16);
        if (error != std::errc{} || stop != end || random > 0xFFFFFFu) return "a bad random state";
        setup.randomState = random;
        sawStart = true;
        return {};
    }
    return "an unknown header line";
}

// One frame line's tokens after its number; empty when fine, else what is wrong.
std::string readFrameTokens(const std::vector<std::string_view>& w, RecordedFrame& frame) {
    bool sawRead = false, sawLate = false, sawPosition = false;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const char tag = w[i][0];
        const std::string_view value = w[i].substr(1);
        if (tag == 't') {
            // The frame's real time, which the first recordings wrote and no replay needs.
            std::uint32_t ms = 0;
            if (!readNumber(value, ms)) return "a bad time";
        } else if (tag == 'k') {
            std::string key;
            if (!unescapeBytes(value, key) || key.empty() || key.size() > 2) return "a bad key";
            frame.keys.push_back(std::move(key));
        } else if (tag == 'r') {
            if (sawRead || !unescapeBytes(value, frame.read)) return "a bad read";
            sawRead = true;
        } else if (tag == 'l') {
            if (sawLate || !unescapeBytes(value, frame.late)) return "a bad late read";
            sawLate = true;
        } else if (tag == 'p') {
            if (sawPosition || !readPosition(value, frame.position)) return "a bad position";
            sawPosition = true;
        } else {
            return "an unknown token";
        }
    }
    return {};
}

}  // namespace

std::string escapeBytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (plainByte(b)) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

bool unescapeBytes(std::string_view text, std::string& bytes) {
    // Cleared before reading, so `text` must not be a view of `bytes`. On false it holds what was
    // decoded up to the bad place.
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '%') {
            // Both digits must be there: "%4" has size 2 and is refused at i = 0, while "%41" has
            // size 3 and gives "A".
            if (i + 2 >= text.size()) return false;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (plainByte(b)) {
            bytes += text[i];
        } else {
            return false;
        }
    }
    return true;
}

std::string headerText(const MatchSetup& s) {
    std::string out = std::string(magic) + std::to_string(recordingVersion) + '\n';
    if (!s.date.empty()) out += "date " + s.date + '\n';
    if (s.seed) out += "seed " + floatText(*s.seed) + '\n';
    out += "setup practice " + std::to_string(s.practice) + " line " + escapeBytes(s.lineRequest) + '\n';
    char random[16];
    std::snprintf(random, sizeof random, "%06x", static_cast<unsigned>(s.randomState & 0xFFFFFFu));
    out += "start " + std::to_string(s.start.x) + ' ' + std::to_string(s.start.y) + ' ' +
           floatText(s.start.heading) + " random " + random + '\n';
    return out;
}

std::string frameLine(int number, const RecordedFrame& f, const TankPosition& before) {
    std::string out = 'f' + std::to_string(number);
    for (const std::string& key : f.keys) out += " k" + escapeBytes(key);
    if (!f.read.empty()) out += " r" + escapeBytes(f.read);
    if (!f.late.empty()) out += " l" + escapeBytes(f.late);
    // `before` must be the position the previous frame ended at, or the start for frame 1, because
    // the reader fills that in for a missing p. With the start at 450,120,7, a frame ending at
    // 452,120,7 writes it, and a following one that ends there too does not.
    if (!(f.position == before)) out += " p" + positionText(f.position);
    out += '\n';
    return out;
}

std::string endLine(const RecordedEnd& end) {
    // The reader asks for a word after "end", so an empty result goes out as "?" and comes back as
    // that, not as empty.
    std::string out = "end " + escapeBytes(end.result.empty() ? "?" : end.result);
    if (!end.read.empty()) out += " r" + escapeBytes(end.read);
    if (!end.why.empty()) out += " w" + escapeBytes(end.why);
    out += '\n';
    return out;
}

RecordingReader::RecordingReader(std::unique_ptr<std::istream> in) : in_(std::move(in)) {
    if (!readHeader()) throw RecordingError("not a match recording");
}

RecordingReader::~RecordingReader() = default;

// The next line without its line end; false at the end of the stream. A line
// longer than any frame is read no further than that: it is damage.
bool RecordingReader::readLine() {
    line_.clear();
    lineCutShort_ = false;
    std::streambuf* buffer = in_->rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // The end right after a line end is the plain end of the stream; text with no line end
            // after it is still given, marked as cut short.
            if (line_.empty()) return false;
            lineCutShort_ = true;
            break;
        }
        ++offset_;
        if (c == '\n') break;
        line_ += static_cast<char>(c);
        // Stops at 65537 characters, one over the limit, which is how callers know the line was
        // too long. The rest of it stays in the stream, so reading must not go on after it.
        if (line_.size() > longestLine) break;
    }
    ++lineNumber_;
    return true;
}

// Setting over_ makes each later next() return false, until rewind().
void RecordingReader::damaged(const std::string& what) {
    damage_ = "line " + std::to_string(lineNumber_) + ": " + what;
    over_ = true;
}

// The header up to the first line that is not one of it, which it keeps for
// next(). Throws on what makes the recording unreadable.
bool RecordingReader::readHeader() {
    if (!readLine() || std::string_view(line_).substr(0, magic.size()) != magic) return false;
    int version = 0;
    if (!readNumber(std::string_view(line_).substr(magic.size()), version) || version < 1)
        throw RecordingError("not a match recording (a bad version line)");
    if (version > recordingVersion)
        throw RecordingError("recorded by a newer version of the game (format " + std::to_string(version) +
                             "; this one reads format " + std::to_string(recordingVersion) + ")");
    bool sawSetup = false, sawStart = false;
    for (;;) {
        // Taken before the read, since rewind() needs the place where the first frame's line
        // begins, not where it ends.
        const std::streamoff at = offset_;
        if (!readLine()) {
            over_ = true;
            break;
        }
        const std::vector<std::string_view> w = splitWords(line_);
        const bool header = line_.size() <= longestLine && !w.empty() &&
                            !(w[0][0] == 'f' && w[0].size() > 1) && w[0] != "end";
        if (!header) {
            // The first frame, the end or damage: next() deals with it.
            lookAhead_ = true;
            firstFrame_ = at;
            headerLines_ = lineNumber_ - 1;
            if (!sawSetup || !sawStart)
                throw RecordingError("line " + std::to_string(lineNumber_) + ": the set-up is missing");
            break;
        }
        if (const std::string wrong = readHeaderLine(w, setup_, sawSetup, sawStart); !wrong.empty())
            throw RecordingError("line " + std::to_string(lineNumber_) + ": " + wrong);
    }
    if (!sawSetup || !sawStart) throw RecordingError("the set-up is missing");
    if (over_) {
        firstFrame_ = offset_;
        headerLines_ = lineNumber_;
    }
    position_ = setup_.start;
    return true;
}

bool RecordingReader::next(RecordedFrame& frame) {
    if (over_) return false;
    if (lookAhead_)
        lookAhead_ = false;
    else if (!readLine()) {
        over_ = true;
        return false;
    }
    if (line_.size() > longestLine) {
        damaged("a line too long");
        return false;
    }
    const std::vector<std::string_view> w = splitWords(line_);
    if (w.empty()) {
        damaged("an empty line");
        return false;
    }
    const bool frameWord = w[0][0] == 'f' && w[0].size() > 1;
    if (!frameWord && w[0] != "end") {
        damaged("a header line among the frames");
        return false;
    }
    // Refused even when its words look whole, as the last one may have lost its tail: "p452,120,7"
    // could be the start of "p452,120,75".
    if (lineCutShort_) {
        // A line cut short by a kill: the frames before it stand.
        damaged("cut short");
        return false;
    }
    if (w[0] == "end") {
        RecordedEnd end;
        // The result, then at most one r and one w in either order; a w must not be empty, while
        // an r may.
        bool fine = w.size() >= 2 && w.size() <= 4 && unescapeBytes(w[1], end.result);
        bool sawRead = false, sawWhy = false;
        for (std::size_t i = 2; fine && i < w.size(); ++i) {
            const std::string_view value = w[i].substr(1);
            if (w[i][0] == 'r' && !sawRead)
                fine = sawRead = unescapeBytes(value, end.read);
            else if (w[i][0] == 'w' && !sawWhy)
                fine = sawWhy = unescapeBytes(value, end.why) && !end.why.empty();
            else
                fine = false;
        }
        if (!fine) {
            damaged("a bad end");
            return false;
        }
        end_ = std::move(end);
        over_ = true;
        // Something after the end line is told as damage, under the number of the line it stands
        // on, but the end already read stays.
        if (in_->rdbuf()->sgetc() != std::char_traits<char>::eof()) {
            ++lineNumber_;
            damaged("more after the end");
        }
        return false;
    }
    int number = 0;
    // Frames count up from 1 without gaps, so a lost or doubled line is found at once.
    if (!readNumber(w[0].substr(1), number) || number != framesRead_ + 1) {
        damaged("frame " + std::to_string(framesRead_ + 1) + " expected");
        return false;
    }
    frame = RecordedFrame{};
    // The last frame's position is put in first; a p token among the words then overwrites it.
    frame.position = position_;
    if (const std::string wrong = readFrameTokens(w, frame); !wrong.empty()) {
        damaged(wrong);
        return false;
    }
    // Both move on after the whole line has been accepted, so damage leaves them at the last good
    // frame.
    position_ = frame.position;
    ++framesRead_;
    return true;
}

bool RecordingReader::rewind() {
    in_->clear();
    // When the seek fails, the reader's own fields are still as they were. When it works, end_ and
    // damage_ are emptied below, so a caller must take what it needs from them before.
    if (in_->rdbuf()->pubseekpos(firstFrame_, std::ios::in) != std::streampos(firstFrame_)) return false;
    offset_ = firstFrame_;
    lineNumber_ = headerLines_;
    lookAhead_ = false;
    over_ = false;
    framesRead_ = 0;
    position_ = setup_.start;
    end_.reset();
    damage_.clear();
    return true;
}

std::unique_ptr<RecordingReader> openRecording(const std::string& path) {
    // A device or a pipe cannot be read twice (and /dev/zero reads for ever).
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
        throw RecordingError(path + ": not a regular file");
    // Binary, because offset_ counts bytes as read and rewind() seeks to that count.
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) throw RecordingError(path + ": cannot be read");
    try {
        return std::make_unique<RecordingReader>(std::move(in));
    } catch (const RecordingError& e) {
        throw RecordingError(path + ": " + e.what());
    }
}

Recording parseRecording(std::string_view text) {
    RecordingReader reader(std::make_unique<std::istringstream>(std::string(text)));
    Recording rec;
    rec.setup = reader.setup();
    // One frame serves the whole loop: next() gives it a fresh value before filling it, so it may
    // be moved from each time.
    RecordedFrame frame;
    while (reader.next(frame)) rec.frames.push_back(std::move(frame));
    rec.end = reader.end();
    rec.damage = reader.damage();
    return rec;
}

}  // namespace td
