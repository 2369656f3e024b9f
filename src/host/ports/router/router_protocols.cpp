// NAT-PMP, through Debian's library: it builds the requests and parses the
// router's answers; here they are only kept in time. The list of all the ways.
#include <arpa/inet.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

#define ENABLE_STRNATPMPERR
#include <natpmp.h>

#include "host/ports/router/port_mapper.h"

namespace td::line {

namespace {

using Clock = std::chrono::steady_clock;

bool usableAddress(const char* text) {
    in_addr a{};
    return text != nullptr && ::inet_pton(AF_INET, text, &a) == 1 && a.s_addr != 0;
}

// Each map or unmap opens its own natpmp_t and closes it again, so no library state outlives a
// call. Only passedOver_ carries over, from awaitAnswer to text.
class NatPmp final : public RouterProtocol {
public:
    NatPmp(std::chrono::milliseconds timeout, std::optional<std::string> router)
        : timeout_(timeout), router_(std::move(router)) {}
    std::string name() const override { return "NAT-PMP"; }

    // Two requests go out in turn, the outside address and then the forward, and each wait has its
    // own `timeout_`. A silent router fails the first and costs one time-out; the second request
    // is then never sent.
    std::optional<Mapping> map(int port, int lifetime_s, std::string& why) override {
        natpmp_t n{};
        if (int r = open(n); r < 0) {
            why = r == NATPMP_ERR_CANNOTGETGATEWAY ? "found no default gateway" : text(r);
            return std::nullopt;
        }
        natpmpresp_t answer{};
        std::optional<Mapping> out;
        int r = sendpublicaddressrequest(&n);
        if (r >= 0) r = awaitAnswer(n, answer);
        if (r < 0) {
            why = text(r);
        } else {
            Mapping m;
            m.method = name();
            char address[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &answer.pnu.publicaddress.addr, address, sizeof address);
            // An unusable address does not end the attempt: externalAddress stays empty and the
            // forward is still asked for.
            if (usableAddress(address)) m.externalAddress = address;
            // The outside port asked for equals the private one, but the router may choose
            // another. `port` must fit in 16 bits, since the cast drops anything above.
            r = sendnewportmappingrequest(&n, NATPMP_PROTOCOL_TCP, static_cast<uint16_t>(port),
                                          static_cast<uint16_t>(port), static_cast<uint32_t>(lifetime_s));
            if (r >= 0) r = awaitAnswer(n, answer);
            if (r < 0) {
                why = text(r);
            } else if (answer.type != NATPMP_RESPTYPE_TCPPORTMAPPING ||
                       answer.pnu.newportmapping.privateport != port) {
                // The type is tested before the port because `pnu` is a union: after a repeated
                // reply to the address request, its port fields would hold other data.
                why = "the router answered for another port";
            } else if (answer.pnu.newportmapping.mappedpublicport == 0) {
                why = "the router gave no outside port";
            } else if (answer.pnu.newportmapping.lifetime == 0) {
                why = "the router granted the forward no time";  // as PCP: a lease of 0 forwards nothing
            } else {
                // Both values are the router's, not the ones asked for: a request for 1200 s that
                // is granted 600 must be renewed by the 600.
                m.externalPort = answer.pnu.newportmapping.mappedpublicport;
                m.lifetime_s = static_cast<int>(answer.pnu.newportmapping.lifetime);
                out = m;
            }
        }
        // Success and every refusal after open meet here, so the checks above set `why` rather
        // than return, which would leave the socket open.
        closenatpmp(&n);
        return out;
    }

    void unmap(const Mapping&, int port) override {
        natpmp_t n{};
        if (open(n) < 0) return;
        // What the router answers is dropped, yet the wait matters: awaitAnswer's loop is what
        // resends a request that got lost.
        natpmpresp_t answer{};
        // A lifetime of 0 removes the forward of this private port.
        if (sendnewportmappingrequest(&n, NATPMP_PROTOCOL_TCP, static_cast<uint16_t>(port), 0, 0) >= 0)
            awaitAnswer(n, answer);
        closenatpmp(&n);
    }

private:
    // Without `router_` the library looks up the default gateway itself. Text that is no IPv4
    // address borrows the library's no-gateway code, so map reports it in the same words.
    int open(natpmp_t& n) const {
        in_addr forced{};
        if (!router_) return initnatpmp(&n, 0, 0);
        if (::inet_pton(AF_INET, router_->c_str(), &forced) != 1) return NATPMP_ERR_CANNOTGETGATEWAY;
        return initnatpmp(&n, 1, forced.s_addr);
    }

    // The library resends on its own schedule (a quarter second, doubling);
    // here it gets `timeout_` in all, so that a silent router costs no more.
    int awaitAnswer(natpmp_t& n, natpmpresp_t& answer) {
        // Fixed once, before the loop: neither resends nor stray datagrams move the end of the
        // wait.
        const auto until = Clock::now() + timeout_;
        passedOver_ = 0;
        while (true) {
            int r = readnatpmpresponseorretry(&n, &answer);
            // A datagram that is no answer of the protocol (another version, an
            // unknown opcode) leaves the request pending: wait on for the answer.
            if (r == NATPMP_ERR_UNSUPPORTEDVERSION || r == NATPMP_ERR_UNSUPPORTEDOPCODE) {
                ++passedOver_;
                // Treated as "nothing yet", it still passes the deadline check below, so a stream
                // of stray replies cannot prolong the wait.
                r = NATPMP_TRYAGAIN;
            }
            if (r != NATPMP_TRYAGAIN) return r;
            const auto now = Clock::now();
            if (now >= until) return timedOut;
            timeval retry{};
            // Rounded up, since 0.4 ms cut to 0 would make poll return at once and the loop spin
            // until the deadline.
            int wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
            if (getnatpmprequesttimeout(&n, &retry) == 0) {
                // The extra millisecond makes poll wake after the resend is due, not just before:
                // 249600 us gives 249 + 1 = 250 ms.
                int retry_ms = static_cast<int>(retry.tv_sec * 1000 + retry.tv_usec / 1000) + 1;
                // An overdue resend gives zero or less; it is raised to 1 because poll takes a
                // negative time-out as no limit.
                if (retry_ms < wait_ms) wait_ms = retry_ms < 1 ? 1 : retry_ms;
            }
            pollfd fd{n.s, POLLIN, 0};
            ::poll(&fd, 1, wait_ms);
        }
    }

    // Negative, so that the callers' `r < 0` catches it, and apart from the library's own codes.
    static constexpr int timedOut = -1000;
    // Must follow the wait it describes, as the next awaitAnswer sets passedOver_ back to 0.
    std::string text(int r) const {
        if (r == timedOut) {
            std::string why = "no answer from the router in " + std::to_string(timeout_.count()) + " ms";
            if (passedOver_ > 0)
                why += " - passed over " + std::to_string(passedOver_) +
                       (passedOver_ == 1 ? " reply that was not the answer"
                                         : " replies that were not the answer");
            return why;
        }
        if (r == NATPMP_ERR_NOGATEWAYSUPPORT) return "the router does not answer on its port";
        if (r == NATPMP_ERR_NOTAUTHORIZED) return "the router refused - not authorised";
        if (r == NATPMP_ERR_NETWORKFAILURE) return "the router has no outside connection";
        if (r == NATPMP_ERR_OUTOFRESOURCES) return "the router has no room for another forward";
        const char* said = strnatpmperr(r);
        return said ? std::string(said) : "error " + std::to_string(r);
    }

    std::chrono::milliseconds timeout_;
    std::optional<std::string> router_;
    int passedOver_ = 0;  // in the wait for the latest answer
};

}  // namespace

std::unique_ptr<RouterProtocol> natPmpProtocol(std::chrono::milliseconds timeout,
                                               std::optional<std::string> router) {
    return std::make_unique<NatPmp>(timeout, std::move(router));
}

// For UPnP the 2000 ms only bound the search; its map adds answerTime, so it may take 5 s in all.
std::vector<std::unique_ptr<RouterProtocol>> routerProtocols() {
    std::vector<std::unique_ptr<RouterProtocol>> out;
    out.push_back(pcpProtocol(std::chrono::milliseconds(2000)));
    out.push_back(natPmpProtocol(std::chrono::milliseconds(2000)));
    out.push_back(upnpIgdProtocol(std::chrono::milliseconds(2000)));
    return out;
}

}  // namespace td::line
