/*
 * Builds the client's COM-port commands as complete telnet subnegotiations and reads the server's
 * answers back. setBaudRate and setByte only shape the value and hand it to command. Incoming
 * payloads go through parseReply, whose result takeReply folds into the caller's ServerNews;
 * nothing is kept here between calls.
 */
#include "host/ports/com_port_option.h"

#include "host/ports/telnet.h"

namespace td::line::comport {

namespace {
// The option's commands run from 0 (the signature) to 12 (purge data).
constexpr unsigned lastCommand = 12;
}  // namespace

std::string command(Command c, std::string_view value) {
    std::string payload(1, static_cast<char>(c));
    payload += value;
    return telnet::subnegotiation(telnet::optComPort, payload);
}

std::string setBaudRate(std::uint32_t bitsPerSecond) {
    // Network byte order, four bytes.
    std::string value{static_cast<char>(bitsPerSecond >> 24), static_cast<char>(bitsPerSecond >> 16),
                      static_cast<char>(bitsPerSecond >> 8), static_cast<char>(bitsPerSecond)};
    return command(Command::setBaudRate, value);
}

std::string setByte(Command c, std::uint8_t value) {
    return command(c, std::string(1, static_cast<char>(value)));
}

std::uint8_t parityValue(char parity) {
    switch (parity) {
        case 'O':
            return 2;
        case 'E':
            return 3;
        case 'M':
            return 4;
        case 'S':
            return 5;
        default:
            return 1;
    }
}

std::optional<Reply> parseReply(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    auto code = static_cast<std::uint8_t>(payload[0]);
    // Answers are the command's number plus 100, so 101 answers setBaudRate and 107 is a
    // modem-state notification. 100 itself is turned away, as is anything above 112.
    if (code <= serverOffset || code > serverOffset + lastCommand) return std::nullopt;
    return Reply{static_cast<Command>(code - serverOffset), std::string(payload.substr(1))};
}

unsigned bitOf(Command c) {
    const auto n = static_cast<unsigned>(c);
    // Shifting by the width of unsigned or more is undefined, so a number past the last command
    // gives no bit.
    return n <= lastCommand ? 1u << n : 0;
}

bool takeReply(std::string_view payload, ServerNews& news) {
    const auto reply = parseReply(payload);
    if (!reply) return false;
    news.acknowledged |= bitOf(reply->command);
    // An answer without a value still counts as acknowledged, but has no first byte to look at.
    if (reply->value.empty()) return true;
    const auto first = static_cast<unsigned char>(reply->value[0]);
    if (reply->command == Command::notifyModemState) news.modemState = first;
    if (reply->command == Command::notifyLineState && (first & lineErrorBits)) ++news.lineErrors;
    return true;
}

}  // namespace td::line::comport
