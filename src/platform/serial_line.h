#pragma once
// The serial channel the game opens on COM1 or COM2: 512-character receive and
// send buffers over a byte transport, with the failures of the old port.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/transport.h"

namespace td {

inline constexpr int serialBufferSize = 512;

class SerialLine {
public:
    // `transportFor` builds what stands behind a port when the line is opened.
    SerialLine(Clock& clock, std::function<std::unique_ptr<Transport>(std::string_view port)> transportFor);
    ~SerialLine();

    // The game's operations on channel 1.
    void openLine(std::string_view request, int channel, int recordLength);
    void sendText(int channel, std::string_view text);
    void sendTextWithLineEnd(int channel, std::string_view text);  // text, then code 13
    bool nothingWaiting(int channel);
    int charsWaiting(int channel);
    std::string readChars(int channel, int count);  // waits for each character
    void closeLine();

    // For the game's silent-line rule and the backends.
    bool isOpen() const;
    bool peerHungUp() const;          // the transport reported that the other side is gone
    void clearHangUp();               // a new call may be made
    double realSecondsSinceLastByte() const;  // of reception; since open when nothing came
    void setPollHook(std::function<void()> hook);  // called by every poll and wait
    Transport* transport();           // null while closed

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace td
