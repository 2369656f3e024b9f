#pragma once
// The platform services the game uses, as installed for the calling thread. The
// game reaches them through these accessors and knows nothing of the backends;
// each thread that runs a game has its own set (a game's session installs it),
// so two games can run in one process.
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/sound.h"

namespace td {

class EventLog;
class ShapeRefs;

struct Services {
    Display* display = nullptr;
    Sound* sound = nullptr;
    Keyboard* keyboard = nullptr;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    SerialLine* line = nullptr;
    EventLog* log = nullptr;         // null: the process's log (event_log.h)
    ShapeRefs* shapeRefs = nullptr;  // null: a table shared by threads without a game
};

// The calling thread's services; all null on a thread that installed none.
Services& services();
void installServices(const Services& s);  // for the calling thread only

inline Display& display() {
    return *services().display;
}
inline Sound& sound() {
    return *services().sound;
}
inline Keyboard& keyboard() {
    return *services().keyboard;
}
inline Clock& gameClock() {
    return *services().clock;
}
inline RandomSource& randomSource() {
    return *services().random;
}
inline SerialLine& serialLine() {
    return *services().line;
}

}  // namespace td
