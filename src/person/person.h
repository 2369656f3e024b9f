#pragma once
// A model of a person at the keyboard, to measure the computer opponent
// against: it sees the screen a reaction time late, presses at most so many
// keys a second, misjudges its aim a little, and plays as the help screen
// teaches: turn towards the other tank, fire the phaser when close and a
// torpedo when further off, raise the shield, keep moving. It remembers the
// keys it has pressed since the picture it is looking at, as a person knows
// that the tank is still turning from the last key.
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bot/view.h"

namespace td::person {

struct Settings {
    const char* name = "";
    double reaction_s = 0.3;           // from a picture to the key it calls for
    double keysPerSecond = 6;          // the most keys it presses in a second
    float aimError = 0.5f;             // spread of its judged direction, direction units
    bool turnAndFire = true;           // uses the keys that turn and fire at once
    bool turnRate = true;              // switches the turn rate for long turns
    bool shieldAgainstTorpedo = true;  // raises the shield against a torpedo coming in
    float shieldAtDamage = 60;         // ... and when its damage reaches this
    bool leads = false;                // aims a torpedo ahead of a moving tank
    float cruise = 6;                  // its speed while closing in
};

// The three people the levels are measured against.
const Settings& newcomer();  // 0.5 s, 4 keys a second
const Settings& regular();   // 0.3 s, 6 keys a second
const Settings& quick();     // 0.2 s, 10 keys a second
const std::vector<const Settings*>& everyone();

class Person {
public:
    // `framesPerSecond` is the pace of the match it watches.
    Person(const Settings& settings, std::uint32_t seed, double framesPerSecond = 18);

    void newMatch();
    // Called once a frame with what the screen shows; the key to press now
    // (empty for none). The game acts on it in its next frame.
    std::string decide(const bot::View& screen);

    const Settings& settings() const { return settings_; }

private:
    float uniform();
    void drawAim();

    Settings settings_;
    double framesPerSecond_;
    std::mt19937 random_;
    std::deque<bot::View> seen_;       // the pictures of the last frames, newest last
    std::deque<std::string> pressed_;  // the keys pressed after each of them
    int delay_ = 0;                    // frames between a picture and the key it calls for
    double keyBudget_ = 0;             // keys it may press; one key costs one
    float aim_ = 0;                    // its present misjudgement of the direction
    int calm_ = 0;                     // frames since it last saw a torpedo near
    int frame_ = 0;
};

}  // namespace td::person
