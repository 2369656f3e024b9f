#pragma once
// A call set up by an invite code, on a thread of its own: the rendezvous
// (a mailbox server reached by WebSocket) hands out the code's number and
// carries the key exchange and the direct addresses; then the caller tries the
// inviter's direct addresses, and after a head start both meet at the relay.
// Whichever path the caller picks first carries the call, sealed end to end.
// The modem gets the plain end of a socket pair and treats it as any call.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/net/invite/invite_code.h"

namespace td::line {

struct InviteSettings {
    // The defaults are public servers a player can use without hosting any.
    std::string rendezvous = "ws://relay.magic-wormhole.io:4000/v1";
    std::string relay = "transit.magic-wormhole.io:4001";
    // Our own application on the rendezvous: codes of other programs never meet ours.
    std::string appId = "tankduels.modem/invite-v1";
    std::chrono::milliseconds directHeadStart{2000};     // then the relay too
    std::chrono::milliseconds lifetime{10 * 60 * 1000};  // an unused code expires
    std::chrono::milliseconds serverWait{10000};         // for a server's answer
    std::chrono::milliseconds peerWait{10000};           // for the other player's part, once he is there
};

// What the first line of a direct try says on the inviter's modem port.
inline constexpr std::string_view greetingInvite = "TANKDUELS-MODEM INVITE\n";

class InviteCall {
public:
    enum class Role { inviter, caller };

    // The inviter: `directHints` are the addresses ("192.168.1.20:2301") where
    // its modem takes calls. `wake` is called from the call's thread at news.
    static std::unique_ptr<InviteCall> invite(InviteSettings settings, std::vector<std::string> directHints,
                                              std::function<void()> wake);
    static std::unique_ptr<InviteCall> call(InviteSettings settings, invite::InviteCode code,
                                            std::function<void()> wake);
    ~InviteCall();
    InviteCall(const InviteCall&) = delete;
    InviteCall& operator=(const InviteCall&) = delete;

    Role role() const { return role_; }

    struct News {
        std::string code;     // the inviter's code, once the rendezvous gave its number
        int fd = -1;          // the plain end of the call once it stands, now the taker's
        std::string path;     // "relayed via 198.51.100.7:4001", "direct to 192.168.1.20:2301"
        std::string failure;  // why the invite or the call ended
    };
    // What happened since the last take (each part handed over once).
    News takeNews();
    // The latest round trip of the call's path, end to end.
    std::optional<double> roundTrip_ms() const;
    std::string pathText() const;

    // The inviter's direct addresses changed (the router's forward came or
    // went): the caller is told the latest when the code has been proved.
    void setDirectHints(std::vector<std::string> hints);

    // The inviter's modem hands over a connection that began with greetingInvite
    // (`rest`: what came after it).
    void offerDirect(int fd, std::string rest);

private:
    InviteCall(Role role, InviteSettings settings, std::function<void()> wake);
    struct Exchange;  // the rendezvous and the path, on the call's thread
    void run(std::optional<invite::InviteCode> code);
    void publish(std::function<void(News&)> change);

    Role role_;
    InviteSettings settings_;
    std::function<void()> wake_;
    int stopFds_[2] = {-1, -1};  // written to end the call's thread
    std::thread thread_;

    mutable Mutex mutex_;
    News news_ TD_GUARDED_BY(mutex_);
    std::string path_ TD_GUARDED_BY(mutex_);
    std::optional<double> roundTrip_ms_ TD_GUARDED_BY(mutex_);
    std::vector<std::pair<int, std::string>> offered_ TD_GUARDED_BY(mutex_);
    std::vector<std::string> hints_ TD_GUARDED_BY(mutex_);
    // Direct tries are taken only once the caller can know where to try: after
    // the sealed addresses went out, and a few at a time.
    bool takingDirect_ TD_GUARDED_BY(mutex_) = false;
    static constexpr std::size_t maxDirectTries = 8;

    friend struct Exchange;
};

}  // namespace td::line
