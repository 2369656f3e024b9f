/*
 * Announces this modem to the local network and lists the players found there, both through one
 * directory that is created on first need. The directory's callback raises a flag and wakes the
 * worker; changed() then hands the new state to the brain. A list asked for by &L is shown as soon
 * as the answers have settled, or by tick() when the wait runs out. stop() drops the directory and
 * all that was remembered of it.
 */
#include "host/ports/modem/modem_lan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "host/ports/modem/dialable.h"

#ifndef TD_VERSION
#define TD_VERSION "1.0"
#endif

namespace td::line {

namespace {

// How long &L waits for the network's answers before it shows what came.
constexpr std::chrono::seconds listWait{3};

bool isLoopback(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family == AF_INET6) {
        const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        // An IPv4 address mapped into IPv6 holds its first byte at index 12.
        return IN6_IS_ADDR_LOOPBACK(&six) ||
               (IN6_IS_ADDR_V4MAPPED(&six) && six.s6_addr[12] == 127);
    }
    return false;
}

// The interface that holds `bound`, for a modem that listens on one address
// only: it is announced there alone. -1 when none does.
int interfaceHolding(const sockaddr_storage& bound) {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return -1;
    int index = -1;
    for (const ifaddrs* i = all; i && index < 0; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != bound.ss_family) continue;
        bool same = false;
        if (bound.ss_family == AF_INET)
            same = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr ==
                   reinterpret_cast<const sockaddr_in*>(&bound)->sin_addr.s_addr;
        else
            same = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                               &reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_addr, sizeof(in6_addr)) == 0;
        // if_nametoindex gives 0 on failure, which ends the search as well and is turned into -1
        // below.
        if (same) index = static_cast<int>(::if_nametoindex(i->ifa_name));
    }
    ::freeifaddrs(all);
    return index == 0 ? -1 : index;
}

LanPlayers forTheBrain(const dnssd::PlayerListing& listing) {
    LanPlayers out{listing.daemonRunning, {}};
    for (const dnssd::Player& p : listing.players)
        out.players.push_back(LanPlayer{p.name, HostPort{p.address, p.port}, p.inCall});
    return out;
}

}  // namespace

void ModemLan::startDirectory() {
    if (directory_) return;
    directory_ = std::make_unique<dnssd::LanDirectory>([this] {
        // The flag is set before the wake, so whoever is woken finds it.
        news_.store(true);
        wake_();
    });
}

void ModemLan::announce(const sockaddr_storage& bound, const std::string& playerName, const std::string& comPort,
                        int bitsPerSecond) {
    // Only a modem that a player elsewhere can call is worth announcing.
    if (playerName.empty() || isLoopback(bound)) return;
    dnssd::Announcement a;
    a.name = playerName;
    // Taken from the bound address, so it is the port really listened on, and turned from network
    // to host byte order.
    a.port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&bound)->sin_port
                                              : reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    a.version = TD_VERSION;
    a.comPort = comPort;
    a.bitsPerSecond = bitsPerSecond;
    // A modem bound to one address is announced on that interface and in that family only, since
    // calls to its other addresses would not reach it.
    if (!isEveryAddress(bound)) {
        a.interfaceIndex = interfaceHolding(bound);
        a.family = bound.ss_family;
    } else if (bound.ss_family == AF_INET) {
        a.family = AF_INET;  // an IPv4-only modem takes no IPv6 calls
    }
    startDirectory();
    directory_->announce(std::move(a));
    announcing_ = true;
}

void ModemLan::list(ModemBrain& brain, Clock::time_point now) {
    startDirectory();
    directory_->browse();
    if (directory_->players().settled)
        show(brain);
    else if (!listUntil_)
        listUntil_ = now + listWait;
}

void ModemLan::tick(ModemBrain& brain, Clock::time_point now) {
    if (listUntil_ && now >= *listUntil_) show(brain);
}

void ModemLan::show(ModemBrain& brain) {
    // Cleared first, so that changed() and tick() do not both show a list for the same wait.
    listUntil_.reset();
    if (directory_) brain.showLanPlayers(forTheBrain(directory_->players()));
}

// Gives the announced name once, when it has changed. An empty string means no change, or that the
// name is no longer announced.
std::string ModemLan::changed(ModemBrain& brain) {
    if (!directory_) return {};
    const dnssd::PlayerListing listing = directory_->players();
    brain.setLanPlayers(forTheBrain(listing));
    if (listUntil_ && listing.settled) show(brain);
    if (!announcing_) return {};
    const dnssd::AnnouncedState state = directory_->announced();
    using Phase = dnssd::AnnouncedState::Phase;
    std::string text = "player " + state.name;
    switch (state.phase) {
        case Phase::none:
        case Phase::registering:
            text += " - announcing on the network";
            break;
        case Phase::announced:
            text += " - announced on the network";
            break;
        case Phase::noDaemon:
            text += " - not announced - no mDNS daemon running";
            break;
        case Phase::failed:
            text += " - not announced - " + state.why;
            break;
    }
    brain.setAnnouncement(text);
    // In every phase but `announced` the name counts as none, so a later return to `announced` is
    // reported anew.
    const std::string as = state.phase == Phase::announced ? state.name : std::string();
    if (as == announcedAs_) return {};
    announcedAs_ = as;
    return as;
}

void ModemLan::setInCall(bool inCall) {
    // Before an announcement nothing is remembered, so a call already under way is still passed on
    // by the first setInCall after it.
    if (!directory_ || !announcing_ || inCall == announcedInCall_) return;
    announcedInCall_ = inCall;
    directory_->setInCall(inCall);
}

std::string ModemLan::withName(std::string status) const {
    return announcedAs_.empty() ? status : status + " - announced as " + announcedAs_;
}

void ModemLan::stop() {
    directory_.reset();
    announcing_ = false;
    // Must go back to false: a new directory knows of no call, and a stale true would make
    // setInCall skip telling it.
    announcedInCall_ = false;
    announcedAs_.clear();
    listUntil_.reset();
}

}  // namespace td::line
