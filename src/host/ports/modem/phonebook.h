#pragma once
// The modem's phonebook: numbers that dial a host and port. Numbers 1 and 2 are
// built in and dial this program's own COM1 and COM2 modems.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/net/socket_util.h"

namespace td::line {

inline constexpr int defaultModemPort = 2301;  // COM1's modem; COM2's listens one higher

// How a call speaks once the connection stands: with another Tank Duels modem
// (greetings first), plain (nothing but the players' bytes), or telnet.
enum class CallStyle { modem, plain, telnet };

class Phonebook {
public:
    struct Entry {
        HostPort where;
        std::optional<CallStyle> style;  // marked in the entry; otherwise the port's own
        std::string unavailable;         // for a built-in number with no modem behind it: why
    };

    Phonebook();  // the built-in numbers only, as the default ports have them
    // Lines "number host:port", optionally followed by "plain" or "telnet";
    // blank lines and lines starting with # are skipped. Throws
    // std::invalid_argument naming the file and line for anything else.
    // Only a readable regular file of at most maxFileBytes is read.
    static Phonebook fromFile(const std::string& path);
    static constexpr std::size_t maxFileBytes = 1 << 20;
    static Phonebook fromText(std::string_view text, std::string_view origin);

    // Number 1 or 2: where that port's modem of this program takes calls, or why
    // it cannot be dialled.
    void setOwnModem(int number, std::optional<HostPort> where, std::string unavailable);

    std::optional<Entry> lookup(std::string_view number) const;

    // A number as it is compared: blanks, '-', '(' and ')' removed.
    static std::string normalised(std::string_view number);

    // The servers of calls by invite code, from the lines "rendezvous ws://HOST:PORT/PATH"
    // and "relay HOST:PORT"; empty when the book names none.
    const std::string& rendezvous() const { return rendezvous_; }
    const std::string& relay() const { return relay_; }

private:
    // A "rendezvous" or "relay" line, taken; false for any other line.
    bool serverLine(std::string_view line, std::string_view origin, int lineNumber);
    std::string rendezvous_, relay_;
    std::map<std::string, Entry> entries_;
};

}  // namespace td::line
