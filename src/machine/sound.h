#pragma once
// The speaker: the tune macro language, the note queue of at most 38 entries and
// the timer that plays it in the background at 1193182 / 2048 ticks a second.
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "base/mutex.h"

namespace td {

inline constexpr double ticksPerSecond = 1193182.0 / 2048.0;
inline constexpr int noteQueueCapacity = 38;

struct NoteEntry {
    int frequency_hz = 0;  // 0 = silence
    int ticks = 0;
    bool operator==(const NoteEntry&) const = default;
};

enum class MusicMode { foreground, background };
enum class Articulation { normal, legato, staccato };

struct TuneState {
    MusicMode musicMode = MusicMode::foreground;
    int tempo = 120;
    int octave = 4;
    int defaultLength = 4;
    Articulation articulation = Articulation::normal;
};

// Receives what the speaker does: "this frequency (0 = silence) for this long".
class ToneSink {
public:
    virtual ~ToneSink() = default;
    virtual void tone(int frequency_hz, int ticks) = 0;
};

// The queue and the timer's position in the entry now sounding. Entries are added
// by the game thread and taken by whatever drives the timer (a thread of the
// backend, the audio callback, or a test advancing time by hand); both sides are
// safe against each other.
// A foreground tune holds the game until less than this is left of its last
// sound.
inline constexpr double foregroundHoldTicks = 2.0;

class NoteQueue {
public:
    explicit NoteQueue(ToneSink* sink = nullptr);

    // Game side.
    bool tryPush(const NoteEntry& entry);  // false while 38 entries wait
    int waiting() const;                   // entries not yet started
    double remainingTicks() const;         // of the entry now sounding; 0 when idle

    // Timer side: lets `ticks` of time pass, starting queued entries (and telling
    // the sink) as the sounding one ends. Returns the frequency now sounding.
    int advance(double ticks);
    // Blocks the game thread until something changes in the queue or timeout_ms passes.
    void waitForChange(int timeout_ms);
    // The sink is told under the queue's lock: it must not call back into the queue.
    void setSink(ToneSink* sink);

    // Nothing sounding and nothing waiting: the timer may rest.
    bool idle() const;
    // Blocks the timer while the queue is idle, until an entry arrives, wake() is
    // called or timeout_ms passes.
    void waitWhileIdle(int timeout_ms);
    // Wakes every waiter, for a timer that is asked to stop.
    void wake();

private:
    void changed() TD_REQUIRES(mutex_);

    mutable Mutex mutex_;
    CondVar changed_;
    std::deque<NoteEntry> entries_ TD_GUARDED_BY(mutex_);
    std::optional<NoteEntry> sounding_ TD_GUARDED_BY(mutex_);
    double soundingLeft_ TD_GUARDED_BY(mutex_) = 0;
    ToneSink* sink_ TD_GUARDED_BY(mutex_) = nullptr;
    std::uint64_t changes_ TD_GUARDED_BY(mutex_) = 0;
};

class Host;
class ShapeRefs;

class Sound {
public:
    // The host's soundWait is called while playTune waits (queue full, or a
    // foreground tune still sounding): a front-end sleeps there, a test
    // advances its clock there. Its log hears every tune. "X" reads the texts
    // that `refs` names.
    Sound(NoteQueue& queue, ShapeRefs& refs, Host& host);

    void playTune(std::string_view text);
    const TuneState& state() const { return state_; }
    NoteQueue& queue() { return queue_; }

private:
    void queueEntry(const NoteEntry& entry);
    // A note (frequency > 0) or a rest (0) of a length with its dots.
    void queueNote(int frequency_hz, int length, int dots);
    // The commands of one text; "X" interprets a referenced text one level deeper.
    void interpret(std::string_view text, int depth);

    void wait();

    NoteQueue& queue_;
    ShapeRefs& refs_;
    Host& host_;
    TuneState state_;
};

// Pitch of a semitone (0 = C .. 11 = B) in an octave 0..6, in hertz.
int notePitch_hz(int octave, int semitone);

}  // namespace td
