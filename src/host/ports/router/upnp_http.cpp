/*
 * Carries one HTTP exchange with a router over a non-blocking socket and turns the bytes into
 * URLs, services and command results. After each read exchange asks responseComplete whether to go
 * on, then hands everything to parseResponse; both split head and body the same way and share
 * header, decimal and unchunked, so a change to one must suit the other. The caller takes a search
 * answer's location through parseUrl, fetches the description there, gets a Service from
 * readDescription, and sends what soapRequest builds back through exchange, reading the body with
 * readSoapAnswer. Nothing is kept between calls.
 */
#include "host/ports/router/upnp_http.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/net/socket_util.h"

namespace td::line::upnp {

namespace {

// ASCII only, so the program's locale cannot change how header names compare.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The value of header `name` among the lines of `head`, or nullopt.
std::optional<std::string_view> header(std::string_view head, std::string_view name) {
    // Starting at the first line break skips the status line. The views returned point into
    // `head`, whose text must outlive them.
    std::size_t at = head.find("\r\n");
    // Ends at the line break that closes the last header. A last line without one is still read,
    // as `end` is then capped at the head's size.
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t from = at + 2;
        const std::size_t end = std::min(head.find("\r\n", from), head.size());
        const std::string_view line = head.substr(from, end - from);
        const std::size_t colon = line.find(':');
        // The colon must stand right after the name, so "Content-Length-Old: 5" does not pass for
        // Content-Length. The first match wins.
        if (colon == name.size() && startsWithNoCase(line, name)) return trimmed(line.substr(colon + 1));
        at = end < head.size() ? end : std::string_view::npos;
    }
    return std::nullopt;
}

// Digits only: no sign, space or empty text. The cap of nine digits keeps the value below
// 1000000000, so it cannot overflow and fits the int the callers cast it to.
std::optional<std::size_t> decimal(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n > most) return std::nullopt;
    return n;
}

// Chunked body: nullopt while incomplete (or spoilt: `spoilt` set).
std::optional<std::string> unchunked(std::string_view rest, bool& spoilt) {
    // Decodes from the first chunk on every call, keeping nothing in between.
    // "5;x\r\nhello\r\n0\r\n" gives n = 5, appends "hello", then meets size 0 and returns it.
    std::string body;
    spoilt = false;
    while (true) {
        const std::size_t lineEnd = rest.find("\r\n");
        if (lineEnd == std::string_view::npos) return std::nullopt;
        std::string_view size = rest.substr(0, lineEnd);
        size = size.substr(0, size.find(';'));  // chunk extensions say nothing to us
        size = trimmed(size);
        std::size_t n = 0;
        // Six hex digits reach 16777215, far above maxAnswer, and keep the sum n + 2 below from
        // overflowing.
        if (size.empty() || size.size() > 6) {
            spoilt = true;
            return std::nullopt;
        }
        for (char c : size) {
            const char l = lower(c);
            const int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
            if (digit < 0) {
                spoilt = true;
                return std::nullopt;
            }
            n = n * 16 + static_cast<std::size_t>(digit);
        }
        rest.remove_prefix(lineEnd + 2);
        if (n == 0) return body;  // the last chunk; trailers are not read
        // The 2 is the line break after the chunk's data; until it has come too, the chunk counts
        // as incomplete.
        if (rest.size() < n + 2) return std::nullopt;
        body.append(rest.substr(0, n));
        rest.remove_prefix(n + 2);
    }
}

bool isChunked(std::string_view head) {
    const auto coding = header(head, "Transfer-Encoding");
    return coding && startsWithNoCase(*coding, "chunked");
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
    if (!startsWithNoCase(text, "http://")) return std::nullopt;
    text.remove_prefix(7);
    const std::size_t slash = std::min(text.find('/'), text.size());
    std::string_view authority = text.substr(0, slash);
    Url url;
    if (slash < text.size()) url.path = std::string(text.substr(slash));
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        const auto port = decimal(authority.substr(colon + 1), 65535);
        // A colon with nothing after it, port 0 and ports above 65535 reject the whole URL rather
        // than fall back to 80.
        if (!port || *port == 0) return std::nullopt;
        url.port = static_cast<int>(*port);
        authority = authority.substr(0, colon);
    }
    url.host = std::string(authority);
    in_addr address{};
    // inet_pton does no name lookup, so a host name fails here and no DNS query can delay the
    // caller.
    if (::inet_pton(AF_INET, url.host.c_str(), &address) != 1) return std::nullopt;
    return url;
}

std::string urlText(const Url& url) {
    return "http://" + url.host + ":" + std::to_string(url.port) + url.path;
}

bool responseComplete(std::string_view raw) {
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    // The head keeps the line break of its last header, so that header() finds every line ended
    // alike.
    const std::string_view head = raw.substr(0, end + 2), rest = raw.substr(end + 4);
    if (isChunked(head)) {
        bool spoilt = false;
        // A spoilt body counts as complete: more bytes cannot mend it, and parseResponse then
        // gives the reason.
        return unchunked(rest, spoilt).has_value() || spoilt;
    }
    if (const auto length = header(head, "Content-Length")) {
        const auto n = decimal(*length, maxAnswer);
        // An unreadable length, or one above maxAnswer, also ends the reading at once instead of
        // waiting for bytes that would be refused anyway.
        return !n || rest.size() >= *n;
    }
    return false;
}

std::optional<Response> parseResponse(std::string_view raw, std::string& why) {
    const std::size_t end = raw.find("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the space is at index 8 and the status at 9 to 11, hence at least 12
    // bytes.
    if (!startsWithNoCase(raw, "HTTP/1.") || raw.size() < 12 || raw[8] != ' ' ||
        end == std::string_view::npos) {
        why = "the router's answer is no HTTP answer";
        return std::nullopt;
    }
    const auto status = decimal(raw.substr(9, 3), 999);
    if (!status) {
        why = "the router's answer is no HTTP answer";
        return std::nullopt;
    }
    const std::string_view head = raw.substr(0, end + 2), rest = raw.substr(end + 4);
    Response response;
    response.status = static_cast<int>(*status);
    // Chunked coding is looked at before Content-Length, in the same order as in responseComplete;
    // where both are given, the length is ignored.
    if (isChunked(head)) {
        bool spoilt = false;
        auto body = unchunked(rest, spoilt);
        if (!body) {
            why = spoilt ? "the router's answer is spoilt" : "the router's answer was cut short";
            return std::nullopt;
        }
        response.body = std::move(*body);
    } else if (const auto length = header(head, "Content-Length")) {
        const auto n = decimal(*length, maxAnswer);
        if (!n || rest.size() < *n) {
            why = n ? "the router's answer was cut short" : "the router's answer is longer than 64 KB";
            return std::nullopt;
        }
        // Bytes beyond the stated length are dropped.
        response.body = std::string(rest.substr(0, *n));
    } else {
        // With neither header only the connection's end marks the body's end, so a body cut off
        // early cannot be told from a whole one.
        response.body = std::string(rest);
    }
    return response;
}

std::optional<Response> exchange(const Url& url, const std::string& request, Clock::time_point deadline,
                                 std::string& why, std::string* local, bool* unreachable) {
    if (unreachable) *unreachable = false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(url.port));
    if (::inet_pton(AF_INET, url.host.c_str(), &to.sin_addr) != 1) {
        why = "the router's address " + url.host + " is no IPv4 address";
        return std::nullopt;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "cannot reach the router: " + errnoText(errno);
        return std::nullopt;
    }
    // Waits for `events` on the socket until the deadline; false when it passed.
    auto await = [&](short events) {
        while (true) {
            // Worked out anew on each turn, so interrupted or sliced waits add up to the one
            // deadline. Rounding up keeps a last fraction of a millisecond from counting as
            // passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            // An error or hang-up on the socket also makes poll return above 0; the send, recv or
            // finishConnect that follows then reports it.
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
    };
    // Every failure once the socket is open goes through here, which closes it. Callers build the
    // reason from errno beforehand, as close may change errno.
    auto failed = [&](std::string reason) -> std::optional<Response> {
        why = std::move(reason);
        ::close(fd);
        return std::nullopt;
    };
    // Only a failed connection sets `unreachable`. A timeout leaves it false, so the caller's
    // command() keeps the router it found and forgets it only when nothing accepts there.
    auto refused = [&](std::string reason) {
        if (unreachable) *unreachable = true;
        return failed("cannot reach the router: " + reason);
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
        return refused(errnoText(errno));
    if (!await(POLLOUT)) return failed("timeout");
    // A writable socket only means that the connection attempt is over; whether it succeeded is
    // asked here, before anything is sent.
    if (std::string reason = finishConnect(fd); !reason.empty()) return refused(reason);
    if (local) {
        const std::string here = localAddressOf(fd);
        *local = here.substr(0, here.rfind(':'));
    }
    std::string_view unsent = request;
    while (!unsent.empty()) {
        if (!await(POLLOUT)) return failed("timeout");
        // MSG_NOSIGNAL turns a connection closed by the router into an error code; without it
        // SIGPIPE would by default end the whole program.
        const ssize_t n = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return failed("the router hung up: " + errnoText(errno));
        // send may take only part of the request; the view moves on by that much and the rest
        // waits for the next turn.
        if (n > 0) unsent.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string raw;
    char buffer[4096];
    while (!responseComplete(raw)) {
        if (!await(POLLIN)) return failed("timeout");
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The router closed the connection. That is the normal end of an answer without a length;
        // for the others parseResponse finds what is lacking.
        if (n == 0) break;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return failed("the router hung up: " + errnoText(errno));
        if (n > 0) raw.append(buffer, static_cast<std::size_t>(n));
        // Tested after each read, so `raw` never holds more than maxAnswer plus one buffer of 4096
        // bytes. The header counts too.
        if (raw.size() > maxAnswer) return failed("the router's answer is longer than 64 KB");
    }
    ::close(fd);
    return parseResponse(raw, why);
}

std::optional<std::string> searchAnswerLocation(std::string_view datagram) {
    // The status with its two spaces fills indexes 8 to 12, hence the 13 bytes. Any status but 200
    // is passed over.
    if (datagram.size() < 13 || !startsWithNoCase(datagram, "HTTP/1.") || datagram.substr(8, 5) != " 200 ")
        return std::nullopt;
    // A datagram arrives whole or not at all, so a missing blank line is tolerated and the header
    // lines are read to its end.
    const std::size_t end = datagram.find("\r\n\r\n");
    const auto location =
        header(datagram.substr(0, end == std::string_view::npos ? datagram.size() : end + 2), "LOCATION");
    if (!location || location->empty()) return std::nullopt;
    return std::string(*location);
}

std::optional<Service> readDescription(std::string_view xml, const Url& from, std::string& why) {
    IGDdatas data{};
    parserootdesc(xml.data(), static_cast<int>(std::min(xml.size(), maxAnswer)), &data);
    // The library's fields are fixed arrays; the length is bounded by the array's size, so reading
    // stops there even without a closing zero.
    auto text = [](const char(&field)[MINIUPNPC_URL_MAXSIZE]) {
        return std::string(field, strnlen(field, sizeof field));
    };
    Service service;
    service.type = text(data.first.servicetype);
    const std::string control = text(data.first.controlurl);
    // A device whose description names no gateway service is not one.
    if (service.type.empty() || control.empty()) {
        why = "a device answered but is no internet gateway";
        return std::nullopt;
    }
    std::optional<Url> at;
    if (startsWithNoCase(control, "http://")) {
        at = parseUrl(control);
    } else {
        const std::string base = text(data.urlbase);
        // Relative addresses start from the description's own URL base if it names one, else from
        // where it was fetched. A base that parseUrl rejects leaves `at` empty and fails below.
        at = base.empty() ? std::optional<Url>(from) : parseUrl(base);
        if (at && control.front() == '/') {
            at->path = control;
        } else if (at) {
            // Replaces what follows the last slash: with the base path /igd/root.xml, "ctl/ip"
            // becomes /igd/ctl/ip.
            at->path = at->path.substr(0, at->path.rfind('/') + 1) + control;
        }
    }
    // Commands go only where the description came from: the router itself.
    if (!at || at->host != from.host) {
        why = "the router's description sends its commands to another machine";
        return std::nullopt;
    }
    service.control = *at;
    return service;
}

// `arguments` goes into the envelope as it is, so the caller passes finished XML elements, or ""
// for none.
std::string soapRequest(const Service& service, std::string_view action, std::string_view arguments) {
    std::string body =
        "<?xml version=\"1.0\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
    body += action;
    body += " xmlns:u=\"" + service.type + "\">";
    body += arguments;
    body += "</u:";
    body += action;
    body += "></s:Body></s:Envelope>\r\n";
    // Built after the body because Content-Length needs its final size in bytes. "Connection:
    // close" lets an answer that states no length end by the router hanging up instead of at the
    // deadline.
    std::string request = "POST " + service.control.path + " HTTP/1.1\r\nHost: " + service.control.host +
                          ":" + std::to_string(service.control.port) +
                          "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + service.type +
                          "#" + std::string(action) + "\"\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n";
    return request + body;
}

SoapAnswer readSoapAnswer(std::string_view body, const char* valueName) {
    NameValueParserData parsed{};
    ParseNameValue(body.data(), static_cast<int>(std::min(body.size(), maxAnswer)), &parsed);
    SoapAnswer answer;
    if (const char* code = GetValueFromNameValueList(&parsed, "errorCode")) {
        const auto n = decimal(trimmed(code), 99999);
        // 725 stays 725, while text that is no number, or a 0, becomes -1: an answer that carries
        // an error code must not look like success, which is 0.
        answer.errorCode = n && *n > 0 ? static_cast<int>(*n) : -1;
    }
    if (const char* value = GetValueFromNameValueList(&parsed, valueName)) answer.value = value;
    // The list owns the strings found above, so they are copied into `answer` before it is freed.
    ClearNameValueList(&parsed);
    return answer;
}

}  // namespace td::line::upnp
