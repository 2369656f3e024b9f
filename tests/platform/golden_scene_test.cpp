#include <gtest/gtest.h>

#include <memory>

#include "platform/display.h"
#include "support/golden.h"

namespace td {
namespace {

// One frame's worth of what a match draws on the page it then shows.
TEST(GoldenScene, MatchesThePicture) {
    auto d = std::make_unique<Display>();
    d->setScreenMode(graphicsMode, std::nullopt, 1, 0);
    d->clearScreen();
    d->placeCursor(25, 1);
    const std::pair<const char*, float> status[] = {
        {"DAMAGE", 20}, {"SHIELD", 87.5f}, {"PHASER", 100}, {"TORPEDOES", 47}, {"SPEED", -6}};
    for (auto [label, value] : status) {
        d->printText(label, false);
        d->printNumber(value);
    }
    d->drawCircle(200, 175, 25, 14);      // the own shield ring
    d->drawCircle(440, 120, 25, 2);       // the opponent's
    d->drawLine(440, 120, 230, 160, 14);  // the opponent's phaser beam
    d->drawCircle(300, 250, 4, 4);        // an own torpedo
    d->fillArea(300, 250, 4, 4);
    d->drawCircle(520, 260, 4, 1);  // an opponent's torpedo
    d->fillArea(520, 260, 4, 1);
    d->drawLine(-40, 330, 700, 300, 9);  // clipped at both edges
    d->drawBox(600, 10, 639, 40, 15);
    d->setScreenMode(std::nullopt, std::nullopt, 0, 1);
    EXPECT_TRUE(golden::matchesGolden(renderVisible(*d), "scene.png"));
}

}  // namespace
}  // namespace td
