/*
 * Opens the modem's listening socket and keeps the text that tells a player where it can be
 * reached, first from the local interfaces and later from the router's forward. A successful
 * listen comes first, since startMapping takes the port from the address it stored. The mapper's
 * callback only sets an atomic flag and calls wake_; mappingChanged then reads the mapper's state
 * and rebuilds the text. The listening address has a mutex because other threads read it, while
 * the remaining strings have no lock and belong to the worker.
 */
#include "host/ports/modem/modem_address.h"

#include <sys/socket.h>

#include "host/ports/modem/dialable.h"

namespace td::line {

namespace {
// Puts the separator before each part once there is output, so one part gives no separator and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : std::string(between)) + p;
    return out;
}
}  // namespace

std::optional<sockaddr_storage> ModemAddress::listen(const HostPort& at, std::string& why) {
    HostPort where = at;
    fd_ = listenOn(where, why);
    // The fallback applies only to the IPv6 wildcard. A port in use is not retried on IPv4, so
    // that error is reported as it is. The test compares the exact wording listenOn puts in why,
    // so the two must change together.
    if (fd_ < 0 && where.host == "::" && why != "address already in use") {
        // A machine without IPv6 still takes IPv4 calls on every address.
        where.host = "0.0.0.0";
        fd_ = listenOn(where, why);
    }
    if (fd_ < 0) {
        // Outgoing calls still work; ATI and the title say why none come in.
        const std::string address = formatHostPort(where);
        // Uses the bare reason, so it must run before why gets the address put in front of it
        // below.
        whereToDial_ =
            "not listening: " + address + (why == "address already in use" ? " in use" : " " + why);
        why = address + ": " + why;
        return std::nullopt;
    }
    // Asks the socket for its address instead of using the request, so the port is the real one
    // even if the system chose it.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::string listening = formatAddress(bound);
    {
        MutexLock lock(mutex_);
        listening_ = listening;
    }
    // The last colon is the one before the port; an IPv6 address has others. "[::]:2301" gives
    // 2301.
    const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
    if (isEveryAddress(bound)) {
        auto dialable = dialableAddresses(bound, interfaceAddresses());
        // A leading bracket marks an IPv6 entry. The first one is kept for the notes written once
        // mapping starts.
        for (const auto& a : dialable)
            if (a.front() == '[' && globalIpv6_.empty()) globalIpv6_ = a;
        whereToDial_ = dialable.empty() ? "listening on every address at port " + std::to_string(port) +
                                              " - no network address found"
                                        : "listening on " + joined(dialable, " or ");
    } else {
        whereToDial_ = "listening on " + listening;
    }
    return bound;
}

std::string ModemAddress::listening() const {
    MutexLock lock(mutex_);
    return listening_;
}

// Compares text and resolves no names, so address must be a formatted address with its port.
bool ModemAddress::isThisModem(const std::string& address) const {
    if (fd_ < 0) return false;
    const std::string here = listening();
    if (address == here) return true;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || !isEveryAddress(bound))
        return false;
    // Listening everywhere: any of this machine's addresses at the same port.
    std::string port = address.substr(address.rfind(':'));
    if (here.substr(here.rfind(':')) != port) return false;
    if (address == "127.0.0.1" + port || address == "[::1]" + port) return true;
    for (const auto& a : interfaceAddresses()) {
        std::string text = formatAddress(a);
        if (text.substr(0, text.rfind(':')) + port == address) return true;
    }
    return false;
}

// Local addresses come first and the router's outside address last, the latter only while a
// forward stands and its address is known. Without a socket the list is empty.
std::vector<std::string> ModemAddress::directHints() const {
    std::vector<std::string> hints;
    if (fd_ < 0) return hints;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return hints;
    if (isEveryAddress(bound))
        hints = dialableAddresses(bound, interfaceAddresses());
    else
        hints.push_back(formatAddress(bound));
    // With ,map the router's outside address too.
    if (mapper_) {
        const MappingState state = mapper_->state();
        if (state.phase == MappingState::Phase::mapped && !state.mapping.externalAddress.empty())
            hints.push_back(formatHostPort({state.mapping.externalAddress, state.mapping.externalPort}));
    }
    return hints;
}

// Needs a successful listen: with no stored address there is no number to parse and std::stoi
// throws.
void ModemAddress::startMapping(std::vector<std::unique_ptr<RouterProtocol>> protocols) {
    const std::string listening = this->listening();
    const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
    // Saved before whereToDial_ is overwritten, because each later note is built afresh from this
    // local text and not from the previous note.
    localNote_ = whereToDial_;
    // The mapper's thread only raises a flag; the worker reads the news itself.
    mapper_ = std::make_unique<PortMapper>(port, std::move(protocols), [this] {
        // The flag is set before the wake-up, so a worker that wakes at once already finds the
        // news.
        mappingNews_.store(true);
        wake_();
    });
    whereToDial_ = mappingNote(MappingState{}, port, localNote_, globalIpv6_);
}

// Refreshes whereToDial_ in every phase, but reports only a forward that stands or has failed;
// other phases return an empty report.
ModemAddress::Report ModemAddress::mappingChanged() {
    if (!mapper_) return {};
    const MappingState state = mapper_->state();
    whereToDial_ = mappingNote(state, mapper_->port(), localNote_, globalIpv6_);
    if (state.phase == MappingState::Phase::mapped)
        return {"mapped", (state.mapping.externalAddress.empty() ? "?" : state.mapping.externalAddress) +
                              ":" + std::to_string(state.mapping.externalPort) + " by " +
                              state.mapping.method};
    if (state.phase == MappingState::Phase::failed) return {"not mapped", state.why};
    return {};
}

ModemAddress::Report ModemAddress::stopMapping() {
    if (!mapper_) return {};
    // Read before stopping, since the phase changes then. Only a forward that really stood is
    // reported as unmapped.
    const bool stood = mapper_->state().phase == MappingState::Phase::mapped;
    mapper_->stop();  // removes the forward, within the protocol's time-out
    // The final state has to be copied before reset destroys the mapper.
    const MappingState state = mapper_->state();
    mapper_.reset();
    if (stood && state.phase == MappingState::Phase::removed)
        return {"unmapped", state.mapping.externalAddress + ":" + std::to_string(state.mapping.externalPort)};
    return {};
}

void ModemAddress::close() {
    closeFd(fd_);
}

}  // namespace td::line
