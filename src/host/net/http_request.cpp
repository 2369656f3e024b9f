/*
 * Decides from a caller's first bytes whether an HTTP request is starting, then parses its head
 * into an HttpRequest. The parser keeps no state between calls: while the answer is incomplete,
 * the caller comes again with all the bytes from the start. Its results carry fields only when
 * complete, because each other outcome resets the request first. Field names are lowered while
 * parsing, which is what lets the lookups compare plainly.
 */
#include "host/net/http_request.h"

#include <algorithm>

namespace td::line {

namespace {

constexpr std::string_view methods[] = {"GET ", "HEAD "};

// Touches ASCII letters alone, so the result depends on no locale and bytes above 127 pass
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 9110's token characters, of which method and field names are made.
bool isToken(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool allToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isToken);
}

// Visible ASCII: what a request target may hold.
bool allVisible(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// lowerToken must already be in lower case, as just the list is lowered. "Keep-Alive, Upgrade"
// yields "keep-alive" and then "upgrade"; whole items are compared, so "closed" does not match
// "close".
bool hasToken(std::string_view list, std::string_view lowerToken) {
    std::string lowered(list);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    std::string_view rest = lowered;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (trimmed(rest.substr(0, comma)) == lowerToken) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

// With a repeated field the first one wins. A name passed with capitals finds nothing.
std::string HttpRequest::field(std::string_view lowerName) const {
    for (const auto& [name, value] : fields)
        if (name == lowerName) return value;
    return {};
}

bool HttpRequest::keepAlive() const {
    const std::string connection = field("connection");
    if (version == "HTTP/1.0") return hasToken(connection, "keep-alive");
    return !hasToken(connection, "close");
}

HttpRequest parseHttpRequest(std::string_view bytes) {
    HttpRequest request;
    // Lines end with CRLF; a bare LF is taken too, as most servers do.
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = bytes.find('\n', at);
        // A newline at index 8191 is the last one accepted, so headLength never exceeds 8192.
        // Without a newline, the size of what has come decides between waiting for more and
        // refusing.
        if (end == std::string_view::npos || end >= maxHttpHead) {
            const bool over = (end == std::string_view::npos ? bytes.size() : end) >= maxHttpHead;
            // Nothing of a head read in part is kept: it is read again whole.
            request = {};
            request.parse = over ? HttpRequest::Parse::tooLarge : HttpRequest::Parse::incomplete;
            return request;
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos) break;
        if (first) {
            first = false;
            // METHOD SP target SP HTTP/1.x
            const std::size_t s1 = line.find(' ');
            // For "GET / HTTP/1.1" s1 is 3 and s2 is 5, so the target is the one character
            // between. A third space, or fewer than two, makes the request bad.
            const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
            if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos) break;
            request.method = line.substr(0, s1);
            request.target = line.substr(s1 + 1, s2 - s1 - 1);
            request.version = line.substr(s2 + 1);
            if (!allToken(request.method) || !allVisible(request.target)) break;
            if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") break;
            continue;
        }
        if (line.empty()) {
            request.parse = HttpRequest::Parse::complete;
            request.headLength = at;
            return request;
        }
        const std::size_t colon = line.find(':');
        // A name with a space in it is no token, so a folded line or a blank before the colon ends
        // here as bad.
        if (colon == std::string_view::npos || !allToken(line.substr(0, colon))) break;
        if (request.fields.size() >= maxHttpFields) {
            request = {};
            request.parse = HttpRequest::Parse::tooLarge;
            return request;
        }
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        request.fields.emplace_back(std::move(name), std::string(trimmed(line.substr(colon + 1))));
    }
    // Every break in the loop lands here.
    request = {};
    request.parse = HttpRequest::Parse::bad;
    return request;
}

bool looksLikeHttp(std::string_view bytes) {
    for (std::string_view m : methods)
        if (bytes.substr(0, m.size()) == m) return true;
    return false;
}

// True for proper prefixes, "HE" or no bytes at all, meaning wait for more. Once "GET " is whole
// this turns false and looksLikeHttp true.
bool couldBecomeHttp(std::string_view bytes) {
    for (std::string_view m : methods)
        if (bytes.size() < m.size() && m.substr(0, bytes.size()) == bytes) return true;
    return false;
}

}  // namespace td::line
