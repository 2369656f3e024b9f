#pragma once
// The serial channel the game opens on COM1 or COM2: 512-character receive and
// send buffers over a byte transport, with the failures of the old port (but an
// overflow of the receive buffer is the game's to handle).
//
// The receive buffer lives here and is filled from the transport's threads. The
// send buffer is the transport's own outgoing room, capped here at 512
// characters: a send waits while 512 are pending, and the transport carries
// them in the background (a paced transport at the line speed). Time-outs are
// measured on the clock's real seconds; every wait tells the host
// (Host::linePolled), which may idle it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/clock.h"
#include "machine/transport.h"

namespace td {

inline constexpr int serialBufferSize = 512;

// The open request "COM1:1200,N,8,1": the port, a speed from the list 75 to
// 19200, then optionally parity, data bits and stop bits. Empty when it does not
// follow that form ("Bad file name").
std::optional<LineSettings> parseLineRequest(std::string_view request);

// How long the old port waited for its modem's signals.
inline constexpr double openDataSetReadyTimeout_s = 10.0;
inline constexpr double sendHandshakeTimeout_s = 1.0;

class Host;

class SerialLine {
public:
    using TransportFor = std::function<std::unique_ptr<Transport>(std::string_view port)>;
    // `transportFor` builds what stands behind a port when the line is opened.
    // The host is told of the line's waits, reads and arrivals, and gets what
    // the line and its port report (its log); without one nobody is told.
    SerialLine(Clock& clock, TransportFor transportFor);
    SerialLine(Clock& clock, TransportFor transportFor, Host& host);
    ~SerialLine();

    // The game's operations on channel 1, all from the one game thread; the
    // transport's threads only fill the receive buffer and report hang-ups.
    void openLine(std::string_view request, int channel, int recordLength);
    void sendText(int channel, std::string_view text);
    void sendTextWithLineEnd(int channel, std::string_view text);  // text, then code 13
    bool nothingWaiting(int channel);
    int charsWaiting(int channel);
    // Waits for each character with no time-out, as the old port did; only the
    // host's linePolled, by throwing, can end the wait. Reports non-empty reads
    // to the log's rx() and to the host's lineRead.
    // Fails with "Device I/O error" after a line error. An overflow of the
    // receive buffer is noted for takeOverflow() instead of failing the read:
    // bytes sent faster than the game reads must not end the program.
    std::string readChars(int channel, int count);
    void closeLine();

    // For the game's silent-line rule and the backends.
    bool isOpen() const;
    // True once after a character was lost because the receive buffer was full.
    bool takeOverflow();
    bool peerHungUp() const;                  // the transport reported that the other side is gone
    void clearHangUp();                       // a new call may be made
    double realSecondsSinceLastByte() const;  // of reception; since open when nothing came
    // Whether a match waits for the other side's frame (its first one, or one long
    // overdue), for the window's title; set by the game, read from any thread.
    void setWaitingForPeer(bool waiting);
    bool waitingForPeer() const;
    // The game has read a whole frame of the other side's. Told to the
    // transport, whose line meter counts the frames a second, those that
    // waited, and the characters a frame carries.
    void frameRead(const FrameRead& frame);
    // The game waits by its own rule (a tune's, the frame limiter's): what comes
    // from the line meanwhile reaches the receive buffer as it comes, for the
    // frame's throwing away or its next reading, until the game looks at the
    // line again. Between those waits a paced line hands the game a byte only
    // once it has taken the one before (see LineWorker).
    void gameWaits();
    // A wait of the game for the line tells how many real seconds it may idle
    // before it must look at its clock again (a time-out falls due then); the
    // next poll hands it to the host's linePolled, once. Infinity when nothing
    // was said since the last take.
    void setDueIn(double seconds);
    double takeDueIn();
    const std::string& openRequest() const;  // as the line was opened; empty while closed
    Transport* transport();                  // null while closed

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace td
