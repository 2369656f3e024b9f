#pragma once
// The player's name in the greetings of two Tank Duels modems: the caller says
// it after "CALL", the called modem after "RINGING", each as one line of its
// own, so that each side can tell whom it is connected to. Nothing of this
// reaches a plain or telnet peer.
#include <cstddef>
#include <string>
#include <string_view>

namespace td::line {

// Between two Tank Duels modems: the caller says who it is as soon as the
// connection stands, the called modem says it rings, and then one of the
// endings. Nothing of this reaches a plain or telnet peer.
inline constexpr std::string_view greetingCall = "TANKDUELS-MODEM CALL\n";
inline constexpr std::string_view greetingRinging = "TANKDUELS-MODEM RINGING\n";
inline constexpr std::string_view greetingAnswered = "TANKDUELS-MODEM CONNECT\n";
inline constexpr std::string_view greetingBusy = "TANKDUELS-MODEM BUSY\n";
inline constexpr std::string_view greetingNoAnswer = "TANKDUELS-MODEM NO ANSWER\n";

inline constexpr std::string_view greetingNamePrefix = "TANKDUELS-MODEM NAME ";

// The line that says `name`; empty for no name.
std::string greetingNameLine(std::string_view name);

// What the start of `text` holds of a name line.
struct GreetingName {
    enum class Kind { none, partial, whole } kind = Kind::none;
    std::string name;        // whole: the name, made fit to show (see below)
    std::size_t length = 0;  // whole: the bytes of the line, its line end included
};
// `none`: the text opens no name line (or one longer than any name); `partial`:
// it may still become one. A name from the other side is shown in the title,
// CONNECT and ATI: its control characters become blanks, and it holds at most
// a player name's bytes.
GreetingName readGreetingName(std::string_view text);

}  // namespace td::line
