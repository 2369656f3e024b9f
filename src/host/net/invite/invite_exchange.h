#pragma once
// Inside an invite call's thread: the talk with the rendezvous, then the paths
// to the other player and the pump that carries the call. Only invite_call's
// sources see this.
#include <poll.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/net/invite/invite_call.h"
#include "host/net/invite/pake.h"
#include "host/net/invite/rendezvous_message.h"
#include "host/net/invite/secure_stream.h"
#include "host/net/socket_util.h"
#include "host/net/websocket.h"

namespace td::line {

// Ends the call's thread with the reason the player reads.
struct InviteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Ends it quietly: the modem let the call go.
struct InviteStopped {};

struct InviteCall::Exchange {
    using Clock = std::chrono::steady_clock;

    InviteCall& call;
    const InviteSettings& settings;
    std::string side;  // 16 hex digits, ours on the rendezvous and at the relay

    explicit Exchange(InviteCall& owner);
    ~Exchange();

    // Waits until `fd` has `events` or the deadline; false at the deadline.
    // Throws InviteStopped when the call is let go.
    bool waitFor(int fd, short events, Clock::time_point deadline);
    void checkStopped();
    // Starts a connect to `where`; a name is looked up on a thread of its own,
    // so that a lookup that hangs never holds up the call's end. -1 and `why`
    // when it cannot be reached.
    int connectTo(const HostPort& where, Clock::time_point deadline, std::string& why);

    // The rendezvous.
    void connectRendezvous();
    void sendJson(const std::string& json);
    std::optional<invite::ServerMessage> nextMessage(Clock::time_point deadline);
    invite::ServerMessage expect(const std::string& type, const std::string& what);
    // The other player's message of `phase`, or nullopt at the deadline.
    std::optional<std::string> peerPhase(const std::string& phase, Clock::time_point deadline);
    void leaveRendezvous(const std::string& nameplate, const std::string& mood);

    // The two roles' talk with the rendezvous; both end with the call's keys.
    invite::CallKeys asInviter();
    invite::CallKeys asCaller(const invite::InviteCode& code, std::vector<std::string>& direct,
                              std::string& relay);

    // The paths, then the call itself.
    void meet(const invite::CallKeys& keys, const std::vector<std::string>& direct, const std::string& relay);

    int mailboxFd = -1;
    std::string mailboxIn;
    // The server's messages are short; a longer one is no rendezvous's.
    websocket::Decoder decoder{websocket::Decoder::Role::client, 64 * 1024};
    std::vector<websocket::Message> frames;
    std::map<std::string, std::string> peerMessages;  // phase -> body, from the other side
    std::string mailbox;

private:
    struct Path;
    void startRelay(std::vector<std::unique_ptr<Path>>& paths, const invite::CallKeys& keys,
                    const std::string& relay);
    void pump(Path& path);
};

}  // namespace td::line
