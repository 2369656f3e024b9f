#pragma once
// One game: its engines, its match record and every value that lasts for one
// run. The game's procedures stay plain procedures over one MatchState; they
// reach the record and the engines through the session that the calling
// thread runs, so two games can play each other in one process, each on its own
// thread, with nothing shared but the line between them.
//
//   td::ManualClock clock{43200.0, 0.001};
//   MyHost host;                         // what the engines call (machine/host.h)
//   td::Session game(clock, [](std::string_view port) { return makeTransport(port); }, host);
//   td::SessionScope running(game);      // this thread now runs `game`
//   td::runProgram();                    // or initMatch(), playMatch(), ...
//
// A session is built and used on the thread that runs it; only what the
// engines themselves document as thread-safe (the keyboard's push, the line's
// reception, the note queue) is touched from other threads.
#include <cstdint>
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
#include "machine/game_clock.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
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
    // port when the game opens its line; `host` is what the engines call
    // (machine/host.h), which must outlive the session too.
    Session(Clock& clock, TransportFor transportFor, Host& host);
    // A game that nobody hosts: its polls never idle, its tunes play on at
    // once, and it reports nothing.
    Session(Clock& clock, TransportFor transportFor);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    Host unhosted_;  // the host of a game that has none
    Host& host_;

public:
    Host& host() const { return host_; }
    // Where the game reports: its host's log.
    EventLog& log() const { return host_.log(); }

    // The engines. The shape-reference table comes first: the screen's and the
    // speaker's languages read the game's variables through it.
    ShapeRefs shapeRefs;
    GameClock clock;  // the caller's clock, as the game reads it
    Display display;
    Keyboard keyboard;
    RandomSource random;
    NoteQueue notes;
    Sound sound;
    SerialLine line;

    // The match record: program-start values until the game sets it up.
    MatchState state;

    // Settings for one run.
    MatchHookList hooks;
    // Real seconds without a received character, or without the end of the frame
    // being read, after which a match is abandoned.
    double lineTimeout_s = 15.0;

    // Working values of the game's procedures, one per game.
    std::optional<double> frameReadingSince;  // when the reading of this frame began
    FrameRead frameRead;                      // this frame's messages so far, for the line's meter
    float penAngle = 0;                       // the single that "TA=" refers to
    std::string penTurn;                      // "TA=" and its reference, built on first use
    std::string forwardMove;                  // "BU=" and the speed's reference
};

// The session the calling thread runs; the game's procedures may only be called
// on a thread that runs one (anything else is a fault of the caller, and ends
// the process with a message).
Session& session();
bool sessionRunning();

// Installs a session for the calling thread for the guard's lifetime, and puts
// back what the thread ran before.
class SessionScope {
public:
    explicit SessionScope(Session& session);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    Session* previousSession_;
};

// The engines of the thread's session, as the game's procedures reach them.
inline Display& display() {
    return session().display;
}
inline Sound& sound() {
    return session().sound;
}
inline Keyboard& keyboard() {
    return session().keyboard;
}
inline Clock& gameClock() {
    return session().clock;
}
inline RandomSource& randomSource() {
    return session().random;
}
inline SerialLine& serialLine() {
    return session().line;
}
// The log of the thread's game (its host's).
inline EventLog& eventLog() {
    return session().log();
}
// The 3-byte reference that a shape or tune text of the thread's game uses for
// one of its variables ("=" and "X" in those languages).
inline std::string shapeRef(const std::int16_t& variable) {
    return session().shapeRefs.reference(variable);
}
inline std::string shapeRef(const float& variable) {
    return session().shapeRefs.reference(variable);
}
inline std::string shapeRef(const double& variable) {
    return session().shapeRefs.reference(variable);
}
inline std::string shapeRef(const std::string& variable) {
    return session().shapeRefs.reference(variable);
}

// The per-run settings of the thread's session, for code that only sets them.
MatchHookList& matchHooks();
void setLineTimeout(double seconds);
double lineTimeout();

}  // namespace td
