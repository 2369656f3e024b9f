#pragma once
// The called game serves the game for a browser: a fixed list of files built
// into the program (nothing on the disk is reachable), each answered to a GET
// with the headers a page with a threaded worker needs, and the line itself as
// a WebSocket on the same port.
#include <span>
#include <string>
#include <string_view>

#include "host/net/http_request.h"

namespace td::line {

struct ServedFile {
    std::string_view path;  // "/index.html"
    std::string_view type;  // its Content-Type; a text is UTF-8
    std::string_view bytes;
};

// The page's files as the build put them into the program; empty when it was
// built without the browser's game.
std::span<const ServedFile> servedFiles();

// Where the page's line is.
inline constexpr std::string_view linePath = "/line";
// Requests one connection may make before it is closed.
inline constexpr int maxRequestsPerVisitor = 8;

struct WebAnswer {
    std::string bytes;      // the whole answer, head and body
    bool close = true;      // close the connection once it has gone out
    bool upgrade = false;   // a WebSocket for the line: the connection becomes a caller
    std::string clientKey;  // of the upgrade
};

// The answer to one request head (complete, bad or too large) read from the
// start of `headText`; `lastAllowed` closes the connection after it.
WebAnswer answerWebRequest(const HttpRequest& request, std::string_view headText, std::span<const ServedFile> files,
                           bool lastAllowed);

// The answer to a caller that did not finish its request in time.
std::string requestTimedOut();

}  // namespace td::line
