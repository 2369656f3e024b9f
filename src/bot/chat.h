#pragma once
// The computer's manners in terminal mode: the answers it types at the screens
// of its own start-up and line set-up, one short greeting when it reaches
// terminal mode, and now and then one canned line after the player has typed.
#include <array>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "machine/display.h"

namespace td::bot {

// What it types at the text screens: the graphics question, the speed (the
// player's), the port and the confirmation, then the greeting once in terminal
// mode. Each answer goes once, when its prompt shows.
class Fingers {
public:
    // `speedAnswer` is the dialogue's digit, "1", "2" or "3".
    Fingers(std::string speedAnswer, std::string greeting);

    // Keys to type now for the screen as it stands (empty for none).
    std::string keysFor(const std::array<std::string, textRows>& rows);
    bool inTerminal() const { return inTerminal_; }

private:
    std::string speedAnswer_;
    std::string greeting_;
    bool graphics_ = false, speed_ = false, port_ = false, confirmed_ = false, greeted_ = false;
    bool inTerminal_ = false;
};

// The speed digit of the set-up for a line speed (1200 for anything else).
std::string speedAnswerFor(int bitsPerSecond);

// The greeting, with the level in it, ending in a carriage return.
std::string greeting(int level);
// The canned line number `n` (any n), ending in a carriage return.
std::string cannedLine(unsigned n);

// Counts the lines the player has typed to the computer's terminal, from the
// bytes as they arrive. The computer's own cable hands them over on its game
// thread; the lock keeps the count right behind a port that delivers on a
// thread of its own. A line that holds the start mark is not talk.
class ChatEar {
public:
    void heard(std::string_view bytes);
    // Forgets a line half heard (the state messages of a match are no talk).
    void forgetPartial();
    int lines() const;

private:
    mutable Mutex mutex_;
    std::string partial_ TD_GUARDED_BY(mutex_);
    int lines_ TD_GUARDED_BY(mutex_) = 0;
};

}  // namespace td::bot
