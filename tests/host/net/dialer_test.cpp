/*
 * Drives a Dialer over real loopback sockets, with a table of made-up names in place of the real
 * lookup. The connection tests start a call and then repeat the turn of prepare, poll and serviced
 * until the outcome is no longer pending. The name "slow.test" is answered only after release(),
 * so a test can keep a lookup hanging while it starts another call or destroys the dialler. A
 * connected outcome hands its descriptor to the test, which closes it. The last test needs no
 * connection: it checks the order in which addresses are tried and which ones a listener can give
 * out.
 */
#include "host/net/dialer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "host/ports/modem/dialable.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;

// A colon in the text marks IPv6, anything else is taken as IPv4. The text must be a numeric
// address, since no name is looked up here. The storage is large enough for either family and
// starts as all zeros.
sockaddr_storage address(const std::string& host, int port) {
    sockaddr_storage a{};
    if (host.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &a4->sin_addr);
    }
    return a;
}

int portOf(int fd) {
    std::string text = localAddressOf(fd);
    // The port follows the last colon; an IPv6 address such as [::1]:2302 has others before it.
    // This is how the tests learn the port the system chose when they asked for port 0.
    return std::stoi(text.substr(text.rfind(':') + 1));
}

// Names answered from a table; "slow" ones only once released.
struct FakeNames {
    // Owned jointly with every resolver handed out, so a lookup still waiting after its dialler
    // has gone keeps a valid mutex and condition.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int looking = 0;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::map<std::string, std::vector<sockaddr_storage>> table;

    Resolver resolver() {
        // The table is copied when resolver() is called: names added to it later are not seen by
        // that resolver.
        return [shared = shared, table = table](const HostPort& where, std::string& why) {
            if (where.host == "slow.test") {
                std::unique_lock lock(shared->mutex);
                ++shared->looking;
                // Lookups and waitLooking() wait on the same condition, so all are woken and each
                // checks its own predicate.
                shared->changed.notify_all();
                // The wait gives up the mutex, which lets release() take it. `released` stays true
                // afterwards, so later lookups of this name return at once.
                shared->changed.wait(lock, [&] { return shared->released; });
                return std::vector<sockaddr_storage>{address("127.0.0.1", where.port)};
            }
            auto found = table.find(where.host);
            if (found == table.end()) {
                why = "host not found " + where.host;
                return std::vector<sockaddr_storage>{};
            }
            return found->second;
        };
    }
    bool waitLooking() {
        std::unique_lock lock(shared->mutex);
        return shared->changed.wait_for(lock, 5s, [&] { return shared->looking > 0; });
    }
    void release() {
        std::lock_guard lock(shared->mutex);
        shared->released = true;
        shared->changed.notify_all();
    }
};

// Runs a dialler's turns the way the line's worker does, with a bound.
Dialer::Outcome runUntilDone(Dialer& dialer, std::chrono::seconds bound = 5s) {
    auto until = Dialer::Clock::now() + bound;
    while (Dialer::Clock::now() < until) {
        // The list is built afresh each turn, because the sockets in progress change. prepare adds
        // to it and may bring the deadline forward from the 100 ms set here.
        std::vector<pollfd> fds;
        auto deadline = Dialer::Clock::now() + 100ms;
        dialer.prepare(fds, deadline);
        // The cast rounds down, so one millisecond is added below: with 3.7 ms left, poll waits 4
        // and does not wake before the deadline. The clamp keeps a deadline already past from
        // giving a negative time-out, with which poll would wait for ever.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Dialer::Clock::now());
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 100)));
        auto outcome = dialer.serviced(fds, Dialer::Clock::now());
        if (outcome.kind != Dialer::Outcome::Kind::pending) return outcome;
    }
    return {};
}

TEST(Dialer, EveryAddressIsTriedAndTheLastReasonReported) {
    std::string why;
    int listener = listenOn({"127.0.0.1", 0}, why);
    ASSERT_GE(listener, 0);
    int port = portOf(listener);
    int unused = ::socket(AF_INET, SOCK_STREAM, 0);  // bound, never listening: refuses
    sockaddr_storage nowhere = address("127.0.0.1", 0);
    // Holding the port by bind keeps any other program from listening on it while the test runs,
    // so a call there stays refused.
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&nowhere), sizeof(sockaddr_in)), 0);
    int refusing = portOf(unused);

    FakeNames names;
    names.table["both.test"] = {address("::1", port), address("127.0.0.1", port)};
    names.table["neither.test"] = {address("::1", refusing), address("127.0.0.1", refusing)};
    Dialer dialer(names.resolver(), [] {});

    dialer.start({"both.test", port}, Dialer::Clock::now());
    auto outcome = runUntilDone(dialer);
    ASSERT_EQ(outcome.kind, Dialer::Outcome::Kind::connected);
    EXPECT_EQ(peerAddressOf(outcome.fd), "127.0.0.1:" + std::to_string(port));
    ::close(outcome.fd);

    dialer.start({"neither.test", refusing}, Dialer::Clock::now());
    outcome = runUntilDone(dialer);
    ASSERT_EQ(outcome.kind, Dialer::Outcome::Kind::failed);
    EXPECT_EQ(outcome.why,
              "connection refused - nothing takes calls at 127.0.0.1:" + std::to_string(refusing));

    dialer.start({"unknown.test", 1}, Dialer::Clock::now());
    outcome = runUntilDone(dialer);
    ASSERT_EQ(outcome.kind, Dialer::Outcome::Kind::failed);
    EXPECT_EQ(outcome.why, "host not found unknown.test");
    ::close(unused);
    ::close(listener);
}

TEST(Dialer, AnAddressThatNeverAnswersOnlyHasAHeadStart) {
    // A listener whose queue is full drops new connections without a word:
    // a connect there hangs, as to a host that has vanished.
    int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage any = address("127.0.0.1", 0);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&any), sizeof(sockaddr_in)), 0);
    // With a backlog of 0 the queue has hardly any room, and nothing ever accepts from it, so the
    // two connections below are enough to fill it. They stay open until the end to keep it full.
    ASSERT_EQ(::listen(full, 0), 0);
    int hanging = portOf(full);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, as a connect that finds the queue full would otherwise hold up the test
        // itself.
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_storage to = address("127.0.0.1", hanging);
        ::connect(f, reinterpret_cast<sockaddr*>(&to), sizeof(sockaddr_in));
        fillers.push_back(f);
    }
    std::string why;
    int listener = listenOn({"127.0.0.1", 0}, why);
    int port = portOf(listener);

    FakeNames names;
    names.table["far.test"] = {address("127.0.0.1", hanging), address("127.0.0.1", port)};
    // The last argument is the head start: after 50 ms without an answer from the first address
    // the second is tried beside it, well within the 5 s bound of runUntilDone.
    Dialer dialer(
        names.resolver(), [] {}, 50ms);
    // Port 0 is not dialled: the addresses in the table carry their own ports.
    dialer.start({"far.test", 0}, Dialer::Clock::now());
    auto outcome = runUntilDone(dialer);
    ASSERT_EQ(outcome.kind, Dialer::Outcome::Kind::connected);
    EXPECT_EQ(peerAddressOf(outcome.fd), "127.0.0.1:" + std::to_string(port));
    ::close(outcome.fd);
    for (int f : fillers) ::close(f);
    ::close(full);
    ::close(listener);
}

TEST(Dialer, ASlowLookupGivenUpIsForgottenAtOnce) {
    std::string why;
    int listener = listenOn({"127.0.0.1", 0}, why);
    int port = portOf(listener);
    FakeNames names;
    // Declared outside the block, so the count outlives the dialler whose callback refers to it.
    std::atomic<int> wakes{0};
    {
        Dialer dialer(names.resolver(), [&] { ++wakes; });
        dialer.start({"slow.test", port}, Dialer::Clock::now());
        // Without this wait the next start could come before the lookup had begun, and the test
        // would not show a hanging one being dropped.
        ASSERT_TRUE(names.waitLooking());
        EXPECT_TRUE(dialer.active());
        // Another call while the lookup still hangs: nothing waits for it.
        dialer.start({"127.0.0.1", port}, Dialer::Clock::now());
        auto outcome = runUntilDone(dialer);
        ASSERT_EQ(outcome.kind, Dialer::Outcome::Kind::connected);
        ::close(outcome.fd);
        dialer.start({"slow.test", port}, Dialer::Clock::now());
        // The dialler goes away with its lookup hanging: it does not wait either.
    }
    names.release();
    // The answers that come now go nowhere.
    std::this_thread::sleep_for(50ms);
    // Both slow lookups were given up, one for another call and one with the dialler, and neither
    // may call back once released. The pause above gives them time to do so if they would.
    EXPECT_EQ(wakes.load(), 0);
    ::close(listener);
}

TEST(Dialer, AddressesInTurnAndDialableOnes) {
    std::vector<sockaddr_storage> found = {address("::1", 1), address("::2", 1), address("::3", 1),
                                           address("10.0.0.1", 1), address("10.0.0.2", 1)};
    std::string order;
    // The families take turns, beginning with that of the first address and keeping the order
    // within each. With three of one and two of the other, ::3 is left over and comes last.
    for (const auto& a : interleaved(found)) order += formatAddress(a) + " ";
    EXPECT_EQ(order, "[::1]:1 10.0.0.1:1 [::2]:1 10.0.0.2:1 [::3]:1 ");

    std::vector<sockaddr_storage> interfaces = {address("127.0.0.1", 0),   address("192.168.1.20", 0),
                                                address("::1", 0),         address("fe80::1", 0),
                                                address("2001:db8::7", 0), address("10.1.2.3", 0)};
    auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& s : v) out += s + " ";
        return out;
    };
    // A listener on every IPv4 interface is reached at each one's address with the listener's
    // port, not the interface's 0. Loopback is left out, as another machine cannot call it.
    EXPECT_EQ(join(dialableAddresses(address("0.0.0.0", 2301), interfaces)),
              "192.168.1.20:2301 10.1.2.3:2301 ");
    // The IPv6 wildcard stands for both families, IPv4 first. ::1 is dropped as loopback, and
    // fe80::1 as link-local, which means nothing without its interface.
    EXPECT_EQ(join(dialableAddresses(address("::", 2302), interfaces)),
              "192.168.1.20:2302 10.1.2.3:2302 [2001:db8::7]:2302 ");
    // A listener bound to one address has just that one, even loopback, whatever the interfaces
    // are.
    EXPECT_EQ(join(dialableAddresses(address("127.0.0.1", 2301), interfaces)), "127.0.0.1:2301 ");
    EXPECT_TRUE(dialableAddresses(address("0.0.0.0", 1), {address("127.0.0.1", 0)}).empty());
}

}  // namespace
}  // namespace td::line
