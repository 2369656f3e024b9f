// TEMPORARY measurement, never committed.
#include <sys/resource.h>

#include <cstdlib>

#include "platform/sdl/window_rig.h"
namespace td {
namespace {
// Adds user and system time of the whole process, so work on other threads counts too. Only the
// difference of two calls is used.
double cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}
TEST(ZzCpu, Measure) {
    test::WindowRig rig;
    TD_REQUIRE_X(rig);
    const char* m = std::getenv("ZZ_MODE");
    std::string mode = m ? m : "text";
    const char* sc = std::getenv("ZZ_SCALE");
    rig.options.scale = sc ? atoi(sc) : 2;
    runInWindow(rig.options, rig.parts, [&] {
        Display& d = rig.display;
        if (mode == "text") {
            d.printText("terminal", true);
            d.placeCursor(2, 1, true);
        }
        double c0 = cpu();
        auto t0 = std::chrono::steady_clock::now();
        int frame = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
            if (mode == "graphics") {
                d.setScreenMode(9, std::nullopt, frame % 2, 1 - frame % 2);
                d.clearScreen();
                d.drawCircle(100 + frame % 400, 175, 30, 14);
                ++frame;
                // Integer division makes this 33 ms, and drawing comes on top, so the rate stays a
                // little under 30 frames a second.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 30));
            } else {
                // Any mode but "graphics" lands here; one that is not "text" either measures the
                // same polling with nothing printed.
                rig.keyboard.readKey();
                windowPoll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        double c1 = cpu();
        // The 5 must match the loop's length in seconds: 0.25 s of CPU time gives 0.25 / 5 * 100 =
        // 5 %.
        fprintf(stderr, "mode %s scale %d: %.2f %% of a core\n", mode.c_str(), rig.options.scale,
                (c1 - c0) / 5 * 100);
        return 0;
    });
}
}  // namespace
}  // namespace td
