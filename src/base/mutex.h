#pragma once
// A mutex that Clang's thread-safety analysis understands (-Wthread-safety):
// members declared TD_GUARDED_BY(mutex_) may be touched only with the lock
// held, and the compiler checks it. The standard library's mutex carries no such
// marks here, so the backends' locks use this one. Other compilers see plain
// std::mutex behaviour.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TD_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TD_THREAD_ANNOTATION(x)
#endif

#define TD_CAPABILITY(x) TD_THREAD_ANNOTATION(capability(x))
#define TD_SCOPED_CAPABILITY TD_THREAD_ANNOTATION(scoped_lockable)
#define TD_GUARDED_BY(x) TD_THREAD_ANNOTATION(guarded_by(x))
#define TD_PT_GUARDED_BY(x) TD_THREAD_ANNOTATION(pt_guarded_by(x))
#define TD_REQUIRES(...) TD_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TD_ACQUIRE(...) TD_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TD_RELEASE(...) TD_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TD_TRY_ACQUIRE(...) TD_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TD_EXCLUDES(...) TD_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace td {

class TD_CAPABILITY("mutex") Mutex {
public:
    void lock() TD_ACQUIRE() { mutex_.lock(); }
    void unlock() TD_RELEASE() { mutex_.unlock(); }
    bool try_lock() TD_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope; unlock() and lock() let a wait give it up.
class TD_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) TD_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() TD_RELEASE() {
        if (held_) mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() TD_ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }
    void unlock() TD_RELEASE() {
        held_ = false;
        mutex_.unlock();
    }

private:
    Mutex& mutex_;
    bool held_ = true;
};

// A condition variable waited on with a MutexLock held. The waits give the lock
// up while they sleep and hold it again when they return; callers test their
// condition in a loop around them.
class CondVar {
public:
    void wait(MutexLock& lock) { cv_.wait(lock); }
    // False when the time ran out.
    template <typename Rep, typename Period>
    bool waitFor(MutexLock& lock, std::chrono::duration<Rep, Period> time) {
        return cv_.wait_for(lock, time) == std::cv_status::no_timeout;
    }
    template <typename Clock, typename Duration>
    bool waitUntil(MutexLock& lock, std::chrono::time_point<Clock, Duration> when) {
        return cv_.wait_until(lock, when) == std::cv_status::no_timeout;
    }
    void notifyOne() { cv_.notify_one(); }
    void notifyAll() { cv_.notify_all(); }

private:
    std::condition_variable_any cv_;
};

}  // namespace td
