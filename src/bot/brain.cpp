#include "bot/brain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace td::bot {

const Skill& skillOf(int level) {
    // Level 1 sees the opponent three to six frames late, misjudges its aim by
    // up to one and a half units and lets a third of its frames pass; level 3
    // sees every message as it comes and aims to the pixel.
    static const std::array<Skill, 3> skills = {{
        {3, 6, 1.5f, 0.7f, true, false, false, false, false, 0, 8},
        {2, 4, 1.0f, 0.85f, true, true, false, true, false, 2, 10},
        {0, 0, 0.0f, 1.0f, true, true, true, true, true, 3, 12},
    }};
    return skills[static_cast<std::size_t>(std::clamp(level, lowestLevel, highestLevel) - 1)];
}

bool firesAShot(const std::string& key) {
    return key == "0" || key == "1" || key == "3" || key == "5" || key == "7" || key == "9" || key == "A";
}

std::string chooseKey(const Situation& s, const Skill& skill, int calmFrames) {
    if (!s.enemy.known) return {};
    const bool threatened = skill.shield && (torpedoClosing(s) || (skill.closeGuard && shotAtCloseRange(s)));
    if (threatened && !s.next.shieldOn && s.next.shieldStrength > 0) return "S";
    if (auto key = phaserKey(s)) return *key;
    if (auto key = torpedoKey(s, skill.rear)) return *key;
    if (auto key = wallKey(s)) return *key;
    // The shield halves nothing but the phaser's recharge: down once calm.
    if (s.next.shieldOn && !threatened && calmFrames >= 3) return "S";
    // Too fast to come round: brake before turning, or it circles for ever.
    const float off = std::fabs(headingDifference(s.next.heading, aimHeading(s)));
    if (off > 3 && s.next.speed > 2) return "2";
    if (skill.turnRate)
        if (auto key = turnRateKey(s)) return *key;
    if (auto key = steerKey(s)) return *key;
    if (auto key = speedKey(s)) return *key;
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

    std::string key = chooseKey(s, skill_, calm_);
    if (!key.empty() && dice() >= skill_.keyChance) key.clear();
    // Each shot, and a long wait for one, brings a new misjudgement.
    if (firesAShot(key) || ++sinceAimDrawn_ >= 30) {
        drawAimError();
        sinceAimDrawn_ = 0;
    }
    typed_ = key;
    return key;
}

}  // namespace td::bot
