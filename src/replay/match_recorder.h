#pragma once
// Records every match as it is played: the keys the game takes and the bytes
// it reads, frame by frame, into a file of its own in the recordings folder. A
// line goes out with every frame, so a match cut short by a crash or a kill
// still replays up to its last frame. The oldest recordings beyond a number are
// removed. All calls come from the game thread.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/session.h"
#include "replay/recording.h"

namespace td {

class Keyboard;
class RandomSource;
class SerialLine;
struct MatchState;

// $XDG_DATA_HOME/tankduels/matches, or ~/.local/share/tankduels/matches; empty
// when neither the variable nor HOME says where.
std::string defaultRecordingFolder();

// The newest `kept` recordings in `folder` stay; older ones are removed. Only
// files named as the recorder names them are touched.
void pruneRecordings(const std::string& folder, std::size_t kept);

inline constexpr std::size_t recordingsKept = 200;

struct RecorderParts {
    const MatchState* state = nullptr;
    Keyboard* keyboard = nullptr;
    SerialLine* line = nullptr;
    RandomSource* random = nullptr;
};

class MatchRecorder final : public MatchHooks {
public:
    // Hooks itself into the keyboard and the line.
    MatchRecorder(std::string folder, const RecorderParts& parts, std::size_t kept = recordingsKept);
    ~MatchRecorder() override;
    MatchRecorder(const MatchRecorder&) = delete;
    MatchRecorder& operator=(const MatchRecorder&) = delete;

    void matchStarted() override;
    void frameEnded(int frameNumber) override;
    void matchEnded(const char* result) override;

    // The file of the match being recorded, or of the last one.
    const std::string& lastFile() const { return path_; }

private:
    void keyTaken(const std::string& key);
    void lineRead(std::string_view bytes);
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
    TankPosition before_;
};

}  // namespace td
