/*
 * Writes and reads the single line in which two modems tell each other the player's name. The
 * writer cuts the name to maxPlayerNameBytes and the reader allows no more than that, so the two
 * must keep the same limit.
 */
#include "host/ports/modem/modem_greeting.h"

#include "host/ports/modem/player_name.h"

namespace td::line {

std::string greetingNameLine(std::string_view name) {
    if (name.empty()) return {};
    std::string line(greetingNamePrefix);
    line.append(name.substr(0, maxPlayerNameBytes));
    line += '\n';
    return line;
}

GreetingName readGreetingName(std::string_view text) {
    GreetingName read;
    const std::string_view prefix = greetingNamePrefix;
    if (text.size() < prefix.size()) {
        // Too short for the prefix, but a match so far: more bytes may complete it. An empty text
        // is partial too.
        if (prefix.substr(0, text.size()) == text) read.kind = GreetingName::Kind::partial;
        return read;
    }
    if (text.substr(0, prefix.size()) != prefix) return read;
    // Prefix, longest name and line end together; a text this long without a line end can no
    // longer become a name line.
    const std::size_t longest = prefix.size() + maxPlayerNameBytes + 1;
    const std::size_t end = text.find('\n', prefix.size());
    if (end == std::string_view::npos || end >= longest) {
        if (end == std::string_view::npos && text.size() < longest) read.kind = GreetingName::Kind::partial;
        return read;
    }
    read.kind = GreetingName::Kind::whole;
    read.length = end + 1;
    for (const char c : text.substr(prefix.size(), end - prefix.size())) {
        const auto byte = static_cast<unsigned char>(c);
        read.name += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    // Blanks at either end say nothing.
    read.name.erase(0, read.name.find_first_not_of(' '));
    // For a name of blanks alone nothing is found, and npos + 1 wraps to 0, which leaves it empty.
    read.name.erase(read.name.find_last_not_of(' ') + 1);
    return read;
}

}  // namespace td::line
