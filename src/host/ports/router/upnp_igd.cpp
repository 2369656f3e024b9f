// UPnP IGD: the router is searched for on the LAN, its description read and
// its service asked to forward, each exchange bounded in bytes and in time
// (host/ports/router/upnp_http.h); Debian's library only reads the description's
// and the answers' XML. Only a device at the default gateway's address is
// believed, as PCP and NAT-PMP only ask that one: anything else on the LAN may
// answer a search. Each call runs on a helper thread of its own with the
// mapper's deadline, so that neither the mapper nor the port's close waits
// past it, and a helper the mapper stopped waiting for ends by itself then.
#include <arpa/inet.h>
#include <miniupnpc/upnperrors.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/ports/router/pcp_message.h"
#include "host/ports/router/port_mapper.h"
#include "host/ports/router/upnp_http.h"

namespace td::line {

namespace {

using Clock = std::chrono::steady_clock;

// The router found and how to reach its service. Only ever touched by one
// helper at a time; shared, so that a helper given up on still owns it.
struct Igd {
    bool found = false;
    upnp::Service service;
    std::string lan;  // this machine's address towards the router
    Mutex mutex;
    bool busy TD_GUARDED_BY(mutex) = false;  // a helper is at work on it
    // Removals asked while a helper was at work: that helper sends them when
    // its own call ends, so a forward it may yet get is not left behind.
    std::vector<std::string> pendingRemoval TD_GUARDED_BY(mutex);

    void forget() {
        found = false;
        service = {};
        lan.clear();
    }
};

// What a helper hands back.
struct Outcome {
    Mutex mutex;
    CondVar done;
    bool finished TD_GUARDED_BY(mutex) = false;
    std::optional<Mapping> mapping TD_GUARDED_BY(mutex);
    std::string why TD_GUARDED_BY(mutex);
};

// The reason an exchange gives when the deadline passed; the mapper says it
// with the time it waited.
constexpr const char* timedOut = "timeout";

bool usableAddress(const std::string& text) {
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1 && a.s_addr != 0;
}

std::string reason(int code) {
    const char* said = strupnperror(code);
    return said ? std::string(said) : "error " + std::to_string(code);
}

std::optional<std::string> defaultGatewayText() {
    std::ifstream routes("/proc/net/route");
    std::stringstream text;
    text << routes.rdbuf();
    const auto gateway = pcp::defaultGateway(text.str());
    if (!gateway) return std::nullopt;
    in_addr a{};
    a.s_addr = *gateway;
    char out[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &a, out, sizeof out);
    return std::string(out);
}

// Asks the LAN for a gateway, by multicast and straight at the router's
// address, and waits up to `delay_ms` for the router's own answer. Answers from
// other machines are passed over, however many come.
std::optional<upnp::Url> search(const std::string& router, int delay_ms, Clock::time_point deadline,
                                std::string& why) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "cannot search the LAN: " + errnoText(errno);
        return std::nullopt;
    }
    const unsigned char hops = 2;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
    const std::string ask =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: "
        "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nMAN: \"ssdp:discover\"\r\nMX: " +
        std::to_string(std::max(1, delay_ms / 1000)) + "\r\n\r\n";
    for (const char* to : {"239.255.255.250", router.c_str()}) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(1900);
        ::inet_pton(AF_INET, to, &at.sin_addr);
        ::sendto(fd, ask.data(), ask.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof at);
    }
    const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(delay_ms));
    int passedOver = 0;
    std::optional<upnp::Url> found;
    while (!found) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char datagram[2048];
        const ssize_t n = ::recv(fd, datagram, sizeof datagram, 0);
        if (n <= 0) continue;
        const auto location = upnp::searchAnswerLocation({datagram, static_cast<std::size_t>(n)});
        const auto url = location ? upnp::parseUrl(*location) : std::nullopt;
        if (url && url->host == router)
            found = url;
        else
            ++passedOver;
    }
    ::close(fd);
    if (found) return found;
    why = "no router answered the search";
    if (passedOver > 0)
        why += " - passed over " + std::to_string(passedOver) + (passedOver == 1 ? " answer" : " answers") +
               " from other machines than the router at " + router;
    return std::nullopt;
}

// Finds the router's forwarding service: at `description` when given, else by
// a search answered from the default gateway's address (or `router`'s).
bool find(Igd& igd, int delay_ms, const std::optional<std::string>& description,
          const std::optional<std::string>& router, Clock::time_point deadline, std::string& why) {
    std::optional<upnp::Url> at;
    if (description) {
        at = upnp::parseUrl(*description);
        if (!at) {
            why = "the router's description " + *description + " is no http:// address of an IPv4 host";
            return false;
        }
    } else {
        const auto gateway = router ? router : defaultGatewayText();
        if (!gateway) {
            why = "found no default gateway";
            return false;
        }
        at = search(*gateway, delay_ms, deadline, why);
        if (!at) return false;
    }
    const std::string get = "GET " + at->path + " HTTP/1.1\r\nHost: " + at->host + ":" +
                            std::to_string(at->port) + "\r\nConnection: close\r\n\r\n";
    std::string lan;
    const auto answer = upnp::exchange(*at, get, deadline, why, &lan);
    if (!answer) return false;
    if (answer->status != 200) {
        why = "the router's description could not be read (HTTP " + std::to_string(answer->status) + ")";
        return false;
    }
    auto service = upnp::readDescription(answer->body, *at, why);
    if (!service) return false;
    igd.service = std::move(*service);
    igd.lan = lan;
    if (!description) {
        // A gateway that says it has no outside connection forwards nothing.
        const auto status = upnp::exchange(
            igd.service.control, upnp::soapRequest(igd.service, "GetStatusInfo", ""), deadline, why);
        if (!status) return false;
        const std::string said = upnp::readSoapAnswer(status->body, "NewConnectionStatus").value;
        if (!said.empty() && said != "Connected") {
            why = "the router says it is not connected";
            return false;
        }
    }
    igd.found = true;
    return true;
}

// Sends one command to the router's service: its error code (0 when done), the
// named value of the answer, or -1 and `why` when no answer came.
int command(Igd& igd, const char* action, const std::string& arguments, Clock::time_point deadline,
            std::string& why, const char* valueName = "", std::string* value = nullptr) {
    bool unreachable = false;
    const auto answer = upnp::exchange(igd.service.control, upnp::soapRequest(igd.service, action, arguments),
                                       deadline, why, nullptr, &unreachable);
    if (!answer) {
        // The router may have restarted under another address: look again next time.
        if (unreachable) igd.forget();
        return -1;
    }
    const upnp::SoapAnswer said = upnp::readSoapAnswer(answer->body, valueName);
    if (value) *value = said.value;
    if (said.errorCode != 0) {
        why = said.errorCode > 0 ? reason(said.errorCode) : "the router's answer is spoilt";
        return said.errorCode;
    }
    if (answer->status != 200) {
        why = "the router answered HTTP " + std::to_string(answer->status);
        return -1;
    }
    return 0;
}

std::string portArguments(const std::string& portText) {
    return "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + portText +
           "</NewExternalPort><NewProtocol>TCP</NewProtocol>";
}

void removeForward(Igd& igd, const std::string& portText, Clock::time_point deadline) {
    std::string ignored;
    if (igd.found) command(igd, "DeletePortMapping", portArguments(portText), deadline, ignored);
}

// How long a removal may take: long enough for a router's web service to
// answer a request or two.
constexpr std::chrono::milliseconds answerTime{3000};

// Ends a helper's turn: first the removals asked meanwhile, then the router
// is free. Both under the one lock, so none is queued after the last look.
void finish(Igd& igd) {
    while (true) {
        std::vector<std::string> removals;
        {
            MutexLock lock(igd.mutex);
            if (igd.pendingRemoval.empty()) {
                igd.busy = false;
                return;
            }
            removals.swap(igd.pendingRemoval);
        }
        for (const std::string& port : removals) removeForward(igd, port, Clock::now() + answerTime);
    }
}

std::optional<Mapping> addForward(Igd& igd, int port, int lifetime_s, Clock::time_point deadline,
                                  std::string& why) {
    const std::string portText = std::to_string(port);
    auto add = [&](const std::string& lease) {
        return command(igd, "AddPortMapping",
                       portArguments(portText) + "<NewInternalPort>" + portText +
                           "</NewInternalPort><NewInternalClient>" + igd.lan +
                           "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>Tank "
                           "Duels</NewPortMappingDescription><NewLeaseDuration>" +
                           lease + "</NewLeaseDuration>",
                       deadline, why);
    };
    std::string lease = std::to_string(lifetime_s);
    int r = add(lease);
    if (r == 725) {  // OnlyPermanentLeasesSupported: the game removes it itself
        lease = "0";
        r = add(lease);
    }
    if (r != 0) {
        if (r == 718) why = "port " + portText + " is already forwarded to another machine";
        return std::nullopt;
    }
    Mapping m;
    m.method = "UPnP IGD";
    m.externalPort = port;
    m.lifetime_s = std::stoi(lease);
    std::string outside, ignored;
    if (command(igd, "GetExternalIPAddress", "", deadline, ignored, "NewExternalIPAddress", &outside) == 0 &&
        usableAddress(outside))
        m.externalAddress = outside;
    return m;
}

class UpnpIgd final : public RouterProtocol {
public:
    UpnpIgd(std::chrono::milliseconds timeout, std::optional<std::string> description,
            std::optional<std::string> router)
        : timeout_(timeout), description_(std::move(description)), router_(std::move(router)) {}
    std::string name() const override { return "UPnP IGD"; }

    std::optional<Mapping> map(int port, int lifetime_s, std::string& why) override {
        const int delay_ms = static_cast<int>(timeout_.count());
        return bounded(
            timeout_ + answerTime,
            [delay_ms, description = description_, router = router_, port, lifetime_s](
                Igd& igd, std::string& reason, Clock::time_point deadline) -> std::optional<Mapping> {
                if (!igd.found && !find(igd, delay_ms, description, router, deadline, reason))
                    return std::nullopt;
                return addForward(igd, port, lifetime_s, deadline, reason);
            },
            why);
    }

    void unmap(const Mapping& mapping, int) override {
        const std::string portText = std::to_string(mapping.externalPort);
        {
            // A helper still at work (a renewal the router holds up) may yet
            // get the forward through: it removes it once it is done.
            MutexLock lock(igd_->mutex);
            if (igd_->busy) {
                igd_->pendingRemoval.push_back(portText);
                return;
            }
            igd_->busy = true;
        }
        std::string ignored;
        run(
            answerTime,
            [portText](Igd& igd, std::string&, Clock::time_point deadline) -> std::optional<Mapping> {
                removeForward(igd, portText, deadline);
                return std::nullopt;
            },
            ignored);
    }

private:
    template <typename Work>
    std::optional<Mapping> bounded(std::chrono::milliseconds budget, Work work, std::string& why) {
        {
            MutexLock lock(igd_->mutex);
            if (igd_->busy) {
                why = "the router has not yet answered the request before";
                return std::nullopt;
            }
            igd_->busy = true;
        }
        return run(budget, work, why);
    }

    // Runs `work` on a helper, the router already taken for it (busy set). The
    // helper's exchanges end at the same deadline as this wait.
    template <typename Work>
    std::optional<Mapping> run(std::chrono::milliseconds budget, Work work, std::string& why) {
        auto outcome = std::make_shared<Outcome>();
        const auto until = Clock::now() + budget;
        std::thread([igd = igd_, outcome, work, until] {
            std::string reason;
            auto got = work(*igd, reason, until);
            finish(*igd);
            MutexLock lock(outcome->mutex);
            outcome->mapping = std::move(got);
            outcome->why = std::move(reason);
            outcome->finished = true;
            outcome->done.notifyAll();
        }).detach();
        MutexLock lock(outcome->mutex);
        while (!outcome->finished && Clock::now() < until) outcome->done.waitUntil(lock, until);
        const std::string late = "the router took longer than " +
                                 std::to_string(std::chrono::ceil<std::chrono::seconds>(budget).count()) +
                                 " s to answer";
        if (!outcome->finished) {
            why = late;
            return std::nullopt;
        }
        why = outcome->why == timedOut ? late : outcome->why;
        return outcome->mapping;
    }

    std::chrono::milliseconds timeout_;
    std::optional<std::string> description_, router_;
    std::shared_ptr<Igd> igd_ = std::make_shared<Igd>();
};

}  // namespace

std::unique_ptr<RouterProtocol> upnpIgdProtocol(std::chrono::milliseconds timeout,
                                                std::optional<std::string> description,
                                                std::optional<std::string> router) {
    return std::make_unique<UpnpIgd>(timeout, std::move(description), std::move(router));
}

}  // namespace td::line
