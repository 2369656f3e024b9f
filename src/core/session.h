#pragma once
// One game: its engines, its match record and every value that lasts for one
// run. The game's procedures stay plain procedures over one MatchState; they
// reach the record and the services through the session that the calling
// thread runs, so two games can play each other in one process, each on its own
// thread, with nothing shared but the line between them.
//
//   td::ManualClock clock{43200.0, 0.001};
//   td::Session game(clock, [](std::string_view port) { return makeTransport(port); });
//   td::SessionScope running(game);      // this thread now runs `game`
//   td::runProgram();                    // or initMatch(), playMatch(), ...
//
// A session is built and used on the thread that runs it; only what the
// engines themselves document as thread-safe (the keyboard's push, the line's
// reception, the note queue) is touched from other threads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/match_state.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/services.h"
#include "machine/shape_refs.h"
#include "machine/sound.h"
#include "machine/transport.h"

namespace td {

// Hooks for the automation trace: at the start and end of every match and at the
// end of every frame (after moveTank).
struct MatchHooks {
    virtual ~MatchHooks() = default;
    virtual void matchStarted() {}
    virtual void frameEnded(int frameNumber) { (void)frameNumber; }
    virtual void matchEnded(const char* result) { (void)result; }  // "win", "lost", "abandoned"
};

// The hooks a game tells of its matches, each in the order it was added (the
// window's watch, then the recorder, then the trace: the trace's frame follows
// the frame's recording). A hook is in the list once however often it is added.
class MatchHookList {
public:
    void add(MatchHooks* hooks);
    void remove(MatchHooks* hooks);
    void matchStarted() const;
    void frameEnded(int frameNumber) const;
    void matchEnded(const char* result) const;

private:
    std::vector<MatchHooks*> list_;
};

class Session {
public:
    using TransportFor = std::function<std::unique_ptr<Transport>(std::string_view port)>;

    // `clock` is the caller's (a manual clock in tests, the system clock in play)
    // and must outlive the session; `transportFor` builds what stands behind a
    // port when the game opens its line.
    Session(Clock& clock, TransportFor transportFor);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The engines.
    Clock& clock;
    Display display;
    Keyboard keyboard;
    RandomSource random;
    NoteQueue notes;
    Sound sound;  // its waits call soundWait
    SerialLine line;
    ShapeRefs shapeRefs;

    // The match record: program-start values until the game sets it up.
    MatchState state;

    // Settings for one run. The log gets what the engines report (null: the
    // process's log) and what stands behind the game's port reports (null:
    // nothing); it may be changed while the session runs.
    void setLog(EventLog* log);
    EventLog* log() const { return log_; }
    MatchHookList hooks;
    // Real seconds without a received character, or without the end of the frame
    // being read, after which a match is abandoned.
    double lineTimeout_s = 15.0;
    // What a wait of playTune does (the queue is full, or a foreground tune still
    // sounds). Empty: the queue plays on at once, for games without a speaker.
    std::function<void()> soundWait;
    // What happens between two frames of a match, before the next one sends (the
    // frame limiter). Empty: the next frame follows at once.
    std::function<void()> frameWait;

    // Working values of the game's procedures, one per game.
    std::optional<double> frameReadingSince;  // when the reading of this frame began
    FrameRead frameRead;                      // this frame's messages so far, for the line's meter
    float penAngle = 0;                       // the single that "TA=" refers to
    std::string penTurn;                      // "TA=" and its reference, built on first use
    std::string forwardMove;                  // "BU=" and the speed's reference

private:
    EventLog* log_ = nullptr;
};

// The session the calling thread runs; the game's procedures may only be called
// on a thread that runs one (anything else is a fault of the caller, and ends
// the process with a message).
Session& session();
bool sessionRunning();

// Installs a session, with its services, for the calling thread for the guard's
// lifetime, and puts back what the thread ran before.
class SessionScope {
public:
    explicit SessionScope(Session& session);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    Session* previousSession_;
    Services previousServices_;
};

// The per-run settings of the thread's session, for code that only sets them.
MatchHookList& matchHooks();
void setLineTimeout(double seconds);
double lineTimeout();

}  // namespace td
