// The page's files as the modem serves them: the request head read to a bound,
// and each request's answer, from a small list of files.
#include "host/ports/modem/web_page.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/net/http_request.h"
#include "host/net/websocket.h"

namespace td::line {
namespace {

using Parse = HttpRequest::Parse;

// Each row gives the bytes received so far and the outcome expected of them. An unfinished head is
// incomplete while it may still become valid, bad once its form is wrong, and tooLarge when it
// passes the byte or field bound, even if it ends properly.
TEST(HttpRequestHead, IsReadOnlyWhenWholeAndWithinItsBounds) {
    std::string manyFields = "GET / HTTP/1.1\r\n";
    // Counting up to and including maxHttpFields makes one field too many.
    for (std::size_t i = 0; i <= maxHttpFields; ++i) manyFields += "X-" + std::to_string(i) + ": 1\r\n";
    const struct {
        std::string bytes;
        Parse parse;
        std::string target;
    } rows[] = {
        {"GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n", Parse::complete, "/index.html"},
        {"GET / HTTP/1.0\n\n", Parse::complete, "/"},  // bare line feeds
        {"GET", Parse::incomplete, ""},
        {"GET / HTTP/1.1\r\nHost: a\r\n", Parse::incomplete, ""},
        {"GET /\r\n\r\n", Parse::bad, ""},                  // no version
        {"GET / HTTP/2.0\r\n\r\n", Parse::bad, ""},         // not ours
        {"GET  / HTTP/1.1\r\n\r\n", Parse::bad, ""},        // two blanks
        {"G(T / HTTP/1.1\r\n\r\n", Parse::bad, ""},         // not a token
        {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", Parse::bad, ""},
        {"GET / HTTP/1.1\r\nA\rB: c\r\n\r\n", Parse::bad, ""},  // a carriage return inside
        {std::string("GET /\0 HTTP/1.1\r\n\r\n", 19), Parse::bad, ""},
        {"GET /" + std::string(maxHttpHead, 'a'), Parse::tooLarge, ""},  // no end in sight
        {"GET / HTTP/1.1\r\nX: " + std::string(maxHttpHead, 'a') + "\r\n\r\n", Parse::tooLarge, ""},
        {manyFields + "\r\n", Parse::tooLarge, ""},
    };
    for (const auto& row : rows) {
        const HttpRequest r = parseHttpRequest(row.bytes);
        EXPECT_EQ(r.parse, row.parse) << row.bytes.substr(0, 60);
        // The target is compared only for a complete head; the other rows leave theirs empty.
        if (row.parse == Parse::complete) {
            EXPECT_EQ(r.target, row.target);
        }
    }
    const HttpRequest r = parseHttpRequest("GET /a HTTP/1.1\r\nHOST:  here:2301 \r\n\r\nGET /b");
    // The field sent as HOST is found as "host"; the blanks around the value are dropped, but the
    // colon inside it stays.
    EXPECT_EQ(r.field("host"), "here:2301");
    // 17 bytes of request line, 19 of the Host line and 2 of the blank line make 38.
    EXPECT_EQ(r.headLength, 38u);  // the next request starts there
}

// A head is recognised once its method and the blank after it are there, so "GET" alone is not yet
// enough. Until then couldBecomeHttp tells whether more bytes may still make it one: "GE" can grow
// into GET, while "GO" starts no accepted method.
TEST(HttpRequestHead, KnowsABrowserFromItsFirstBytes) {
    EXPECT_TRUE(looksLikeHttp("GET / HTTP/1.1"));
    EXPECT_TRUE(looksLikeHttp("HEAD /"));
    EXPECT_FALSE(looksLikeHttp("GET"));
    EXPECT_TRUE(couldBecomeHttp("GE"));
    EXPECT_TRUE(couldBecomeHttp("HEA"));
    EXPECT_FALSE(couldBecomeHttp("GO"));
    EXPECT_FALSE(couldBecomeHttp("TANKDUELS-MODEM CALL\n"));
}

// The wasm entry states its length because its first byte is zero; measured as a C string it would
// be empty.
constexpr std::array<ServedFile, 2> files{{
    {"/index.html", "text/html", "<p>page</p>"},
    {"/game.wasm", "application/wasm", std::string_view("\0asm", 4)},
}};

WebAnswer answer(const std::string& head, bool lastAllowed = false) {
    return answerWebRequest(parseHttpRequest(head), head, files, lastAllowed);
}

// The status line without its line end, or the whole text if there is no line end.
std::string statusOf(const WebAnswer& a) {
    return a.bytes.substr(0, a.bytes.find("\r\n"));
}

// Checks status, closing and upgrade together for each request. Names are matched against the
// list, so a path with dots, plain or percent-encoded, is simply not found. A 404 keeps an
// HTTP/1.1 connection open, whereas HTTP/1.0, "Connection: close" and the 400, 403, 405, 426 and
// 431 answers end it.
TEST(WebPage, AnswersOnlyTheFilesOfItsListAndClosesOnAnyFault) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    // Stops before the blank line that ends a head, so that a row can add an Origin field first.
    // An Origin must agree with the Host h:2301; a request without one is accepted.
    const std::string upgrade = "GET /line HTTP/1.1\r\nHost: h:2301\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key + "\r\n";
    const struct {
        std::string head;
        std::string status;
        bool close;
    } rows[] = {
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        {"GET /index.html?from=title#top HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        {"GET /game.wasm HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405 Method Not Allowed", true},
        {"GET / HTTP/9\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        {"GET / HTTP/1.1\r\nX: " + std::string(maxHttpHead, 'a'), "HTTP/1.1 431 Request Header Fields Too Large",
         true},
        {"GET /line HTTP/1.1\r\n\r\n", "HTTP/1.1 426 Upgrade Required", true},
        {upgrade + "Origin: http://elsewhere.example\r\n\r\n", "HTTP/1.1 403 Forbidden", true},
        {upgrade + "Origin: http://h:2301\r\n\r\n", "HTTP/1.1 101 Switching Protocols", false},
        {upgrade + "\r\n", "HTTP/1.1 101 Switching Protocols", false},
    };
    for (const auto& row : rows) {
        const WebAnswer a = answer(row.head);
        EXPECT_EQ(statusOf(a), row.status) << row.head.substr(0, 60);
        EXPECT_EQ(a.close, row.close) << row.head.substr(0, 60);
        // Only the rows expecting status 101 may hand the connection over to the WebSocket.
        EXPECT_EQ(a.upgrade, row.status.find("101") != std::string::npos) << row.head.substr(0, 60);
    }
    // The accept value is derived from the client's key, which is how a client knows that its own
    // handshake was answered.
    EXPECT_NE(answer(upgrade + "\r\n").bytes.find("Sec-WebSocket-Accept: " + websocket::acceptFor(key)),
              std::string::npos);
    // The last request a connection may make closes it.
    EXPECT_TRUE(answer("GET / HTTP/1.1\r\n\r\n", true).close);
}

// Browsers isolate a page, and so allow it shared memory between threads, only when both
// Cross-Origin headers are present.
TEST(WebPage, AFileComesWithTheHeadersOfAnIsolatedPage) {
    const WebAnswer page = answer("GET / HTTP/1.1\r\n\r\n");
    // The length 11 is that of "<p>page</p>"; the charset is added to the type given in the list.
    for (const char* header :
         {"Content-Type: text/html; charset=utf-8\r\n", "Content-Length: 11\r\n",
          "Cross-Origin-Opener-Policy: same-origin\r\n", "Cross-Origin-Embedder-Policy: require-corp\r\n"})
        EXPECT_NE(page.bytes.find(header), std::string::npos) << header;
    EXPECT_TRUE(page.bytes.ends_with("\r\n\r\n<p>page</p>"));
    const WebAnswer wasm = answer("GET /game.wasm HTTP/1.1\r\n\r\n");
    EXPECT_NE(wasm.bytes.find("Content-Type: application/wasm\r\n"), std::string::npos);
    // The explicit length is needed: a plain literal would stop at the leading zero, and every
    // text ends with an empty string.
    EXPECT_TRUE(wasm.bytes.ends_with(std::string("\0asm", 4)));
    // HEAD: the same head, no body.
    const WebAnswer head = answer("HEAD / HTTP/1.1\r\n\r\n");
    // Ending at the blank line proves that no body follows.
    EXPECT_TRUE(head.bytes.ends_with("Connection: keep-alive\r\n\r\n"));
}

}  // namespace
}  // namespace td::line
