// The router's successor of NAT-PMP: a MAP request over UDP to the gateway,
// resent while the router is silent, within the modem's short time-out. The
// bytes are made and read in pcp_message.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

#include "host/net/socket_util.h"
#include "host/ports/router/pcp_message.h"
#include "host/ports/router/port_mapper.h"

namespace td::line {

namespace {

using Clock = std::chrono::steady_clock;

class Pcp final : public RouterProtocol {
public:
    Pcp(std::chrono::milliseconds timeout, std::optional<HostPort> server)
        : timeout_(timeout), server_(std::move(server)) {
        std::random_device random;
        for (auto& byte : nonce_) byte = static_cast<std::uint8_t>(random());
    }
    std::string name() const override { return "PCP"; }

    std::optional<Mapping> map(int port, int lifetime_s, std::string& why) override {
        pcp::MapRequest request;
        request.lifetime_s = static_cast<std::uint32_t>(lifetime_s);
        request.internalPort = port;
        // A renewal asks for what the router gave last time.
        request.suggestedPort = lastPort_ ? lastPort_ : port;
        if (lastAddress_) request.suggestedAddress = *lastAddress_;
        auto reply = exchange(request, why);
        if (!reply) return std::nullopt;
        if (reply->result != 0) {
            why = pcp::resultText(reply->result) + " (result " + std::to_string(reply->result) + ")";
            return std::nullopt;
        }
        if (reply->externalPort == 0 || reply->lifetime_s == 0) {
            why = reply->externalPort == 0 ? "the router answered with no outside port"
                                           : "the router granted the forward no time";
            return std::nullopt;
        }
        Mapping m;
        m.method = name();
        m.externalAddress = pcp::addressText(reply->externalAddress);
        m.externalPort = reply->externalPort;
        m.lifetime_s = static_cast<int>(std::min<std::uint32_t>(reply->lifetime_s, 0x7fffffff));
        lastPort_ = m.externalPort;
        lastAddress_ = reply->externalAddress;
        return m;
    }

    void unmap(const Mapping& mapping, int port) override {
        // A lifetime of 0 with the forward's own nonce removes it.
        pcp::MapRequest request;
        request.lifetime_s = 0;
        request.internalPort = port;
        request.suggestedPort = mapping.externalPort;
        if (lastAddress_) request.suggestedAddress = *lastAddress_;
        std::string ignored;
        exchange(request, ignored);
        lastPort_ = 0;
        lastAddress_.reset();
    }

private:
    // The router's address: as configured, or the default gateway.
    std::optional<sockaddr_in> server(std::string& why) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        if (server_) {
            to.sin_port = htons(static_cast<std::uint16_t>(server_->port));
            if (::inet_pton(AF_INET, server_->host.c_str(), &to.sin_addr) == 1) return to;
            why = "the router's address " + server_->host + " is no IPv4 address";
            return std::nullopt;
        }
        std::ifstream routes("/proc/net/route");
        std::stringstream text;
        text << routes.rdbuf();
        const auto gateway = pcp::defaultGateway(text.str());
        if (!gateway) {
            why = "found no default gateway";
            return std::nullopt;
        }
        to.sin_port = htons(pcp::serverPort);
        to.sin_addr.s_addr = *gateway;
        return to;
    }

    // Sends `request` and waits for its answer, resending after a quarter
    // second, then a half, then a whole (the protocol's own schedule starts at
    // seconds, too slow for a player who waits); anything that is not the
    // answer is passed over. Never longer than `timeout_`.
    std::optional<pcp::MapReply> exchange(pcp::MapRequest& request, std::string& why) {
        const auto to = server(why);
        if (!to) return std::nullopt;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            why = errnoText(errno);
            return std::nullopt;
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        // Connected, so that only the router's datagrams arrive, and so that the
        // request can say which address of this machine it comes from.
        sockaddr_in own{};
        socklen_t length = sizeof own;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*to), sizeof *to) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
            why = "cannot reach the router: " + errnoText(errno);
            return std::nullopt;
        }
        request.client = pcp::mappedIpv4(own.sin_addr.s_addr);
        request.nonce = nonce_;
        const auto bytes = pcp::encodeMap(request);

        const auto until = Clock::now() + timeout_;
        auto resendAt = Clock::now();
        auto resendAfter = std::chrono::milliseconds(250);
        int passedOver = 0;
        bool saidNatPmp = false;
        while (true) {
            auto now = Clock::now();
            if (now >= resendAt) {
                if (::send(fd, bytes.data(), bytes.size(), 0) < 0 && errno != EAGAIN && errno != EINTR)
                    return refused(errno, why);
                resendAt = now + resendAfter;
                resendAfter = std::min(resendAfter * 2, std::chrono::milliseconds(1000));
            }
            if (now >= until) break;
            const auto next = std::min(resendAt, until);
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
            std::array<std::uint8_t, pcp::maxSize + 4> in{};
            while (true) {
                const ssize_t n = ::recv(fd, in.data(), in.size(), 0);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) break;
                    return refused(errno, why);
                }
                const auto reading = pcp::readMapReply({in.data(), static_cast<std::size_t>(n)}, request);
                if (reading.kind == pcp::ReplyKind::answer) return reading.reply;
                if (reading.kind == pcp::ReplyKind::natPmpOnly)
                    saidNatPmp = true;
                else
                    ++passedOver;
            }
            // The older protocol's answer ends the wait: it will not change its mind.
            if (saidNatPmp) {
                why = "the router speaks only NAT-PMP";
                return std::nullopt;
            }
        }
        why = "no answer from the router in " + std::to_string(timeout_.count()) + " ms";
        if (passedOver > 0)
            why += " - passed over " + std::to_string(passedOver) +
                   (passedOver == 1 ? " reply that was not the answer" : " replies that were not the answer");
        return std::nullopt;
    }

    static std::nullopt_t refused(int error, std::string& why) {
        // The router said by ICMP that nobody listens on its port.
        why = error == ECONNREFUSED ? "the router does not answer on its port" : errnoText(error);
        return std::nullopt;
    }

    std::chrono::milliseconds timeout_;
    std::optional<HostPort> server_;
    pcp::Nonce nonce_{};
    int lastPort_ = 0;
    std::optional<pcp::Address> lastAddress_;
};

}  // namespace

std::unique_ptr<RouterProtocol> pcpProtocol(std::chrono::milliseconds timeout,
                                            std::optional<HostPort> router) {
    return std::make_unique<Pcp>(timeout, std::move(router));
}

}  // namespace td::line
