#pragma once
// The keyboard buffer: key texts of 0, 1 or 2 characters (an extended key is
// code 0 followed by its scan code), filled by a backend, read by the game.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "base/mutex.h"

namespace td {

class Host;

// Scan codes of the ALT combinations the game tests.
namespace scan {
inline constexpr std::uint8_t altQ = 16;
inline constexpr std::uint8_t altE = 18;
inline constexpr std::uint8_t altI = 23;
inline constexpr std::uint8_t altP = 25;
inline constexpr std::uint8_t altX = 45;
}  // namespace scan

inline std::string extendedKey(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

class Keyboard {
public:
    // A keyboard built without a host (a test's) tells nobody.
    Keyboard() = default;
    explicit Keyboard(Host& host) : host_(&host) {}

    // Game side. Never waits for a key. Tells the host before it looks
    // (keysRead), what it took (keyTaken, an empty key too), and when it found
    // none (keysPolled, where the host may present the screen and idle).
    std::string readKey();
    void switchNumLockOn();
    void switchCapsLockOn();

    // Backend side; safe from any thread. There is one lock state, as on the old
    // machine: the game's switch puts it on, the lock keys toggle it, and the keys
    // read by the backend follow it. A key pushed wakes the host (Host::wake).
    void push(std::string keyText);
    bool numLock() const;
    bool capsLock() const;
    void toggleNumLock();
    void toggleCapsLock();
    // Waits up to timeout_ms for a key to be pushed (used by idle logic only).
    bool waitForKey(int timeout_ms);
    // Keys pushed and not yet read.
    std::size_t keysWaiting() const;
    // For a backend that can hold its keys back (a pipe): waits up to timeout_ms
    // until fewer than `limit` keys wait; false when the time ran out.
    bool waitForRoom(std::size_t limit, int timeout_ms);

private:
    Host* const host_ = nullptr;
    mutable Mutex mutex_;
    CondVar arrived_;
    CondVar taken_;  // a key was read
    std::deque<std::string> keys_ TD_GUARDED_BY(mutex_);
    bool numLock_ TD_GUARDED_BY(mutex_) = false;
    bool capsLock_ TD_GUARDED_BY(mutex_) = false;
};

}  // namespace td
