#include "host/sdl/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/failure.h"
#include "host/picture_scale.h"
#include "host/sdl/geometry.h"
#include "host/sdl/sharp_scaler.h"
#include "machine/keyboard.h"
#include "machine/shape_refs.h"
#include "machine/sound.h"
#include "host/sdl/png_read.h"
#include "host/sdl/window_rig.h"
#include "host/sdl/x_client.h"
#include "support/test_host.h"

namespace td {
namespace {

using test::WindowRig;

// How many pixels of a screenshot differ from what the display shows now.
// F12's picture is 4:3 as the window shows the screen, 640 x 480.
long screenshotDifference(const std::string& path, const Display& display) {
    test::PngImage png = test::readPng(path);
    if (png.width != 640 || png.height != 480) return -1;
    const Picture expected = PictureScaler(PictureShape::fourByThree, 1).scale(renderVisible(display));
    long differ = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        differ += png.rgb[i] != defaultPalette[expected.pixels[i]];
    return differ;
}

TEST(Window, ScreenshotsShowExactlyTheVisiblePageAndNeverTheHiddenOne) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    struct Moment {
        const char* what;
        std::string path;
        long difference = -2;
    };
    std::vector<Moment> moments;
    auto shoot = [&](const char* what) {
        Moment m{what, rig.screenshot()};
        if (!m.path.empty()) m.difference = screenshotDifference(m.path, rig.display);
        moments.push_back(m);
    };
    int status = rig.run([&] {
        Display& d = rig.display;
        d.printText("Do you have an EGA or VGA Graphics System? y", true);
        d.placeCursor(3, 10, true);
        if (!rig.focusWindow()) return 2;
        shoot("text screen with the cursor shown");

        d.setScreenMode(graphicsMode);
        d.drawBox(100, 50, 540, 300, 4);
        d.drawLine(0, 0, 639, 349, 14);
        d.printText("DAMAGE", false);
        d.printNumber(0);
        shoot("graphics page 0");

        // Draw on the hidden page, half a picture, while page 0 stays shown.
        d.setScreenMode(std::nullopt, std::nullopt, 1, 0);
        d.clearScreen();
        d.drawCircle(320, 175, 100, 10);
        shoot("page 0 while page 1 is drawn");

        d.setScreenMode(std::nullopt, std::nullopt, 0, 1);
        shoot("page 1 once shown");
        return 0;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(moments.size(), 4u);
    for (const Moment& m : moments) {
        EXPECT_FALSE(m.path.empty()) << m.what << ": no screenshot reported";
        EXPECT_EQ(m.difference, 0) << m.what;
    }
}

TEST(Window, KeysArriveAsTheGameReadsThem) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    std::vector<std::string> keys;
    int status = rig.run([&] {
        rig.keyboard.switchNumLockOn();
        rig.keyboard.switchCapsLockOn();
        if (!rig.focusWindow()) return 2;
        // The host's Num Lock is off: the keypad's keys are named by their arrows,
        // which xdotool presses as they are.
        // F11 and ALT+Enter switch fullscreen and F12 takes a screenshot: the
        // game sees none of them.
        if (!WindowRig::xdotool("key alt+p alt+q alt+x alt+e alt+i KP_Up KP_Home KP_Next F11 alt+Return F12 "
                                "a shift+a 5 slash Return"))
            return 3;
        rig.pollUntil([&] {
            for (std::string k = rig.keyboard.readKey(); !k.empty(); k = rig.keyboard.readKey())
                keys.push_back(k);
            return keys.size() >= 13;
        });
        // Nothing more may follow (the window's own keys were swallowed).
        rig.pollUntil([] { return false; }, 200);
        for (std::string k = rig.keyboard.readKey(); !k.empty(); k = rig.keyboard.readKey())
            keys.push_back(k);
        return 0;
    });
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {extendedKey(scan::altP),
                                               extendedKey(scan::altQ),
                                               extendedKey(scan::altX),
                                               extendedKey(scan::altE),
                                               extendedKey(scan::altI),
                                               "8",
                                               "7",
                                               "3",
                                               "A",
                                               "a",
                                               "5",
                                               "/",
                                               "\r"};
    EXPECT_EQ(keys, expected);
}

// One lock state, as on the old machine: the desktop's state when the window
// first gets the keyboard starts it, the game's switch puts it on, and the lock
// keys toggle that same state, so the letters follow the last of them.
TEST(Window, LockKeysToggleTheOneStateTheGameSwitchesOn) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    std::vector<std::string> keys;
    std::vector<std::string> expected;
    bool typed = true;
    auto type = [&](const std::string& xkeys, std::vector<std::string> texts) {
        typed = typed && WindowRig::xdotool("key --delay 20 " + xkeys);
        const std::size_t want = keys.size() + texts.size();
        rig.pollUntil([&] {
            for (std::string k = rig.keyboard.readKey(); !k.empty(); k = rig.keyboard.readKey())
                keys.push_back(k);
            return keys.size() >= want;
        });
        expected.insert(expected.end(), texts.begin(), texts.end());
    };
    int status = rig.run([&] {
        // Caps Lock went on at the desktop before the game's window had the keyboard.
        if (!WindowRig::xdotool("key Caps_Lock")) return 3;
        if (!rig.focusWindow()) return 2;
        type("a", {"A"});
        rig.keyboard.switchCapsLockOn();  // a match starts: on stays on
        type("Caps_Lock a", {"a"});       // the key takes it off again
        rig.keyboard.switchCapsLockOn();  // the next match
        type("a shift+a", {"A", "a"});
        type("Caps_Lock Caps_Lock b", {"B"});
        rig.keyboard.switchNumLockOn();
        // The keypad's 8 key (its arrow is what the desktop's Num Lock, off, names).
        type("KP_Up Num_Lock KP_Up Num_Lock KP_Up", {"8", extendedKey(72), "8"});
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(typed);
    EXPECT_EQ(keys, expected);
}

// No scale asked for: on the test's 1280 x 1024 screen twice 640 x 480 does not
// fit, so the window takes the largest 4:3 size that does, not the smallest.
TEST(Window, FirstSizeIsTheLargestThatFitsTheScreen) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.scale = 0;
    test::WindowImage image;
    int status = rig.run([&] {
        if (!rig.focusWindow()) return 2;
        image = test::grabWindow(test::findWindow("Tank Duels"));
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(image.width, 1136);
    EXPECT_EQ(image.height, 852);
}

TEST(Window, ClosingEndsTheGameWhileItWaitsAndTheTitleShowsTheLine) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    bool titled = false;
    bool sawQuit = false;
    int status = rig.run([&] {
        rig.setStatus("COM2 modem: ringing");
        titled = WindowRig::xdotool("search --sync --name '^Tank Duels - COM2 modem: ringing$'");
        unsigned long window = test::findWindow("Tank Duels");
        if (window == 0 || !test::requestClose(window)) return 2;
        // A busy wait, as the game's waits are: only the quit request ends it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!rig.quit.load() && std::chrono::steady_clock::now() < deadline) rig.poll();
        sawQuit = rig.quit.load();
        if (sawQuit) throw ProgramExit(0);
        return 1;
    });
    EXPECT_TRUE(titled);
    EXPECT_TRUE(sawQuit);
    EXPECT_EQ(status, 0);
}

// The pixels the window shows, drawn by SDL's renderer and by the processor.
class WindowPixels : public ::testing::TestWithParam<PresenterKind> {};

INSTANTIATE_TEST_SUITE_P(BothWays, WindowPixels,
                         ::testing::Values(PresenterKind::renderer, PresenterKind::surface),
                         [](const auto& info) {
                             return info.param == PresenterKind::renderer ? "Renderer" : "Processor";
                         });

TEST_P(WindowPixels, PictureFillsA4To3AreaBetweenBlackBars) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.presenter = GetParam();
    test::WindowImage image;
    int status = rig.run([&] {
        Display& d = rig.display;
        d.setScreenMode(graphicsMode);
        d.drawBox(0, 0, 639, 349, 1);
        d.fillArea(320, 175, 1, 1);
        if (!rig.focusWindow()) return 2;
        unsigned long window = test::findWindow("Tank Duels");
        if (!WindowRig::xdotool(
                "search --name '^Tank Duels' windowmove --sync %1 0 0 windowsize --sync %1 1000 480"))
            return 3;
        // Until the window has presented the picture in its new size (bars at
        // both sides), or the time is up.
        rig.pollUntil([&] {
            image = test::grabWindow(window);
            return image.width == 1000 && image.height == 480 && image.at(0, 240) == 0 &&
                   image.at(999, 240) == 0 && image.at(500, 240) == defaultPalette[1];
        });
        return 0;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(image.width, 1000);
    ASSERT_EQ(image.height, 480);
    // 480 rows give a 640-column 4:3 area, 180 columns of black on either side.
    const std::uint32_t blue = defaultPalette[1];
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe probes[] = {{0, 240, 0},   {179, 0, 0},    {179, 479, 0},    {820, 240, 0},
                            {999, 479, 0}, {180, 0, blue}, {500, 240, blue}, {819, 479, blue}};
    for (const Probe& p : probes) EXPECT_EQ(image.at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// A window laid over the game's and taken away again leaves nothing of itself:
// the whole picture is drawn again, not only the blinking cursor.
TEST_P(WindowPixels, ACoveredWindowShowsItsWholePictureAgain) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.presenter = GetParam();
    long differ = -1;
    bool covered = false;
    int status = rig.run([&] {
        Display& d = rig.display;
        d.printText("Tank Duels terminal: the help screen stays as it was", true);
        d.placeCursor(5, 1, true);
        if (!rig.focusWindow()) return 2;
        unsigned long window = test::findWindow("Tank Duels");
        // The picture once the text is shown: pixels outside the cursor's cell.
        const auto outsideCursor = [](const test::WindowImage& image) {
            const Rect cursor = cursorArea(pictureArea({image.width, image.height}), 5, 1);
            std::vector<std::uint32_t> rest;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (x < cursor.x || x >= cursor.x + cursor.w || y < cursor.y || y >= cursor.y + cursor.h)
                        rest.push_back(image.at(x, y));
            return rest;
        };
        std::vector<std::uint32_t> before;
        rig.pollUntil([&] {
            before = outsideCursor(test::grabWindow(window));
            return std::count(before.begin(), before.end(), defaultPalette[7]) > 100;
        });
        {
            test::Cover cover(window);
            covered = cover.shown() && test::grabWindow(window).at(10, 10) == 0xFFFFFFu;
        }
        // The cursor goes on blinking meanwhile; each blink alone redraws only its cell.
        rig.pollUntil([&] {
            const std::vector<std::uint32_t> now = outsideCursor(test::grabWindow(window));
            differ = now.size() != before.size() ? -1 : 0;
            for (std::size_t k = 0; differ >= 0 && k < now.size(); ++k) differ += now[k] != before[k];
            return differ == 0;
        });
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(covered) << "the cover was not seen over the window";
    EXPECT_EQ(differ, 0);
}

TEST_P(WindowPixels, TextCursorBlinksWhereTheDisplayShowsIt) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.presenter = GetParam();
    int seenOn = 0, seenOff = 0, strayPixels = 0;
    int status = rig.run([&] {
        rig.display.placeCursor(3, 10, true);
        if (!rig.focusWindow()) return 2;
        unsigned long window = test::findWindow("Tank Duels");
        Rect cursor = cursorArea(pictureArea({640, 480}), 3, 10);
        for (int i = 0; i < 40; ++i) {
            rig.pollUntil([] { return false; }, 20);
            test::WindowImage image = test::grabWindow(window);
            if (image.width != 640 || image.height != 480) return 3;
            bool on = image.at(cursor.x + 3, cursor.y) == defaultPalette[7];
            (on ? seenOn : seenOff) += 1;
            // Nothing else of the blank screen ever lights up.
            strayPixels += image.at(cursor.x + 3, cursor.y - 4) != 0;
            strayPixels += image.at(cursor.x + cursor.w + 2, cursor.y) != 0;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(seenOn, 0);
    EXPECT_GT(seenOff, 0);
    EXPECT_EQ(strayPixels, 0);
}

// After the first picture the processor sends the display only what changed
// from one frame to the next: what the window shows must still be the whole
// picture, enlarged exactly, frame after frame.
TEST(Window, FramesThatChangeInPartsShowTheWholePictureExactly) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.presenter = PresenterKind::surface;
    long differ = -1;
    int failedFrame = -1;
    int status = rig.run([&] {
        Display& d = rig.display;
        d.setScreenMode(graphicsMode);
        d.drawBox(0, 0, 639, 349, 1);
        if (!rig.focusWindow()) return 2;
        unsigned long window = test::findWindow("Tank Duels");
        // Pixels of the window that differ from the visible page enlarged whole.
        const auto difference = [&] {
            const test::WindowImage image = test::grabWindow(window);
            const Rect area = pictureArea({image.width, image.height});
            if (area.w <= 0 || area.h <= 0) return -1L;
            SharpScaler scaler;
            scaler.resize({area.w, area.h});
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(area.w) * area.h);
            scaler.scale(renderVisible(d), expected.data(), area.w);
            long count = 0;
            for (int y = 0; y < area.h; ++y)
                for (int x = 0; x < area.w; ++x)
                    count += image.at(area.x + x, area.y + y) != (expected[y * area.w + x] & 0xFFFFFFu);
            return count;
        };
        for (int frame = 0; frame < 4; ++frame) {
            // A tank that moves, a shot across, and a figure at the picture's edge.
            d.drawCircle(100 + 120 * frame, 60 + 70 * frame, 12, 10 + frame);
            d.drawLine(0, 349 - frame, 639, 200, 14);
            d.drawBox(630, 5 * frame, 639, 5 * frame + 3, 12);
            rig.pollUntil([&] { return (differ = difference()) == 0; });
            if (differ != 0) {
                failedFrame = frame;
                break;
            }
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(differ, 0) << "pixels differing in frame " << failedFrame;
}

// A blink of the cursor off over a letter puts back exactly the letter's
// pixels: lit ones in the cursor's colour (the letter's) and dark ones.
TEST(Window, TheCursorBlinkingOffShowsThePictureUnderIt) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    rig.options.presenter = PresenterKind::surface;
    int seenOn = 0, seenOff = 0, wrong = 0;
    long litUnder = 0, darkUnder = 0;
    int status = rig.run([&] {
        Display& d = rig.display;
        d.setForegroundColour(4);
        d.placeCursor(3, 9);
        d.printText("ygy", false);
        d.placeCursor(3, 10, true);
        if (!rig.focusWindow()) return 2;
        unsigned long window = test::findWindow("Tank Duels");
        // The first grabs may come before the window has shown its first
        // picture (a slow machine, a sanitizer build): the count starts once
        // the cell shows the cursor or the letter, within a bound.
        bool started = false;
        for (int i = 0, attempts = 0; i < 40; ++i) {
            rig.pollUntil([] { return false; }, 20);
            bool on = false, off = false;
            // A grab can also land between two of the window's updates of the
            // cell: it is taken again, and only a cell that stays neither the
            // cursor nor the letter counts as wrong.
            for (int attempt = 0; attempt < 5 && !on && !off; ++attempt) {
                if (attempt > 0) rig.pollUntil([] { return false; }, 2);
                const test::WindowImage image = test::grabWindow(window);
                const Rect area = pictureArea({image.width, image.height});
                if (area.w <= 0 || area.h <= 0) return 3;
                SharpScaler scaler;
                scaler.resize({area.w, area.h});
                std::vector<std::uint32_t> expected(static_cast<std::size_t>(area.w) * area.h);
                scaler.scale(renderVisible(d), expected.data(), area.w);
                const Rect cell = cursorArea(area, 3, 10);
                on = off = true;
                litUnder = darkUnder = 0;
                for (int y = cell.y; y < cell.y + cell.h; ++y)
                    for (int x = cell.x; x < cell.x + cell.w; ++x) {
                        const std::uint32_t under =
                            expected[(y - area.y) * area.w + (x - area.x)] & 0xFFFFFFu;
                        litUnder += under == defaultPalette[4];
                        darkUnder += under == 0;
                        on = on && image.at(x, y) == defaultPalette[4];
                        off = off && image.at(x, y) == under;
                    }
            }
            if (!started && !on && !off && ++attempts < 250) {
                --i;  // not yet shown: up to five seconds of 20 ms looks
                continue;
            }
            started = true;
            seenOn += on;
            seenOff += off;
            wrong += !on && !off;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(litUnder, 0) << "no lit pixel of the letter under the cursor";
    EXPECT_GT(darkUnder, 0) << "no dark pixel of the letter under the cursor";
    EXPECT_GT(seenOn, 0);
    EXPECT_GT(seenOff, 0);
    EXPECT_EQ(wrong, 0);
}

// Muted, the window opens no sound device at all (SDL's file driver would make
// its file), and the tunes still take their time.
TEST(Window, MutedNoSoundDeviceIsOpened) {
    for (bool mute : {true, false}) {
        WindowRig rig;
        TD_REQUIRE_X(rig);
        const std::string file = (rig.shots / "sound.raw").string();
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        rig.options.mute = mute;
        double foreground_s = -1;
        int status = rig.run([&] {
            testing::TestHost host;
            host.onSoundWait = [](NoteQueue&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
            ShapeRefs refs;
            Sound sound(rig.notes, refs, host);
            auto start = std::chrono::steady_clock::now();
            sound.playTune("L45 CFED");
            foreground_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::filesystem::exists(file), !mute) << (mute ? "muted" : "with sound");
        EXPECT_GT(foreground_s, 0.1);
    }
}

// Without a sound card the game's own notice is the only line on standard error:
// the sound library's reports are kept off it.
TEST(Window, WithoutASoundCardOnlyTheGamesNoticeIsPrinted) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::testing::internal::CaptureStderr();
    int status = rig.run([] { return 0; });
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    // On a machine with a sound card nothing at all is said.
    if (!said.empty()) {
        EXPECT_TRUE(said.starts_with("tankduels: no audio device")) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST(Window, WithoutAnAudioDeviceTunesStillPlayOutSilently) {
    WindowRig rig;
    TD_REQUIRE_X(rig);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    double foreground_s = -1;
    ::testing::internal::CaptureStderr();
    int status = rig.run([&] {
        testing::TestHost host;
        host.onSoundWait = [](NoteQueue&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        ShapeRefs refs;
        Sound sound(rig.notes, refs, host);
        auto start = std::chrono::steady_clock::now();
        sound.playTune("L45 CFED");  // foreground: returns once its notes have played
        foreground_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return 0;
    });
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    // 96 ticks of sound and silence, less the last silence still running: never
    // less, however the machine is loaded (how close it keeps to the beat is the
    // audio benchmark's business), and not many times more.
    EXPECT_GE(foreground_s, 93.0 / ticksPerSecond - 0.005);
    EXPECT_LT(foreground_s, 10 * 93.0 / ticksPerSecond);
    EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
    EXPECT_EQ(said.find("no audio device"), said.rfind("no audio device"));
}

}  // namespace
}  // namespace td
