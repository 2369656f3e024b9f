#include "host/ports/rfc2217_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"
#include "host/net/dialer.h"
#include "host/ports/com_port_option.h"

namespace td::line {

using comport::Command;

Rfc2217Transport::Rfc2217Transport(HostPort server, Rfc2217Options options, bool unpaced)
    : LineWorker(unpaced), server_(std::move(server)), options_(options), where_(formatHostPort(server_)) {
    telnet_.allowOurs(telnet::optComPort);
}

Rfc2217Transport::~Rfc2217Transport() {
    stopWorker();
    closeFd(fd_);
}

// Connects within the wait, as the modem dials: the name looked up beside the
// game (a lookup that hangs is left behind), each address tried in turn. The
// game's waits go on meanwhile, so that a quit ends the open at once. A server
// that cannot be reached leaves the port unavailable, as a missing device does.
void Rfc2217Transport::connect() {
    Dialer dialer(options_.resolver, nullptr);
    const auto until = Clock::now() + options_.connectWait;
    dialer.start(server_, Clock::now());
    std::string why;
    std::vector<pollfd> fds;
    while (why.empty()) {
        const auto now = Clock::now();
        if (now >= until) {
            why = "no answer in " + std::to_string(options_.connectWait.count()) + " ms";
            break;
        }
        // A look at the lookup and the game every few hundredths of a second.
        auto deadline = std::min(until, now + std::chrono::milliseconds(40));
        fds.clear();
        dialer.prepare(fds, deadline);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
        const auto outcome = dialer.serviced(fds, Clock::now());
        if (outcome.kind == Dialer::Outcome::Kind::connected) {
            fd_ = outcome.fd;
            return;
        }
        if (outcome.kind == Dialer::Outcome::Kind::failed) why = outcome.why;
        if (why.empty()) waitingToOpen();
    }
    dialer.cancel();
    reportLine(settings().port, "unavailable", "cannot reach the serial server " + where_ + ": " + why);
    fail(failure::deviceUnavailable);
}

// Sets the port up as a local one would be, then waits a moment for the
// server's answers so that the game's first byte goes at the right speed.
void Rfc2217Transport::setUp() {
    toServer_ += telnet_.offerOurs(telnet::optComPort);
    toServer_ += telnet_.offerOurs(telnet::optBinary) + telnet_.askTheirs(telnet::optBinary);
    toServer_ +=
        telnet_.offerOurs(telnet::optSuppressGoAhead) + telnet_.askTheirs(telnet::optSuppressGoAhead);
    toServer_ += comport::setBaudRate(static_cast<std::uint32_t>(settings().bitsPerSecond));
    toServer_ += comport::setByte(Command::setDataSize, static_cast<std::uint8_t>(settings().dataBits));
    toServer_ += comport::setByte(Command::setParity, comport::parityValue(settings().parity));
    toServer_ += comport::setByte(Command::setStopSize, static_cast<std::uint8_t>(settings().stopBits));
    toServer_ += comport::setByte(Command::setControl, comport::noFlowControl);
    toServer_ += comport::setByte(Command::setControl, comport::dtrOn);
    toServer_ += comport::setByte(Command::setControl, comport::rtsOn);
    toServer_ += comport::setByte(Command::setLineStateMask, comport::lineErrorBits);
    toServer_ += comport::setByte(Command::setModemStateMask, 0xFF);
    using comport::bitOf;
    pendingAcks_ = bitOf(Command::setBaudRate) | bitOf(Command::setDataSize) | bitOf(Command::setParity) |
                   bitOf(Command::setStopSize) | bitOf(Command::setControl);
    auto until = Clock::now() + options_.acknowledgeWait;
    while (pendingAcks_ != 0 && !gone_) {
        writeSome();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) break;  // unanswered commands count as done
        pollfd p{fd_, static_cast<short>(POLLIN | (toServer_.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 40))) == 1 &&
            (p.revents & (POLLIN | POLLHUP | POLLERR)))
            readSome();
        waitingToOpen();
    }
    pendingAcks_ = 0;
    if (gone_) {
        reportLine(settings().port, "unavailable", "the serial server " + where_ + " closed the connection");
        closeFd(fd_);
        fail(failure::deviceUnavailable);
    }
}

void Rfc2217Transport::start() {
    connect();
    setUp();
    reportLine(settings().port, "connected", where_);
    setStatus("rfc2217: " + where_);
}

bool Rfc2217Transport::signal(int mask) const {
    int state = modemState_.load();
    // A server that never says counts as one whose signals are present.
    if (!options_.handshake || state < 0) return true;
    return (state & mask) != 0;
}

bool Rfc2217Transport::clearToSend() const {
    return signal(comport::clearToSend);
}
bool Rfc2217Transport::dataSetReady() const {
    return signal(comport::dataSetReady);
}

void Rfc2217Transport::fromGame(std::string_view bytes, Clock::time_point) {
    if (gone_) return;
    toServer_ += telnet::escape(bytes);
    writeSome();
}

void Rfc2217Transport::prepare(std::vector<pollfd>& fds, Clock::time_point&) {
    if (fd_ < 0 || gone_) return;
    short events = toServer_.empty() ? 0 : POLLOUT;
    // Reading stops while the game's room is full, or while the server does not
    // take our answers to its negotiation.
    if (toGameRoom() > 0 && toServer_.size() < 4096) events |= POLLIN;
    fds.push_back({fd_, events, 0});
}

void Rfc2217Transport::serviced(const std::vector<pollfd>& fds, Clock::time_point) {
    for (const pollfd& p : fds) {
        if (p.fd != fd_ || gone_ || p.revents == 0) continue;
        if (p.revents & POLLOUT) writeSome();
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !readSome()) {
            std::string reason = "serial server " + where_ + " closed the connection";
            reportLine(settings().port, "hung up", reason);
            reportHangUp(reason);
        }
    }
}

bool Rfc2217Transport::readSome() {
    char bytes[512];
    std::size_t room = std::min(sizeof bytes, std::max<std::size_t>(toGameRoom(), 1));
    ssize_t n = ::recv(fd_, bytes, room, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
        gone_ = true;
        return false;
    }
    std::string data;
    telnet_.receive(std::string_view(bytes, static_cast<std::size_t>(n)), data, toServer_);
    toGame(data);
    handleSubnegotiations();
    writeSome();
    return true;
}

void Rfc2217Transport::handleSubnegotiations() {
    telnet::Codec::Sub sub;
    while (telnet_.takeSubnegotiation(sub)) {
        if (sub.option != telnet::optComPort) continue;
        comport::ServerNews news;
        if (!comport::takeReply(sub.payload, news)) continue;
        pendingAcks_ &= ~news.acknowledged;
        if (news.modemState >= 0) modemState_ = news.modemState;
        if (news.lineErrors > 0) reportLineError();
    }
}

void Rfc2217Transport::writeSome() {
    if (fd_ < 0 || gone_) return;
    if (sendPending(fd_, toServer_) != 0) toServer_.clear();  // the read side notices the end
}

void Rfc2217Transport::finish() {
    if (fd_ < 0) return;
    // Data-terminal-ready and request-to-send drop with the line, as on a local port.
    toServer_ += comport::setByte(Command::setControl, comport::dtrOff);
    toServer_ += comport::setByte(Command::setControl, comport::rtsOff);
    writeSome();
    closeFd(fd_);
}

}  // namespace td::line
