/*
 * Finds a working connection to the other player and then carries the call's bytes over it, in one
 * loop around poll after another. meet keeps a list of candidate paths and moves each towards a
 * sealed talk, in which the caller answers the first hello with a go; startRelay adds the relay's
 * candidate. Once a path is picked the rest are closed, and pump runs on it until either end
 * closes or the call is stopped. The members shared with other threads are touched under
 * call.mutex_.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/net/invite/invite_exchange.h"
#include "host/net/socket_util.h"

// An invite call's paths: the caller's direct tries, both sides at the relay,
// the first path the caller finds sealed end to end, and the pump that carries
// the call on it between the network and the modem's socket pair.
namespace td::line {

using invite::Frame;
using invite::FrameKind;

// One candidate connection, which owns its socket. A direct try goes from connecting to talking,
// the relay's passes through relayWait between them, and a connection offered to the inviter
// starts talking at once. sealer and opener are null until meet's talk creates them.
struct InviteCall::Exchange::Path {
    enum class Step { connecting, relayWait, talking };
    int fd = -1;
    bool relay = false;
    std::string label;  // "direct to 192.168.1.20:2301", "relayed via 198.51.100.7:4001"
    Step step = Step::connecting;
    std::string out, relayAnswer;
    std::unique_ptr<invite::Sealer> sealer;
    std::unique_ptr<invite::Opener> opener;
    // picked comes with the hello for the caller but with the go for the inviter, so both sides
    // settle on the path the caller chose.
    bool helloSeen = false, picked = false;
    std::vector<Frame> early;  // frames behind the hello or the go, for the pump
    ~Path() { closeFd(fd); }
};

namespace {
constexpr std::size_t pumpBacklog = 64 * 1024;
constexpr std::chrono::seconds pingEvery{2};
// How long the first of the game's bytes waits for more before they are sealed:
// about four characters' time at 9600 bit/s.
constexpr std::chrono::milliseconds sealWait{4};

// The relay leaves Nagle's algorithm on: each small write of its waits for our
// acknowledgement of the one before, which a delayed acknowledgement holds
// back by up to 40 ms. Acknowledging at once keeps the match's frames moving;
// the kernel forgets the setting now and then, so it is set after every read.
void acknowledgeAtOnce(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

std::string notOursOnPath() {
    return "the other side is no Tank Duels modem";
}

double nowInMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void InviteCall::Exchange::startRelay(std::vector<std::unique_ptr<Path>>& paths, const invite::CallKeys& keys,
                                      const std::string& relay) {
    auto where = parseHostPort(relay);
    auto path = std::make_unique<Path>();
    path->relay = true;
    path->label = "relayed via " + relay;
    std::string why = "the relay setting is no HOST:PORT";
    if (where) path->fd = connectTo(*where, Clock::now() + settings.serverWait, why);
    if (path->fd < 0) throw InviteFailure("cannot reach the relay " + relay + " - " + why);
    // Only queued here: the socket may still be connecting, and meet sends the line once
    // finishConnect reports no error.
    path->out = "please relay " + invite::toHex(keys.relayToken) + " for side " + side + "\n";
    paths.push_back(std::move(path));
}

void InviteCall::Exchange::meet(const invite::CallKeys& keys, const std::vector<std::string>& direct,
                                const std::string& relay) {
    const bool inviter = call.role_ == Role::inviter;
    const invite::Key& sendKey = inviter ? keys.toCaller : keys.toInviter;
    const invite::Key& receiveKey = inviter ? keys.toInviter : keys.toCaller;
    std::vector<std::unique_ptr<Path>> paths;
    std::string lastWhy;

    auto talk = [&](Path& p) {
        p.step = Path::Step::talking;
        p.sealer = std::make_unique<invite::Sealer>(sendKey);
        p.opener = std::make_unique<invite::Opener>(receiveKey);
        // Appended, not assigned: a direct try still has its greeting in out, and that line must
        // reach the inviter's modem before the sealed stream begins.
        p.out += p.sealer->header() + p.sealer->seal(FrameKind::hello);
    };
    // Frames on a path before one is picked: the hello, then (to the inviter) the go.
    auto heard = [&](Path& p, std::string_view bytes) {
        std::vector<Frame> frames;
        if (!p.opener->receive(bytes, frames)) return false;
        for (Frame& f : frames) {
            if (!p.helloSeen) {
                if (f.kind != FrameKind::hello) return false;
                p.helloSeen = true;
                // A hello that opens is enough for the caller. The inviter goes on waiting for the
                // go, since several paths may greet it.
                if (!inviter) p.picked = true;
            } else if (inviter && !p.picked) {
                if (f.kind != FrameKind::go) return false;
                p.picked = true;
            } else {
                // One read can bring the go and the first data together. The opener has already
                // consumed those frames, so they are kept for pump or they would be lost.
                p.early.push_back(std::move(f));
            }
        }
        return true;
    };

    const auto start = Clock::now();
    if (!inviter)
        for (const std::string& d : direct) {
            auto where = parseHostPort(d);
            std::string why;
            auto path = std::make_unique<Path>();
            path->label = "direct to " + d;
            if (where) path->fd = startConnect(*where, why);
            if (path->fd < 0) continue;
            path->out = std::string(greetingInvite);
            paths.push_back(std::move(path));
        }
    // The inviter waits at the relay at once; the caller gives the direct tries a head start.
    auto relayAt = inviter || paths.empty() ? start : start + settings.directHeadStart;
    // With the defaults this is 2 + 10 + 10 = 22 seconds after the start, for the direct tries and
    // the relay together.
    const auto giveUp = start + settings.directHeadStart + settings.serverWait + settings.peerWait;
    bool relayStarted = false;

    Path* chosen = nullptr;
    while (!chosen) {
        auto now = Clock::now();
        checkStopped();
        if (!relayStarted && now >= relayAt) {
            relayStarted = true;
            startRelay(paths, keys, relay);
        }
        if (inviter) {
            std::vector<std::pair<int, std::string>> offers;
            {
                MutexLock lock(call.mutex_);
                offers.swap(call.offered_);
            }
            for (auto& [fd, rest] : offers) {
                // The count includes the relay's path: with that one in the list, seven direct
                // connections fit and the next is closed.
                if (paths.size() >= maxDirectTries) {
                    ::close(fd);
                    continue;
                }
                auto path = std::make_unique<Path>();
                path->fd = fd;
                path->label = "direct from " + peerAddressOf(fd);
                // talk has to come first, as heard needs the opener. If the bytes behind the
                // greeting do not open, the path is destroyed here and closes its socket.
                talk(*path);
                if (heard(*path, rest)) paths.push_back(std::move(path));
            }
        }
        if (now >= giveUp)
            throw InviteFailure(inviter ? "the caller did not come"
                                        : "the other player did not come" +
                                              (lastWhy.empty() ? "" : " - " + lastWhy));

        std::vector<pollfd> fds;
        // fds[i] belongs to paths[i], so the list may not change until the results have been read.
        // That is why drop only closes and the erase comes after the loop.
        for (const auto& p : paths) {
            short events = p->step == Path::Step::connecting ? POLLOUT : POLLIN;
            if (!p->out.empty()) events |= POLLOUT;
            fds.push_back({p->fd, events, 0});
        }
        fds.push_back({call.stopFds_[0], POLLIN, 0});
        auto until = relayStarted ? giveUp : std::min(giveUp, relayAt);
        // The cast cuts off fractions, so one is added: 3.4 ms left gives 4, where 3 would wake
        // the loop too early. The cap of 1000 makes it look at offered_ again within about a
        // second.
        auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait_ms, 0, 1000)));

        for (std::size_t i = 0; i < paths.size(); ++i) {
            Path& p = *paths[i];
            const short revents = fds[i].revents;
            auto drop = [&](std::string why) {
                // An empty reason leaves the last one standing, so a direct try that fails
                // silently does not hide what the relay said.
                if (!why.empty()) lastWhy = std::move(why);
                closeFd(p.fd);
            };
            if (!revents) continue;
            if (p.step == Path::Step::connecting) {
                if (!(revents & (POLLOUT | POLLERR | POLLHUP))) continue;
                if (std::string error = finishConnect(p.fd); !error.empty()) {
                    drop(p.relay ? "cannot reach the relay " + relay + " - " + error : "");
                    continue;
                }
                if (p.relay)
                    p.step = Path::Step::relayWait;
                else
                    talk(p);
            }
            if (!p.out.empty() && sendPending(p.fd, p.out) != 0) {
                drop(p.relay ? "the relay " + relay + " hung up" : "");
                continue;
            }
            if (!(revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char bytes[4096];
            ssize_t n = ::recv(p.fd, bytes, sizeof bytes, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                drop(p.relay && p.step == Path::Step::relayWait ? "the relay " + relay + " hung up" : "");
                continue;
            }
            std::string_view got(bytes, static_cast<std::size_t>(n));
            if (p.step == Path::Step::relayWait) {
                p.relayAnswer.append(got);
                const std::size_t end = p.relayAnswer.find('\n');
                // The answer can come in pieces: "o" has no line end and waits, then "k" and the
                // newline complete it with end = 2.
                if (end == std::string::npos) {
                    if (p.relayAnswer.size() > 64) drop(relay + " is no relay");
                    continue;
                }
                if (p.relayAnswer.substr(0, end) != "ok") {
                    drop("the relay says " + p.relayAnswer.substr(0, end));
                    continue;
                }
                // What follows the newline already belongs to the other player's sealed stream, so
                // it goes to the opener instead of being thrown away with the answer.
                const std::string rest = p.relayAnswer.substr(end + 1);
                talk(p);
                got = rest;
                if (!heard(p, rest)) drop(notOursOnPath());
                continue;
            }
            if (!heard(p, got)) drop(notOursOnPath());
        }
        // The first path picked carries the call; the caller tells the inviter which.
        for (auto& p : paths)
            if (p->fd >= 0 && p->picked) {
                // The caller's direct tries stand before the relay in the list, so when both got a
                // hello in the same pass the direct one wins.
                chosen = p.get();
                break;
            }
        std::erase_if(paths, [&](const auto& p) { return p->fd < 0 && p.get() != chosen; });
        if (!chosen && relayStarted && paths.empty())
            throw InviteFailure(lastWhy.empty() ? "the other player did not come" : lastWhy);
        // Every direct try refused or unreachable already: no need to wait out the head start.
        if (!chosen && !relayStarted && paths.empty()) relayAt = Clock::now();
    }
    // Only queued; pump's first pass sends it, ahead of the first ping and data, which go through
    // the same sealer.
    if (!inviter) chosen->out += chosen->sealer->seal(FrameKind::go);
    // The other paths go: a relay left waiting forgets its half.
    std::unique_ptr<Path> kept;
    // The chosen path is moved out before the list is cleared, as clearing closes the sockets of
    // those left in it. kept then owns the socket until pump returns or throws.
    for (auto& p : paths)
        if (p.get() == chosen) kept = std::move(p);
    paths.clear();
    pump(*kept);
}

void InviteCall::Exchange::pump(Path& path) {
    int pair[2];
    // Both ends are non-blocking, the modem's too. pump keeps pair[0]; pair[1] goes out with the
    // news and belongs to its taker, so it is not closed here.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        throw InviteFailure("no socket for the call - " + errnoText(errno));
    int local = pair[0];
    {
        MutexLock lock(call.mutex_);
        call.path_ = path.label;
    }
    call.publish([&](News& news) {
        news.fd = pair[1];
        news.path = path.label;
    });
    std::string toLocal;
    auto take = [&](std::vector<Frame>& frames) {
        for (Frame& f : frames) {
            if (f.kind == FrameKind::data) {
                toLocal += f.payload;
            } else if (f.kind == FrameKind::ping) {
                // The payload goes back unchanged, so the sender gets its own clock reading and
                // the two machines' clocks need not agree. A ping stamped 5000.0 whose pong is
                // read at 5042.5 gives 42.5 ms.
                path.out += path.sealer->seal(FrameKind::pong, f.payload);
            } else if (f.kind == FrameKind::pong && f.payload.size() == sizeof(double)) {
                double sent_ms;
                std::memcpy(&sent_ms, f.payload.data(), sizeof sent_ms);
                MutexLock lock(call.mutex_);
                call.roundTrip_ms_ = nowInMs() - sent_ms;
            }
        }
        frames.clear();
    };
    take(path.early);
    acknowledgeAtOnce(path.fd);
    auto nextPing = Clock::now();
    std::string unsealed;
    auto sealAt = nextPing;
    // local is a bare descriptor, so a stop thrown by checkStopped needs the catch below to close
    // it before the exception travels on.
    try {
        for (;;) {
            checkStopped();
            auto now = Clock::now();
            if (now >= nextPing) {
                const double sent_ms = nowInMs();
                path.out += path.sealer->seal(
                    FrameKind::ping,
                    std::string_view(reinterpret_cast<const char*>(&sent_ms), sizeof sent_ms));
                nextPing = now + pingEvery;
            }
            // The game's bytes come paced, a few at a time: they are sealed
            // together once the first has waited its short while, so that the
            // relay carries fewer, fuller frames.
            if (!unsealed.empty() && (now >= sealAt || unsealed.size() >= invite::maxFramePayload)) {
                path.out += path.sealer->seal(FrameKind::data, unsealed);
                unsealed.clear();
            }
            if (sendPending(path.fd, path.out) != 0 || sendPending(local, toLocal) != 0) break;
            // A full toLocal stops polling the network for input and a full path.out does the same
            // for the modem, while sending goes on. A slow reader thus slows the sender instead of
            // filling memory.
            short netEvents = toLocal.size() < pumpBacklog ? POLLIN : 0;
            if (!path.out.empty()) netEvents |= POLLOUT;
            short localEvents = path.out.size() < pumpBacklog ? POLLIN : 0;
            if (!toLocal.empty()) localEvents |= POLLOUT;
            pollfd fds[3] = {{path.fd, netEvents, 0}, {local, localEvents, 0}, {call.stopFds_[0], POLLIN, 0}};
            const auto until = unsealed.empty() ? nextPing : std::min(nextPing, sealAt);
            auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
            ::poll(fds, 3, static_cast<int>(std::clamp<long long>(wait_ms, 0, 1000)));
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char bytes[4096];
                ssize_t n = ::recv(path.fd, bytes, sizeof bytes, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
                acknowledgeAtOnce(path.fd);
                if (n > 0) {
                    std::vector<Frame> frames;
                    if (!path.opener->receive(std::string_view(bytes, static_cast<std::size_t>(n)), frames))
                        break;
                    take(frames);
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char bytes[invite::maxFramePayload];
                ssize_t n = ::recv(local, bytes, sizeof bytes, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
                if (n > 0) {
                    // Only the first bytes set the time, so a steady trickle cannot put the
                    // sealing off: bytes at 0, 1 and 3 ms go out together at about 4 ms.
                    if (unsealed.empty()) sealAt = Clock::now() + sealWait;
                    unsealed.append(bytes, static_cast<std::size_t>(n));
                }
            }
        }
    } catch (...) {
        ::close(local);
        throw;
    }
    // Either end gone: the other is told by its socket closing.
    ::close(local);
}

}  // namespace td::line
