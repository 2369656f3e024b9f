#pragma once
// The modem's phonebook: numbers that dial a host and port. Numbers 1 and 2 are
// built in and dial this machine's COM1 and COM2 modems.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/socket_util.h"

namespace td::line {

inline constexpr int defaultModemPort = 2301;  // COM1's modem; COM2's listens one higher

class Phonebook {
public:
    Phonebook();  // the built-in numbers only
    // Lines "number host:port"; blank lines and lines starting with # are skipped.
    // Throws std::invalid_argument naming the file and line for anything else.
    // Throws std::invalid_argument for anything but a readable regular file of
    // at most maxFileBytes, or for a line that is not 'number host:port'.
    static Phonebook fromFile(const std::string& path);
    static constexpr std::size_t maxFileBytes = 1 << 20;
    static Phonebook fromText(std::string_view text, std::string_view origin);

    std::optional<HostPort> lookup(std::string_view number) const;

    // A number as it is compared: blanks, '-', '(' and ')' removed.
    static std::string normalised(std::string_view number);

private:
    std::map<std::string, HostPort> entries_;
};

}  // namespace td::line
