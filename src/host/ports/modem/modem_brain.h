#pragma once
// The virtual modem's mind: its command mode, the escape from data mode and the
// course of a call, as a pure state machine driven by the bytes the game sends,
// the network's news and a clock in real seconds. It touches no socket: what
// must happen on the network comes out as actions, what the game must read
// comes out as text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/socket_util.h"
#include "host/ports/modem/phonebook.h"

namespace td::line {

// The V0 digits are the values.
enum class ModemResult {
    ok = 0,
    connect = 1,
    ring = 2,
    noCarrier = 3,
    error = 4,
    noDialtone = 6,
    busy = 7,
    noAnswer = 8
};

struct ModemTiming {
    double ringInterval_s = 3.0;
    int unansweredRings = 10;  // then the caller is told NO ANSWER
    double dialTimeout_s = 30.0;
};

// What a result or an information line may carry: letters, digits, blanks,
// . : - and the brackets around an IPv6 address, so that nothing the modem says
// can look like a state message other than a shield colour, which never comes
// while a match is being played.
std::string modemSafeText(std::string_view text);

// A Tank Duels player another modem announces on this network.
struct LanPlayer {
    std::string name;
    HostPort where;
    bool inCall = false;
};
struct LanPlayers {
    bool daemonRunning = false;
    std::vector<LanPlayer> players;
};

class ModemBrain {
public:
    enum class State { idle, dialling, ringing, online, onlineCommand };

    struct Action {
        enum class Kind {
            dial,          // call `where`
            cancelDial,    // give up the call being set up
            answer,        // take the ringing call
            refuseCaller,  // tell the ringing caller NO ANSWER and let go
            hangUp,        // end the call (ringing or connected); text is the reason
            sendData,      // text goes to the other side
            listPlayers,   // find the players on this network, for showLanPlayers
            invite,        // AT+INVITE: get a code from the rendezvous and wait for a caller
            inviteDial,    // ATD+CODE: call whoever holds the invite; text is the code
        };
        Kind kind;
        std::string text;
        HostPort where;
        std::optional<CallStyle> style;  // dial: as the phonebook marks the number
    };

    struct Identity {
        std::string port = "COM1";
        std::string listening = "not listening";  // for I
        int bitsPerSecond = 1200;
        std::string name;  // the player's (--name), for I
    };

    ModemBrain(Identity identity, const Phonebook& phonebook, ModemTiming timing = {});

    void setListening(std::string text) { identity_.listening = std::move(text); }
    // How the call's line is doing, lines for I; none outside a call.
    void setMeter(std::vector<std::string> lines) { meter_ = std::move(lines); }
    // The I line about the player's name and its announcement on the network.
    void setAnnouncement(std::string text) { announcement_ = std::move(text); }
    // The players on this network as they are now: D dials one by its name.
    void setLanPlayers(LanPlayers players) { lanPlayers_ = std::move(players); }
    // The answer to &L: the players numbered, one a line, then OK; from then
    // on D dials them by these numbers, until Z or &F.
    void showLanPlayers(LanPlayers players);
    bool listingPlayers() const { return listing_; }
    // The invite's lines for I (its code, or how the call goes); none without one.
    void setInvite(std::vector<std::string> lines) { invite_ = std::move(lines); }
    // The other player's name, for I while a call rings or stands; empty for
    // none (no call, or a peer that is no Tank Duels modem).
    void setOtherPlayer(std::string name) { otherPlayer_ = std::move(name); }
    // What CONNECT says on answering the call that rings now (its path).
    void setCallNote(std::string note) { callNote_ = std::move(note); }
    // The rendezvous's answer to AT+INVITE.
    void inviteReady(std::string_view code, std::string_view lifetime);
    void inviteFailed(std::string_view reason);

    // Bytes the game sent, at real time `now` (seconds).
    void fromTerminal(std::string_view bytes, double now);
    // Lets the timers run: rings, the dial time-out, the escape guard time.
    void tick(double now);
    // When tick next has something to do; a negative value for never.
    double nextDeadline() const;

    // News from the network.
    bool incomingCall(std::string_view caller, double now);  // false: the caller gets BUSY
    void callerGone(std::string_view reason, double now);
    // `note` goes with CONNECT, for a call that is not what was expected.
    void dialAnswered(std::string_view peer, double now, std::string_view note = {});
    void dialFailed(ModemResult result, std::string_view reason, double now);
    void carrierLost(std::string_view reason, double now);

    std::string takeToTerminal();
    std::vector<Action> takeActions();

    State state() const { return state_; }
    int registerValue(int n) const;
    bool echo() const { return echo_; }
    bool verbose() const { return verbose_; }
    bool quiet() const { return quiet_; }

private:
    enum class Input { waitA, waitT, collecting };

    void commandByte(char c, double now);
    void onlineByte(char c, double now);
    void execute(const std::string& line, double now);
    bool dial(std::string_view rest, double now);
    // The player a dial string names: by name, or by its number in the list
    // &L showed last.
    const LanPlayer* lanPlayerFor(std::string_view text, bool isNumber) const;
    void dialPlayer(const LanPlayer& player, const std::string& text, double now);
    bool inviteCommand(const std::string& line, std::size_t& i);
    bool dialInvite(std::string_view code, double now);
    void answer(double now);
    void goOnline(double now);
    void endCall(std::string_view reason);
    void resetSettings();
    void result(ModemResult r, std::string_view reason = {});
    void info(std::string_view text);
    void send(char c);
    double guardTime_s() const { return regs_[12] / 50.0; }
    std::string stateText() const;

    Identity identity_;
    std::vector<std::string> meter_;
    std::string announcement_;
    LanPlayers lanPlayers_;                 // as the network has them now
    std::vector<LanPlayer> shownPlayers_;   // as &L numbered them
    bool listing_ = false;                  // &L waits for the list
    std::vector<std::string> invite_;
    std::string callNote_;
    std::string otherPlayer_;
    bool awaitingCode_ = false;  // AT+INVITE is waiting for the rendezvous
    const Phonebook& phonebook_;
    ModemTiming timing_;

    State state_ = State::idle;
    std::array<int, 13> regs_{};
    bool echo_ = false, verbose_ = true, quiet_ = false;

    Input input_ = Input::waitA;
    std::string line_, lastLine_, lastDial_;
    std::string peer_;

    double dialStart_ = 0, nextRing_ = 0;
    int rings_ = 0;

    double lastByte_ = -1e9;
    int plusCount_ = 0;
    bool holdingA_ = false;
    char heldA_ = 'A';

    bool infoShown_ = false;  // an information line of this command line is out
    std::string toTerminal_;
    std::vector<Action> actions_;
};

}  // namespace td::line
