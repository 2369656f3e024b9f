// The virtual modem with the rest of the world: plain TCP and telnet peers on
// either end of a call, itself, and names that take long to look up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "host/ports/modem/modem_greeting.h"
#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;
using testing::RecordingListener;
using testing::typeInto;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A raw TCP end played by the test: a caller, or a listener that takes one call.
class RawPeer {
public:
    static RawPeer calling(const std::string& address) {
        RawPeer p;
        auto where = parseHostPort(address);
        std::string why;
        p.fd_ = startConnect(*where, why);
        pollfd w{p.fd_, POLLOUT, 0};
        ::poll(&w, 1, 5000);
        return p;
    }
    static RawPeer listening() {
        RawPeer p;
        std::string why;
        p.listener_ = listenOn({"127.0.0.1", 0}, why);
        return p;
    }
    RawPeer(RawPeer&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)), listener_(std::exchange(o.listener_, -1)) {}
    ~RawPeer() {
        closeFd(fd_);
        closeFd(listener_);
    }
    std::string address() const { return localAddressOf(listener_); }
    bool accept() {
        pollfd r{listener_, POLLIN, 0};
        if (::poll(&r, 1, 5000) != 1) return false;
        fd_ = acceptOne(listener_);
        return fd_ >= 0;
    }
    bool send(std::string_view data) {
        while (!data.empty()) {
            pollfd w{fd_, POLLOUT, 0};
            if (::poll(&w, 1, 5000) != 1) return false;
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads until `needle` has arrived (true) or 5 s pass (false).
    bool readUntil(std::string_view needle) {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (got_.find(needle) == std::string::npos) {
            if (!readSome(until)) return false;
        }
        return true;
    }
    // Reads whatever comes within `wait` (for checking that nothing does).
    void readFor(std::chrono::milliseconds wait) {
        auto until = std::chrono::steady_clock::now() + wait;
        while (readSome(until)) {
        }
    }
    bool closedByOtherSide() {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (readSome(until)) {
        }
        return eof_;
    }
    std::string& got() { return got_; }
    int fd() const { return fd_; }

private:
    RawPeer() = default;
    bool readSome(std::chrono::steady_clock::time_point until) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || eof_) return false;
        pollfd r{fd_, POLLIN, 0};
        if (::poll(&r, 1, static_cast<int>(left.count())) != 1) return false;
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        got_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    int listener_ = -1;
    std::string got_;
    bool eof_ = false;
};

struct Modem {
    explicit Modem(ModemConfig config = {}, std::string port = "COM1") {
        if (!config.listenAt) config.listenAt = HostPort{"127.0.0.1", 0};
        config.greetingWait = 300ms;
        transport = std::make_unique<ModemTransport>(config, true);
        transport->open({std::move(port), 9600}, game);
    }
    ~Modem() { transport->close(); }
    bool type(std::string_view text) { return typeInto(*transport, text); }
    std::string number() const { return transport->listeningAddress(); }
    RecordingListener game;
    std::unique_ptr<ModemTransport> transport;
};

ModemConfig styled(CallStyle style) {
    ModemConfig config;
    config.outgoing = style;
    return config;
}

// Two Tank Duels modems say their players' names as they greet each other:
// each side's CONNECT, ATI and title say whom the call is with, until it ends.
TEST(ModemPeers, TwoTankDuelsModemsSayTheirPlayersNames) {
    ModemConfig alice, bob;
    alice.playerName = "alice on gamebox";
    bob.playerName = "bob on laptop";
    Modem a(alice), b(bob, "COM2");
    ASSERT_TRUE(a.type("ATS12=10\r") && a.game.waitFor("OK"));
    ASSERT_TRUE(a.type("ATD" + b.number() + "\r"));
    ASSERT_TRUE(b.game.waitFor("RING"));
    EXPECT_TRUE(b.transport->status().starts_with("modem: ringing, call from alice on gamebox at 127.0.0.1:"))
        << b.transport->status();
    ASSERT_TRUE(b.type("ATA\r"));
    EXPECT_TRUE(b.game.waitFor("\r\nCONNECT 9600 - player alice on gamebox\r\n"));
    EXPECT_TRUE(a.game.waitFor("\r\nCONNECT 9600 - player bob on laptop\r\n"));
    EXPECT_EQ(a.transport->status(), "modem: connected to bob on laptop at " + b.number());

    std::this_thread::sleep_for(300ms);  // the escape's guard time
    ASSERT_TRUE(a.type("+++"));
    ASSERT_TRUE(a.game.waitFor("\r\nOK\r\n"));
    ASSERT_TRUE(a.type("ATI\r"));
    EXPECT_TRUE(a.game.waitFor("other player bob on laptop\r\n"));
    ASSERT_TRUE(a.type("ATH\r"));
    ASSERT_TRUE(a.game.waitForHangUp());
    a.game.take();
    ASSERT_TRUE(a.type("ATI\r"));
    ASSERT_TRUE(a.game.waitFor("speed 9600"));
    EXPECT_EQ(a.game.take().find("other player"), std::string::npos);
    EXPECT_EQ(a.transport->status().find("bob"), std::string::npos) << a.transport->status();
}

// What a far modem calls its player is only shown: its control characters
// become blanks, CONNECT keeps to the modem's safe characters, and a line too
// long for any name names nobody.
TEST(ModemPeers, AFarModemsNameIsShownAsTextOnly) {
    struct Case {
        std::string nameLine, status, connect;
    };
    const Case cases[] = {
        {"TANKDUELS-MODEM NAME \x1b[2J<b>\x07mallory\r\n", "[2J<b> mallory",
         "CONNECT 9600 - player [2J b  mallory\r\n"},
        {"TANKDUELS-MODEM NAME " + std::string(100, 'x') + "\n", "", "CONNECT 9600\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Modem m;
        RawPeer caller = RawPeer::calling(m.number());
        ASSERT_TRUE(caller.send(std::string(greetingCall) + c.nameLine));
        ASSERT_TRUE(m.game.waitFor("RING"));
        const std::string status = m.transport->status();
        EXPECT_EQ(status.substr(0, status.rfind(" 127.0.0.1:")),
                  "modem: ringing, call from" + (c.status.empty() ? "" : " " + c.status + " at"));
        ASSERT_TRUE(m.type("ATA\r"));
        EXPECT_TRUE(m.game.waitFor("\r\n" + c.connect));
        // It heard that a modem rings, with this modem's (empty) name.
        EXPECT_TRUE(caller.readUntil(std::string(greetingRinging) + std::string(greetingNamePrefix) + "\n"));
    }
}

TEST(ModemPeers, PlainCallerHearsNothingButThePlayersBytes) {
    Modem m;
    RawPeer caller = RawPeer::calling(m.number());
    ASSERT_TRUE(m.game.waitFor("RING"));
    ASSERT_TRUE(m.type("ATA\r"));
    ASSERT_TRUE(m.game.waitFor("CONNECT 9600"));
    ASSERT_TRUE(m.type("hello"));
    ASSERT_TRUE(caller.readUntil("hello"));
    EXPECT_EQ(caller.got(), "hello");  // no greeting, no status line
    ASSERT_TRUE(caller.send(bytes({'&', 0, 255, '\r'})));
    EXPECT_TRUE(m.game.waitFor(bytes({'&', 0, 255, '\r'})));
}

TEST(ModemPeers, BusyAndUnansweredPlainCallersFindTheLineClosed) {
    ModemTiming quick;
    quick.ringInterval_s = 0.05;
    quick.unansweredRings = 2;
    ModemConfig config;
    config.timing = quick;
    Modem m(config);
    RawPeer first = RawPeer::calling(m.number());
    ASSERT_TRUE(m.game.waitFor("RING"));
    RawPeer second = RawPeer::calling(m.number());
    EXPECT_TRUE(second.closedByOtherSide());
    EXPECT_EQ(second.got(), "");
    EXPECT_TRUE(first.closedByOtherSide());  // rang out
    EXPECT_EQ(first.got(), "");
}

TEST(ModemPeers, PlainCalleeWithTheOptionConnectsAtOnce) {
    Modem m(styled(CallStyle::plain));
    RawPeer callee = RawPeer::listening();
    ASSERT_TRUE(m.type("ATD" + callee.address() + "\r"));
    ASSERT_TRUE(callee.accept());
    ASSERT_TRUE(m.game.waitFor("\r\nCONNECT 9600\r\n"));
    ASSERT_TRUE(m.type("xy"));
    ASSERT_TRUE(callee.readUntil("xy"));
    EXPECT_EQ(callee.got(), "xy");
    ASSERT_TRUE(callee.send("back"));
    EXPECT_TRUE(m.game.waitFor("back"));
}

TEST(ModemPeers, PlainCalleeWithoutTheOptionConnectsAfterTheWait) {
    // Silent: CONNECT once the wait for a greeting is over, saying why.
    Modem m;
    RawPeer silent = RawPeer::listening();
    ASSERT_TRUE(m.type("ATD" + silent.address() + "\r"));
    ASSERT_TRUE(silent.accept());
    ASSERT_TRUE(m.game.waitFor("\r\nCONNECT 9600 - " + silent.address() + " is no Tank Duels modem\r\n"));
    ASSERT_TRUE(m.type("go"));
    ASSERT_TRUE(silent.readUntil("go"));
    // It heard the modem's greeting and its (here empty) name line, then the game.
    EXPECT_EQ(silent.got(), std::string(greetingCall) + std::string(greetingNamePrefix) + "\ngo");
}

TEST(ModemPeers, PlainCalleeThatSpeaksFirstConnectsAtOnce) {
    // Its words are the first data.
    Modem m;
    RawPeer talker = RawPeer::listening();
    ASSERT_TRUE(m.type("ATD" + talker.address() + "\r"));
    ASSERT_TRUE(talker.accept());
    ASSERT_TRUE(talker.send("welcome\r\n"));
    ASSERT_TRUE(
        m.game.waitFor("CONNECT 9600 - " + talker.address() + " is no Tank Duels modem\r\nwelcome\r\n"));
}

TEST(ModemPeers, TelnetCallerIsAnsweredAndEscaped) {
    Modem m;
    RawPeer caller = RawPeer::calling(m.number());
    using namespace telnet;
    ASSERT_TRUE(caller.send(
        bytes({IAC, DO, optBinary, IAC, WILL, optBinary, IAC, WILL, 24, IAC, DO, optSuppressGoAhead})));
    // Answered while it rings.
    ASSERT_TRUE(caller.readUntil(bytes({IAC, WILL, optSuppressGoAhead})));
    EXPECT_EQ(caller.got(), bytes({IAC, WILL, optBinary, IAC, DO, optBinary, IAC, DONT, 24, IAC, WILL,
                                   optSuppressGoAhead}));
    ASSERT_TRUE(m.game.waitFor("RING"));
    ASSERT_TRUE(m.type("ATA\r"));
    ASSERT_TRUE(m.game.waitFor("CONNECT 9600\r\n"));
    m.game.take();
    caller.got().clear();
    ASSERT_TRUE(caller.send(bytes({'a', IAC, IAC, 'b', IAC, WONT, 24, IAC, 241, 'c'})));
    ASSERT_TRUE(m.game.waitFor("c"));
    EXPECT_EQ(m.game.take(), bytes({'a', 255, 'b', 'c'}));
    ASSERT_TRUE(m.type(bytes({'x', 255, 'y'})));
    ASSERT_TRUE(caller.readUntil("y"));
    EXPECT_EQ(caller.got(), bytes({'x', 255, 255, 'y'}));
}

TEST(ModemPeers, TelnetOptionOffersAndEscapes) {
    Modem m(styled(CallStyle::telnet));
    RawPeer callee = RawPeer::listening();
    ASSERT_TRUE(m.type("ATD" + callee.address() + "\r"));
    ASSERT_TRUE(callee.accept());
    ASSERT_TRUE(m.game.waitFor("\r\nCONNECT 9600\r\n"));
    using namespace telnet;
    ASSERT_TRUE(callee.readUntil(bytes({IAC, DO, optSuppressGoAhead})));
    EXPECT_EQ(callee.got(), bytes({IAC, WILL, optBinary, IAC, DO, optBinary, IAC, WILL, optSuppressGoAhead,
                                   IAC, DO, optSuppressGoAhead}));
    callee.got().clear();
    // Its agreement is not answered again; its data arrives clean.
    ASSERT_TRUE(callee.send(bytes({IAC, DO, optBinary, IAC, WILL, optBinary, 'k', IAC, IAC})));
    ASSERT_TRUE(m.game.waitFor(bytes({'k', 255})));
    ASSERT_TRUE(m.type(bytes({255})));
    ASSERT_TRUE(callee.readUntil(bytes({255, 255})));
    EXPECT_EQ(callee.got(), bytes({255, 255}));
}

TEST(ModemPeers, HostileTelnetInputLeavesTheCallWorking) {
    Modem m;
    RawPeer caller = RawPeer::calling(m.number());
    using namespace telnet;
    ASSERT_TRUE(caller.send(bytes({IAC, DO, optBinary})));
    ASSERT_TRUE(m.game.waitFor("RING"));
    ASSERT_TRUE(m.type("ATA\r"));
    ASSERT_TRUE(m.game.waitFor("CONNECT 9600\r\n"));
    m.game.take();
    // A megabyte of requests that each want an answer, then a subnegotiation
    // that runs on for a megabyte: the answers come, nothing reaches the game.
    std::string flood;
    for (int i = 0; i < (1 << 20) / 3; ++i) flood += bytes({IAC, DO, 9});
    flood += bytes({IAC, SB, 44}) + std::string(1 << 20, 'q') + bytes({IAC, SE}) + "ok";
    auto sending = std::async(std::launch::async, [&] { return caller.send(flood); });
    auto reader = std::async(std::launch::async, [&] {
        caller.readFor(20s);  // ends when the modem closes at the end of the test
    });
    ASSERT_TRUE(sending.get());
    EXPECT_TRUE(m.game.waitFor("ok", 20));
    EXPECT_EQ(m.game.bytes(), "ok");
    m.transport->close();
    reader.get();
    EXPECT_EQ(caller.got().size(), 3 + (1u << 20) / 3 * 3);  // binary agreed, every request refused once
}

TEST(ModemPeers, DiallingItselfIsBusyWithAReason) {
    Modem m;
    ASSERT_TRUE(m.type("ATD" + m.number() + "\r"));
    EXPECT_TRUE(m.game.waitFor("\r\nBUSY - COM1 dialled its own modem at " + m.number() + "\r\n"));
    EXPECT_TRUE(m.game.reported("COM1 hung up COM1 dialled its own modem"));
    // Still free for calls afterwards.
    Modem other;
    ASSERT_TRUE(other.type("ATD" + m.number() + "\r"));
    EXPECT_TRUE(m.game.waitFor("RING"));
}

TEST(ModemPeers, EveryAddressShowsWhatAFriendCanDial) {
    ModemConfig config;
    config.listenAt = HostPort{"::", 0};
    Modem m(config);
    std::string status = m.transport->status();
    std::string port = m.number().substr(m.number().rfind(':'));
    EXPECT_EQ(status.find("[::]"), std::string::npos) << status;
    EXPECT_EQ(status.find("0.0.0.0"), std::string::npos) << status;
    EXPECT_NE(status.find(port), std::string::npos) << status;
    ASSERT_TRUE(m.type("ATI\r"));
    EXPECT_TRUE(m.game.waitFor(status.substr(std::string("modem: ").size())));
    // Both kinds of caller get through.
    RawPeer four = RawPeer::calling("127.0.0.1" + port);
    EXPECT_TRUE(m.game.waitFor("RING"));
}

TEST(ModemPeers, EndingTheProgramHangsUpWithoutWaitingForTheLine) {
    // At 150 bit/s the 64 bytes the game may hand over take four seconds to go
    // out; the modem drops them and hangs up at once, as a real one does when
    // data-terminal-ready drops.
    RawPeer callee = RawPeer::listening();
    ModemConfig config;
    config.phonebook =
        std::make_shared<Phonebook>(Phonebook::fromText("5 " + callee.address() + " plain", "test"));
    ModemTransport modem(config, false);
    RecordingListener game;
    modem.open({"COM1", 150}, game);
    ASSERT_TRUE(typeInto(modem, "ATD5\r"));
    ASSERT_TRUE(callee.accept());
    ASSERT_TRUE(game.waitFor("CONNECT 150"));
    ASSERT_EQ(modem.write(std::string(64, 'x')), 64u);
    modem.close();
    EXPECT_TRUE(callee.closedByOtherSide());
    EXPECT_LT(callee.got().size(), 64u) << callee.got();
}

// A lookup that hangs until the test lets it go.
struct HangingNames {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false, asked = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    Resolver resolver() {
        return [shared = shared](const HostPort&, std::string& why) {
            std::unique_lock lock(shared->mutex);
            shared->asked = true;
            shared->changed.notify_all();
            shared->changed.wait(lock, [&] { return shared->released; });
            why = "host not found";
            return std::vector<sockaddr_storage>{};
        };
    }
    bool asked() {
        std::unique_lock lock(shared->mutex);
        return shared->changed.wait_for(lock, 5s, [&] { return shared->asked; });
    }
    ~HangingNames() {
        std::lock_guard lock(shared->mutex);
        shared->released = true;
        shared->changed.notify_all();
    }
};

TEST(ModemPeers, ASlowLookupNeverHoldsTheLineOrTheEnd) {
    HangingNames names;
    ModemConfig config;
    config.resolver = names.resolver();
    Modem callee;
    auto m = std::make_unique<Modem>(config);
    ASSERT_TRUE(m->type("ATDslow.example\r"));
    ASSERT_TRUE(names.asked());
    ASSERT_TRUE(m->type(" "));  // given up at once
    EXPECT_TRUE(m->game.waitFor("NO CARRIER - dial cancelled"));
    // The next call goes through while the first lookup still hangs.
    ASSERT_TRUE(m->type("ATD" + callee.number() + "\r"));
    EXPECT_TRUE(callee.game.waitFor("RING"));
    ASSERT_TRUE(m->type("ATH\r"));
    // Ending the program with a lookup hanging does not wait for it.
    ASSERT_TRUE(m->type("ATDslow.example\r"));
    auto closing = std::async(std::launch::async, [&] { m.reset(); });
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace td::line
