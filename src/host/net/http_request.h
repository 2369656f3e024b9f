#pragma once
// The head of an HTTP request, as a browser sends it to the called game for its
// page: the request line and the header fields, read only up to a bound, so
// that a caller can make the modem hold no more than that.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td::line {

// Longest head read; a longer one is refused.
inline constexpr std::size_t maxHttpHead = 8192;
inline constexpr std::size_t maxHttpFields = 64;

struct HttpRequest {
    enum class Parse { incomplete, complete, bad, tooLarge };
    Parse parse = Parse::incomplete;
    std::size_t headLength = 0;  // bytes up to and with the blank line, when complete
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> fields;  // names in lower case

    // A field's value, trimmed; empty when absent.
    std::string field(std::string_view lowerName) const;
    // Whether the connection stays open after the answer (HTTP/1.1 unless
    // "Connection: close"; HTTP/1.0 only with "Connection: keep-alive").
    bool keepAlive() const;
};

// Reads the head at the start of `bytes`, which may hold less than all of it.
HttpRequest parseHttpRequest(std::string_view bytes);

// Whether `bytes`, the first a caller sends, are (or could still grow into) the
// start of a request the modem answers: "GET " or "HEAD ".
bool looksLikeHttp(std::string_view bytes);
bool couldBecomeHttp(std::string_view bytes);

}  // namespace td::line
