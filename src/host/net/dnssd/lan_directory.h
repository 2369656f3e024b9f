#pragma once
// The players on this network, found through the machine's mDNS daemon: this
// modem announced as a Tank Duels service named after its player, and the
// services the others announce, listed. The daemon's client runs its own event
// loop on a thread of its own, so neither the modem nor the game waits for the
// daemon; news is handed on through `changed`.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace td::dnssd {

inline constexpr const char* serviceType = "_tankduels._tcp";

// What a modem taking calls announces. The TXT record says the version, the
// port (COM1, COM2), the speed and whether the modem is free or in a call.
struct Announcement {
    std::string name;  // asked for; taken by another, the daemon's rules rename it
    int port = 0;
    std::string version, comPort;
    int bitsPerSecond = 0;
    bool inCall = false;
    int interfaceIndex = -1;  // -1: every interface
    int family = 0;           // AF_INET or AF_INET6 for one only, 0 for both
};

struct AnnouncedState {
    enum class Phase { none, noDaemon, registering, announced, failed };
    Phase phase = Phase::none;
    std::string name;  // the name asked for, or once announced the one in use
    std::string why;   // when failed
};

struct Player {
    std::string name;
    std::string address;  // IPv4 or IPv6 address, without brackets
    int port = 0;
    bool inCall = false;
    std::string comPort, version;
    int bitsPerSecond = 0;
};

struct PlayerListing {
    bool daemonRunning = false;
    // The first look around is over: every service found so far has its address.
    bool settled = false;
    std::vector<Player> players;  // by name; this modem's own announcement is not among them
};

// The TXT record of an announcement, one "key=value" a string.
std::vector<std::string> txtRecord(const Announcement& announcement);
// A player's fields from its TXT record; unknown keys and bad values are passed over.
void readTxtRecord(const std::vector<std::string>& txt, Player& player);

class LanDirectory {
public:
    // `changed` is called on the daemon client's thread after every change of
    // the announcement or the list; it must only hand the news on.
    explicit LanDirectory(std::function<void()> changed);
    // Withdraws the announcement and ends the client's thread, waiting for it
    // at most shutdownWait (a bus that does not answer may hold it longer; it
    // then ends by itself, and the daemon drops what a vanished client announced).
    ~LanDirectory();
    static constexpr std::chrono::seconds shutdownWait{2};
    LanDirectory(const LanDirectory&) = delete;
    LanDirectory& operator=(const LanDirectory&) = delete;

    // None of these waits: each is taken up on the client's thread.
    void announce(Announcement announcement);
    // Updates the TXT record when a call starts and when it ends.
    void setInCall(bool inCall);
    // Starts looking for the other players (once; later calls do nothing).
    void browse();

    AnnouncedState announced() const;
    PlayerListing players() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace td::dnssd
