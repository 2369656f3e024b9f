#pragma once
// A port over a file descriptor that is already open: a socket, one end of a
// socket pair or a pseudo-terminal handed over by a test or a launcher. It is
// carried by the line worker like a device, paced both ways at the line speed
// unless unpaced, its signals always present. End of file or a hang-up of the
// other side is reported once; the descriptor is closed with the line.
#include "host/ports/fd_line.h"

namespace td::line {

class FdTransport final : public FdLine {
public:
    FdTransport(int fd, bool unpaced);
    ~FdTransport() override;

    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }

private:
    void start() override;
    void wentAway() override { setStatus("fd: hung up"); }
};

}  // namespace td::line
