#pragma once
// The other side of a direct TCP link, played by the test: it speaks the game's
// wire format byte by byte, and can misbehave as a real line does.
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace td::testing::e2e {

class WirePeer {
public:
    WirePeer();  // listening on a free loopback port
    ~WirePeer();
    WirePeer(const WirePeer&) = delete;
    WirePeer& operator=(const WirePeer&) = delete;

    int port() const { return port_; }
    std::string setting() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    bool accept(double timeout_s = 10);
    // All the bytes handed to the socket within the time; false when not.
    bool send(std::string_view bytes, double timeout_s = 10);
    // What arrives up to and with `stop`; nullopt when it does not come in time.
    std::optional<std::string> readUntil(char stop, double timeout_s);
    // Whatever arrives within the time.
    std::string readFor(double seconds);

private:
    int listener_ = -1;
    int far_ = -1;
    int port_ = 0;
    std::string pending_;
};

// One frame of the peer's own state, every kind of message in it: shield,
// phaser, the three torpedo slots and the rear torpedo, then the position. The
// weapons are placed in the field's far corner from (awayX, awayY), so that
// they hit nothing there.
std::string peerFrame(int n, int awayX, int awayY);
// The program's own position in a frame it sent (its last PositionMessage),
// into x and y; left as they were when the frame holds none. The tank starts
// where the game's random numbers put it, which may be the corner peerFrame
// aims at, so a peer that means to miss aims away from this.
void ownPosition(const std::string& frame, int& x, int& y);
// The peer's position in frame n of peerFrame.
std::string peerPosition(int n);

// The bytes with a random byte put before each one at the rate given; `anyByte`
// draws from all 256 values, otherwise only from those that open, close or end
// no message.
std::string withNoise(std::string_view clean, std::mt19937& random, double rate, bool anyByte,
                      int* inserted = nullptr);

}  // namespace td::testing::e2e
