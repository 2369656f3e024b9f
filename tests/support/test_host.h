#pragma once
// A host for a test's engines and games: each poll, clock read and wait does
// what the test puts in (nothing when it puts in nothing), a wake-up is counted
// and can be waited for, and what the machine reports goes to the log the test
// names (none: nowhere).
//
//   td::testing::TestHost host;
//   td::SerialLine line(clock, transports, host);
//   host.onLinePolled = [&](double) { far.write("x"); };
#include <functional>
#include <string>
#include <string_view>

#include "base/wake_up.h"
#include "machine/event_log.h"
#include "machine/host.h"
#include "machine/sound.h"

namespace td::testing {

class TestHost : public Host {
public:
    std::function<void()> onKeysPolled;
    std::function<void(double dueIn_s)> onLinePolled;
    std::function<void()> onClockRead;
    // Empty: the queue plays on at once (Host's default).
    std::function<void(NoteQueue&)> onSoundWait;
    std::function<void(const std::string&)> onKeyTaken;
    std::function<void(std::string_view)> onLineRead;
    EventLog* logTo = nullptr;
    WakeUp wakeUp;

    void keysPolled() override {
        if (onKeysPolled) onKeysPolled();
    }
    void linePolled(double dueIn_s) override {
        if (onLinePolled) onLinePolled(dueIn_s);
    }
    void clockRead() override {
        if (onClockRead) onClockRead();
    }
    void soundWait(NoteQueue& queue) override {
        if (onSoundWait)
            onSoundWait(queue);
        else
            Host::soundWait(queue);
    }
    void keyTaken(const std::string& key) override {
        if (onKeyTaken) onKeyTaken(key);
    }
    void lineRead(std::string_view bytes) override {
        if (onLineRead) onLineRead(bytes);
    }
    void wake() override { wakeUp.wake(); }
    EventLog& log() override { return logTo ? *logTo : Host::log(); }
};

}  // namespace td::testing
