/*
 * Picks the keys that answer text screens and counts the lines typed in return. Fingers looks for
 * prompt texts in the screen rows and keeps a flag for each answer, so repeated calls on an
 * unchanged screen type it once. ChatEar shares no state with it: it gathers bytes under its lock
 * and carries an unfinished line over to the next call.
 */
#include "bot/chat.h"

#include <algorithm>

namespace td::bot {

namespace {
bool rowHas(const std::string& row, std::string_view text) {
    return row.find(text) != std::string::npos;
}
}  // namespace

Fingers::Fingers(std::string speedAnswer, std::string greeting)
    : speedAnswer_(std::move(speedAnswer)), greeting_(std::move(greeting)) {}

std::string Fingers::keysFor(const std::array<std::string, textRows>& rows) {
    // The prompts stand where the dialogues print them; each is answered once.
    inTerminal_ = rowHas(rows[24], "ALT+Q-START GAME");
    // Terminal mode returns here either way, so no set-up prompt is matched while it shows.
    if (inTerminal_) {
        if (greeted_) return {};
        greeted_ = true;
        return greeting_;
    }
    if (!graphics_ && std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
            return rowHas(r, "Do you have an EGA or VGA Graphics System");
        })) {
        graphics_ = true;
        return "y\r";
    }
    if (!speed_ && rowHas(rows[9], "Enter 1,2,3")) {
        speed_ = true;
        return speedAnswer_ + "\r";
    }
    if (!port_ && rowHas(rows[13], "Enter 1 or 2")) {
        port_ = true;
        return "1\r";
    }
    if (!confirmed_ && rowHas(rows[18], "All correct")) {
        confirmed_ = true;
        return "\r";
    }
    return {};
}

std::string speedAnswerFor(int bitsPerSecond) {
    if (bitsPerSecond == 2400) return "2";
    if (bitsPerSecond == 9600) return "3";
    return "1";
}

std::string greeting(int level) {
    return "Computer opponent, level " + std::to_string(level) + ", ready. Press ALT+Q to play.\r";
}

std::string cannedLine(unsigned n) {
    // No "/" and no line ending in a command letter: the last key typed before a
    // match starts is the key of its first frame.
    static const char* const lines[] = {
        "I only speak tank. Press ALT+Q.",
        "Ready when you are.",
        "Less talk, more torpedoes.",
        "My shield is charged. Yours?",
    };
    // The remainder keeps the index in range: n = 6 gives lines[2].
    return std::string(lines[n % std::size(lines)]) + "\r";
}

void ChatEar::heard(std::string_view bytes) {
    MutexLock lock(mutex_);
    for (char c : bytes) {
        if (c != '\r') {
            // Past 200 characters the rest is dropped to bound the buffer; the line can still
            // count.
            if (c != '\n' && partial_.size() < 200) partial_.push_back(c);
            continue;
        }
        // "Hi\r\n\r" counts one line: the line feed is skipped, so the second return finds nothing
        // gathered.
        if (!partial_.empty() && partial_.find('&') == std::string::npos) ++lines_;
        partial_.clear();
    }
}

void ChatEar::forgetPartial() {
    MutexLock lock(mutex_);
    // Lines already counted stay counted.
    partial_.clear();
}

int ChatEar::lines() const {
    MutexLock lock(mutex_);
    return lines_;
}

}  // namespace td::bot
