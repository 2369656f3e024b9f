#include "host/ports/cable_pair.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doubles/recording_listener.h"

namespace td::line {
namespace {

using Clock = std::chrono::steady_clock;

// Each batch handed over, with the moment it came.
class TimedListener final : public TransportListener {
public:
    void received(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        batches_.push_back({std::string(bytes), Clock::now()});
        all_ += bytes;
        changed_.notify_all();
    }
    void lineError() override {}
    void hungUp(std::string_view) override {}
    bool waitForBytes(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return all_.size() >= count; });
    }
    struct Batch {
        std::string bytes;
        Clock::time_point at;
    };
    std::vector<Batch> batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    std::string all() {
        std::lock_guard lock(mutex_);
        return all_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch> batches_;
    std::string all_;
};

LineSettings at(int bitsPerSecond) {
    LineSettings s;
    s.bitsPerSecond = bitsPerSecond;
    return s;
}

// Both ways at once: every character arrives in order and no sooner than ten
// bit times behind the one before, from the moment it was written; the
// characters come in batches of what is on the way, at most a batch's worth,
// each handed over once its last has arrived.
TEST(CablePair, CharactersComeInOrderNoSoonerThanTheLineCarriesThemInBatches) {
    auto [a, b] = makeCablePair(false);
    TimedListener toA, toB;
    a->open(at(9600), toA);
    b->open(at(9600), toB);
    std::string fromA, fromB;
    for (int i = 0; i < 200; ++i) fromA += static_cast<char>('A' + i % 26);
    for (int i = 0; i < 30; ++i) fromB += static_cast<char>('a' + i % 26);
    const auto written = Clock::now();
    ASSERT_EQ(a->write(fromA), fromA.size());
    ASSERT_EQ(b->write(fromB), fromB.size());
    ASSERT_TRUE(toB.waitForBytes(fromA.size()));
    ASSERT_TRUE(toA.waitForBytes(fromB.size()));
    const auto character = std::chrono::duration<double>(10.0 / 9600);
    for (auto [listener, sent, sizes] : {std::tuple{&toB, fromA, std::vector<std::size_t>{64, 64, 64, 8}},
                                         std::tuple{&toA, fromB, std::vector<std::size_t>{30}}}) {
        std::string got;
        std::vector<std::size_t> gotSizes;
        for (const auto& batch : listener->batches()) {
            got += batch.bytes;
            gotSizes.push_back(batch.bytes.size());
            EXPECT_GE(std::chrono::duration<double>(batch.at - written).count(),
                      character.count() * static_cast<double>(got.size()))
                << got.size() << " characters came too soon";
        }
        EXPECT_EQ(got, sent);
        EXPECT_EQ(gotSizes, sizes);
    }
    a->close();
    b->close();
}

// The far end that carries its own arrivals: the cable's thread never hands
// it anything; its descriptor turns readable once the batch has arrived (no
// sooner than the line carries it), and its own look hands the batch over and
// quiets the descriptor. The near end is served by the thread as before, and
// a close of the near end waits for the far end to take what was written.
TEST(CablePair, TheFarEndThatCarriesItsOwnArrivalsIsHandedThemOnlyAtItsLooks) {
    // Named ends, not a structured binding: the lambdas below capture them.
    auto ends = makeCablePair(false, true);
    auto& near = ends.first;
    auto& far = ends.second;
    TimedListener toNear, toFar;
    near->open(at(9600), toNear);
    far->open(at(9600), toFar);
    EXPECT_EQ(near->arrivalFd(), -1);
    ASSERT_GE(far->arrivalFd(), 0);
    auto readable = [&](int timeout_ms) {
        pollfd fd{far->arrivalFd(), POLLIN, 0};
        return ::poll(&fd, 1, timeout_ms) == 1;
    };
    const std::string frame = "!320,175,8@";
    const auto written = Clock::now();
    near->write(frame);
    far->write("[14]");
    ASSERT_TRUE(readable(5000));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - written).count(), frame.size() * 10.0 / 9600);
    EXPECT_EQ(toFar.all(), "") << "something else carried the far end's arrivals";
    far->carryArrived();
    EXPECT_EQ(toFar.all(), frame);
    EXPECT_FALSE(readable(0));
    ASSERT_TRUE(toNear.waitForBytes(4));
    EXPECT_EQ(toNear.all(), "[14]");
    far->carryArrived();  // nothing more on the way
    EXPECT_EQ(toFar.all(), frame);

    near->write("~");
    std::thread carrier([&, fd = far->arrivalFd()] {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5000);
        far->carryArrived();
    });
    near->close();
    carrier.join();
    EXPECT_EQ(toFar.all(), frame + "~");
    far->close();
}

// A closed end lets what it wrote arrive first; the other end then hears the
// line go, once.
TEST(CablePair, ClosingAnEndHangsUpTheOtherAfterWhatItWrote) {
    auto [a, b] = makeCablePair(false);
    testing::RecordingListener toA, toB;
    a->open(at(2400), toA);
    b->open(at(2400), toB);
    a->write("!320,175,8@");
    a->close();
    EXPECT_EQ(toB.bytes(), "!320,175,8@");
    ASSERT_TRUE(toB.waitForHangUp());
    EXPECT_EQ(toB.hangUps(), std::vector<std::string>{"device closed"});
    b->write("gone");  // nobody to take it: it goes nowhere
    b->close();
    EXPECT_EQ(toA.bytes(), "");
    EXPECT_TRUE(toA.hangUps().empty());
}

// Unpaced, the characters go at once, but no more than the other end has room
// for; the rest waits until that end says it has made room.
TEST(CablePair, UnpacedCharactersWaitForRoom) {
    auto [a, b] = makeCablePair(true);
    testing::RecordingListener toA, toB;
    toB.setRoom(10);
    a->open(at(1200), toA);
    b->open(at(1200), toB);
    const std::string sent(100, 'x');
    a->write(sent);
    ASSERT_TRUE(toB.waitForBytes(10));
    EXPECT_EQ(toB.bytes().size(), 10u);
    toB.setRoom(1000);
    b->roomFreed();
    ASSERT_TRUE(toB.waitForBytes(100));
    EXPECT_EQ(toB.bytes(), sent);
    a->close();
    b->close();
}

}  // namespace
}  // namespace td::line
