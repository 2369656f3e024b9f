// UPnP IGD through Debian's library. Its calls block: the search waits its
// delay for every kind of device it looks for, and each HTTP request to the
// router waits up to five seconds for every piece of the answer, so a router
// that trickles its answer holds a call for as long as it likes. Each call
// therefore runs on a helper thread of its own, and the mapper waits for it
// only so long; a helper given up on ends by itself once the router lets go.
#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <thread>
#include <vector>

#include "platform/line/port_mapper.h"
#include "platform/mutex.h"

namespace td::line {

namespace {

using Clock = std::chrono::steady_clock;

// The router found and how to reach its service. Only ever touched by one
// helper at a time; shared, so that a helper given up on still owns it.
struct Igd {
    bool found = false;
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = "";
    Mutex mutex;
    bool busy TD_GUARDED_BY(mutex) = false;  // a helper is at work on it
    // Removals asked while a helper was at work: that helper sends them when
    // its own call ends, so a forward it may yet get is not left behind.
    std::vector<std::string> pendingRemoval TD_GUARDED_BY(mutex);

    ~Igd() { forget(); }
    void forget() {
        if (found) FreeUPNPUrls(&urls);
        urls = {};
        found = false;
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

bool usableAddress(const char* text) {
    in_addr a{};
    return text != nullptr && ::inet_pton(AF_INET, text, &a) == 1 && a.s_addr != 0;
}

std::string reason(int r) {
    const char* said = strupnperror(r);
    return said ? std::string(said) : "error " + std::to_string(r);
}

// A router that supports a later version of the gateway answers a search for
// the first one too, so one kind is searched for: one delay, not four.
bool find(Igd& igd, int delay_ms, const std::optional<std::string>& description, std::string& why) {
    int r = 0;
    if (description) {
        r = UPNP_GetIGDFromUrl(description->c_str(), &igd.urls, &igd.data, igd.lan, sizeof igd.lan);
    } else {
        static const char* const gateway[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1", nullptr};
        int error = 0;
        UPNPDev* devices =
            upnpDiscoverDevices(gateway, delay_ms, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
        if (!devices) {
            why = "no router answered the search";
            return false;
        }
        r = UPNP_GetValidIGD(devices, &igd.urls, &igd.data, igd.lan, sizeof igd.lan);
        freeUPNPDevlist(devices);
    }
    // A device whose description names no gateway service is not one, even
    // where the library takes it (it would "forward" through nothing).
    if (r == 1 && (!igd.urls.controlURL || !*igd.urls.controlURL || !*igd.data.first.servicetype)) r = 3;
    if (r == 1) {
        igd.found = true;
        return true;
    }
    if (r != 0) FreeUPNPUrls(&igd.urls);
    igd.urls = {};
    why = r == 2   ? "the router says it is not connected"
          : r == 3 ? "a device answered but is no internet gateway"
                   : "no internet gateway answered";
    return false;
}

void removeForward(Igd& igd, const std::string& portText) {
    if (igd.found)
        UPNP_DeletePortMapping(igd.urls.controlURL, igd.data.first.servicetype, portText.c_str(), "TCP",
                               nullptr);
}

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
        for (const std::string& port : removals) removeForward(igd, port);
    }
}

std::optional<Mapping> addForward(Igd& igd, int port, int lifetime_s, std::string& why) {
    const std::string portText = std::to_string(port);
    std::string lease = std::to_string(lifetime_s);
    int r = UPNP_AddPortMapping(igd.urls.controlURL, igd.data.first.servicetype, portText.c_str(),
                                portText.c_str(), igd.lan, "Tank Duels", "TCP", nullptr, lease.c_str());
    if (r == 725) {  // OnlyPermanentLeasesSupported: the game removes it itself
        lease = "0";
        r = UPNP_AddPortMapping(igd.urls.controlURL, igd.data.first.servicetype, portText.c_str(),
                                portText.c_str(), igd.lan, "Tank Duels", "TCP", nullptr, lease.c_str());
    }
    if (r != UPNPCOMMAND_SUCCESS) {
        why = r == 718 ? "port " + portText + " is already forwarded to another machine" : reason(r);
        // The router may have restarted under another address: look again next time.
        if (r < 0) igd.forget();
        return std::nullopt;
    }
    Mapping m;
    m.method = "UPnP IGD";
    m.externalPort = port;
    m.lifetime_s = std::stoi(lease);
    char outside[40] = "";
    if (UPNP_GetExternalIPAddress(igd.urls.controlURL, igd.data.first.servicetype, outside) ==
            UPNPCOMMAND_SUCCESS &&
        usableAddress(outside))
        m.externalAddress = outside;
    return m;
}

class UpnpIgd final : public RouterProtocol {
public:
    UpnpIgd(std::chrono::milliseconds timeout, std::optional<std::string> description)
        : timeout_(timeout), description_(std::move(description)) {}
    std::string name() const override { return "UPnP IGD"; }

    std::optional<Mapping> map(int port, int lifetime_s, std::string& why) override {
        const int delay_ms = static_cast<int>(timeout_.count());
        const auto description = description_;
        return bounded(
            timeout_ + answerTime,
            [delay_ms, description, port, lifetime_s](Igd& igd,
                                                      std::string& reason) -> std::optional<Mapping> {
                if (!igd.found && !find(igd, delay_ms, description, reason)) return std::nullopt;
                return addForward(igd, port, lifetime_s, reason);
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
            [portText](Igd& igd, std::string&) -> std::optional<Mapping> {
                removeForward(igd, portText);
                return std::nullopt;
            },
            ignored);
    }

private:
    // Long enough for a router's web service to answer a request or two.
    static constexpr std::chrono::milliseconds answerTime{3000};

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

    // Runs `work` on a helper, the router already taken for it (busy set).
    template <typename Work>
    std::optional<Mapping> run(std::chrono::milliseconds budget, Work work, std::string& why) {
        auto outcome = std::make_shared<Outcome>();
        std::thread([igd = igd_, outcome, work] {
            std::string reason;
            auto got = work(*igd, reason);
            finish(*igd);
            MutexLock lock(outcome->mutex);
            outcome->mapping = std::move(got);
            outcome->why = std::move(reason);
            outcome->finished = true;
            outcome->done.notifyAll();
        }).detach();
        const auto until = Clock::now() + budget;
        MutexLock lock(outcome->mutex);
        while (!outcome->finished && Clock::now() < until) outcome->done.waitUntil(lock, until);
        if (!outcome->finished) {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(budget).count();
            why = "the router took longer than " + std::to_string(seconds) + " s to answer";
            return std::nullopt;
        }
        why = outcome->why;
        return outcome->mapping;
    }

    std::chrono::milliseconds timeout_;
    std::optional<std::string> description_;
    std::shared_ptr<Igd> igd_ = std::make_shared<Igd>();
};

}  // namespace

std::unique_ptr<RouterProtocol> upnpIgdProtocol(std::chrono::milliseconds timeout,
                                                std::optional<std::string> description) {
    return std::make_unique<UpnpIgd>(timeout, std::move(description));
}

}  // namespace td::line
