#pragma once
// A loopback relay in the middle of a call that makes two marks cross on the
// line: each direction's bytes, from the first byte of its mark on, are held
// until the other direction has shown its mark too, then both go on together
// and everything after passes straight through. With the StartMark as the mark,
// both players' ALT+Q start their own match before either reads the other's.
#include <atomic>
#include <string>
#include <thread>

namespace td::testing::e2e {

class CrossingRelay {
public:
    // Listens on a free loopback port; the one call it takes is passed on to
    // 127.0.0.1:farPort.
    CrossingRelay(int farPort, std::string mark);
    ~CrossingRelay();
    CrossingRelay(const CrossingRelay&) = delete;
    CrossingRelay& operator=(const CrossingRelay&) = delete;

    int port() const { return port_; }
    // Whether both marks came and were let go on.
    bool crossed() const { return crossed_.load(); }

private:
    void run();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    int farPort_ = 0;
    std::string mark_;
    std::atomic<bool> crossed_{false};
    std::thread thread_;
};

}  // namespace td::testing::e2e
