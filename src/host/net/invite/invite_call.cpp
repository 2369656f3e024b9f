/*
 * Sets up a call between two players who share a short code, on a thread of its own. The thread
 * reaches the rendezvous over a WebSocket, opens a mailbox there, runs a password-based key
 * exchange with the other side, proves the keys both ways and passes the inviter's addresses
 * sealed. The resulting keys and addresses then go to meet. The owner's thread shares news, hints
 * and offered sockets with it under mutex_, and a pipe carries nudges and the order to stop.
 * Failures travel as exceptions up to run, which turns them into news.
 */
#include "host/net/invite/invite_call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/net/dialer.h"
#include "host/net/invite/invite_exchange.h"

// An invite call's thread and its talk with the rendezvous.
namespace td::line {

using invite::PakeRole;

InviteCall::InviteCall(Role role, InviteSettings settings, std::function<void()> wake)
    : role_(role), settings_(std::move(settings)), wake_(std::move(wake)) {
    // Non-blocking, because checkStopped reads the pipe on every turn and must not wait there. If
    // no pipe can be made both ends are -1, which poll skips and which checkStopped does not take
    // for a stop.
    if (::pipe2(stopFds_, O_CLOEXEC | O_NONBLOCK) != 0) stopFds_[0] = stopFds_[1] = -1;
}

// The hints are set before the thread starts, so it cannot find them missing. The thread holds a
// bare pointer to the call, which stays valid because the destructor joins it.
std::unique_ptr<InviteCall> InviteCall::invite(InviteSettings settings, std::vector<std::string> directHints,
                                               std::function<void()> wake) {
    std::unique_ptr<InviteCall> call(new InviteCall(Role::inviter, std::move(settings), std::move(wake)));
    call->setDirectHints(std::move(directHints));
    call->thread_ = std::thread([c = call.get()] { c->run(std::nullopt); });
    return call;
}

std::unique_ptr<InviteCall> InviteCall::call(InviteSettings settings, invite::InviteCode code,
                                             std::function<void()> wake) {
    std::unique_ptr<InviteCall> call(new InviteCall(Role::caller, std::move(settings), std::move(wake)));
    call->thread_ = std::thread([c = call.get(), code = std::move(code)] { c->run(code); });
    return call;
}

// The order matters: the write end closes first to stop the thread, the join follows, and only
// then does the read end close, since the thread polls it until it finishes. Sockets nobody took,
// in the news or among the offers, are closed last.
InviteCall::~InviteCall() {
    if (stopFds_[1] >= 0) {
        ::close(stopFds_[1]);  // the thread sees the pipe's end and stops
        stopFds_[1] = -1;
    }
    if (thread_.joinable()) thread_.join();
    closeFd(stopFds_[0]);
    MutexLock lock(mutex_);
    closeFd(news_.fd);
    for (auto& [fd, rest] : offered_) closeFd(fd);
}

// Hands the news over and leaves it blank, so each item is seen once. A socket in it then belongs
// to the taker; the destructor closes only one that was left.
InviteCall::News InviteCall::takeNews() {
    MutexLock lock(mutex_);
    return std::exchange(news_, {});
}

std::optional<double> InviteCall::roundTrip_ms() const {
    MutexLock lock(mutex_);
    return roundTrip_ms_;
}

std::string InviteCall::pathText() const {
    MutexLock lock(mutex_);
    return path_;
}

// Takes ownership of fd in every case: it is either queued for the thread or closed here. Offers
// are refused until asInviter has checked the caller's proof and set takingDirect_.
void InviteCall::offerDirect(int fd, std::string rest) {
    {
        MutexLock lock(mutex_);
        if (!takingDirect_ || offered_.size() >= maxDirectTries) {
            closeFd(fd);  // nobody with the code can be trying yet, or a crowd is
            return;
        }
        offered_.emplace_back(fd, std::move(rest));
    }
    // Only a nudge: the thread takes the offer on its next turn.
    if (stopFds_[1] >= 0) [[maybe_unused]]
        auto n = ::write(stopFds_[1], "o", 1);
}

// The change runs under the lock and must not call anything that takes mutex_. wake_ is called
// after the lock is released, so it may itself call takeNews.
void InviteCall::publish(std::function<void(News&)> change) {
    {
        MutexLock lock(mutex_);
        change(news_);
    }
    if (wake_) wake_();
}

// asInviter copies the hints only once the caller's proof has held, so hints set while the code
// still waits for its caller are the ones sent.
void InviteCall::setDirectHints(std::vector<std::string> hints) {
    MutexLock lock(mutex_);
    hints_ = std::move(hints);
}

// The thread's body. The inviter meets with no addresses to dial and its own relay; the caller
// gets both from the inviter's hints. A stop ends it without news, since it comes from the
// destructor.
void InviteCall::run(std::optional<invite::InviteCode> code) {
    try {
        Exchange exchange(*this);
        if (role_ == Role::inviter) {
            invite::CallKeys keys = exchange.asInviter();
            exchange.meet(keys, {}, settings_.relay);
        } else {
            std::vector<std::string> direct;
            std::string relay;
            invite::CallKeys keys = exchange.asCaller(*code, direct, relay);
            exchange.meet(keys, direct, relay);
        }
    } catch (const InviteFailure& failure) {
        publish([&](News& news) { news.failure = failure.what(); });
    } catch (const InviteStopped&) {
    }
}

// --- the rendezvous ---

InviteCall::Exchange::Exchange(InviteCall& owner) : call(owner), settings(owner.settings_) {
    // sodium_init returns 1 when the library was already started, so a second call in the same
    // process passes; only a negative result is a failure.
    if (sodium_init() < 0) throw InviteFailure("the invite's cryptography did not start");
    // Eight random bytes give a side name of 16 hex digits. nextMessage compares it to tell the
    // other player's messages from the echoes of our own.
    std::array<std::uint8_t, 8> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    side = invite::toHex(bytes);
}

InviteCall::Exchange::~Exchange() {
    closeFd(mailboxFd);
}

// A read of 0 bytes means the write end is closed, which is the stop. Nudge bytes are read and
// dropped here; left in the pipe, they would make each later poll return at once.
void InviteCall::Exchange::checkStopped() {
    char scrap[16];
    ssize_t n = ::read(call.stopFds_[0], scrap, sizeof scrap);
    if (n == 0) throw InviteStopped{};
}

// Returns true on any event, errors and hang-ups included, so the send or recv that follows must
// find out which it was. A nudge on the pipe just starts another turn with the same deadline.
bool InviteCall::Exchange::waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        checkStopped();
        auto now = Clock::now();
        if (now >= deadline) return false;
        pollfd fds[2] = {{fd, events, 0}, {call.stopFds_[0], POLLIN, 0}};
        // The cast cuts fractions off: 0.4 ms left would become 0 and spin, so 1 is added.
        auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(wait_ms, 1000)));
        if (n > 0 && fds[0].revents) return true;
    }
}

// Gives back a socket the caller must close, or -1 with the reason in why.
int InviteCall::Exchange::connectTo(const HostPort& where, Clock::time_point deadline, std::string& why) {
    // The modem's own dialler: a name looked up on a thread that is simply
    // forgotten when the call ends first, every address tried in turn.
    Dialer dialer(resolveBySystem, [] {});
    dialer.start(where, Clock::now());
    for (;;) {
        checkStopped();
        auto now = Clock::now();
        if (now >= deadline) {
            why = "no answer from " + formatHostPort(where);
            return -1;
        }
        std::vector<pollfd> fds;
        // Turns last about 20 ms at most, so the dialler is serviced regularly even when no
        // descriptor stirs.
        auto until = std::min(deadline, now + std::chrono::milliseconds(20));
        dialer.prepare(fds, until);
        fds.push_back({call.stopFds_[0], POLLIN, 0});
        auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait_ms, 0, 20)));
        auto outcome = dialer.serviced(fds, Clock::now());
        if (outcome.kind == Dialer::Outcome::Kind::connected) return outcome.fd;
        if (outcome.kind == Dialer::Outcome::Kind::failed) {
            why = outcome.why;
            return -1;
        }
    }
}

namespace {

// where is the authority split for dialling, with port 80 filled in if none is given; host keeps
// it as written.
struct WsUrl {
    HostPort where;
    std::string host;  // for the Host field
    std::string path;
};

// "ws://host:port/path"; a secure WebSocket is not spoken here.
std::optional<WsUrl> parseWsUrl(std::string_view url) {
    constexpr std::string_view scheme = "ws://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    url.remove_prefix(scheme.size());
    // "host:4000/v1" splits into the authority "host:4000" and the path "/v1". Without a slash the
    // whole rest is the authority and the path becomes "/".
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    auto where = parseHostPort(authority, 80);
    if (!where || where->host.empty()) return std::nullopt;
    return WsUrl{*where, std::string(authority),
                 slash == std::string_view::npos ? "/" : std::string(url.substr(slash))};
}

// The server's errors in the player's words.
std::string serverError(const invite::ServerMessage& message, const std::string& what) {
    const std::string error = message.field("error");
    if (error == "crowded") return "the number of the code is taken by two others - someone else is on it";
    if (error == "reclaimed") return "the code was used already";
    return "the rendezvous refused " + what + ": " + error;
}

}  // namespace

// Leaves mailboxFd open with the handshake done and the welcome read, which the other sending and
// reading methods rely on. One deadline covers dialling, request and reply, so a slow dial leaves
// less for the rest; the welcome gets a fresh one from expect.
void InviteCall::Exchange::connectRendezvous() {
    auto url = parseWsUrl(settings.rendezvous);
    if (!url) throw InviteFailure("the rendezvous setting is no ws://HOST:PORT/PATH");
    const std::string name = "rendezvous " + url->host;
    std::string why;
    const auto deadline = Clock::now() + settings.serverWait;
    mailboxFd = connectTo(url->where, deadline, why);
    if (mailboxFd < 0) throw InviteFailure("cannot reach the " + name + " - " + why);
    // A non-blocking connect is decided once the socket turns writable; finishConnect then tells
    // whether it succeeded.
    if (!waitFor(mailboxFd, POLLOUT, deadline))
        throw InviteFailure("cannot reach the " + name + " - no answer");
    if (std::string error = finishConnect(mailboxFd); !error.empty())
        throw InviteFailure("cannot reach the " + name + " - " + error);
    std::array<std::uint8_t, 16> nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    const std::string key = websocket::keyFrom(nonce);
    std::string out = websocket::clientHandshake(url->host, url->path, key);
    while (!out.empty()) {
        if (sendPending(mailboxFd, out) != 0) throw InviteFailure("the " + name + " hung up");
        if (!out.empty() && !waitFor(mailboxFd, POLLOUT, deadline))
            throw InviteFailure("the " + name + " does not answer");
    }
    for (;;) {
        if (!waitFor(mailboxFd, POLLIN, deadline)) throw InviteFailure("the " + name + " does not answer");
        char bytes[2048];
        ssize_t n = ::recv(mailboxFd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) throw InviteFailure("the " + name + " hung up");
        mailboxIn.append(bytes, static_cast<std::size_t>(n));
        // Bounds what is buffered from a server that never ends its reply headers.
        if (mailboxIn.size() > 16384) throw InviteFailure(name + " is no rendezvous server");
        const std::size_t end = websocket::handshakeEnd(mailboxIn);
        if (end == std::string::npos) continue;
        if (!websocket::serverAccepted(std::string_view(mailboxIn).substr(0, end), key))
            throw InviteFailure(name + " is no rendezvous server");
        // Only the handshake is cut off. Frames that came in the same read stay in mailboxIn,
        // where nextMessage looks before it reads the socket.
        mailboxIn.erase(0, end);
        break;
    }
    auto welcome = expect("welcome", "the call");
    if (welcome.has("welcome.error"))
        throw InviteFailure("the rendezvous says: " + welcome.field("welcome.error"));
}

// The WebSocket standard has a client mask each frame with a fresh, unpredictable mask, hence the
// random bytes. The loop goes on until out is empty, as the socket may take a part at a time.
void InviteCall::Exchange::sendJson(const std::string& json) {
    std::array<std::uint8_t, 4> mask{};
    randombytes_buf(mask.data(), mask.size());
    std::string out = websocket::encodeFrame(websocket::Opcode::text, json, true, mask);
    const auto deadline = Clock::now() + settings.serverWait;
    while (!out.empty()) {
        if (sendPending(mailboxFd, out) != 0) throw InviteFailure("the rendezvous hung up");
        if (!out.empty() && !waitFor(mailboxFd, POLLOUT, deadline))
            throw InviteFailure("the rendezvous does not take what is sent");
    }
}

// Returns one message a call, or nothing at the deadline. One read may bring several frames, so
// the rest wait in frames for the next call, and are handed out before the deadline is looked at
// again.
std::optional<invite::ServerMessage> InviteCall::Exchange::nextMessage(Clock::time_point deadline) {
    for (;;) {
        // The received bytes first, then the socket.
        std::vector<websocket::Message> got;
        if (!mailboxIn.empty()) {
            if (!decoder.receive(mailboxIn, got))
                throw InviteFailure("the rendezvous broke the WebSocket rules");
            // Cleared although a frame may be cut in the middle: the decoder, itself kept between
            // calls, has been given those bytes.
            mailboxIn.clear();
            frames.insert(frames.end(), got.begin(), got.end());
        }
        while (!frames.empty()) {
            websocket::Message frame = std::move(frames.front());
            frames.erase(frames.begin());
            if (frame.opcode == websocket::Opcode::ping) {
                std::array<std::uint8_t, 4> mask{};
                randombytes_buf(mask.data(), mask.size());
                std::string pong = websocket::encodeFrame(websocket::Opcode::pong, frame.payload, true, mask);
                sendPending(mailboxFd, pong);
                continue;
            }
            if (frame.opcode == websocket::Opcode::close)
                throw InviteFailure("the rendezvous closed the connection");
            if (frame.opcode != websocket::Opcode::text) continue;
            auto message = invite::parseServerMessage(frame.payload);
            if (!message) throw InviteFailure("the rendezvous sent what no rendezvous sends");
            if (message->type == "ack") continue;
            if (message->type == "message" && message->field("side") != side) {
                // The other player's part, kept until asked for; ours come back as echoes.
                // Only the few phases of the exchange are kept, however many come.
                const std::string phase = message->field("phase");
                // emplace keeps the first body of a phase, so a later message cannot replace it.
                // The message is returned as well, which lets peerPhase look again.
                if (phase == "pake" || phase == "confirm" || phase == "hints")
                    peerMessages.emplace(phase, message->field("body"));
            }
            return message;
        }
        if (!waitFor(mailboxFd, POLLIN, deadline)) return std::nullopt;
        char bytes[4096];
        ssize_t n = ::recv(mailboxFd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) throw InviteFailure("the rendezvous hung up");
        mailboxIn.assign(bytes, static_cast<std::size_t>(n));
    }
}

// Messages of other types are passed over, but a phase from the other player is not lost, since
// nextMessage has already stored it. The deadline is set once, so unrelated messages do not extend
// the wait.
invite::ServerMessage InviteCall::Exchange::expect(const std::string& type, const std::string& what) {
    const auto deadline = Clock::now() + settings.serverWait;
    for (;;) {
        auto message = nextMessage(deadline);
        if (!message) throw InviteFailure("the rendezvous does not answer");
        if (message->type == "error") throw InviteFailure(serverError(*message, what));
        if (message->type == type) return *message;
    }
}

std::optional<std::string> InviteCall::Exchange::peerPhase(const std::string& phase,
                                                           Clock::time_point deadline) {
    for (;;) {
        // Looked up before any reading, because the phase may have arrived while expect was
        // waiting for something else.
        if (auto it = peerMessages.find(phase); it != peerMessages.end()) return it->second;
        auto message = nextMessage(deadline);
        if (!message) {
            if (auto it = peerMessages.find(phase); it != peerMessages.end()) return it->second;
            return std::nullopt;
        }
        if (message->type == "error") throw InviteFailure(serverError(*message, "a message"));
    }
}

// Ends the use of the rendezvous: the socket is closed, so nothing may be sent afterwards. A
// failed send is swallowed to keep it from hiding the reason the caller is about to throw, or from
// spoiling keys already agreed.
void InviteCall::Exchange::leaveRendezvous(const std::string& nameplate, const std::string& mood) {
    // Both without waiting for the answers: the code is done with either way.
    try {
        sendJson(invite::releaseMessage(nameplate));
        if (!mailbox.empty()) sendJson(invite::closeMessage(mailbox, mood));
    } catch (const InviteFailure&) {
    }
    closeFd(mailboxFd);
}

namespace {

// One hint a line with the relay last: two direct addresses make three lines. readHints parses
// this same form.
std::string hintsText(const std::vector<std::string>& direct, const std::string& relay) {
    std::string out;
    for (const auto& d : direct) out += "direct " + d + "\n";
    out += "relay " + relay + "\n";
    return out;
}

// inet_pton takes literal addresses only and looks nothing up. The scratch space has the size of
// an IPv6 address, which also holds an IPv4 one.
bool isNumericHost(const std::string& host) {
    unsigned char scratch[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// The inviter's hints, as the caller opened them.
void readHints(const std::string& text, std::vector<std::string>& direct, std::string& relay) {
    std::size_t at = 0;
    // At most 16 direct addresses are taken, whatever the other side sends. A last line without
    // its newline is dropped.
    while (at < text.size() && direct.size() < 16) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Direct addresses are numeric: the inviter's own, tried at once without a lookup.
        if (line.rfind("direct ", 0) == 0)
            if (auto where = parseHostPort(line.substr(7)); where && isNumericHost(where->host))
                direct.push_back(line.substr(7));
        if (line.rfind("relay ", 0) == 0 && parseHostPort(line.substr(6))) relay = line.substr(6);
    }
}

// The text comes from the other side, so a malformed one ends the call with the given words
// instead of giving a half-filled key.
invite::Key keyFromHex(const std::string& hex, const std::string& what) {
    invite::Key key{};
    if (!invite::fromHex(hex, key.data(), key.size())) throw InviteFailure(what);
    return key;
}

// Sealed bytes are binary, while the messages are JSON text, so they travel as hex.
std::string hexOf(const std::string& bytes) {
    return invite::toHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

constexpr const char* notOurs = "the other side is no Tank Duels modem";

}  // namespace

// The inviter's half, in step with asCaller: pake, confirm, then hints. Each side sends its own
// pake and confirm before waiting for the other's, so neither holds the other up.
invite::CallKeys InviteCall::Exchange::asInviter() {
    connectRendezvous();
    sendJson(invite::bindMessage(settings.appId, side));
    sendJson(invite::allocateMessage());
    const std::string nameplate = expect("allocated", "a code").field("nameplate");
    // The number becomes part of the code the player passes on, so only one to six digits are
    // taken: "4711" passes, "12a" does not.
    if (nameplate.empty() || nameplate.size() > 6 ||
        nameplate.find_first_not_of("0123456789") != std::string::npos)
        throw InviteFailure("the rendezvous gave a number that is no number");
    sendJson(invite::claimMessage(nameplate));
    mailbox = expect("claimed", "the code").field("mailbox");
    sendJson(invite::openMessage(mailbox));
    // The words are picked here and go into no message, so the rendezvous knows the number but not
    // the rest of the code.
    const invite::InviteCode code{nameplate, invite::randomWords()};
    // Both sides must build the same application/number string and code text, or their keys will
    // differ.
    invite::Pake pake(PakeRole::inviter, settings.appId + "/" + nameplate, invite::codeText(code));
    sendJson(invite::addMessage("pake", invite::toHex(pake.message())));
    // Published only after our pake message is in the mailbox, so a caller given the code finds it
    // waiting.
    call.publish([&](News& news) { news.code = invite::codeText(code); });

    // The lifetime limits the wait for a first caller; the later steps each have peerWait.
    const auto expiry = Clock::now() + settings.lifetime;
    auto theirs = peerPhase("pake", expiry);
    if (!theirs) {
        leaveRendezvous(nameplate, "lonely");
        // Whole minutes from 60 s up: 600 gives "10 min", 90 gives "1 min", 45 gives "45 s".
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings.lifetime).count();
        throw InviteFailure(
            "the invite code expired unused after " +
            (seconds >= 60 ? std::to_string(seconds / 60) + " min" : std::to_string(seconds) + " s"));
    }
    auto keys = pake.finish(keyFromHex(*theirs, notOurs));
    if (!keys) {
        leaveRendezvous(nameplate, "errory");
        throw InviteFailure("a caller that is no Tank Duels modem came - the invite is over");
    }
    // A wrong code still yields keys, merely different ones; it shows only when the confirmations
    // are compared.
    sendJson(invite::addMessage("confirm", invite::toHex(invite::confirmation(*keys, PakeRole::inviter))));
    auto proof = peerPhase("confirm", Clock::now() + settings.peerWait);
    // No proof in time counts as a wrong one. It is checked under the caller's role, not our own.
    if (!proof || !invite::confirms(*keys, PakeRole::caller, keyFromHex(*proof, notOurs))) {
        // One try only: whoever guessed gets no second.
        leaveRendezvous(nameplate, "scary");
        throw InviteFailure("someone tried a wrong code - the invite is over");
    }
    std::vector<std::string> hints;
    {
        // takingDirect_ is set before the hints go out, as a caller may dial the moment it reads
        // them and offerDirect would still turn it away.
        MutexLock lock(call.mutex_);
        call.takingDirect_ = true;
        hints = call.hints_;
    }
    sendJson(
        invite::addMessage("hints", hexOf(invite::sealWith(keys->hints, hintsText(hints, settings.relay)))));
    leaveRendezvous(nameplate, "happy");
    return *keys;
}

invite::CallKeys InviteCall::Exchange::asCaller(const invite::InviteCode& code,
                                                std::vector<std::string>& direct, std::string& relay) {
    connectRendezvous();
    sendJson(invite::bindMessage(settings.appId, side));
    sendJson(invite::claimMessage(code.nameplate));
    mailbox = expect("claimed", "the code").field("mailbox");
    sendJson(invite::openMessage(mailbox));
    invite::Pake pake(PakeRole::caller, settings.appId + "/" + code.nameplate, invite::codeText(code));
    sendJson(invite::addMessage("pake", invite::toHex(pake.message())));
    // peerWait is enough here, since the inviter's message is in the mailbox before its code is
    // shown.
    auto theirs = peerPhase("pake", Clock::now() + settings.peerWait);
    if (!theirs) {
        leaveRendezvous(code.nameplate, "lonely");
        throw InviteFailure("no one is waiting on code " + code.nameplate + " - wrong or expired code");
    }
    auto keys = pake.finish(keyFromHex(*theirs, notOurs));
    if (!keys) {
        leaveRendezvous(code.nameplate, "errory");
        throw InviteFailure(notOurs);
    }
    sendJson(invite::addMessage("confirm", invite::toHex(invite::confirmation(*keys, PakeRole::caller))));
    // The inviter's proof must hold before its hints are awaited, so a wrong code is reported as
    // such and not as a failed opening.
    auto proof = peerPhase("confirm", Clock::now() + settings.peerWait);
    if (!proof || !invite::confirms(*keys, PakeRole::inviter, keyFromHex(*proof, notOurs))) {
        leaveRendezvous(code.nameplate, "scary");
        throw InviteFailure("wrong code");
    }
    auto sealed = peerPhase("hints", Clock::now() + settings.peerWait);
    // Three steps, each skipped if the one before gave nothing: the message came, its hex decodes,
    // and the seal opens under the shared key. Any miss ends in the same failure.
    std::optional<std::string> bytes = sealed ? invite::fromHex(*sealed) : std::nullopt;
    std::optional<std::string> hints = bytes ? invite::openWith(keys->hints, *bytes) : std::nullopt;
    leaveRendezvous(code.nameplate, hints ? "happy" : "errory");
    if (!hints) throw InviteFailure(notOurs);
    readHints(*hints, direct, relay);
    // The inviter's relay is preferred, so that both sides meet at the same one; our own setting
    // stands in when the hints held none that parsed.
    if (relay.empty()) relay = settings.relay;
    return *keys;
}

}  // namespace td::line
