#pragma once
// What stands behind a port: a byte transport (a real device, a TCP link, a
// virtual modem, an in-process pair). It moves bytes and reports the handshake
// signals; a transport without such signals reports them present.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace td {

struct LineSettings {
    std::string port;  // "COM1" or "COM2"
    int bitsPerSecond = 1200;
    char parity = 'N';  // N, E, O, S or M; the game always asks for N
    int dataBits = 8;
    int stopBits = 1;
};

// A frame of a match as the game read it: whether its reading found the line
// empty and waited for the other side, and the characters of its messages each
// way (the frame's own, sent before its reading, and the other side's), and how
// long it waited in all.
struct FrameRead {
    bool waited = false;
    std::size_t sent = 0, received = 0;
    double waited_s = 0;
};

// Told by the transport, from any thread, what arrives and what happens. No call
// comes after the transport's close() has returned; a listener never calls back
// into the transport that calls it.
class TransportListener {
public:
    virtual ~TransportListener() = default;
    virtual void received(std::string_view bytes) = 0;  // appended to the receive buffer
    virtual void lineError() = 0;                       // framing error, overrun, break
    virtual void hungUp(std::string_view reason) = 0;   // the other side is gone
    // A new call or link is up (after an earlier hang-up, the line works again).
    virtual void connected(std::string_view /*peer*/) {}
    // How many of `waiting` bytes received() may take now. An unpaced transport
    // delivers no more than this and holds the rest back (its source then waits
    // too); a paced one delivers at the line speed whatever the room, and what
    // does not fit is lost, as on the old port.
    virtual std::size_t roomFor(std::size_t waiting) { return waiting; }
    // How far the game has read, asked by a paced transport before it hands on
    // the next byte: every byte taken, a byte still waiting for the game, or a
    // byte waiting while the game waits by its own rule (a tune, the frame
    // limiter). With `wantTaken`, a byte still waiting asks for the transport's
    // roomFreed() once the game has taken the last one or begins such a wait.
    enum class Reading { taken, behind, away };
    virtual Reading reading(bool /*wantTaken*/) { return Reading::taken; }
    // What stands behind the port is doing (listening, ringing, dialling,
    // connected, hung up, a pseudo-terminal's path, the line meter's reading),
    // for whoever opened the port: its game's trace, the player's standard error.
    virtual void report(std::string_view /*port*/, std::string_view /*state*/, std::string_view /*detail*/) {}
    // Called on the game's thread, every few hundredths of a second, while
    // open() waits for what stands behind the port (a name looked up, a server
    // reached): the game's waits go on meanwhile, and a quit asked then ends the
    // open (it may throw ProgramExit).
    virtual void opening() {}
};

class Transport {
public:
    virtual ~Transport() = default;
    // Starts carrying bytes; raises data-terminal-ready and request-to-send.
    // May fail with "Device unavailable".
    virtual void open(const LineSettings& settings, TransportListener& listener) = 0;
    // Takes bytes to send; returns how many it accepted (0 while its own outgoing
    // room is full). Paced transports send them no faster than the line speed.
    virtual std::size_t write(std::string_view bytes) = 0;
    // Bytes accepted but not yet on the line.
    virtual std::size_t pendingOutgoing() const = 0;
    virtual bool clearToSend() const = 0;
    virtual bool dataSetReady() const = 0;
    // Waits until the accepted bytes are out, drops DTR and RTS, releases the port.
    virtual void close() = 0;
    // A short human-readable state, for the window title ("modem: ringing").
    virtual std::string status() const { return {}; }
    // The game has made room in a receive buffer that was holding bytes back.
    virtual void roomFreed() {}
    // The game has read a frame of a match from the line. Called on the game's
    // thread, for a meter of the line; it changes nothing on the line.
    virtual void frameRead(const FrameRead& /*frame*/) {}
    // A transport may leave what arrives to its reader's own thread, so that no
    // other thread wakes for it (the computer's end of its cable). Then every
    // look of the game at its line calls carryArrived() first, which hands to
    // the listener, on the calling thread, what has arrived by now; and
    // arrivalFd() is readable while something has arrived that nobody handed
    // over yet, for the reader's idle waits to sleep on. -1: the transport
    // hands over what arrives itself, from its own threads.
    virtual void carryArrived() {}
    virtual int arrivalFd() const { return -1; }
};

// Builds the transport for a port name ("COM1"/"COM2") at open time.
using TransportFactory = std::unique_ptr<Transport> (*)(std::string_view port, void* context);

}  // namespace td
