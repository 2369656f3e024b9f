// The modem and browsers over loopback: the page's files on the port that takes
// calls, each fault answered and closed, and the page's WebSocket a caller
// that rings, is answered, carries the line and hears BUSY.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <string>

#include "host/net/websocket.h"
#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;
using testing::RecordingListener;
using testing::typeInto;

constexpr std::array<ServedFile, 1> files{{{"/index.html", "text/html", "<p>page</p>"}}};

struct Modem {
    Modem() {
        ModemConfig config;
        config.listenAt = HostPort{"127.0.0.1", 0};
        config.webFiles = files;
        config.webRequestWait = 300ms;
        config.identifyWait = 100ms;
        transport = std::make_unique<ModemTransport>(config, true);
        transport->open({"COM1", 9600}, game);
    }
    ~Modem() { transport->close(); }
    RecordingListener game;
    std::unique_ptr<ModemTransport> transport;
};

// A browser's connection, played by the test.
class Visitor {
public:
    explicit Visitor(const std::string& address) {
        std::string why;
        fd_ = startConnect(*parseHostPort(address), why);
        pollfd w{fd_, POLLOUT, 0};
        ::poll(&w, 1, 5000);
    }
    ~Visitor() { closeFd(fd_); }
    void send(std::string_view data) { ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size())); }
    // Reads until `needle` has come (true), the other side closed or 5 s passed.
    bool readUntil(std::string_view needle) {
        while (got_.find(needle) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    bool closedByOtherSide() {
        while (readSome()) {
        }
        return eof_;
    }
    std::string& got() { return got_; }

private:
    bool readSome() {
        if (eof_) return false;
        pollfd r{fd_, POLLIN, 0};
        if (::poll(&r, 1, 5000) != 1) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        got_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    std::string got_;
    bool eof_ = false;
};

TEST(ModemBrowsers, EachFaultyRequestIsAnsweredAndClosedWithoutRinging) {
    Modem m;
    const std::string address = m.transport->listeningAddress();
    const struct {
        const char* what;
        std::string sent;
        std::string status;  // empty: closed without a word
    } rows[] = {
        {"an unknown path", "GET /secret HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"a path up the tree", "GET /../../etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"huge headers", "GET / HTTP/1.1\r\nCookie: " + std::string(3 * maxHttpHead, 'c'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a slow caller", "GET / HTTP/1.1\r\nHost: h\r\n", "HTTP/1.1 408 Request Timeout"},
        {"GET and nothing more", "GET", "HTTP/1.1 408 Request Timeout"},
        {"a broken request line", "GET  / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& row : rows) {
        Visitor v(address);
        v.send(row.sent);
        EXPECT_TRUE(v.closedByOtherSide()) << row.what;
        EXPECT_TRUE(v.got().starts_with(row.status)) << row.what << ": " << v.got().substr(0, 80);
    }
    EXPECT_EQ(m.game.bytes().find("RING"), std::string::npos);
    // The modem still answers afterwards.
    Visitor after(address);
    after.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(after.readUntil("<p>page</p>"));
    // A browser opens a connection ahead of need and says nothing on it: from
    // a host loading the page, that is no plain caller, and it never rings.
    Visitor spare(address);
    EXPECT_TRUE(spare.closedByOtherSide());
    EXPECT_EQ(spare.got(), "");
    EXPECT_EQ(m.game.bytes().find("RING"), std::string::npos);
}

TEST(ModemBrowsers, AConnectionMakesItsFewRequestsThenIsClosed) {
    Modem m;
    Visitor v(m.transport->listeningAddress());
    std::string all;
    for (int i = 0; i < maxRequestsPerVisitor + 2; ++i) all += "GET / HTTP/1.1\r\n\r\n";
    v.send(all);  // sent in one go: answered one after the other
    EXPECT_TRUE(v.closedByOtherSide()) << v.got().size();
    std::size_t answers = 0;
    for (std::size_t at = v.got().find("200 OK"); at != std::string::npos; at = v.got().find("200 OK", at + 1))
        ++answers;
    EXPECT_EQ(answers, std::size_t(maxRequestsPerVisitor));
    EXPECT_TRUE(v.got().ends_with("Connection: close\r\n\r\n<p>page</p>"));
}

std::string upgrade(const std::string& address) {
    return websocket::clientHandshake(address, "/line", websocket::keyFrom({}));
}

std::string clientFrame(websocket::Opcode op, std::string_view payload) {
    return websocket::encodeFrame(op, payload, true, std::array<std::uint8_t, 4>{1, 2, 3, 4});
}

TEST(ModemBrowsers, ThePagesLineRingsCarriesTheGameAndHearsBusy) {
    Modem m;
    const std::string address = m.transport->listeningAddress();
    Visitor page(address);
    page.send(upgrade(address));
    ASSERT_TRUE(page.readUntil("TANKDUELS-MODEM RINGING\n"));
    EXPECT_TRUE(page.got().starts_with("HTTP/1.1 101 Switching Protocols\r\n"));
    ASSERT_TRUE(m.game.waitFor("RING"));
    ASSERT_TRUE(typeInto(*m.transport, "ATA\r"));
    ASSERT_TRUE(m.game.waitFor("CONNECT 9600"));
    ASSERT_TRUE(page.readUntil("TANKDUELS-MODEM CONNECT\n"));

    // The line's bytes go as binary messages both ways.
    page.got().clear();
    page.send(clientFrame(websocket::Opcode::binary, "&\r"));
    EXPECT_TRUE(m.game.waitFor("&\r"));
    ASSERT_TRUE(typeInto(*m.transport, "!320,175,0@"));
    ASSERT_TRUE(page.readUntil("!320,175,0@"));
    std::vector<websocket::Message> messages;
    websocket::Decoder client(websocket::Decoder::Role::client);
    ASSERT_TRUE(client.receive(page.got(), messages));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().opcode, websocket::Opcode::binary);

    // A second page while the call is up: told BUSY, then closed.
    Visitor second(address);
    second.send(upgrade(address));
    EXPECT_TRUE(second.readUntil("TANKDUELS-MODEM BUSY\n"));
    EXPECT_TRUE(second.closedByOtherSide());

    // The page hangs up: the game hears it as any caller's hang-up.
    page.send(clientFrame(websocket::Opcode::close, websocket::closePayload(1001)));
    EXPECT_TRUE(m.game.waitForHangUp());
    EXPECT_TRUE(m.game.waitFor("NO CARRIER"));
}

}  // namespace
}  // namespace td::line
