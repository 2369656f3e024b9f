#pragma once
// Plays a recorded match again through the game's own frame loop: before each
// frame the keys it took go into the keyboard and what it read goes onto the
// line, so that every frame comes out as it did. What the replay sends is
// compared with what the recording says was sent, and the first frame where
// the two part is told.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "replay/recording.h"

namespace td {

class Keyboard;
class RandomSource;
class SerialLine;
class Transport;
class ReplayLine;

struct PlayerParts {
    Keyboard* keyboard = nullptr;  // the game's keyboard
    SerialLine* line = nullptr;    // built over MatchPlayer::transport()
    RandomSource* random = nullptr;
};

struct Divergence {
    int frame = 0;
    std::string what;
};

// Thrown by the frame hook to leave the replay: stop it, or begin it again.
struct ReplayStopped {};
struct ReplayRestarted {};

class MatchPlayer final : public MatchHooks {
public:
    // The reader is read through once here, to know how the recording ends,
    // and again at every play: only the frame being played is held.
    explicit MatchPlayer(RecordingReader& recording);
    ~MatchPlayer() override;
    MatchPlayer(const MatchPlayer&) = delete;
    MatchPlayer& operator=(const MatchPlayer&) = delete;

    // What stands behind the replay's serial line (for its transport factory);
    // one at a time.
    std::unique_ptr<Transport> transport();

    // Plays the match once from its start, until its end or the last frame of
    // a recording cut short, told of it as the last of the game's match hooks
    // (after the trace). An exception of the frame hook leaves it.
    // RecordingError when the recording can no longer be read from its start.
    void play(const PlayerParts& parts);

    // Called at the end of every frame after the trace, before the next frame
    // is fed: pacing, the pause, pictures.
    std::function<void(int frame)> onFrame;

    const std::optional<Divergence>& divergence() const { return divergence_; }
    int framesPlayed() const { return played_; }
    // Every frame of the recording that ended.
    int framesRecorded() const { return frames_; }
    const std::string& result() const { return result_; }  // empty when cut short

    void matchStarted() override;
    void frameEnded(int frameNumber) override;
    void matchEnded(const char* result) override;

    // While the match plays (inside play()), the replay's host tells the
    // player of every key the game takes and of every poll of its line.
    bool playing() const { return playing_; }
    void keyTaken();
    void linePolled();

private:
    void feed(int frame);
    void diverged(int frame, std::string what);

    RecordingReader& recording_;
    int frames_ = 0;                  // every frame that ended, as the first reading found
    std::optional<RecordedEnd> end_;  // and how the match ended
    RecordedFrame frame_;             // the frame whose input is on the way
    PlayerParts parts_;
    ReplayLine* line_ = nullptr;
    int feeding_ = 0;         // the frame whose input is on the way
    bool keysTaken_ = false;  // its key step has begun
    std::string late_;        // what it reads after its keys
    int emptyPolls_ = 0;      // of its reading, with nothing left to give
    bool playing_ = false;
    int played_ = 0;
    std::string result_;
    std::optional<Divergence> divergence_;
};

}  // namespace td
