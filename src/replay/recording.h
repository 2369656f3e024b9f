#pragma once
// A recorded match: what the game took from the keyboard and the line in every
// frame, and the few values its start needs. The game is deterministic given
// these, so a recording a few kilobytes long plays the match again exactly.
//
// The file is text, one line a record, written as the match goes:
//
//   tankduels match 1
//   date 2026-12-24 11:05:12
//   seed 43200.55
//   setup practice 0 line COM1:9600,N,8,1
//   start 450 120 7 random 58e5a3
//   f1 k8 r!320,175,0@ p452,120,7
//   f2 r!320,175,0@
//   ...
//   end win r~
//
// A frame line holds its number, then tokens: k a key taken (one token a key),
// r the bytes read while the frame read the opponent, l the bytes read after its keys were taken, p the
// own tank's x, y and heading at the frame's end when they changed. Byte texts
// keep 0x21..0x7E except "%" as they are and write every other byte as %XX.
// The end line gives the result, what the last, unfinished frame read (r) and,
// for an abandoned match, why the line was lost (w).
#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td {

inline constexpr int recordingVersion = 1;

struct TankPosition {
    std::int16_t x = 0;
    std::int16_t y = 0;
    float heading = 0;
    bool operator==(const TankPosition&) const = default;
};

struct MatchSetup {
    std::string date;               // local time the match started, for the player
    std::optional<float> seed;      // the clock reading that seeded the random numbers
    int practice = 0;               // 1 for a practice match
    std::string lineRequest;        // the line as opened, "COM1:9600,N,8,1"
    TankPosition start;             // where the tank was placed
    std::uint32_t randomState = 0;  // the random numbers' state after the placement
};

struct RecordedFrame {
    std::vector<std::string> keys;  // every key taken, in order
    std::string read;               // read up to the keys: the opponent's messages
    std::string late;               // read after the keys: thrown away by the key step
    TankPosition position;          // at the frame's end
};

struct RecordedEnd {
    std::string result;  // "win", "lost" or "abandoned"
    std::string read;    // what the last frame read before the match ended
    // Why an abandoned match lost its line: "dropped" (the call or link went),
    // "silent" (nothing came in time) or "overflow" (more came than the buffer
    // holds); empty otherwise.
    std::string why;
};

struct Recording {
    MatchSetup setup;
    std::vector<RecordedFrame> frames;  // every frame that ended
    std::optional<RecordedEnd> end;     // absent when the match was cut short
    // Empty when every line read cleanly; otherwise where the recording is
    // damaged. The frames before the damage are kept.
    std::string damage;
};

// The byte text of a token value, and back; false for a bad escape.
std::string escapeBytes(std::string_view bytes);
bool unescapeBytes(std::string_view text, std::string& bytes);

// The lines of a recording, each with its line end, as the writer puts them out.
std::string headerText(const MatchSetup& setup);
std::string frameLine(int number, const RecordedFrame& frame, const TankPosition& before);
std::string endLine(const RecordedEnd& end);

class RecordingError : public std::exception {
public:
    explicit RecordingError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Reads a recording one frame at a time, holding only the frame it gives, so
// that a replay takes the same memory however long the match was. The stream
// must be seekable (a file, or text in memory) to begin again.
class RecordingReader {
public:
    // Reads the header. Throws RecordingError when nothing can be replayed (not
    // a recording, a newer format, a damaged header).
    explicit RecordingReader(std::unique_ptr<std::istream> in);
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    const MatchSetup& setup() const { return setup_; }
    // The next frame that ended; false after the last. Damage after the header
    // ends the frames there and is told in damage(); the end line, if the
    // match got that far, is in end().
    bool next(RecordedFrame& frame);
    const std::optional<RecordedEnd>& end() const { return end_; }
    const std::string& damage() const { return damage_; }
    int framesRead() const { return framesRead_; }

    // Back to the first frame; false when the stream cannot go back.
    bool rewind();

private:
    bool readLine();
    void damaged(const std::string& what);
    bool readHeader();

    std::unique_ptr<std::istream> in_;
    MatchSetup setup_;
    std::string line_;           // the line just read, without its line end
    bool lineCutShort_ = false;  // it had no line end: the writer was stopped in it
    bool lookAhead_ = false;     // line_ is the first frame line, not yet handled
    int lineNumber_ = 0;
    std::streamoff offset_ = 0;      // of the next line
    std::streamoff firstFrame_ = 0;  // of the line after the header
    int headerLines_ = 0;
    bool over_ = false;
    int framesRead_ = 0;
    TankPosition position_;
    std::optional<RecordedEnd> end_;
    std::string damage_;
};

// Opens the file at `path` and reads its header; RecordingError names the file.
std::unique_ptr<RecordingReader> openRecording(const std::string& path);

// Reads a whole recording into memory (tests, tools), as the reader does.
Recording parseRecording(std::string_view text);

}  // namespace td
