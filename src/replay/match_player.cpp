#include "replay/match_player.h"

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/transport.h"
#include "program/program.h"

namespace td {

// The replay's line: what the recorded frames read is handed over when the
// player says so, never more than the receive buffer holds at once; what the
// replay sends goes nowhere.
class ReplayLine final : public Transport {
public:
    void open(const LineSettings&, TransportListener& listener) override { listener_ = &listener; }
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override { listener_ = nullptr; }

    // Into the receive buffer, which the game has emptied.
    void give(std::string bytes) {
        pending_ += bytes;
        topUp();
    }
    // The buffer is empty again: the next part, if any; false when there is none.
    bool topUp() {
        if (pending_.empty() || !listener_) return false;
        const std::size_t n = std::min<std::size_t>(pending_.size(), serialBufferSize);
        const std::string part = pending_.substr(0, n);
        pending_.erase(0, n);
        listener_->received(part);
        return true;
    }
    void hangUp() {
        if (listener_) listener_->hungUp("the recording ends here");
    }
    // More than the receive buffer holds, all at once.
    void flood() {
        if (listener_) listener_->received(std::string(serialBufferSize + 1, '\0'));
    }
    void clear() { pending_.clear(); }

private:
    TransportListener* listener_ = nullptr;
    std::string pending_;
};

namespace {

constexpr const char* defaultLineRequest = "COM1:9600,N,8,1";

std::string positionText(const TankPosition& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d heading %.9g", p.x, p.y, static_cast<double>(p.heading));
    return text;
}

// Puts the player among the match hooks, and marks it playing, however the
// replay is left.
struct HooksInstalled {
    HooksInstalled(MatchHooks* hooks, bool& playing)
        : hooks(hooks), playing(playing), timeout_s(lineTimeout()) {
        matchHooks().add(hooks);
        playing = true;
    }
    ~HooksInstalled() {
        playing = false;
        matchHooks().remove(hooks);
        setLineTimeout(timeout_s);
    }
    HooksInstalled(const HooksInstalled&) = delete;
    HooksInstalled& operator=(const HooksInstalled&) = delete;
    MatchHooks* hooks;
    bool& playing;
    double timeout_s;
};

// A replay stops after the last frame of a recording that was cut short.
struct RecordingOver {};

}  // namespace

MatchPlayer::MatchPlayer(RecordingReader& recording) : recording_(recording) {
    RecordedFrame frame;
    while (recording_.next(frame)) ++frames_;
    end_ = recording_.end();
}

MatchPlayer::~MatchPlayer() = default;

std::unique_ptr<Transport> MatchPlayer::transport() {
    auto line = std::make_unique<ReplayLine>();
    line_ = line.get();
    return line;
}

void MatchPlayer::play(const PlayerParts& parts) {
    if (!recording_.rewind()) throw RecordingError("the recording cannot be read again from its start");
    parts_ = parts;
    SerialLine& line = *parts.line;
    const MatchSetup& setup = recording_.setup();
    if (!line.isOpen()) {
        const std::string& request = setup.lineRequest;
        line.openLine(parseLineRequest(request) ? request : std::string(defaultLineRequest), 1, 256);
    }
    // Whatever an earlier run of the replay left behind.
    if (line_) line_->clear();
    if (!line.nothingWaiting(1)) (void)line.readChars(1, line.charsWaiting(1));
    line.clearHangUp();
    while (!parts.keyboard->readKey().empty()) {
    }
    feeding_ = 0;
    played_ = 0;
    result_.clear();
    divergence_.reset();

    // The match as the game set it up: the placement and the random numbers as
    // they stood when its first frame began.
    resetStateForProgramStart();
    buildShapeStrings();
    MatchState& s = state();
    s.practice = static_cast<float>(setup.practice);
    initMatch();
    placeTanks();
    s.ownX = setup.start.x;
    s.ownY = setup.start.y;
    s.heading = setup.start.heading;
    parts.random->setState(setup.randomState);
    s.screenMode = 9;
    setUpGraphics(s.screenMode);

    const HooksInstalled hooks(this, playing_);
    try {
        playMatch();
    } catch (const RecordingOver&) {
    }
}

void MatchPlayer::feed(int frame) {
    feeding_ = frame;
    keysTaken_ = false;
    emptyPolls_ = 0;
    late_.clear();
    if (frame <= frames_) {
        // The file gave fewer frames than at the first reading: it changed since.
        if (!recording_.next(frame_)) throw RecordingOver{};
        for (const std::string& key : frame_.keys) parts_.keyboard->push(key);
        late_ = std::move(frame_.late);
        if (line_) line_->give(std::move(frame_.read));
    } else if (!end_) {
        throw RecordingOver{};  // cut short: nothing more to play
    } else if (line_) {
        line_->give(end_->read);
    }
}

void MatchPlayer::keyTaken() {
    if (keysTaken_) return;
    keysTaken_ = true;
    if (line_ && !late_.empty()) line_->give(std::move(late_));
    late_.clear();
}

void MatchPlayer::linePolled() {
    if (keysTaken_ || !line_ || line_->topUp()) return;
    // The frame's reading looks once more after its end; a second look finds
    // the frame wanting more than the recording read.
    if (++emptyPolls_ < 2) return;
    const bool lastFrame = feeding_ > frames_;
    const bool abandoned = lastFrame && end_ && end_->result == "abandoned";
    if (!abandoned) {
        diverged(feeding_, "the frame waits for more from the line than the recording read");
        line_->hangUp();
        return;
    }
    // The line is lost the way it was in the match, for the same end screen.
    const std::string& why = end_->why;
    if (why == "overflow")
        line_->flood();
    else if (why == "silent")
        setLineTimeout(0);
    else
        line_->hangUp();
}

void MatchPlayer::diverged(int frame, std::string what) {
    if (!divergence_) divergence_ = Divergence{frame, std::move(what)};
}

void MatchPlayer::matchStarted() {
    feed(1);
}

void MatchPlayer::frameEnded(int frameNumber) {
    played_ = frameNumber;
    if (frameNumber <= frames_) {
        const MatchState& s = state();
        const TankPosition now{s.ownX, s.ownY, s.heading};
        const TankPosition& recorded = frame_.position;
        if (!(now == recorded))
            diverged(frameNumber, "the tank went to " + positionText(now) + " where the recording has " +
                                      positionText(recorded));
    }
    if (onFrame) onFrame(frameNumber);
    feed(frameNumber + 1);
}

void MatchPlayer::matchEnded(const char* result) {
    result_ = result ? result : "";
    if (played_ < frames_)
        diverged(played_ + 1, "the match ended (" + result_ + ") where the recording goes on to frame " +
                                  std::to_string(frames_));
    else if (end_ && end_->result != result_)
        diverged(played_ + 1, "the match ended " + result_ + " where the recording has " + end_->result);
}

}  // namespace td
