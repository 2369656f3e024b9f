#pragma once
// Keys from a byte stream (standard input) for headless runs: every byte is one
// key text, except a byte 0, which with the byte after it is one extended key.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace td {

class EventLog;
class Keyboard;

// Splits bytes into key texts across reads: a 0 at the end of one read waits for
// its scan code in the next.
class KeyByteSplitter {
public:
    template <typename Push>
    void feed(std::string_view bytes, Push&& push) {
        for (char b : bytes) {
            if (pendingExtended_) {
                pendingExtended_ = false;
                push(std::string{'\0', b});
            } else if (b == '\0') {
                pendingExtended_ = true;
            } else {
                push(std::string(1, b));
            }
        }
    }

private:
    bool pendingExtended_ = false;
};

// Reads a file descriptor on a thread of its own and pushes its keys. While
// `heldKeys` keys wait in the keyboard buffer it reads no more: the rest wait in
// the pipe, so that a flood of input neither fills memory nor is lost. The end
// of input means no more keys; the program goes on. stop() ends the thread at once.
// Each key is told to `log` (when given) from the reader's thread: the log
// must take notes from any thread.
class StdinKeys {
public:
    StdinKeys(int fd, Keyboard& keyboard, EventLog* log = nullptr);
    ~StdinKeys();
    StdinKeys(const StdinKeys&) = delete;
    StdinKeys& operator=(const StdinKeys&) = delete;

    void stop();

    static constexpr std::size_t heldKeys = 1024;

private:
    void run();

    int fd_;
    Keyboard& keyboard_;
    EventLog* log_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace td
