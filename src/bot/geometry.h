#pragma once
// The battlefield as the computer player works it out: the same pen arithmetic
// that moves the tanks, the torpedoes and the phaser beam, so that what it
// foresees is where the game will put things, to the pixel.
#include <cstdint>

namespace td::bot {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// The pen put on `from`, turned to `heading` and sent `units` forward without
// drawing (negative units go backwards): where it ends, in whole pixels.
Point penForward(Point from, float heading, float units);

// One frame of the own tank's motion, with the field's lopsided bounds.
Point tankStep(Point from, float heading, float speed);

// Whole-pixel distances as the hit tests take them: plain for the phaser, with
// y scaled by the pixel shape for the torpedoes.
int plainDistance(Point a, Point b);
int scaledDistance(Point a, Point b);

// Headings after one turn key, with the game's wraps (past 32 to 2, below 0 to 32).
float turnedLeft(float heading, float turnStep);
float turnedRight(float heading, float turnStep);

// The heading, in direction units 0 <= h < 32, that points from one point at
// another on the screen (not rounded to a whole unit).
float headingTowards(Point from, Point to);

// Signed difference of two headings, -16 < d <= 16: how far `to` lies to the
// left (positive) of `from`.
float headingDifference(float from, float to);

// True while a point lies on the field (a torpedo there stays in play).
bool onField(Point p);

// Where a phaser shot from `own` with `heading` stops against an opponent at
// `enemy`: the beam's chain of 10-unit segments and its tip.
struct PhaserShot {
    Point tip;
    bool hitTune = false;  // the shooter heard a hit
};
PhaserShot phaserShot(Point own, float heading, Point enemy);

}  // namespace td::bot
