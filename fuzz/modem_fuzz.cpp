// The virtual modem's command mode, escape and call course with arbitrary bytes
// and clock steps. The input reads as what the game types, with a few bytes
// standing for the passing of time and the network's news:
//   0xF0 n   n fiftieths of a second pass       0xF1 n   n seconds pass
//   0xF2     a caller rings                      0xF3     the ringing caller gives up
//   0xF4     the dialled side answers            0xF5 n   the dial fails with result n
//   0xF6     the connection is lost              0xF7 b   byte b is typed as it is
// Every other byte is typed at the current time. AT&L is answered with two players.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/ports/modem/modem_brain.h"

namespace {

using td::line::ModemBrain;
using td::line::ModemResult;

const ModemResult failures[] = {ModemResult::noCarrier, ModemResult::noAnswer, ModemResult::busy,
                                ModemResult::noDialtone, ModemResult::error};

// Lets the timers run and checks that nothing due is left behind.
void runTimers(ModemBrain& brain, double now) {
    brain.tick(now);
    const double next = brain.nextDeadline();
    td::fuzz::require(next < 0 || next > now, "tick left a deadline that is already due");
}

// A typed number reaches the network only as a plain host name or address and a
// port (port 0 is dialled and refused by the network, like any closed port).
void dialled(const td::line::HostPort& where) {
    td::fuzz::require(!where.host.empty() && where.port >= 0 && where.port <= 65535, "a dial to no address");
    for (char c : where.host)
        td::fuzz::require(
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':',
            "a dial to a host name with odd characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const td::line::Phonebook book =
        td::line::Phonebook::fromText("555-1234 tanks.example:4000\n(0) 77 [::1]:2302\n", "fuzz");
    ModemBrain brain({"COM1", "listening on 127.0.0.1:2301", 2400, "alice on gamebox"}, book);
    // The players on the network: &L is answered with them, and D dials them by
    // their list numbers and their names.
    static const td::line::LanPlayers players{
        true, {{"Bob's [laptop] #2", {"192.168.1.21", 2301}, false}, {"5", {"192.168.1.22", 2400}, true}}};
    brain.setLanPlayers(players);
    double now = 1000.0;
    std::string typed;
    auto flush = [&] {
        if (typed.empty()) return;
        brain.fromTerminal(typed, now);
        typed.clear();
    };
    // What the network side does with the actions: here only checked.
    auto drain = [&] {
        for (const ModemBrain::Action& a : brain.takeActions()) {
            if (a.kind == ModemBrain::Action::Kind::dial) dialled(a.where);
            if (a.kind == ModemBrain::Action::Kind::listPlayers) brain.showLanPlayers(players);
        }
        brain.takeToTerminal();
    };
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        const bool hasArg = i + 1 < size;
        if (b < 0xF0 || b > 0xF7) {
            typed += static_cast<char>(b);
            continue;
        }
        flush();
        drain();
        switch (b) {
            case 0xF0:
                if (hasArg) now += data[++i] / 50.0;
                runTimers(brain, now);
                break;
            case 0xF1:
                if (hasArg) now += data[++i];
                runTimers(brain, now);
                break;
            case 0xF2: {
                const ModemBrain::State before = brain.state();
                const bool taken = brain.incomingCall("127.0.0.1:5000", now);
                td::fuzz::require(taken == (before == ModemBrain::State::idle), "a call taken while busy");
                break;
            }
            case 0xF3:
                brain.callerGone("the caller hung up", now);
                break;
            case 0xF4:
                brain.dialAnswered("127.0.0.1:2302", now);
                break;
            case 0xF5:
                brain.dialFailed(failures[hasArg ? data[++i] % 5 : 0], "connection refused by 127.0.0.1:2302",
                                 now);
                break;
            case 0xF6:
                brain.carrierLost("connection closed by the other side", now);
                break;
            case 0xF7:
                if (hasArg) typed += static_cast<char>(data[++i]);
                break;
        }
    }
    flush();
    runTimers(brain, now);
    drain();
    for (int n : {0, 1, 2, 3, 4, 5, 12})
        td::fuzz::require(brain.registerValue(n) >= 0 && brain.registerValue(n) <= 255,
                          "register outside 0..255");
    return 0;
}
