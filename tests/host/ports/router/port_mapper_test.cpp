/*
 * Runs the port mapper, the note made from its state and a modem that uses it against fake router
 * protocols whose answers the test sets. A FakeRouter holds the answer, the hold and the call
 * counts under one mutex; a FakeProtocol is the thin object handed to the mapper, and works on
 * that shared record by reference. The record therefore has to outlive the mapper. The tests wait
 * for a phase, a count or a text before they check what the mapper did.
 */
#include "host/ports/router/port_mapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"
#include "support/wait.h"

namespace td::line {
namespace {

// A router that answers as told, and can be held silent until let go.
struct FakeRouter {
    // Guards the fields below once a mapper runs; the tests set the answer and refusal before they
    // create one.
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    std::optional<Mapping> answer;  // nullopt: refuses
    std::string refusal = "refused";
    // Calls that got past the hold, refused ones included.
    int maps = 0, unmaps = 0;

    void release() {
        std::lock_guard lock(mutex);
        held = false;
        cv.notify_all();
    }
    // The time limit makes a mapper that never asks fail the test instead of hanging it.
    bool waitForMaps(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return maps >= n; });
    }
};

class FakeProtocol final : public RouterProtocol {
public:
    FakeProtocol(std::string name, FakeRouter& router) : name_(std::move(name)), router_(router) {}
    std::string name() const override { return name_; }
    std::optional<Mapping> map(int, int, std::string& why) override {
        std::unique_lock lock(router_.mutex);
        // Waiting gives up the mutex, so release() can take it while a request is held.
        router_.cv.wait(lock, [&] { return !router_.held; });
        ++router_.maps;
        // Wakes waitForMaps(), which sleeps on the same condition variable as held requests; hence
        // notify_all.
        router_.cv.notify_all();
        if (!router_.answer) why = router_.refusal;
        return router_.answer;
    }
    void unmap(const Mapping&, int) override {
        std::lock_guard lock(router_.mutex);
        ++router_.unmaps;
    }

private:
    std::string name_;
    FakeRouter& router_;
};

// The order is the order of trying, and the names turn up in the mapper's failure text.
std::vector<std::unique_ptr<RouterProtocol>> fakes(FakeRouter& first, FakeRouter& second) {
    std::vector<std::unique_ptr<RouterProtocol>> out;
    out.push_back(std::make_unique<FakeProtocol>("NAT-PMP", first));
    out.push_back(std::make_unique<FakeProtocol>("UPnP IGD", second));
    return out;
}

bool waitForPhase(const PortMapper& mapper, MappingState::Phase phase) {
    return td::testing::waitUntil([&] { return mapper.state().phase == phase; }, 10);
}

TEST(PortMapper, FallsBackToTheSecondWayAndRemovesTheForwardWhenStopped) {
    FakeRouter natPmp, upnp;
    upnp.answer = Mapping{"UPnP IGD", "198.51.100.7", 2301, 1200};
    PortMapper mapper(2301, fakes(natPmp, upnp), nullptr);
    ASSERT_TRUE(waitForPhase(mapper, MappingState::Phase::mapped));
    EXPECT_EQ(mapper.state().mapping.method, "UPnP IGD");
    // The counts are read straight after stop(), so it has to return only when the removal has
    // been made. Only the way that gave the forward is asked to remove it.
    mapper.stop();
    EXPECT_EQ(mapper.state().phase, MappingState::Phase::removed);
    EXPECT_EQ(upnp.unmaps, 1);
    EXPECT_EQ(natPmp.unmaps, 0);
}

TEST(PortMapper, EveryRefusalIsSaidAndNothingIsRemoved) {
    FakeRouter natPmp, upnp;
    natPmp.refusal = "no answer from the router in 2000 ms";
    upnp.refusal = "no router answered the search";
    PortMapper mapper(2301, fakes(natPmp, upnp), nullptr);
    ASSERT_TRUE(waitForPhase(mapper, MappingState::Phase::failed));
    // One entry for each way, in the order tried: its name, then its reason, joined by " - ".
    EXPECT_EQ(mapper.state().why,
              "NAT-PMP no answer from the router in 2000 ms - UPnP IGD no router answered the search");
    mapper.stop();
    EXPECT_EQ(natPmp.unmaps + upnp.unmaps, 0);
}

TEST(PortMapper, RenewsTheLeaseAtHalfItsLife) {
    FakeRouter natPmp, upnp;
    natPmp.answer = Mapping{"NAT-PMP", "198.51.100.7", 2301, 2};  // renewed after a second
    PortMapper mapper(2301, fakes(natPmp, upnp), nullptr);
    // With a life of 2 s the requests fall at about 0, 1 and 2 s, so a third one proves two
    // renewals.
    EXPECT_TRUE(natPmp.waitForMaps(3));
    EXPECT_EQ(upnp.maps, 0);
    EXPECT_EQ(mapper.state().phase, MappingState::Phase::mapped);
}

TEST(PortMapper, OutsideAddressKinds) {
    const std::pair<const char*, OutsideKind> cases[] = {
        {"198.51.100.7", OutsideKind::global},    {"100.64.0.1", OutsideKind::shared},
        {"100.127.255.254", OutsideKind::shared}, {"100.128.0.1", OutsideKind::global},
        {"100.63.255.255", OutsideKind::global},  {"10.1.2.3", OutsideKind::privateNet},
        {"172.16.0.1", OutsideKind::privateNet},  {"172.31.255.1", OutsideKind::privateNet},
        {"172.32.0.1", OutsideKind::global},      {"192.168.1.1", OutsideKind::privateNet},
        {"not an address", OutsideKind::global},
    };
    for (const auto& [address, kind] : cases) EXPECT_EQ(outsideKind(address), kind) << address;
}

// The router's address replaces the local one only when it is global; for a shared, private or
// unknown one the note keeps the local address and says why.
TEST(PortMapper, WhatAFriendIsToldToDial) {
    const std::string local = "listening on 192.168.1.20:2301";
    const std::string v6 = "[2001:db8::7]:2301";
    using P = MappingState::Phase;
    struct Case {
        MappingState state;
        std::string ipv6, note;
    };
    // The IPv6 address is offered only where the forward cannot help: the first mapped case has
    // one too, and its note leaves it out.
    const Case cases[] = {
        {{P::asking, {}, {}}, "", local + " - asking the router to open port 2301"},
        {{P::failed, {}, "NAT-PMP refused"},
         "",
         local + " - the router did not open port 2301: NAT-PMP refused"},
        // The router chose another outside port: that is the one to dial.
        {{P::mapped, {"NAT-PMP", "198.51.100.7", 40123, 1200}, {}},
         v6,
         "listening on 198.51.100.7:40123 - port opened on the router by NAT-PMP"
         " - the router chose outside port 40123 instead of 2301"},
        {{P::mapped, {"NAT-PMP", "100.70.1.2", 2301, 1200}, {}},
         v6,
         local +
             " - the router opened 100.70.1.2:2301 but that address is shared by the provider - "
             "carrier-grade NAT"
             " - a port forward will not help there - try the IPv6 address " +
             v6},
        {{P::mapped, {"UPnP IGD", "192.168.0.5", 2301, 0}, {}},
         "",
         local + " - the router opened 192.168.0.5:2301 but that address is private - behind another router"
                 " - a port forward will not help there"},
        {{P::mapped, {"UPnP IGD", "", 2301, 0}, {}},
         "",
         local + " - the router opened port 2301 by UPnP IGD but did not say its outside address"},
        {{P::removed, {"NAT-PMP", "198.51.100.7", 2301, 1200}, {}}, "", local},
    };
    for (const auto& c : cases) EXPECT_EQ(mappingNote(c.state, 2301, local, c.ipv6), c.note);
}

// A router that keeps the mapper waiting holds up neither the port's opening
// nor ATI; once it answers, ATI, the title and the trace give its address.
TEST(ModemPortMapping, ASlowRouterBlocksNothingAndItsAddressReachesAtiTitleAndTrace) {
    auto natPmp = std::make_shared<FakeRouter>();
    auto upnp = std::make_shared<FakeRouter>();
    // Set before the modem opens, so the first request is sure to be held.
    natPmp->held = true;
    natPmp->answer = Mapping{"NAT-PMP", "198.51.100.7", 40123, 1200};
    ModemConfig config;
    // Port 0 lets the system choose, so the test learns the modem's own port later, from
    // listeningAddress().
    config.listenAt = HostPort{"0.0.0.0", 0};
    config.mapPort = true;
    config.routers = [natPmp, upnp] { return fakes(*natPmp, *upnp); };
    ModemTransport modem(config, true);
    testing::RecordingListener game;
    modem.open({"COM1", 9600}, game);
    ASSERT_TRUE(testing::typeInto(modem, "ATI\r"));
    // The router is still held here, so this reply shows that ATI does not wait for the mapping.
    EXPECT_TRUE(game.waitFor("asking the router to open port"));
    EXPECT_TRUE(game.waitFor("OK"));

    natPmp->release();
    EXPECT_TRUE(natPmp->waitForMaps(1));
    // The count goes up inside map(), before the mapper has the result, so the trace needs a wait
    // of its own.
    EXPECT_TRUE(td::testing::waitUntil([&] { return game.reported("COM1 mapped"); }, 10));
    EXPECT_TRUE(game.reported("COM1 mapped 198.51.100.7:40123 by NAT-PMP"));
    // The router gave another outside port than the modem's own: both are said.
    const std::string listening = modem.listeningAddress();
    const std::string said =
        "listening on 198.51.100.7:40123 - port opened on the router by NAT-PMP - the router chose outside "
        "port 40123 instead of " +
        listening.substr(listening.rfind(':') + 1);
    // The text after the last colon of the listening address is the modem's own port.
    EXPECT_EQ(modem.status(), "modem: " + said);
    game.take();
    ASSERT_TRUE(testing::typeInto(modem, "ATI\r"));
    EXPECT_TRUE(game.waitFor("\r\n" + said + "\r\n")) << game.take();

    modem.close();
    // Read without a wait: close() has to finish the removal before it returns.
    EXPECT_EQ(natPmp->unmaps, 1);
    EXPECT_TRUE(game.reported("COM1 unmapped 198.51.100.7:40123"));
}

}  // namespace
}  // namespace td::line
