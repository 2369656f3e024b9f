#include "bot/brain.h"

#include <algorithm>
#include <cmath>

#include "bot/drive.h"

namespace td::bot {

bool firesAShot(const std::string& key) {
    return key == "0" || key == "1" || key == "3" || key == "5" || key == "7" || key == "9" || key == "A";
}

std::string chooseKey(const Situation& s, const Skill& skill, int calmFrames) {
    if (!s.enemy.known) return {};
    const bool threatened = skill.shield && (torpedoClosing(s) || (skill.closeGuard && shotAtCloseRange(s)));
    // Getting away hurt, it keeps the shield up.
    const bool covering = skill.shield && s.stance == Stance::retreat;
    if ((threatened || covering) && !s.next.shieldOn && s.next.shieldStrength > 0) return "S";
    // Turning in to fire, it stands (or slows) before it aims.
    if (s.stance == Stance::attack)
        if (auto key = brakeKey(s, skill)) return *key;
    if (s.stance == Stance::retreat) {
        // Getting away, it fires only behind it.
        if (auto key = torpedoKey(s, skill.rear, false); key && !s.holdFire) return *key;
    } else if (!s.holdFire) {
        // Beyond the closest range a torpedo does twice the phaser's damage for a key.
        const bool torpedoFirst = plainDistance(s.next.tank, s.enemy.tank) > 70;
        if (torpedoFirst)
            if (auto key = torpedoKey(s, skill.rear)) return *key;
        // Circling, it lets the phaser recharge.
        if (s.stance != Stance::circle)
            if (auto key = phaserKey(s)) return *key;
        if (auto key = torpedoKey(s, skill.rear)) return *key;
    }
    if (auto key = wallKey(s, skill.wallRoom)) return *key;
    // The shield halves the phaser's recharge: down once calm.
    if (s.next.shieldOn && !threatened && !covering && calmFrames >= 3) return "S";
    if (auto key = driveKey(s, skill)) return *key;
    return {};
}

Brain::Brain(int level, std::uint32_t seed)
    : level_(std::clamp(level, lowestLevel, highestLevel)), skill_(skillOf(level_)) {
    random_.setState(seed);
    newMatch();
}

float Brain::dice() {
    return random_.nextRandom();
}

void Brain::drawAimError() {
    aimError_ = (2 * dice() - 1) * skill_.aimError;
}

void Brain::newMatch() {
    seen_.clear();
    perceived_ = 0;
    track_ = Track{};
    typed_.clear();
    calm_ = 0;
    keyBudget_ = 0;
    held_ = Held{};
    side_ = dice() < 0.5f ? 1 : -1;
    delay_ = skill_.delayMin +
             static_cast<int>(dice() * static_cast<float>(skill_.delayMax - skill_.delayMin + 1));
    drawAimError();
}

std::string Brain::decide(const View& view) {
    // What arrived reaches its judgement `delay_` frames late.
    seen_.push_back(view.enemy);
    while (perceived_ + static_cast<std::size_t>(delay_) < seen_.size())
        track_ = followed(track_, seen_[perceived_++]);
    while (seen_.size() > 64 && perceived_ > 0) {
        seen_.pop_front();
        --perceived_;
    }

    Situation s;
    s.now = view.own;
    s.next = afterFrame(view.own, typed_);
    s.enemy = track_;
    s.lead = skill_.lead;
    s.aimError = aimError_;
    s.margin = skill_.margin;
    s.maxFlight = skill_.maxFlight;

    const bool threatened = torpedoClosing(s) || shotAtCloseRange(s);
    calm_ = threatened ? 0 : calm_ + 1;

    std::string key;
    keyBudget_ = std::min(1.0f, keyBudget_ + skill_.keysPerFrame);
    if (track_.known) {
        const Stance stance = stanceFor(s, skill_, held_);
        if (stance != held_.stance) held_ = Held{stance, 0, 0};
        ++held_.frames;
        side_ = sideFor(s, skill_, side_);
        s.stance = stance;
        s.side = side_;
        s.holdFire = dice() >= skill_.fireChance;
        if (keyBudget_ >= 1) key = chooseKey(s, skill_, calm_);
    }
    if (!key.empty()) keyBudget_ -= 1;
    if (firesAShot(key)) ++held_.shots;
    // Each shot, and a long wait for one, brings a new misjudgement.
    if (firesAShot(key) || ++sinceAimDrawn_ >= 30) {
        drawAimError();
        sinceAimDrawn_ = 0;
    }
    typed_ = key;
    return key;
}

}  // namespace td::bot
