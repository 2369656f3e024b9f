#pragma once
// The virtual modem behind a port: it answers the game in the modem's words and,
// once a call is made, carries the line over TCP to the other side: another
// Tank Duels modem, a plain TCP peer or a telnet peer.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "host/net/dialer.h"
#include "host/net/socket_util.h"
#include "host/ports/line_meter.h"
#include "host/ports/line_worker.h"
#include "host/ports/modem/browser_call.h"
#include "host/ports/modem/call_setup.h"
#include "host/ports/modem/modem_address.h"
#include "host/ports/modem/modem_brain.h"
#include "host/ports/modem/modem_invite.h"
#include "host/ports/modem/modem_lan.h"
#include "host/ports/modem/phonebook.h"
#include "host/ports/modem/web_visitors.h"
#include "host/ports/router/port_mapper.h"
#include "host/ports/telnet.h"

namespace td::line {

struct ModemConfig {
    std::optional<HostPort> listenAt;  // nullopt: takes no calls
    std::shared_ptr<const Phonebook> phonebook = std::make_shared<Phonebook>();
    ModemTiming timing;                     // shorter in tests
    CallStyle outgoing = CallStyle::modem;  // ,plain or ,telnet
    Resolver resolver;                      // empty: the system's
    std::chrono::milliseconds headStart = Dialer::defaultHeadStart;
    std::chrono::milliseconds greetingWait{2000};  // a silent callee is no modem after this
    std::chrono::milliseconds identifyWait{500};   // a silent caller is plain after this
    std::chrono::milliseconds meterEvery = LineMeter::defaultPeriod;  // readings of a call's line
    bool mapPort = false;  // ,map: ask the router to forward the port
    // The ways of asking the router; empty: PCP, NAT-PMP, then UPnP IGD.
    std::function<std::vector<std::unique_ptr<RouterProtocol>>()> routers;
    int framesPerSecond = 18;  // the match's pace (--fps), for the meter's advice; 0: no limit
    InviteSettings invite;     // the rendezvous and the relay of calls by invite code
    // What a browser that calls is served, and how long its request may take.
    std::span<const ServedFile> webFiles = servedFiles();
    std::chrono::milliseconds webRequestWait = WebVisitors::defaultRequestWait;
    // The player's name (--name): announced on the network, shown in ATI and
    // the title, said to the other side's modem. Empty: nothing is announced.
    std::string playerName;
};

class ModemTransport final : public LineWorker {
public:
    ModemTransport(ModemConfig config, bool unpaced);
    ~ModemTransport() override;

    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }

    // The address calls are taken on, with the real port; empty when none.
    std::string listeningAddress() const { return address_.listening(); }
    const ModemConfig& config() const { return config_; }

    // Bytes queued for the other side beyond which nothing more is read from it
    // (a peer that floods telnet requests without reading the answers).
    static constexpr std::size_t peerBacklog = 4096;

private:
    // A connection not yet known: its first bytes tell what kind of caller it is.
    struct Arrival {
        int fd = -1;
        std::string peer, first;
        Clock::time_point until;
        std::string note;  // for CONNECT on answering (an invite's path)
        std::string name;  // the player's, when a Tank Duels modem calls
    };
    static constexpr std::size_t maxArrivals = 4;

    void start() override;
    void fromGame(std::string_view bytes, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) TD_REQUIRES(workMutex_) override;
    void serviced(const std::vector<pollfd>& fds, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void finish() TD_REQUIRES(workMutex_) override;
    // Data-terminal-ready dropping hangs up: what has not gone out is lost, as
    // with a real modem, and the program ends at once.
    bool drainsOnClose() const override { return false; }

    void listen();
    double seconds(Clock::time_point t) const;
    // Carries out the brain's actions and replies.
    void settle(Clock::time_point now) TD_REQUIRES(workMutex_);
    void startDial(const ModemBrain::Action& action, Clock::time_point now);
    void dropCall();
    void dialFailed(ModemResult result, const std::string& reason, Clock::time_point now);
    void callConnected(int fd, Clock::time_point now) TD_REQUIRES(workMutex_);
    void callerOnline(Clock::time_point now, const std::string& note) TD_REQUIRES(workMutex_);

    void callerArrives(Clock::time_point now);
    bool identify(Arrival& arrival, Clock::time_point now);  // true when done with it
    void takeCall(Arrival& arrival, CallStyle style, Clock::time_point now);

    // Browsers: the page's files, and the page's line as a caller (modem_browsers.cpp).
    bool toVisitors(Arrival& arrival, bool waited, Clock::time_point now);  // true when it went there
    void visitorsServiced(const std::vector<pollfd>& fds, Clock::time_point now);
    void takeBrowserCall(WebVisitors::LineCaller& caller, Clock::time_point now);
    std::string fromBrowser(std::string_view bytes);  // the page's data; its controls answered

    void readGreeting(Clock::time_point now) TD_REQUIRES(workMutex_);
    // Carries out what the call's set-up decided.
    void follow(const CallSetup::Step& step, Clock::time_point now) TD_REQUIRES(workMutex_);
    void ringingCallerGone(Clock::time_point now);
    void readOnline(short revents, Clock::time_point now) TD_REQUIRES(workMutex_);
    void fromPeer(std::string_view bytes) TD_REQUIRES(workMutex_);  // the other side's bytes, online
    void writePeer(Clock::time_point now);
    void lostCarrier(const std::string& reason, Clock::time_point now);
    void updateStatus();
    void mappingChanged();  // on the worker, after the mapper's news
    void report(const ModemAddress::Report& r);
    void lanChanged();  // after the directory's news, and as the port opens
    void startMeter(Clock::time_point now);    // as a call comes online
    void meterReading(Clock::time_point now);  // every few seconds of a call

    // Calls by invite code (modem_transport_invite.cpp).
    void startInvite(Clock::time_point now);
    void startInviteDial(const ModemBrain::Action& action, Clock::time_point now);
    void inviteNews(Clock::time_point now) TD_REQUIRES(workMutex_);
    bool takeInviteArrival(Arrival& arrival);  // a direct try at the inviter's port
    void showInvite();
    void inviteHintsChanged();  // the router's forward came or went
    std::optional<double> callRoundTrip_ms() const;

    ModemConfig config_;
    std::unique_ptr<ModemBrain> brain_;
    Clock::time_point epoch_ = Clock::now();

    ModemAddress address_;  // where calls come in
    ModemLan lan_;  // the players on this network
    LineMeter meter_;
    std::string roundTrip_;  // the latest, for the title
    std::vector<Arrival> arrivals_;

    Dialer dialer_;
    CallSetup calls_;
    int callFd_ = -1;
    std::unique_ptr<telnet::Codec> telnet_;  // on a telnet call
    WebVisitors visitors_;                   // browsers loading the page
    bool visitorArrived_ = false;            // a visitor to answer before the next wait
    std::unique_ptr<BrowserCall> browser_;  // on a call from a browser's page
    // The other side closed its end while its last bytes wait for the game's
    // room: its end is read after them, not watched for again.
    bool peerClosed_ = false;
    std::string toPeer_;

    ModemInvite invite_;  // calls by invite code
};

}  // namespace td::line
