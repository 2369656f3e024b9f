/*
 * Makes a default player name from the login and host names, cut to the byte limit, and checks a
 * given name against the same limit.
 */
#include "host/ports/modem/player_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace td::line {

namespace {
std::string loginName() {
    // The account's own name first: LOGNAME and USER may be stale after su.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name && *account->pw_name)
        return account->pw_name;
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "player";
}

std::string shortHostName() {
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even if it is
    // cut short.
    if (::gethostname(host, sizeof host - 1) != 0 || !*host) return "this machine";
    std::string name = host;
    return name.substr(0, name.find('.'));
}
}  // namespace

std::string defaultPlayerName() {
    std::string name = loginName() + " on " + shortHostName();
    if (name.size() > maxPlayerNameBytes) {
        name.resize(maxPlayerNameBytes);
        // Never end on half a UTF-8 character.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        // The loop removes trailing continuation bytes and this their lead byte: 62 letters
        // followed by a lone 0xC3 end as the 62 letters.
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return name;
}

std::string playerNameProblem(std::string_view name) {
    if (name.empty()) return "a player's name cannot be empty";
    if (name.size() > maxPlayerNameBytes)
        return "a player's name holds at most " + std::to_string(maxPlayerNameBytes) + " bytes";
    // Where char is signed, UTF-8 bytes are negative; without the cast they would count as below
    // 0x20 and be refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a player's name holds no control characters";
    return {};
}

}  // namespace td::line
