#pragma once
// Records every match as it is played: the keys the game takes and the bytes
// it reads, frame by frame, into a file of its own in the recordings folder. A
// line goes out with every frame, so a match cut short by a crash or a kill
// still replays up to its last frame. The oldest of its own recordings beyond
// a number are removed. All calls come from the game thread.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/session.h"
#include "replay/frame_bytes.h"
#include "replay/recording.h"

namespace td {

class Keyboard;
class RandomSource;
class SerialLine;
struct MatchState;

// $XDG_DATA_HOME/tankduels/matches, or ~/.local/share/tankduels/matches; empty
// when neither the variable nor HOME says where.
std::string defaultRecordingFolder();

// The recorder tells its own files by a list it keeps in the folder: each
// recording's name is added to `recorderList` as the file is made. A file that
// is not on the list (copied in by hand, recorded elsewhere or by a version
// before the list) is never touched.
inline constexpr const char* recorderList = ".recorded";
void noteRecording(const std::string& folder, const std::string& name);

// The newest `kept` of the recorder's own files in `folder` stay, newest by
// the files' own modification times; older ones are removed, but never
// `writing` (the name of the recording being made), however its time reads.
void pruneRecordings(const std::string& folder, std::size_t kept, const std::string& writing = {});

inline constexpr std::size_t recordingsKept = 200;

struct RecorderParts {
    const MatchState* state = nullptr;
    const SerialLine* line = nullptr;  // how the game opened it
    RandomSource* random = nullptr;
};

class MatchRecorder final : public MatchHooks {
public:
    // The game's host tells it of every key taken and every read of the line.
    MatchRecorder(std::string folder, const RecorderParts& parts, std::size_t kept = recordingsKept);
    ~MatchRecorder() override;
    MatchRecorder(const MatchRecorder&) = delete;
    MatchRecorder& operator=(const MatchRecorder&) = delete;

    void matchStarted() override;
    void frameEnded(int frameNumber) override;
    void matchEnded(const char* result) override;

    // The file of the match being recorded, or of the last one.
    const std::string& lastFile() const { return path_; }

    // On the game's thread, from its host: every readKey's result and every
    // read of the line that took characters.
    void keyTaken(const std::string& key);
    void lineRead(std::string_view bytes);

private:
    bool openFile();
    void put(const std::string& line);
    void closeFile();

    std::string folder_;
    RecorderParts parts_;
    std::size_t kept_;
    std::FILE* out_ = nullptr;
    std::string path_;
    bool warned_ = false;
    bool inMatch_ = false;
    bool keysTaken_ = false;  // this frame's key step has begun
    RecordedFrame frame_;
    FrameBytes bytes_;  // bounds what a frame's reads add to it
    TankPosition before_;
};

}  // namespace td
