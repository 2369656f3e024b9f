#pragma once
// This thread in another network namespace for a scope: a program started or a
// socket made meanwhile belongs to it.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace td::testing::e2e {

class InNamespace {
public:
    explicit InNamespace(const std::string& name)
        : own_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        const int there = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0) ::close(there);
    }
    ~InNamespace() {
        if (entered_) ::setns(own_, CLONE_NEWNET);
        ::close(own_);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered() const { return entered_; }

private:
    int own_;
    bool entered_ = false;
};

}  // namespace td::testing::e2e
