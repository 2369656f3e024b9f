// The players on this network at the modem's command line: &L lists them,
// numbered, and D dials one by that number or by its name.
#include <cctype>

#include "host/ports/modem/modem_brain.h"

namespace td::line {

namespace {
// A name as the player reads it in the list and may type it: the characters
// the modem shows, small letters, single blanks.
std::string folded(std::string_view name) {
    std::string out;
    for (char c : modemSafeText(name)) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
}  // namespace

void ModemBrain::showLanPlayers(LanPlayers players) {
    if (!listing_) return;
    listing_ = false;
    infoShown_ = false;
    if (!players.daemonRunning)
        info("player list: no mDNS daemon running");
    else if (players.players.empty())
        info("player list: no other players on this network");
    for (std::size_t i = 0; i < players.players.size(); ++i) {
        const LanPlayer& p = players.players[i];
        info(std::to_string(i + 1) + " " + p.name + " " + formatHostPort(p.where) + (p.inCall ? " in a call" : ""));
    }
    shownPlayers_ = players.players;
    lanPlayers_ = std::move(players);
    result(ModemResult::ok);
}

// A name is looked for among the players there are now, then among those the
// list showed; a number only in the list shown, so that before &L, and after
// Z, every number is the phonebook's.
const LanPlayer* ModemBrain::lanPlayerFor(std::string_view text, bool isNumber) const {
    if (isNumber) {
        if (text.empty() || text.size() > 3) return nullptr;
        const std::size_t n = std::stoul(std::string(text));
        return n >= 1 && n <= shownPlayers_.size() ? &shownPlayers_[n - 1] : nullptr;
    }
    const std::string wanted = folded(text);
    if (wanted.empty()) return nullptr;
    for (const auto* list : {&lanPlayers_.players, &shownPlayers_})
        for (const LanPlayer& p : *list)
            if (folded(p.name) == wanted) return &p;
    return nullptr;
}

void ModemBrain::dialPlayer(const LanPlayer& player, const std::string& text, double now) {
    lastDial_ = text;
    state_ = State::dialling;
    dialStart_ = now;
    peer_ = formatHostPort(player.where);
    // An announced player is always another Tank Duels modem.
    actions_.push_back({Action::Kind::dial, peer_, player.where, CallStyle::modem});
}

}  // namespace td::line
