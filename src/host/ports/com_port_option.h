#pragma once
// The telnet COM-port option (number 44): the commands a client sends a serial
// server to set up its port, and the server's notifications, as bytes. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td::line::comport {

enum class Command : std::uint8_t {
    setBaudRate = 1,
    setDataSize = 2,
    setParity = 3,
    setStopSize = 4,
    setControl = 5,
    notifyLineState = 6,
    notifyModemState = 7,
    setLineStateMask = 10,
    setModemStateMask = 11,
};
// The server answers a command with the command's number plus this.
inline constexpr std::uint8_t serverOffset = 100;

// Values of setControl.
inline constexpr std::uint8_t noFlowControl = 1, dtrOn = 8, dtrOff = 9, rtsOn = 11, rtsOff = 12;
// Bits of the modem state.
inline constexpr std::uint8_t carrierDetect = 0x80, ringIndicator = 0x40, dataSetReady = 0x20,
                              clearToSend = 0x10;

// The whole subnegotiation for one command, ready to send.
std::string command(Command c, std::string_view value);
std::string setBaudRate(std::uint32_t bitsPerSecond);
std::string setByte(Command c, std::uint8_t value);
// Parity as the line settings name it (N, O, E, M, S) in the option's numbers.
std::uint8_t parityValue(char parity);

struct Reply {
    Command command;
    std::string value;
};
// A server's subnegotiation payload (after the option number), or nullopt when
// it is not a server reply (a client's command, or a number past the option's
// last command, 12).
std::optional<Reply> parseReply(std::string_view payload);

// What the server's replies have said so far, as the port keeps it.
struct ServerNews {
    unsigned acknowledged = 0;  // bit n: the command numbered n was answered
    int modemState = -1;        // the last modem state notified; -1 before any
    int lineErrors = 0;         // line-state notifications of a spoilt character or a break
};
// Bits of a line-state notification that mean a spoilt character or a break.
inline constexpr std::uint8_t lineErrorBits = 0x02 | 0x04 | 0x08 | 0x10;
// The bit of `acknowledged` that stands for command `c`.
unsigned bitOf(Command c);
// Takes one payload of the option's subnegotiation into `news`; false when it
// is no server reply.
bool takeReply(std::string_view payload, ServerNews& news);

}  // namespace td::line::comport
