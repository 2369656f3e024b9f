// The modem's ways of asking a router for a forward, against fake routers on
// loopback that answer as badly as real ones may: garbage, late, for another
// request, with another port, with a refusal, or not at all. Each ends with a
// forward or a reason, within its time-out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "host/ports/router/pcp_message.h"
#include "host/ports/router/port_mapper.h"
#include "support/wait.h"

namespace td::line {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A router's UDP port on a loopback address: every datagram that comes in is
// kept and handed to `answer`, whose datagrams go back to the sender.
class FakeRouter {
public:
    using Answer = std::function<std::vector<Bytes>(const Bytes& request, int copy)>;

    // Port 0 takes a free port, which port() then tells. If the address is taken, fd_ goes back to
    // -1 and no thread starts; natPmpRouter() relies on up() showing this to try the next address.
    FakeRouter(const std::string& address, int port, Answer answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // Reads back the port the system chose when 0 was asked for.
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        // The serving thread sleeps in poll() without a time limit, so the destructor needs a
        // descriptor of its own to wake it.
        if (::pipe(stop_) != 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeRouter() {
        // One byte in the pipe ends serve(). The join comes before the closes, so the thread never
        // polls a descriptor number that has been closed or reused.
        if (thread_.joinable()) {
            [[maybe_unused]] auto n = ::write(stop_[1], "x", 1);
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    bool up() const { return fd_ >= 0; }
    int port() const { return port_; }
    // Returns a copy, since serve() may be adding to the list at the same time.
    std::vector<Bytes> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (true) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // The stop pipe is looked at before the socket, so a datagram that is still waiting at
            // the end gets no answer.
            if (::poll(p, 2, -1) < 0 || p[1].revents) return;
            Bytes in(2048);
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(fd_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) continue;
            // Cuts the buffer to the datagram's real length, which the tests compare with the size
            // of a MAP request.
            in.resize(static_cast<std::size_t>(n));
            int copy = 0;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(in);
                // Counts from 1 over all requests to this router, so a callback can stay silent
                // for early copies.
                copy = static_cast<int>(requests_.size());
            }
            // Runs outside the lock, on the copy in `in`. Each element leaves as a datagram of its
            // own, in order; an empty list is silence.
            for (const Bytes& out : answer_(in, copy))
                ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    Answer answer_;
    int fd_ = -1, port_ = 0;
    // The read end is [0], polled by serve(); the write end is [1], used by the destructor.
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Bytes> requests_;
};

std::uint32_t ipv4(const char* text) {
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Network order, high byte first: 0x08 0xFD gives 2301. The caller makes sure that both bytes
// exist.
unsigned get16(const Bytes& b, std::size_t at) {
    return static_cast<unsigned>(b[at]) << 8 | b[at + 1];
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(get16(b, at)) << 16 | get16(b, at + 2);
}

// --- PCP -------------------------------------------------------------------

// The router's answer to a MAP request, as its fields say (0: keep the asked).
Bytes pcpAnswer(const Bytes& request, int result, int externalPort = 0,
                const char* outside = "198.51.100.7") {
    pcp::MapReply r;
    r.result = result;
    // Grants 600 s whatever was asked, so a test can tell the granted time from the 1200 s
    // requested. A lifetime of 0 is a removal and is answered with 0.
    r.lifetime_s = get32(request, 4) ? 600 : 0;
    // The client takes an answer only if nonce and inside port match its request, so both are
    // copied from where the request has them.
    std::copy_n(request.begin() + 24, 12, r.nonce.begin());
    r.internalPort = static_cast<int>(get16(request, 40));
    r.externalPort = externalPort ? externalPort : static_cast<int>(get16(request, 42));
    r.externalAddress = pcp::mappedIpv4(ipv4(outside));
    return pcp::encodeMapReply(r);
}

TEST(RouterReplies, PcpTakesOnlyTheAnswerAndSaysWhyThereIsNone) {
    using Answers = std::vector<Bytes>;
    // Byte 30 lies within the nonce (24 to 35). The port and address differ from the right ones
    // too, so taking this answer by mistake would show in the checks.
    auto otherNonce = [](Bytes request) {
        request[30] ^= 0xff;
        return pcpAnswer(request, 0, 50000, "203.0.113.9");
    };
    struct Case {
        const char* what;
        FakeRouter::Answer answer;
        std::chrono::milliseconds timeout;
        // Also selects the checks: 0 expects no mapping and compares the reason, any other value
        // is the outside port expected.
        int port;         // 0: no forward
        std::string why;  // when none
    };
    const Case cases[] = {
        {"a router that gives the port asked for",
         [](const Bytes& q, int) { return Answers{pcpAnswer(q, 0)}; }, 2000ms, 2301, ""},
        {"a router that gives another port",
         [](const Bytes& q, int) { return Answers{pcpAnswer(q, 0, 40123)}; }, 2000ms, 40123, ""},
        {"a router that refuses", [](const Bytes& q, int) { return Answers{pcpAnswer(q, 2)}; }, 2000ms, 0,
         "the router refused - not authorised (result 2)"},
        {"a router out of room", [](const Bytes& q, int) { return Answers{pcpAnswer(q, 8)}; }, 2000ms, 0,
         "the router has no room for another forward (result 8)"},
        {"a router that gives no outside port",
         [](const Bytes& q, int) {
             Bytes a = pcpAnswer(q, 0);
             // Zeroed by hand, because pcpAnswer() reads a port of 0 as "keep the one asked for".
             a[42] = a[43] = 0;
             return Answers{a};
         },
         2000ms, 0, "the router answered with no outside port"},
        {"answers to another request first, then ours",
         [&](const Bytes& q, int) {
             Bytes otherOp = pcpAnswer(q, 0);
             // The answer bit with opcode 2 instead of MAP's 1; the nonce and the rest still
             // match, so the opcode alone has to rule it out.
             otherOp[1] = 0x80 | 2;
             return Answers{otherNonce(q), otherOp, pcpAnswer(q, 0)};
         },
         2000ms, 2301, ""},
        {"garbage first, then the answer",
         [](const Bytes& q, int) {
             // The first is too short to read; the second has a full MAP answer's length but an
             // impossible version, 0xff.
             return Answers{Bytes{1, 2, 3}, Bytes(60, 0xff), pcpAnswer(q, 0)};
         },
         2000ms, 2301, ""},
        // Late: the first two copies of the request get nothing; the third is answered.
        {"a router that answers only the third copy",
         [](const Bytes& q, int copy) { return copy < 3 ? Answers{} : Answers{pcpAnswer(q, 0)}; }, 2000ms,
         2301, ""},
        {"a router that answers only garbage",
         [&](const Bytes& q, int) {
             // Neither datagram may end the wait. The reason then differs from a silent router's:
             // it goes on to say that something was passed over.
             return Answers{Bytes{0xde, 0xad}, otherNonce(q)};
         },
         300ms, 0, "no answer from the router in 300 ms - passed over"},
        {"a silent router", [](const Bytes&, int) { return Answers{}; }, 300ms, 0,
         "no answer from the router in 300 ms"},
        {"a router that speaks only the older protocol",
         [](const Bytes&, int) {
             // Version 0 with result 1 is how a NAT-PMP router turns down a version it does not
             // know. It ends the attempt at once, without waiting out the 2000 ms.
             return Answers{Bytes{0, 0x80, 0, 1, 0, 0, 0, 9}};
         },
         2000ms, 0, "the router speaks only NAT-PMP"},
    };
    for (const auto& c : cases) {
        // A new router for each case, so the copy count starts at 1 again.
        FakeRouter router("127.0.0.1", 0, c.answer);
        ASSERT_TRUE(router.up());
        auto pcp = pcpProtocol(c.timeout, HostPort{"127.0.0.1", router.port()});
        std::string why;
        const auto mapping = pcp->map(2301, 1200, why);
        if (c.port == 0) {
            EXPECT_FALSE(mapping) << c.what;
            // Only the beginning is compared, so the reason may go on with details, as after
            // "passed over".
            EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.what << ": " << why;
            continue;
        }
        ASSERT_TRUE(mapping) << c.what << ": " << why;
        EXPECT_EQ(mapping->method, "PCP");
        EXPECT_EQ(mapping->externalAddress, "198.51.100.7") << c.what;
        EXPECT_EQ(mapping->externalPort, c.port) << c.what;
        EXPECT_EQ(mapping->lifetime_s, 600) << c.what;
    }
}

// The request says who asks (the address the router sees), renewals ask for
// the port the router gave, and the removal is a lifetime of 0, all under the
// one nonce by which the router knows the forward.
TEST(RouterReplies, PcpRenewsAndRemovesTheForwardItWasGiven) {
    // Gives a port other than the 2301 asked for, so that a renewal shows which of the two it
    // suggests.
    FakeRouter router("127.0.0.1", 0,
                      [](const Bytes& q, int) { return std::vector<Bytes>{pcpAnswer(q, 0, 40123)}; });
    ASSERT_TRUE(router.up());
    auto pcp = pcpProtocol(2000ms, HostPort{"127.0.0.1", router.port()});
    std::string why;
    const auto mapping = pcp->map(2301, 1200, why);
    ASSERT_TRUE(mapping) << why;
    // The same arguments as the first time: the 40123 expected in this request can only come from
    // what the protocol object kept.
    ASSERT_TRUE(pcp->map(2301, 1200, why)) << why;
    pcp->unmap(*mapping, 2301);

    const auto sent = router.requests();
    // Three calls, three requests: each is answered promptly, so no repeat is sent. There is no
    // wait here, so unmap() must not return before its request has reached the router.
    ASSERT_EQ(sent.size(), 3u);
    const Bytes loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
    // By position: the first request, the renewal, the removal.
    const int lifetimes[] = {1200, 1200, 0}, suggested[] = {2301, 40123, 40123};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].size(), pcp::mapSize);
        EXPECT_EQ(sent[i][0], 2);
        EXPECT_EQ(sent[i][1], pcp::opMap);
        EXPECT_EQ(get32(sent[i], 4), static_cast<std::uint32_t>(lifetimes[i])) << i;
        EXPECT_EQ(Bytes(sent[i].begin() + 8, sent[i].begin() + 24), loopback) << i;
        // The client picks the nonce itself, so the test cannot know its value and compares each
        // request with the first.
        EXPECT_TRUE(std::equal(sent[i].begin() + 24, sent[i].begin() + 36, sent[0].begin() + 24)) << i;
        EXPECT_EQ(sent[i][36], pcp::protocolTcp);
        EXPECT_EQ(get16(sent[i], 40), 2301u);
        EXPECT_EQ(get16(sent[i], 42), static_cast<unsigned>(suggested[i])) << i;
    }
    // The last 16 bytes of the request, from 44 to 59, are the suggested outside address; the
    // removal names the one the router gave.
    EXPECT_EQ(pcp::addressText(*reinterpret_cast<const pcp::Address*>(sent[2].data() + 44)), "198.51.100.7");
}

// The inner block takes a port and gives it up again, so a datagram sent there is refused by the
// system. The time-out of 60 s is far from being reached: the reason has to come from that
// refusal.
TEST(RouterReplies, PcpToAPortNobodyListensOnEndsAtOnce) {
    int port = 0;
    {
        FakeRouter gone("127.0.0.1", 0, [](const Bytes&, int) { return std::vector<Bytes>{}; });
        port = gone.port();
    }
    auto pcp = pcpProtocol(std::chrono::milliseconds(60000), HostPort{"127.0.0.1", port});
    std::string why;
    EXPECT_FALSE(pcp->map(2301, 1200, why));
    EXPECT_EQ(why, "the router does not answer on its port");
}

// --- NAT-PMP ---------------------------------------------------------------

// The library always asks at the protocol's port, 5351; each test's router
// takes an address of its own in 127/8, so that runs side by side do not meet.
std::unique_ptr<FakeRouter> natPmpRouter(FakeRouter::Answer answer, std::string& address) {
    const unsigned pid = static_cast<unsigned>(::getpid());
    for (unsigned i = 0; i < 200; ++i) {
        // Process 12345 gets 127.49.57.x: 12345 >> 8 is 48, plus 1, and 12345 % 256 is 57. The
        // last part starts at 2 and moves by 37 modulo 250; as 37 and 250 share no factor, the 200
        // tries are all different.
        address = "127." + std::to_string(1 + (pid >> 8) % 250) + "." + std::to_string(pid % 256) + "." +
                  std::to_string(2 + (i * 37) % 250);
        auto router = std::make_unique<FakeRouter>(address, pcp::serverPort, answer);
        if (router->up()) return router;
    }
    return nullptr;
}

// Answers both requests the library makes: opcode 0 asks for the outside address and gets 12
// bytes, a mapping request gets 16. As in pcpAnswer(), an outside port of 0 keeps the one asked
// for.
Bytes natPmpAnswer(const Bytes& request, int result, int externalPort = 0, int lifetime_s = 600) {
    if (request.size() >= 2 && request[1] == 0)  // the outside address
        return {0, 0x80, 0, static_cast<std::uint8_t>(result), 0, 0, 0, 9, 198, 51, 100, 7};
    Bytes a = {0, static_cast<std::uint8_t>(0x80 | request[1]), 0, static_cast<std::uint8_t>(result), 0, 0, 0,
               9};
    // In a mapping request the inside port is at bytes 4 and 5 and the wanted outside port at 6
    // and 7.
    a.insert(a.end(), request.begin() + 4, request.begin() + 6);  // the inside port
    const unsigned out = externalPort ? static_cast<unsigned>(externalPort) : get16(request, 6);
    // The lifetime field has four bytes, of which only the lower two are filled: 600 becomes 0, 0,
    // 0x02, 0x58. Values above 65535 would be cut.
    a.insert(a.end(), {static_cast<std::uint8_t>(out >> 8), static_cast<std::uint8_t>(out), 0, 0,
                       static_cast<std::uint8_t>(lifetime_s >> 8), static_cast<std::uint8_t>(lifetime_s)});
    return a;
}

TEST(RouterReplies, NatPmpSaysWhyThereIsNoForwardAndTakesTheGivenPort) {
    using Answers = std::vector<Bytes>;
    struct Case {
        const char* what;
        FakeRouter::Answer answer;
        std::chrono::milliseconds timeout;
        int port;
        std::string why;
    };
    // The refusing router still answers the address request (opcode 0) with success, so the reason
    // can only come from the mapping. The one that grants no time reports success with a lifetime
    // of 0, which must not pass for a forward.
    const Case cases[] = {
        {"a router that gives another port",
         [](const Bytes& q, int) { return Answers{natPmpAnswer(q, 0, 40123)}; }, 2000ms, 40123, ""},
        {"a router that refuses",
         [](const Bytes& q, int) { return Answers{natPmpAnswer(q, q[1] == 0 ? 0 : 2)}; }, 2000ms, 0,
         "the router refused - not authorised"},
        {"a router that grants no time",
         [](const Bytes& q, int) { return Answers{natPmpAnswer(q, 0, 0, 0)}; }, 2000ms, 0,
         "the router granted the forward no time"},
        {"a router that answers garbage",
         [](const Bytes&, int) {
             return Answers{Bytes{7, 7, 7}};
         },
         300ms, 0, "no answer from the router in 300 ms - passed over"},
        {"a silent router", [](const Bytes&, int) { return Answers{}; }, 300ms, 0,
         "no answer from the router in 300 ms"},
    };
    for (const auto& c : cases) {
        std::string address;
        auto router = natPmpRouter(c.answer, address);
        // Skips the whole test, with the cases that remain: having no free address says something
        // about the machine, not about the library.
        if (!router) GTEST_SKIP() << "no free loopback address at port 5351";
        auto natPmp = natPmpProtocol(c.timeout, address);
        std::string why;
        const auto mapping = natPmp->map(2301, 1200, why);
        if (c.port == 0) {
            EXPECT_FALSE(mapping) << c.what;
            EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.what << ": " << why;
            continue;
        }
        ASSERT_TRUE(mapping) << c.what << ": " << why;
        EXPECT_EQ(mapping->externalAddress, "198.51.100.7") << c.what;
        EXPECT_EQ(mapping->externalPort, c.port) << c.what;
        EXPECT_EQ(mapping->lifetime_s, 600) << c.what;
    }
}

// --- UPnP IGD --------------------------------------------------------------

namespace upnp {

// A router's web service on loopback that reads a request and then answers
// with `start` and then `trickle` for as long as it is up: one byte of it a
// tenth of a second, or, flooding, as fast as the reader takes it (up to
// `floodCap` bytes). With no `trickle`, closes after `start`. Counts what went
// out and sees when the reader let go.
class SlowService {
public:
    // 256 MiB, so that a flood ends even if the reader never lets go.
    static constexpr std::size_t floodCap = std::size_t{256} << 20;

    SlowService(std::string start, std::string trickle, bool flood = false)
        : start_(std::move(start)), trickle_(std::move(trickle)), flood_(flood) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(fd_, 4);
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        // Started last, when the socket listens and the members declared after thread_, which
        // serve() uses, have been built.
        thread_ = std::thread([this] { serve(); });
    }
    // The flag and the notify end a trickle in mid-wait, and shutdown() makes a blocked accept()
    // fail so that serve() returns. The socket is closed only after the join.
    ~SlowService() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml"; }
    // Counts the trickle or flood only, not `start`, and counts bytes the system accepted, which
    // the reader may not have read.
    std::size_t sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Waits (boundedly) until the reader has closed its connection.
    bool readerLetGo(std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, within, [&] { return letGo_; });
    }

private:
    void serve() {
        while (true) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char request[4096];
            // What was asked does not matter; the request is only taken in before the answer
            // starts.
            [[maybe_unused]] auto n = ::recv(c, request, sizeof request, 0);
            ::send(c, start_.data(), start_.size(), MSG_NOSIGNAL);
            std::unique_lock lock(mutex_);
            // 64 KB of the first trickle character, since single bytes would be too slow for a
            // flood.
            const std::string burst =
                flood_ ? std::string(64 * 1024, trickle_.empty() ? ' ' : trickle_[0]) : "";
            // An empty trickle ends the loop before its first turn, so the remainder by
            // trickle_.size() is never taken with 0.
            for (std::size_t i = 0; !trickle_.empty() && !stopping_ && sent_ < floodCap;
                 i = (i + 1) % trickle_.size()) {
                // A send can block when the reader takes nothing, so the lock is given up
                // meanwhile; otherwise sent() and the destructor would be stuck as well.
                lock.unlock();
                const ssize_t out = flood_ ? ::send(c, burst.data(), burst.size(), MSG_NOSIGNAL)
                                           : ::send(c, &trickle_[i], 1, MSG_NOSIGNAL);
                lock.lock();
                // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE
                // that would end the test program. The error may come only some sends after the
                // reader closed.
                if (out < 0) {
                    letGo_ = true;
                    cv_.notify_all();
                    break;
                }
                sent_ += static_cast<std::size_t>(out);
                // A wait instead of a sleep, so the destructor can cut the tenth of a second
                // short.
                if (!flood_) cv_.wait_for(lock, 100ms);
            }
            ::close(c);
        }
    }

    std::string start_, trickle_;
    bool flood_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // letGo_ is never reset, so readerLetGo() also succeeds when the reader left before it was
    // called.
    bool stopping_ = false, letGo_ = false;
    std::size_t sent_ = 0;
};

// A gateway's web service on loopback: its description names one WAN IP
// connection whose control URL is itself. Every SOAP action is noted as it
// comes in; an AddPortMapping is held (the answer's header trickles, so the
// library keeps reading) until release(), then all are answered as done.
class Gateway {
public:
    Gateway() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(fd_, 4);
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Gateway() {
        // Has to come first: a thread still holding an AddPortMapping would never get back to
        // accept(), and the join would not end.
        release();
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml"; }
    // Works once for good, as nothing sets the hold again; later AddPortMapping requests are
    // answered directly.
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        cv_.notify_all();
    }
    // Each action with the outside port it names, in the order they came.
    std::vector<std::string> actions() {
        std::lock_guard lock(mutex_);
        return actions_;
    }

private:
    // Takes the first `open` and the next `close` after it: with "#" and a quote,
    // `:1#AddPortMapping"` gives AddPortMapping. Empty if either is missing.
    static std::string between(const std::string& text, const std::string& open, const std::string& close) {
        const auto from = text.find(open);
        if (from == std::string::npos) return "";
        const auto to = text.find(close, from + open.size());
        return to == std::string::npos ? "" : text.substr(from + open.size(), to - from - open.size());
    }

    // The whole request: its header, then as much body as it says.
    static std::string readRequest(int c) {
        std::string in;
        char buffer[4096];
        while (true) {
            const auto end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string length = between(in, "Content-Length: ", "\r\n");
                // The 4 is the blank line that ends the header. Without a length the body counts
                // as empty, as in the request for the description.
                if (in.size() >= end + 4 + (length.empty() ? 0 : std::stoul(length))) return in;
            }
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            // The client closed or the read failed: what has come so far is returned.
            if (n <= 0) return in;
            in.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Serves one connection at a time. While an AddPortMapping is held, a later request waits in
    // the listen queue, so it is noted only after the release.
    void serve() {
        static const std::string description =
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
            "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
            "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
            "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
            "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
            "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
            "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
            "</device></deviceList></device></deviceList></device></root>";
        while (true) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            const std::string request = readRequest(c);
            std::string body = description;
            // The SOAPAction header ends in "#", the action's name and a quote. The request for
            // the description has no "#", gives an empty name and gets the description.
            const std::string action = between(request, "#", "\"");
            if (!action.empty()) {
                {
                    std::lock_guard lock(mutex_);
                    // Noted before the answer is sent, so a held request can be seen already. An
                    // action that names no port leaves a space after its name.
                    actions_.push_back(action + " " + between(request, "<NewExternalPort>", "<"));
                }
                body =
                    "<?xml version=\"1.0\"?><s:Envelope "
                    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
                    action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" +
                    (action == "GetExternalIPAddress"
                         ? "<NewExternalIPAddress>198.51.100.7</NewExternalIPAddress>"
                         : "") +
                    "</u:" + action + "Response></s:Body></s:Envelope>";
            }
            const std::string status = "HTTP/1.1 200 OK\r\n";
            ::send(c, status.data(), status.size(), MSG_NOSIGNAL);
            if (action == "AddPortMapping") {
                std::unique_lock lock(mutex_);
                // Each turn sends one more header line, so the client keeps receiving without
                // getting to the end of the header. The wait gives up the mutex, which lets
                // release() in.
                while (held_) {
                    ::send(c, "X-Wait: 1\r\n", 11, MSG_NOSIGNAL);
                    cv_.wait_for(lock, 100ms);
                }
            }
            // The blank line that ends the header is sent only here, so a held answer cannot be
            // complete before the release.
            const std::string rest =
                "Content-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
            ::send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = true;
    std::vector<std::string> actions_;
};

}  // namespace upnp

// What a device says in place of a description: the game reads at most 64 KB
// of it, within the mapper's wait, and lets go of it then; the reason says what
// was wrong.
TEST(RouterReplies, UpnpReadsLittleOfAHostileDescriptionAndLetsGoOfIt) {
    // Gives no Content-Length, so the body lasts until the connection closes and nothing tells the
    // reader its size.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n<root>";
    // The description itself is well formed, but its control URL names a host other than the
    // loopback address it was read from.
    const std::string elsewhere =
        "HTTP/1.1 200 OK\r\n\r\n<root><device><serviceList><service><serviceType>"
        "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>"
        "http://192.0.2.9:80/ctl</controlURL></service></serviceList></device></root>";
    struct Case {
        const char* what;
        std::string start, trickle;
        bool flood;
        std::string why;
    };
    // The length of 100000 is over the 64 KB limit (65536) although only a few bytes follow, so
    // the reason has to come from the header's claim.
    const Case cases[] = {
        // Every byte comes soon after the last, so only the mapper's own bound ends it.
        {"a description trickled for ever", head, "<x/>", false, "the router took longer than 4 s to answer"},
        {"a description flooded for ever", head, "<x/>", true, "the router's answer is longer than 64 KB"},
        {"a description said to be long", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<root>", "",
         false, "the router's answer is longer than 64 KB"},
        {"an answer that is no description", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ngarbage", "", false,
         "a device answered but is no internet gateway"},
        {"a description that sends commands elsewhere", elsewhere, "", false,
         "the router's description sends its commands to another machine"},
    };
    for (const auto& c : cases) {
        upnp::SlowService router(c.start, c.trickle, c.flood);
        // Given the description's address directly. The 200 ms is not what ends the trickle: the
        // expected reason names 4 s.
        auto igd = upnpIgdProtocol(200ms, router.url());
        std::string why;
        EXPECT_FALSE(igd->map(2301, 1200, why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // Without a trickle the service closes the connection itself and never notes that the
        // reader let go.
        if (c.trickle.empty()) continue;
        // The game let go of the device when it stopped waiting, having read little.
        EXPECT_TRUE(router.readerLetGo(2s)) << c.what;
        // Far more than 64 KB, because bytes lying in the socket buffers count as sent; still far
        // below the flood's cap of 256 MiB.
        EXPECT_LT(router.sent(), std::size_t{16} << 20) << c.what;
    }
}

// The forward is removed when the game stops even though the router held up
// the request that made it: the removal waits for that request to end.
TEST(RouterReplies, UpnpRemovesAForwardTheRouterGaveAfterItWasGivenUpOn) {
    upnp::Gateway router;
    auto igd = upnpIgdProtocol(200ms, router.url());
    std::string why;
    // The router holds its answer, so this gives up after 4 s while the request itself is still
    // under way.
    EXPECT_FALSE(igd->map(2301, 1200, why));
    EXPECT_EQ(why, "the router took longer than 4 s to answer");
    // Made by hand, since map() gave no mapping to pass on. The outside port is the one the router
    // was asked for.
    Mapping mapping;
    mapping.method = "UPnP IGD";
    mapping.externalPort = 2301;
    // Called while the router still holds the first request, so it has to come back without the
    // removal being done; the release only follows after it.
    igd->unmap(mapping, 2301);
    router.release();
    ASSERT_TRUE(td::testing::waitUntil(
        [&] {
            const auto a = router.actions();
            return std::find(a.begin(), a.end(), "DeletePortMapping 2301") != a.end();
        },
        30.0))
        << ::testing::PrintToString(router.actions());
    const auto actions = router.actions();
    ASSERT_FALSE(actions.empty());
    // The order is the point: a removal that overtook the request would leave the forward
    // standing. Other actions may come between the two.
    EXPECT_EQ(actions.front(), "AddPortMapping 2301");
    EXPECT_EQ(actions.back(), "DeletePortMapping 2301");
}
}  // namespace
}  // namespace td::line
