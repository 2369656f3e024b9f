#pragma once
// The keyboard buffer: key texts of 0, 1 or 2 characters (an extended key is
// code 0 followed by its scan code), filled by a backend, read by the game.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "base/mutex.h"

namespace td {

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
    // Game side. Never waits for a key; calls the poll hook (which lets the
    // platform present the screen and idle briefly when nothing happens).
    std::string readKey();
    void switchNumLockOn();
    void switchCapsLockOn();

    // Backend side; safe from any thread. There is one lock state, as on the old
    // machine: the game's switch puts it on, the lock keys toggle it, and the keys
    // read by the backend follow it.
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
    // Counts keys pushed and wake() calls: the platform's idle waits end when it
    // moves, so a key or a byte from the line is seen at once.
    std::uint64_t activity() const;
    void wake();
    bool waitForActivity(std::uint64_t seen, int timeout_ms);
    void setPollHook(std::function<void()> hook);
    // Told of every readKey's result, an empty one too, on the game thread
    // (the match recorder).
    void setTakenHook(std::function<void(const std::string&)> hook);
    // Called on the game thread before every readKey looks for a key (the
    // platform marks a frame's key read in the trace). It must not wait: in a
    // match what the other side sends meanwhile would be thrown away.
    void setReadHook(std::function<void()> hook);

private:
    mutable Mutex mutex_;
    CondVar arrived_;
    CondVar taken_;  // a key was read
    std::deque<std::string> keys_ TD_GUARDED_BY(mutex_);
    bool numLock_ TD_GUARDED_BY(mutex_) = false;
    bool capsLock_ TD_GUARDED_BY(mutex_) = false;
    std::uint64_t activity_ TD_GUARDED_BY(mutex_) = 0;
    std::function<void()> pollHook_ TD_GUARDED_BY(mutex_);
    std::function<void(const std::string&)> takenHook_;  // game thread only
    std::function<void()> readHook_;                     // game thread only
};

}  // namespace td
