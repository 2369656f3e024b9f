#pragma once
// A real serial port (or anything that behaves like one, such as one end of a
// pseudo-terminal pair): raw, 8N1 at the line speed, with the handshake signals.
#include <string>

#include "host/ports/fd_line.h"

namespace td::line {

struct SerialDeviceOptions {
    bool handshake = true;            // false on a three-wire cable: the signals count as present
    int dataSetReadyWait_ms = 10000;  // how long open waits for data-set-ready
};

class SerialDeviceTransport final : public FdLine {
public:
    SerialDeviceTransport(std::string path, SerialDeviceOptions options, bool unpaced);

    bool clearToSend() const override;
    bool dataSetReady() const override;

private:
    void start() override;
    void closing() override;
    bool mayTakeFromGame() override { return clearToSend() && dataSetReady(); }
    bool errorsSinceLastLook() override;
    bool signal(int bit) const;

    std::string path_;
    SerialDeviceOptions options_;
    bool hasSignals_ = false;
    bool hasCounters_ = false;
    long errorCount_ = 0;
};

// What is wrong with a device path, checked at start before anything opens it:
// "" when it names a character device, else the reason.
std::string devicePathProblem(const std::string& path);
// Why opening a device failed (errno `error`), for standard error; a permission
// fault says how to get the right to use serial ports.
std::string deviceOpenProblem(const std::string& path, int error);

// The termios speed for a line speed in bit/s, or 0 when the port has none.
unsigned termiosSpeed(int bitsPerSecond);

}  // namespace td::line
