#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/display.h"
#include "support/golden.h"

namespace td {
namespace {

// The tanks' outlines as the match draws them.
constexpr const char* ownHullShape = "C2 D10 U20 D5 L2 M-5,+20 M+7,-5 M+7,+5 M-5,-20 L2 U10 ";
constexpr const char* ownMarkShape = "C2 D15 C4 G3 R6 H3 D2";
constexpr const char* enemyHullShape =
    "C3 D10 U20 NR NL D10 M-5,13  NU10 ND2 M+5,-7 M+5,+7 NU10 ND2 M-5,-13D5";

// Moves the pen onto (x, y) and turns it to a heading the way the match does:
// through references to its own fields, read when the text is interpreted.
void drawTank(Display& d, int x, int y, int heading, const char* shape) {
    static std::int16_t tankX = 0, tankY = 0;
    static float turn = 0;
    tankX = static_cast<std::int16_t>(x);
    tankY = static_cast<std::int16_t>(y);
    turn = static_cast<float>(heading) * 11.25f;
    ShapeRefs& refs = d.shapeRefs();
    d.drawShape("TA=" + refs.reference(turn));
    d.drawShape("BM=" + refs.reference(tankX) + ",=" + refs.reference(tankY) + shape);
}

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
    const std::string ownShape = std::string(ownHullShape) + ownMarkShape;
    for (auto [x, y, heading] : {std::array{200, 175, 0}, {110, 90, 4}, {90, 260, 9}})
        drawTank(*d, x, y, heading, ownShape.c_str());
    for (auto [x, y, heading] : {std::array{440, 120, 12}, {560, 200, 20}, {400, 290, 1}})
        drawTank(*d, x, y, heading, enemyHullShape);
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
