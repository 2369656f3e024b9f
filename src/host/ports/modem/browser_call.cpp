#include "host/ports/modem/browser_call.h"

#include <vector>

namespace td::line {

std::string BrowserCall::fromPage(std::string_view bytes, std::string& toPage, bool& hungUp) {
    std::vector<websocket::Message> messages;
    if (!decoder_.receive(bytes, messages)) {
        hungUp = true;  // a page that breaks the rules has hung up
        return {};
    }
    std::string data;
    for (auto& m : messages) {
        switch (m.opcode) {
            case websocket::Opcode::binary:
            case websocket::Opcode::text:
                data += m.payload;
                break;
            case websocket::Opcode::ping:
                toPage += websocket::encodeFrame(websocket::Opcode::pong, m.payload);
                break;
            case websocket::Opcode::close:
                // The page hangs up: answered, then the socket's end follows.
                toPage += websocket::encodeFrame(websocket::Opcode::close, m.payload.substr(0, 2));
                hungUp = true;
                break;
            default:
                break;
        }
    }
    return data;
}

}  // namespace td::line
