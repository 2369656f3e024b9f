#pragma once
// A line carried by one file descriptor (a serial device, a pseudo-terminal):
// the game's bytes are written to it at the line speed, what it reads goes to
// the game.
#include <string>

#include "host/ports/line_worker.h"

namespace td::line {

// Undoes the marking of a port that reports its line errors in the byte stream
// (255 255 for a byte 255, 255 0 x for a character spoilt by a framing error,
// 255 0 0 for a break). `state` carries a mark split between two reads.
struct MarkDecoder {
    int state = 0;  // bytes of a 255 0 mark seen so far
    // Appends the clean bytes to `out`; true when a line error was marked.
    bool decode(std::string_view bytes, std::string& out);
};

class FdLine : public LineWorker {
public:
    using LineWorker::LineWorker;
    ~FdLine() override;

protected:
    // Set by start(): the descriptor, and whether it marks line errors in the
    // byte stream (255 0 x for a framing error, 255 0 0 for a break, 255 255
    // for a byte 255).
    int fd_ = -1;
    bool marksErrors_ = false;

    void fromGame(std::string_view bytes, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) TD_REQUIRES(workMutex_) override;
    void serviced(const std::vector<pollfd>& fds, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void finish() TD_REQUIRES(workMutex_) override;
    // Called on the worker when the line closes, before the descriptor does.
    virtual void closing() {}
    // Called on the worker after each read, to look for errors reported aside.
    virtual bool errorsSinceLastLook() { return false; }
    // Called on the worker when the other side has gone, before the game hears of it.
    virtual void wentAway() {}

private:
    void readSome() TD_REQUIRES(workMutex_);
    // The other side is gone for good: what waits for it is dropped, the game told.
    void goneAway(const std::string& reason);
    void writeSome();
    std::string toLine_;
    MarkDecoder marks_;
    bool gone_ = false;
    bool notSocket_ = false;  // learnt on the first write
};

}  // namespace td::line
