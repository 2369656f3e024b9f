// The modem's side of the players on this network: a modem that takes calls
// from the network announces itself under the player's name, free or in a
// call; &L lists the others. The directory works on a thread of its own and
// only raises a flag; the worker reads the news itself.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "host/ports/modem/dialable.h"
#include "host/ports/modem/modem_transport.h"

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

void ModemTransport::startLan() {
    if (lan_) return;
    lan_ = std::make_unique<dnssd::LanDirectory>([this] {
        lanNews_.store(true);
        wake();
    });
}

void ModemTransport::announce(const sockaddr_storage& bound) {
    // Only a modem that a player elsewhere can call is worth announcing.
    if (config_.playerName.empty() || isLoopback(bound)) return;
    dnssd::Announcement a;
    a.name = config_.playerName;
    a.port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&bound)->sin_port
                                              : reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    a.version = TD_VERSION;
    a.comPort = settings().port;
    a.bitsPerSecond = settings().bitsPerSecond;
    if (!isEveryAddress(bound)) {
        a.interfaceIndex = interfaceHolding(bound);
        a.family = bound.ss_family;
    } else if (bound.ss_family == AF_INET) {
        a.family = AF_INET;  // an IPv4-only modem takes no IPv6 calls
    }
    startLan();
    lan_->announce(std::move(a));
    announcing_ = true;
}

void ModemTransport::listPlayers(Clock::time_point now) {
    startLan();
    lan_->browse();
    if (lan_->players().settled)
        showPlayers();
    else if (!listUntil_)
        listUntil_ = now + listWait;
}

void ModemTransport::showPlayers() {
    listUntil_.reset();
    if (lan_ && brain_) brain_->showLanPlayers(forTheBrain(lan_->players()));
}

void ModemTransport::lanChanged() {
    if (!lan_ || !brain_) return;
    const dnssd::PlayerListing listing = lan_->players();
    brain_->setLanPlayers(forTheBrain(listing));
    if (listUntil_ && listing.settled) showPlayers();
    if (!announcing_) return;
    const dnssd::AnnouncedState state = lan_->announced();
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
    brain_->setAnnouncement(text);
    const std::string as = state.phase == Phase::announced ? state.name : std::string();
    if (as != announcedAs_) {
        announcedAs_ = as;
        if (!as.empty()) reportLine(settings().port, "announced", as);
    }
}

void ModemTransport::tellLanOfCall() {
    const bool inCall = link_ == Link::online;
    if (!lan_ || !announcing_ || inCall == announcedInCall_) return;
    announcedInCall_ = inCall;
    lan_->setInCall(inCall);
}

std::string ModemTransport::statusWithName(std::string status) const {
    return announcedAs_.empty() ? status : status + " - announced as " + announcedAs_;
}

void ModemTransport::stopLan() {
    lan_.reset();
    announcing_ = false;
    announcedInCall_ = false;
    announcedAs_.clear();
    listUntil_.reset();
}

}  // namespace td::line
