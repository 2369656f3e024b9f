// The browser's COM1 with the page's socket played by the test: the call's news
// in the modem's words, nothing carried before the answer, the bytes both ways
// at the line speed, and the hang-up.
#include "host/web/browser_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "doubles/recording_listener.h"

namespace td {
namespace {

using testing::RecordingListener;

struct Page {
    std::mutex mutex;
    std::condition_variable changed;
    int opened = 0, closed = 0;
    std::string sent;
    PageSocket socket() {
        return {[this] { note([this] { ++opened; }); }, [this](std::string_view b) { note([&] { sent += b; }); },
                [this] { note([this] { ++closed; }); }};
    }
    template <typename F>
    void note(F f) {
        std::lock_guard lock(mutex);
        f();
        changed.notify_all();
    }
    bool waitForSent(const std::string& text) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return sent.find(text) != std::string::npos; });
    }
};

bool typed(BrowserLine& line, std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = line.write(text);
        text.remove_prefix(n);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(BrowserLine, CarriesTheCallInTheModemsWords) {
    Page page;
    RecordingListener game;
    BrowserLine line(page.socket());
    line.open({"COM1", 9600}, game);
    EXPECT_EQ(page.opened, 1);  // the call goes out as the line opens

    // Ringing: what the game sends meanwhile never reaches the other side.
    line.news(CallNews::ringing);
    ASSERT_TRUE(game.waitFor("\r\nRINGING\r\n"));
    typed(line, "lost");
    line.fromPage("early");
    line.news(CallNews::answered, "h:2301");
    ASSERT_TRUE(game.waitFor("\r\nCONNECT 9600\r\n"));
    EXPECT_EQ(line.status(), "connected");

    typed(line, "!320,175,0@");
    EXPECT_TRUE(page.waitForSent("!320,175,0@"));
    line.fromPage("&\r");
    EXPECT_TRUE(game.waitFor("&\r"));
    EXPECT_EQ(game.bytes().find("early"), std::string::npos);
    {
        std::lock_guard lock(page.mutex);
        EXPECT_EQ(page.sent.find("lost"), std::string::npos);
    }

    line.news(CallNews::hungUp, "the other side hung up");
    EXPECT_TRUE(game.waitForHangUp());
    EXPECT_TRUE(game.waitFor("\r\nNO CARRIER\r\n"));
    line.close();
    EXPECT_EQ(page.closed, 1);
}

TEST(BrowserLine, ABusyHostIsNoHangUp) {
    Page page;
    RecordingListener game;
    BrowserLine line(page.socket());
    line.open({"COM1", 1200}, game);
    line.news(CallNews::busy);
    ASSERT_TRUE(game.waitFor("\r\nBUSY\r\n"));
    EXPECT_FALSE(game.waitForHangUp(0.2));  // no call was up
    EXPECT_EQ(line.status(), "busy");
}

}  // namespace
}  // namespace td
