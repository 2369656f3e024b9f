#pragma once
// A pseudo-terminal: any terminal program, socat or another copy of the game
// can be joined to the line through the path of its other end.
#include <string>

#include "host/ports/fd_line.h"

namespace td::line {

class PtyTransport final : public FdLine {
public:
    explicit PtyTransport(bool unpaced) : FdLine(unpaced) {}
    ~PtyTransport() override;

    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    // The path to give the other program, once open.
    std::string otherEnd() const { return path_; }

private:
    void start() override;
    std::string path_;
    int otherFd_ = -1;  // held open so that the line survives the other program leaving
};

}  // namespace td::line
