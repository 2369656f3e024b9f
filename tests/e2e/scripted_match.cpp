#include "e2e/scripted_match.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/replay.h"

namespace td::testing::e2e {

namespace {

bool isFrame(const Event& e) {
    return e.value("ev", "") == "frame";
}

bool ended(ProgramRunner& program) {
    return program.seen([](const Event& e) { return e.value("ev", "") == "end"; }, 0);
}

int tunesPlayed(ProgramRunner& program, const std::string& tune) {
    int count = 0;
    for (const Event& e : program.events())
        if (e.value("ev", "") == "tune" && e.value("text", "") == tune) ++count;
    return count;
}

// Where the pen goes from (x, y) on `heading` after `steps` moves of `units`,
// as the shape interpreter turns it: 256/187 times further across than down.
std::pair<double, double> penAfter(double x, double y, int heading, double units, int steps) {
    const double aspect = 187.0 / 256.0;
    const double angle = std::round(heading * 11.25) * std::numbers::pi / 180;
    return {x - steps * units * std::sin(angle) / aspect, y - steps * units * std::cos(angle)};
}

// The closest a shot on `heading` comes to the target at its sample points: a
// torpedo's 30-unit flight steps (scaled distance) or the phaser's 10-unit beam
// steps up to its reach (plain distance).
double closestPass(const Event& s, int heading, bool phaser) {
    const double x = s["ownX"], y = s["ownY"], tx = s["enemyX"], ty = s["enemyY"];
    double closest = 1e9;
    for (int k = 1; k <= (phaser ? 11 : 25); ++k) {
        const auto [px, py] = penAfter(x, y, heading, phaser ? 10 : 30, k);
        // A torpedo that leaves the field is not announced again, even when its
        // last step hit; keep the samples clear of the edges.
        if (px < 3 || px > 636 || py < 3 || py > 346) break;
        closest = std::min(closest, std::hypot(px - tx, (phaser ? 1.0 : 1.828574) * (py - ty)));
    }
    return closest;
}

// The heading whose shot passes closest to the target.
int bestHeading(const Event& s, bool phaser, double& closest) {
    int best = 0;
    closest = 1e9;
    for (int h = 0; h < 32; ++h) {
        const double pass = closestPass(s, h, phaser);
        if (pass < closest) {
            closest = pass;
            best = h;
        }
    }
    return best;
}

double scaledDistance(const Event& s) {
    return std::hypot(s["enemyX"].get<double>() - s["ownX"].get<double>(),
                      1.828574 * (s["enemyY"].get<double>() - s["ownY"].get<double>()));
}

int headingTowards(const Event& s) {
    const double aspect = 187.0 / 256.0;
    const double dx = s["enemyX"].get<double>() - s["ownX"].get<double>();
    const double dy = s["enemyY"].get<double>() - s["ownY"].get<double>();
    const int heading =
        static_cast<int>(std::lround(std::atan2(-dx * aspect, -dy) / (std::numbers::pi / 16)));
    return ((heading % 32) + 32) % 32;
}

}  // namespace

Event pressInMatch(ProgramRunner& program, const std::string& key, const std::string& keyCode,
                   double timeout_s) {
    program.type(key);
    return program.waitFor(
        [&keyCode](const Event& e) { return isFrame(e) && e["state"]["keyCode"] == keyCode; }, timeout_s);
}

Event newestFrame(ProgramRunner& program, double timeout_s) {
    Event newest = nullptr;
    for (Event e = program.waitFor(isFrame, 0); !e.is_null(); e = program.waitFor(isFrame, 0)) newest = e;
    return newest.is_null() ? program.waitFor(isFrame, timeout_s) : newest;
}

bool attackUntilTheTargetLoses(ProgramRunner& attacker, ProgramRunner& target, std::string& why,
                               int matchIndex, double timeout_s) {
    // The target turns left three times and raises its shield.
    for (const char* key : {"4", "4", "4", "S"}) {
        if (pressInMatch(target, key, key).is_null()) {
            why = std::string("the target's key ") + key + " was not taken";
            return false;
        }
    }
    // The attacker raises its shield too: on a paced line the other side's key
    // handling can throw away the first characters of a frame, and the
    // ShieldMessage that opens every frame then goes instead of a weapon's.
    if (pressInMatch(attacker, "S", "S").is_null()) {
        why = "the attacker's shield key was not taken";
        return false;
    }
    const std::string phaserHit = "L60 MB CDCD";  // the attacker's own sound of a phaser hit
    bool phaser = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    std::string last;  // the attacker's last state and key, for a failure
    while (!ended(target) && !ended(attacker)) {
        if (std::chrono::steady_clock::now() > deadline) {
            why = "the target did not lose in time; last " + last;
            return false;
        }
        const Event frame = newestFrame(attacker);
        if (frame.is_null()) {
            if (ended(target) || ended(attacker)) break;
            why = "the attacker's frames stopped";
            return false;
        }
        const Event& s = frame["state"];
        if (s["torpedoesLeft"].get<double>() <= 0) {
            why = "the attacker has spent its torpedoes; last " + last;
            return false;
        }
        const double speed = s["speed"];
        const bool moving = speed != 0 || s["accelerating"] != 0;
        const int heading = static_cast<int>(std::lround(s["heading"].get<double>())) % 32;
        // The beam until the target has taken a hit from it: a PhaserMessage at
        // the head of a frame can be thrown away with the leftovers of the last.
        if (phaser && tunesPlayed(attacker, phaserHit) > 0)
            phaser = hitsFromMessages(matchRecord(target.events(), matchIndex)).phaser == 0;
        double closest = 0;
        const int best = bestHeading(s, phaser, closest);
        // Margins inside the hit radii (25 for the beam, 30 for a torpedo), for
        // the sub-pixel rounding of the pen.
        const bool inReach = closest < (phaser ? 20 : 24);
        const int wanted = inReach ? best : headingTowards(s);
        const int turn = ((wanted - heading) % 32 + 48) % 32 - 16;  // -16..15, left positive

        std::string key;
        if (moving) {
            // Slow down to a stop once a shot can reach, or once backed off far
            // enough; steer meanwhile.
            if (inReach || (speed < 0 && scaledDistance(s) >= 60)) {
                if (s["decelerating"] == 0) key = "D";
            } else if (turn != 0) {
                key = turn > 0 ? "4" : "6";
            } else if (speed >= 0 && speed < 6) {
                key = "8";
            }
        } else if (turn != 0) {
            key = turn > 0 ? "4" : "6";
        } else if (!inReach && scaledDistance(s) < 60) {
            key = "2";  // too close for a shot to reach: back off
        } else if (!inReach) {
            key = "8";  // a little closer
        } else if (!phaser) {
            key = "5";
        } else if (s["phaserEnergy"].get<double>() >= 20) {
            key = "0";
        }
        last = s.dump() + " closest " + std::to_string(closest) + " key " + key;
        if (key.empty()) continue;
        const Event taken = pressInMatch(attacker, key, key);
        if (taken.is_null() && !ended(target) && !ended(attacker)) {
            why = "the attacker's key " + key + " was not taken";
            return false;
        }
    }
    return true;
}

void playTheScriptedMatch(ProgramRunner& starter, ProgramRunner& other, int matchIndex) {
    starter.type(altQ);
    ASSERT_FALSE(other.waitForEvent("match").is_null()) << other.errorText();
    std::string why;
    ASSERT_TRUE(attackUntilTheTargetLoses(starter, other, why, matchIndex)) << why;
    ASSERT_FALSE(other.waitForScreen("YOU LOST!!!").is_null());
    ASSERT_FALSE(starter.waitForScreen("YOU WIN!!!").is_null());
    ASSERT_TRUE(backInTerminal(starter, matchIndex) && backInTerminal(other, matchIndex));

    const MatchRecord won = matchRecord(starter.events(), matchIndex);
    const MatchRecord lost = matchRecord(other.events(), matchIndex);
    EXPECT_EQ(won.result, "win");
    EXPECT_EQ(lost.result, "lost");
    EXPECT_EQ(won.startMark, "&\r");
    EXPECT_TRUE(lost.startBatch.starts_with("&")) << lost.startBatch;
    expectInStep(won, lost);
    const Hits hits = expectHitsFromMessages(lost);
    EXPECT_GE(hits.phaser, 1);
    EXPECT_GE(hits.torpedo, 2);
    EXPECT_GE(lost.frames.back().state["damage"].get<double>(), 100);
    // The shield took hits before the damage did.
    bool shieldTookAHit = false;
    for (const FrameRecord& f : lost.frames)
        if (f.state["shieldOn"] == -1 && f.state["shieldStrength"].get<double>() < 90) shieldTookAHit = true;
    EXPECT_TRUE(shieldTookAHit);
    // The target never fired: the attacker took nothing.
    EXPECT_EQ(won.frames.back().state["damage"], 0);
    // What went in gives what came out, frame for frame, on both sides.
    expectReplayGivesTheSameStates(won);
    expectReplayGivesTheSameStates(lost);
}

void playALeftMatch(ProgramRunner& starter, ProgramRunner& other, int matchIndex, int otherMatchIndex) {
    if (otherMatchIndex < 0) otherMatchIndex = matchIndex;
    starter.type(altQ);
    ASSERT_FALSE(other.waitForEvent("match").is_null());
    ASSERT_FALSE(pressInMatch(other, "4", "4").is_null());
    ASSERT_FALSE(pressInMatch(other, "/", "/").is_null());
    ASSERT_TRUE(backInTerminal(starter, matchIndex) && backInTerminal(other, otherMatchIndex));
    const MatchRecord won = matchRecord(starter.events(), matchIndex);
    const MatchRecord lost = matchRecord(other.events(), otherMatchIndex);
    EXPECT_EQ(won.result, "win");
    EXPECT_EQ(lost.result, "lost");
    EXPECT_EQ(won.startMark, "&\r");
    EXPECT_TRUE(lost.startBatch.starts_with("&")) << lost.startBatch;
    expectInStep(won, lost);
}

}  // namespace td::testing::e2e
