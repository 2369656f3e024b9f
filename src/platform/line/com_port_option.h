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
// it is not a server reply.
std::optional<Reply> parseReply(std::string_view payload);

}  // namespace td::line::comport
