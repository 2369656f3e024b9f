/*
 * Turns a dialled number into a host and port. A book starts with the two built-in entries;
 * fromFile bounds and reads a file, then hands its text to fromText, which adds or replaces
 * entries line by line and throws at the first line it cannot use. Storing and lookup both pass
 * the number through normalised, so differently punctuated spellings meet at one key. setOwnModem
 * overwrites an entry, so it must come after parsing to prevail over the file.
 */
#include "host/ports/modem/phonebook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace td::line {

Phonebook::Phonebook() {
    entries_["1"] = Entry{HostPort{"127.0.0.1", defaultModemPort}, {}, {}};
    entries_["2"] = Entry{HostPort{"127.0.0.1", defaultModemPort + 1}, {}, {}};
}

// Without an address the entry stays in the book with a default HostPort and the reason, so lookup
// still finds it and the caller has to look at unavailable before using where.
void Phonebook::setOwnModem(int number, std::optional<HostPort> where, std::string unavailable) {
    Entry& entry = entries_[std::to_string(number)];
    entry.where = where.value_or(HostPort{});
    entry.style = CallStyle::modem;  // this program's own modems always greet
    entry.unavailable = where ? std::string{} : std::move(unavailable);
}

// "(555) 12-34" becomes "5551234". Other characters, letters included, are kept as they are, and a
// number made only of separators comes out empty, which fromText refuses.
std::string Phonebook::normalised(std::string_view number) {
    std::string out;
    for (char c : number) {
        if (c != ' ' && c != '\t' && c != '-' && c != '(' && c != ')') out += c;
    }
    return out;
}

Phonebook Phonebook::fromFile(const std::string& path) {
    // Opened without waiting (a pipe would hold the start up) and checked on the
    // open descriptor: only a regular file of sensible size is a phonebook.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw std::invalid_argument("cannot read the phonebook " + path + ": " + std::strerror(errno));
    struct stat info {};
    std::string text;
    // Refusals are noted here and thrown after the close, so that one close serves them and the
    // good case alike.
    const char* refused = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refused = "is not a regular file";
    } else {
        // Read to one byte past the limit, in case the file grows meanwhile.
        char buffer[65536];
        ssize_t n = 0;
        // The size is tested before each read, so text can pass the limit by at most one buffer. A
        // file of exactly 1048576 bytes fills 16 buffers, and a further read returning 0 shows
        // that it fits.
        while (text.size() <= maxFileBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        if (n < 0) refused = "cannot be read";
        if (text.size() > maxFileBytes) refused = "is larger than 1 MB";
    }
    ::close(fd);
    if (refused) throw std::invalid_argument("the phonebook " + path + " " + refused);
    return fromText(text, path);
}

Phonebook Phonebook::fromText(std::string_view text, std::string_view origin) {
    Phonebook book;
    std::istringstream lines{std::string(text)};
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Must come before the number is parsed: "relay box:2400" would otherwise pass as an entry
        // for a number called "relay".
        if (book.serverLine(std::string_view(line).substr(first), origin, lineNumber)) continue;
        // The address is the last word, or the one before a mark; everything
        // before it is the number.
        auto end = line.find_last_not_of(" \t");
        // In "555 12 box:2301 telnet" the last word is the mark, so end and space move back one
        // word: the address is then "box:2301" and the number "555 12", stored as "55512". In "555
        // plain" nothing is left before "555" once the mark is taken, and the line is refused.
        auto space = line.find_last_of(" \t", end);
        std::optional<CallStyle> style;
        if (space != std::string::npos && space > first) {
            std::string_view last = std::string_view(line).substr(space + 1, end - space);
            if (last == "plain" || last == "telnet") {
                style = last == "plain" ? CallStyle::plain : CallStyle::telnet;
                end = line.find_last_not_of(" \t", space);
                space = line.find_last_of(" \t", end);
            }
        }
        auto where = space == std::string::npos || space < first
                         ? std::nullopt
                         : parseHostPort(std::string_view(line).substr(space + 1, end - space));
        // On an indented line with a single word, space lies before first and the count wraps to a
        // huge value; substr then just takes the rest, and where is already empty, so the line is
        // refused.
        std::string number = space == std::string::npos ? "" : normalised(line.substr(first, space - first));
        if (!where || number.empty()) {
            throw std::invalid_argument(
                "phonebook " + std::string(origin) + " line " + std::to_string(lineNumber) +
                ": expected 'number host:port', optionally followed by plain or telnet");
        }
        // A later line for the same normalised number replaces the earlier one, built-in 1 and 2
        // included.
        book.entries_[number] = Entry{*where, style, {}};
    }
    return book;
}

bool Phonebook::serverLine(std::string_view line, std::string_view origin, int lineNumber) {
    const bool rendezvous = line.rfind("rendezvous ", 0) == 0;
    if (!rendezvous && line.rfind("relay ", 0) != 0) return false;
    std::string_view value = line.substr(line.find(' ') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const bool good = rendezvous ? value.rfind("ws://", 0) == 0 && value.size() > 5
                                 : parseHostPort(value).has_value() && parseHostPort(value)->port != 0;
    if (!good)
        throw std::invalid_argument(
            "phonebook " + std::string(origin) + " line " + std::to_string(lineNumber) +
            (rendezvous ? ": expected 'rendezvous ws://HOST:PORT/PATH'" : ": expected 'relay HOST:PORT'"));
    (rendezvous ? rendezvous_ : relay_) = std::string(value);
    return true;
}

std::optional<Phonebook::Entry> Phonebook::lookup(std::string_view number) const {
    auto found = entries_.find(normalised(number));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

}  // namespace td::line
