// The line input of the dialogues: prompt, typing with echo, and the reply rules.
#include "machine/read_line.h"

#include <optional>

#include "machine/display.h"
#include "machine/keyboard.h"

namespace td {

namespace {

constexpr std::size_t longestLine = 255;
constexpr char enterKey = 13;
constexpr char backspaceKey = 8;

bool isBlank(char c) {
    return c == ' ';
}

// The reply read from a typed line, or nothing when the line must be typed again.
std::optional<std::string> replyOf(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    std::string reply;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string::npos) return line.substr(i + 1);
        reply = line.substr(i + 1, close - i - 1);
        i = close + 1;
    } else {
        const std::size_t comma = line.find(',', i);
        const std::size_t end = comma == std::string::npos ? line.size() : comma;
        reply = line.substr(i, end - i);
        while (!reply.empty() && isBlank(reply.back())) reply.pop_back();
        i = end;
    }
    for (; i < line.size(); ++i)
        if (!isBlank(line[i])) return std::nullopt;
    return reply;
}

}  // namespace

std::string readLine(Display& screen, Keyboard& keyboard, std::string_view prompt) {
    // The cursor shows while the player types, as it always did, and goes back
    // to how it was afterwards.
    struct ShownWhileTyping {
        Display& screen;
        const bool before = screen.cursorShown();
        explicit ShownWhileTyping(Display& d) : screen(d) { screen.setCursorShown(true); }
        ~ShownWhileTyping() { screen.setCursorShown(before); }
    } shown(screen);
    for (;;) {
        screen.printText(std::string(prompt) + "? ", false);
        std::string line;
        for (;;) {
            const std::string key = keyboard.readKey();
            if (key.size() != 1) continue;  // nothing yet, or an extended key
            const char c = key[0];
            if (c == enterKey) break;
            if (c == backspaceKey) {
                if (!line.empty()) {
                    line.pop_back();
                    screen.eraseBack();
                }
                continue;
            }
            if (static_cast<unsigned char>(c) < 32 || line.size() >= longestLine) continue;
            line += c;
            screen.printText(key, false);
        }
        screen.printText("", true);
        if (auto reply = replyOf(line)) return *reply;
        screen.printText("Redo from start", true);
    }
}

}  // namespace td
