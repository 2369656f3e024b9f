// A serial server's bytes as the shared serial port takes them: the telnet
// codec, then each COM-port subnegotiation read as the server's reply. The
// input is the server's bytes. Checked: only the option's commands are
// acknowledged, the modem state is a byte, and a line error needs a reply.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/ports/com_port_option.h"
#include "host/ports/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace td::line;
    using td::fuzz::require;
    telnet::Codec codec;
    codec.allowOurs(telnet::optComPort);
    std::string forGame, reply;
    codec.receive(std::string_view(reinterpret_cast<const char*>(data), size), forGame, reply);
    comport::ServerNews news;
    int replies = 0;
    telnet::Codec::Sub sub;
    while (codec.takeSubnegotiation(sub)) {
        if (sub.option != telnet::optComPort) continue;
        const int errorsBefore = news.lineErrors;
        const bool taken = comport::takeReply(sub.payload, news);
        require(taken == comport::parseReply(sub.payload).has_value(), "a reply taken that does not parse");
        if (!taken) {
            require(news.lineErrors == errorsBefore, "a line error from no reply");
            continue;
        }
        ++replies;
        require(static_cast<unsigned>(comport::parseReply(sub.payload)->command) <= 12,
                "a reply to no command of the option");
    }
    require(news.acknowledged < (1u << 13), "an acknowledgement of no command of the option");
    require(news.modemState >= -1 && news.modemState <= 255, "a modem state that is no byte");
    require(news.lineErrors <= replies, "more line errors than replies");
    return 0;
}
