#pragma once
// The one set of platform services the game uses, chosen at start-up. The game
// reaches them through these accessors and knows nothing of the backends.
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/random_source.h"
#include "platform/serial_line.h"
#include "platform/sound.h"

namespace td {

struct Services {
    Display* display = nullptr;
    Sound* sound = nullptr;
    Keyboard* keyboard = nullptr;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    SerialLine* line = nullptr;
};

Services& services();
void installServices(const Services& s);

inline Display& display() { return *services().display; }
inline Sound& sound() { return *services().sound; }
inline Keyboard& keyboard() { return *services().keyboard; }
inline Clock& gameClock() { return *services().clock; }
inline RandomSource& randomSource() { return *services().random; }
inline SerialLine& serialLine() { return *services().line; }

}  // namespace td
