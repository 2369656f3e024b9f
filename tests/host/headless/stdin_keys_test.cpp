// Keys from standard input: one key a byte, an extended key in two.
#include "host/headless/stdin_keys.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "machine/keyboard.h"
#include "support/wait.h"

namespace td {
namespace {

TEST(KeyBytes, SplitIntoKeyTextsAcrossReads) {
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::string> keys;
    };
    const std::string altQ("\0\x10", 2);
    for (const Case& c : std::vector<Case>{{{"y\r"}, {"y", "\r"}},
                                           {{altQ + "a"}, {altQ, "a"}},
                                           // A 0 at the end of one read is completed by the next.
                                           {{std::string("b\0", 2), "\x10"}, {"b", altQ}},
                                           // 0 followed by 0 is one extended key with scan code 0.
                                           {{std::string("\0\0", 2)}, {std::string("\0\0", 2)}},
                                           {{std::string("\0", 1)}, {}}}) {
        KeyByteSplitter splitter;
        std::vector<std::string> keys;
        for (const std::string& read : c.reads)
            splitter.feed(read, [&](std::string k) { keys.push_back(k); });
        EXPECT_EQ(keys, c.keys);
    }
}

struct PipeKeys {
    int fds[2] = {-1, -1};
    Keyboard keyboard;
    std::unique_ptr<StdinKeys> reader;
    PipeKeys() {
        if (::pipe(fds) != 0) std::abort();
        reader = std::make_unique<StdinKeys>(fds[0], keyboard);
    }
    ~PipeKeys() {
        reader.reset();
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void write(std::string_view bytes) {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string nextKey() {
        for (int i = 0; i < 200; ++i) {
            if (std::string key = keyboard.readKey(); !key.empty()) return key;
            keyboard.waitForKey(10);
        }
        return {};
    }
};

std::unique_ptr<PipeKeys> makePipeKeys() {
    return std::make_unique<PipeKeys>();
}

TEST(StdinKeys, KeysArriveAsTheBytesArriveAndTheEndOfInputIsQuiet) {
    auto p = makePipeKeys();
    p->write(std::string("1\0\x2d", 3));
    EXPECT_EQ(p->nextKey(), "1");
    EXPECT_EQ(p->nextKey(), std::string("\0\x2d", 2));
    ::close(p->fds[1]);
    p->fds[1] = -1;
    EXPECT_EQ(p->keyboard.readKey(), "");
    p->reader->stop();  // the thread has ended by itself; stop() still returns
}

TEST(StdinKeys, StopEndsAReaderThatWaitsForInput) {
    auto p = makePipeKeys();
    p->reader->stop();
    p->write("x");
    EXPECT_EQ(p->keyboard.readKey(), "");
}

TEST(StdinKeys, AFullKeyBufferLeavesTheRestInThePipeAndLosesNothing) {
    auto p = makePipeKeys();
    std::string typed;
    for (int i = 0; i < 20000; ++i) typed.push_back(static_cast<char>('a' + i % 26));
    p->write(typed);  // fits the pipe's buffer
    ASSERT_TRUE(td::testing::waitUntil([&] { return p->keyboard.keysWaiting() >= StdinKeys::heldKeys; }));
    // A reader that went on would have emptied the pipe by now; this one stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int unread = 0;
    ASSERT_EQ(::ioctl(p->fds[0], FIONREAD, &unread), 0);
    EXPECT_GT(unread, 0);
    EXPECT_LE(p->keyboard.keysWaiting(), StdinKeys::heldKeys + 256);
    std::string got;
    while (got.size() < typed.size()) {
        std::string key = p->nextKey();
        if (key.empty()) break;
        got += key;
    }
    EXPECT_EQ(got, typed);
}

}  // namespace
}  // namespace td
