#include "core/text_screen.h"

#include <cmath>

#include "core/session.h"

namespace td {

namespace {
constexpr double secondsPerDay = 86400.0;
// A wait idles until this little of it is left, then reads the clock until its
// end, so that it ends at the hundredth it always did: an idle started just
// before the reading changes could otherwise pass the end by most of one.
constexpr double polledEnd_s = 0.02;
}  // namespace

void resetTextScreen() {
    Display& screen = display();
    screen.setScreenMode(textMode);
    screen.setTextWidth(textColumns);
    screen.setScreenMode(textMode, 0, 0);
    screen.clearScreen();
}

void setUpGraphics(float mode) {
    display().clearScreen();
    display().setScreenMode(static_cast<int>(std::nearbyint(mode)), std::nullopt, 1, 0);
}

void printCentred(float row, std::string_view text) {
    const double column = (80.0 - static_cast<double>(text.size())) / 2.0 + 1.0;
    display().placeCursor(static_cast<int>(std::nearbyint(row)), static_cast<int>(std::nearbyint(column)));
    display().printText(text, false);
}

void waitSeconds(float seconds) {
    // The clock starts again from 0 at midnight; the time passed is summed from
    // one reading to the next so that a wait across midnight still ends.
    float previous = gameClock().secondsSinceMidnight();
    double passed = 0;
    while (passed < seconds) {
        gameClock().idleGameTime(seconds - passed - polledEnd_s);
        const float now = gameClock().secondsSinceMidnight();
        double step = static_cast<double>(now) - previous;
        if (step < -secondsPerDay / 2) step += secondsPerDay;
        if (step > 0) passed += step;
        previous = now;
    }
}

void flushKeyboard(std::string& key) {
    key.clear();
    for (std::string k = keyboard().readKey(); !k.empty(); k = keyboard().readKey()) key = k;
}

}  // namespace td
