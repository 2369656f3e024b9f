#include "person/person.h"

#include <algorithm>
#include <cmath>

#include "bot/geometry.h"

namespace td::person {

using bot::Own;
using bot::Point;
using bot::View;

namespace {

constexpr int phaserReach = 110;  // as far as it trusts the beam to reach
constexpr int wallRoom = 30;

bool fires(const std::string& key) {
    return key == "0" || key == "1" || key == "3" || key == "5" || key == "7" || key == "9";
}

// What it knows its tank does with a key it pressed after the picture it is
// looking at: the turn, the turn rate, the speed and the shield.
Own remembered(Own o, const std::string& key) {
    if (key == "4" || key == "7" || key == "1") o.heading = bot::turnedLeft(o.heading, o.turnStep);
    if (key == "6" || key == "9" || key == "3") o.heading = bot::turnedRight(o.heading, o.turnStep);
    if (key == "T") o.turnStep = o.turnStep == 1 ? 2 : 1;
    if (key == "8") o.speed = std::min(o.speed + 2, o.speedLimit);
    if (key == "2") o.speed = std::max(o.speed - 2, -6.0f);
    if (key == "S") o.shieldOn = !o.shieldOn;
    if (key == "0" || key == "1" || key == "3") o.phaserEnergy -= 20;
    return o;
}

bool slotFree(const Own& o) {
    return o.torpedoesLeft > 0 && (!o.torpedoActive[1] || !o.torpedoActive[2] || !o.torpedoActive[3]);
}

int roomAhead(Point p, float heading) {
    const Point ahead = bot::penForward(p, heading, 40);
    return std::min({ahead.x, 639 - ahead.x, ahead.y, 349 - ahead.y});
}

}  // namespace

const Settings& newcomer() {
    // Turns with the single keys, fires when the barrel looks right, raises the
    // shield only once it is badly hurt and forgets the turn rate.
    static const Settings s{"newcomer", 0.5, 4, 0.9f, false, false, false, 50, false, 4};
    return s;
}
const Settings& regular() {
    static const Settings s{"regular", 0.3, 6, 0.6f, true, true, true, 50, false, 6};
    return s;
}
const Settings& quick() {
    static const Settings s{"quick", 0.2, 10, 0.4f, true, true, true, 40, true, 8};
    return s;
}
const std::vector<const Settings*>& everyone() {
    static const std::vector<const Settings*> all = {&newcomer(), &regular(), &quick()};
    return all;
}

Person::Person(const Settings& settings, std::uint32_t seed, double framesPerSecond)
    : settings_(settings), framesPerSecond_(framesPerSecond), random_(seed) {
    newMatch();
}

float Person::uniform() {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_);
}

void Person::drawAim() {
    // A sum of three evens: most misjudgements small, a few near the edge.
    aim_ = (uniform() + uniform() + uniform() - 1.5f) * 2 * settings_.aimError;
}

void Person::newMatch() {
    seen_.clear();
    pressed_.clear();
    keyBudget_ = 0;
    calm_ = 0;
    frame_ = 0;
    drawAim();
}

std::string Person::decide(const View& screen) {
    ++frame_;
    seen_.push_back(screen);
    pressed_.emplace_back();
    while (seen_.size() > 64) {
        seen_.pop_front();
        pressed_.pop_front();
    }
    keyBudget_ = std::min(1.0, keyBudget_ + settings_.keysPerSecond / framesPerSecond_);
    // Some reactions come quicker than others.
    const double frames = settings_.reaction_s * framesPerSecond_ * (0.8 + 0.4 * uniform());
    delay_ = std::max(1, static_cast<int>(std::lround(frames)));
    if (static_cast<int>(seen_.size()) <= delay_ + 1 || keyBudget_ < 1) return {};

    const std::size_t at = seen_.size() - 1 - static_cast<std::size_t>(delay_);
    const View& picture = seen_[at];
    const View& before = seen_[at - 1];
    Own me = picture.own;
    for (std::size_t i = at; i + 1 < seen_.size(); ++i) me = remembered(me, pressed_[i]);
    const Point enemy = picture.enemy.tank;
    const int distance = bot::plainDistance(me.tank, enemy);

    bool torpedoNear = false;
    for (const auto& t : picture.enemy.torpedo)
        if (t && bot::scaledDistance(*t, me.tank) < 110) torpedoNear = true;
    calm_ = torpedoNear ? 0 : calm_ + 1;

    std::string key;
    const bool hurt = me.damage >= settings_.shieldAtDamage;
    if (!me.shieldOn && me.shieldStrength > 30 && ((settings_.shieldAgainstTorpedo && torpedoNear) || hurt))
        key = "S";
    else if (me.shieldOn && !hurt && calm_ > framesPerSecond_ && me.damage < settings_.shieldAtDamage / 2)
        key = "S";  // down again, for the phaser's energy
    else if (me.speed > 0 && roomAhead(me.tank, me.heading) < wallRoom) {
        const float off = bot::headingDifference(me.heading, bot::headingTowards(me.tank, Point{320, 175}));
        key = off > 0 ? "4" : "6";
    } else {
        Point target = enemy;
        if (settings_.leads && distance > phaserReach) {
            // Where the other tank will be when the torpedo gets there.
            const int flight = distance / 30 + 1;
            target.x += (enemy.x - before.enemy.tank.x) * flight;
            target.y += (enemy.y - before.enemy.tank.y) * flight;
        }
        const float off = bot::headingDifference(me.heading, bot::headingTowards(me.tank, target) + aim_);
        // It fires when the barrel looks to point at the other tank: a wide
        // angle close by, a narrow one far off.
        const float looksOn = static_cast<float>(std::atan2(20.0, std::max(distance, 1)) * 16 / 3.14159265);
        const float slack = std::max(0.5f * me.turnStep + 0.1f, looksOn);
        const bool phaser = distance <= phaserReach && me.phaserEnergy >= 20;
        const bool torpedo = distance > 60 && slotFree(me);
        // Closing in, it drives; near, it slows; too near, it backs off.
        const float wanted = distance > 160 ? settings_.cruise : distance > 60 ? settings_.cruise / 2 : -2;
        const bool speedOff = std::fabs(me.speed - wanted) > 3;
        if (std::fabs(off) <= slack) {
            // A torpedo does twice the phaser's damage for one key.
            if (torpedo && (distance > 80 || !phaser))
                key = "5";
            else if (phaser)
                key = "0";
        } else if (speedOff && uniform() < 0.3f) {
            // Now and then the speed comes first.
        } else if (settings_.turnRate && me.turnStep == 1 && std::fabs(off) > 6) {
            key = "T";
        } else if (settings_.turnRate && me.turnStep == 2 && std::fabs(off) < 2) {
            key = "T";
        } else {
            const bool left = off > 0;
            const bool oneTurnAway = std::fabs(std::fabs(off) - me.turnStep) <= slack;
            if (settings_.turnAndFire && oneTurnAway && torpedo && (distance > 80 || !phaser))
                key = left ? "7" : "9";
            else if (settings_.turnAndFire && oneTurnAway && phaser)
                key = left ? "1" : "3";
            else
                key = left ? "4" : "6";
        }
        if (key.empty()) {
            if (me.speed < wanted - 1)
                key = "8";
            else if (me.speed > wanted + 1)
                key = "2";
        }
    }
    if (key.empty()) return {};
    keyBudget_ -= 1;
    pressed_.back() = key;
    if (fires(key) || frame_ % static_cast<int>(framesPerSecond_) == 0) drawAim();
    return key;
}

}  // namespace td::person
