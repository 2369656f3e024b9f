#include "host/ports/modem/web_page.h"

#include "host/net/websocket.h"

namespace td::line {

namespace {

std::string plainAnswer(int status, std::string_view reason, bool close, bool withBody = true) {
    const std::string body = std::string(reason) + "\n";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out += reason;
    out += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size());
    out += close ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n";
    if (withBody) out += body;
    return out;
}

// A WebSocket from a page of another site is refused: only the game's own page,
// whose origin is the host it came from, may ring.
bool sameOrigin(const websocket::Request& r) {
    return r.origin.empty() || r.origin == "http://" + r.host || r.origin == "https://" + r.host;
}

}  // namespace

WebAnswer answerWebRequest(const HttpRequest& request, std::string_view headText, std::span<const ServedFile> files,
                           bool lastAllowed) {
    WebAnswer answer;
    if (request.parse == HttpRequest::Parse::tooLarge) {
        answer.bytes = plainAnswer(431, "Request Header Fields Too Large", true);
        return answer;
    }
    if (request.parse != HttpRequest::Parse::complete) {
        answer.bytes = plainAnswer(400, "Bad Request", true);
        return answer;
    }
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        answer.bytes = plainAnswer(405, "Method Not Allowed", true);
        return answer;
    }
    // The path alone: a query or a fragment names no other file.
    std::string_view path = request.target;
    path = path.substr(0, path.find_first_of("?#"));
    if (path == linePath) {
        // The line itself: only as a WebSocket of the game's own page.
        const auto upgrade =
            head ? std::nullopt : websocket::parseClientHandshake(headText.substr(0, request.headLength));
        if (!upgrade) {
            answer.bytes = plainAnswer(426, "Upgrade Required", true);
            return answer;
        }
        if (!sameOrigin(*upgrade)) {
            answer.bytes = plainAnswer(403, "Forbidden", true);
            return answer;
        }
        answer.upgrade = true;
        answer.close = false;
        answer.clientKey = upgrade->key;
        answer.bytes = websocket::serverHandshake(upgrade->key);
        return answer;
    }
    if (path == "/") path = "/index.html";
    const ServedFile* found = nullptr;
    for (const ServedFile& f : files)
        if (f.path == path) found = &f;
    answer.close = lastAllowed || !request.keepAlive();
    if (!found) {
        answer.bytes = plainAnswer(404, "Not Found", answer.close, !head);
        return answer;
    }
    std::string& out = answer.bytes;
    out = "HTTP/1.1 200 OK\r\nContent-Type: ";
    out += found->type;
    if (found->type.substr(0, 5) == "text/") out += "; charset=utf-8";
    out += "\r\nContent-Length: " + std::to_string(found->bytes.size());
    // Shared memory for the game's worker needs the page isolated from other sites.
    out += "\r\nCross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp";
    out += "\r\nCross-Origin-Resource-Policy: same-origin\r\nX-Content-Type-Options: nosniff";
    out += "\r\nCache-Control: no-cache";
    out += answer.close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\n\r\n";
    if (!head) out += found->bytes;
    return answer;
}

std::string requestTimedOut() {
    return plainAnswer(408, "Request Timeout", true);
}

}  // namespace td::line
