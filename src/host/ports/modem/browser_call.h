#pragma once
// A call from a browser's page, over the page's WebSocket: the line's bytes go
// both ways in binary messages, the call's news to the page as the modems'
// greeting lines in text ones.
#include <string>
#include <string_view>

#include "host/net/websocket.h"

namespace td::line {

class BrowserCall {
public:
    // Data, or the call's news (`words`), as a message to the page.
    static std::string toPage(std::string_view data, bool words = false) {
        return websocket::encodeFrame(words ? websocket::Opcode::text : websocket::Opcode::binary, data);
    }
    // The page's bytes: what of them is the line's data. Answers to its pings and
    // its close go into `toPage`; `hungUp` is set when the page hung up (it closed,
    // or broke the rules), after which the socket's end tells the rest.
    std::string fromPage(std::string_view bytes, std::string& toPage, bool& hungUp);

private:
    websocket::Decoder decoder_{websocket::Decoder::Role::server, 4096};
};

}  // namespace td::line
