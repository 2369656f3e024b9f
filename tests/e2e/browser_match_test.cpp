// A friend at a web browser calls the desktop game: the page comes from the
// game itself, its game shows what the desktop's shows, rings the desktop's
// modem, plays a whole match in step with it, and hangs up when the tab goes;
// a second browser meanwhile hears the line busy. Both sides at the game's own
// pace, the desktop headless, the browser the Debian chromium.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"
#include "support/browser_player.h"
#include "support/golden.h"

namespace td::testing::e2e {
namespace {

// The desktop at its own pace, taking calls on a free loopback port, in
// terminal mode; its port.
std::unique_ptr<ProgramRunner> startDesktop(int& port) {
    auto desktop = startPlayer(1, "modem:127.0.0.1:0", {"--time-scale", "1"}, "18");
    EXPECT_TRUE(setUpLine(*desktop, '3', 1)) << desktop->errorText();
    port = listeningPort(*desktop);
    EXPECT_GT(port, 0);
    return desktop;
}

// The page's game set up as the desktop's; its line rings the desktop at once.
bool setUpPage(ProgramRunner& browser) {
    return !browser.waitForEvent("page", 60).is_null() && setUpLine(browser, '3', 1);
}

// The desktop's player answers; both sides have read their CONNECT.
void answer(ProgramRunner& desktop, ProgramRunner& browser) {
    ASSERT_FALSE(desktop.waitForScreen("RING", 15).is_null()) << desktop.errorText();
    EXPECT_TRUE(lineState(browser, "ringing"));
    desktop.type("ATA" + enter);
    ASSERT_TRUE(readTheConnect(desktop, 1, "9600", 15));
    ASSERT_TRUE(readTheConnect(browser, 1, "9600", 15));
    EXPECT_TRUE(lineState(desktop, "connected"));
    EXPECT_TRUE(lineState(browser, "connected"));
}

// The browser is not built with the sanitizers, and the desktop's side of these
// matches is covered by the modem's own tests there: the plain build runs them.
std::string cannotRun() {
    if (sanitizerSlowdown != 1) return "the browser's matches run in the plain build";
    return browserMissing();
}

TEST(BrowserMatch, ThePageRingsAndPlaysAWholeMatchInStep) {
    if (const std::string missing = cannotRun(); !missing.empty()) GTEST_SKIP() << missing;
    int port = 0;
    auto desktop = startDesktop(port);
    auto browser = startBrowserPlayer(port);
    const Event page = browser->waitForEvent("page", 60);
    ASSERT_FALSE(page.is_null()) << browser->errorText();
    std::printf("the page's first picture after %d ms\n", page.value("firstPicture_ms", -1));
    // Before the game starts, the page says what it is and where it calls.
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(browser->seen([&](const Event& e) {
        const std::string text = e.value("ev", "") == "intro" ? e.value("text", "") : "";
        return text.find("Tank Duels") != std::string::npos && text.find(where) != std::string::npos;
    })) << "the page does not say what it is and where it calls";

    // The title, as the canvas shows it, is the desktop's picture.
    browser->type("y" + enter);
    ASSERT_FALSE(browser->waitFor([](const Event& e) {
                            return e.value("ev", "") == "screen" && e.value("mode", -1) == 9;
                        }).is_null());
    browser->signal(SIGUSR1);
    const Event shot = browser->waitForEvent("png");
    ASSERT_FALSE(shot.is_null());
    golden::Picture canvas, title;
    ASSERT_TRUE(golden::readPng(shot.value("file", ""), canvas));
    ASSERT_TRUE(golden::readPng(std::string(TD_GOLDEN_DIR) + "/title.png", title));
    EXPECT_EQ(canvas.width, 640);
    EXPECT_EQ(canvas.height, 350);
    EXPECT_TRUE(canvas.rgb == title.rgb) << "the canvas's title differs from tests/golden/title.png";

    ASSERT_FALSE(browser->waitForScreen("Select your MODEM Speed").is_null());
    browser->type("3" + enter + "1" + enter + enter);
    ASSERT_FALSE(browser->waitForScreen("ALT+Q-START GAME").is_null());
    answer(*desktop, *browser);
    ASSERT_FALSE(HasFatalFailure());

    // The friend at the browser starts and attacks, the desktop's player loses.
    playTheScriptedMatch(*browser, *desktop, 0);
}

TEST(BrowserMatch, ASecondBrowserHearsBusyAndClosingTheTabHangsUp) {
    if (const std::string missing = cannotRun(); !missing.empty()) GTEST_SKIP() << missing;
    int port = 0;
    auto desktop = startDesktop(port);
    auto browser = startBrowserPlayer(port);
    ASSERT_TRUE(setUpPage(*browser)) << browser->errorText();
    answer(*desktop, *browser);
    ASSERT_FALSE(HasFatalFailure());
    browser->type(altQ);
    ASSERT_FALSE(desktop->waitForEvent("match").is_null());
    ASSERT_FALSE(desktop->waitForEvent("frame").is_null());

    // The page still loads while a call is up, but its line is busy.
    auto second = startBrowserPlayer(port);
    ASSERT_TRUE(setUpPage(*second)) << second->errorText();
    EXPECT_TRUE(lineState(*second, "busy"));
    EXPECT_TRUE(second->seen([](const Event& e) {
        return e.value("ev", "") == "status" && e.value("text", "").find("busy") != std::string::npos;
    })) << "the page does not say the game is busy";
    const std::vector<Event> events = desktop->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.value("ev", "") == "line" && e.value("state", "") == "ringing"; }),
              1)
        << "the second browser rang the desktop: " << [&] {
               std::string lines;
               for (const Event& e : events)
                   if (e.value("ev", "") == "line") lines += e.dump() + "\n";
               return lines;
           }();

    // The tab goes mid-match: the desktop's line drops as at any hang-up.
    browser->signal(SIGUSR2);
    EXPECT_FALSE(browser->waitForEvent("closed").is_null());
    EXPECT_TRUE(lineState(*desktop, "hung up"));
    const Event end = desktop->waitForEvent("end", 30);
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end.value("result", ""), "abandoned");
    // The second page, whose call was refused, still says why.
    EXPECT_FALSE(second->seen([](const Event& e) {
        return e.value("ev", "") == "status" && e.value("text", "").find("gone") != std::string::npos;
    }, 0));
}

}  // namespace
}  // namespace td::testing::e2e
