// The computer opponent's league: whole matches in one process, in lock-step,
// with recorded seeds, for each level against a player who presses nothing,
// against a scripted player that circles and fires, and against each level;
// with the computer's decision time per frame. Prints a Markdown table.
//
//   tankduels_bot_league [MATCHES] [FIRST_SEED]     (50 and 1 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bot/brain.h"
#include "bot/duel.h"
#include "bot/view.h"
#include "core/match_state.h"

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;

struct Timing {
    std::vector<double> micros;
};

bot::KeySource timedBrain(bot::Brain& brain, Timing& timing) {
    return [&brain, &timing](int, const MatchState& s) {
        const auto start = Clock::now();
        std::string key = brain.decide(bot::viewOf(s));
        timing.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return key;
    };
}

struct Row {
    std::string name;
    int matches = 0, wins = 0, losses = 0, bothLost = 0, unfinished = 0;
    std::vector<int> frames;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

int median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One kind of opponent: a level (1..3), 0 for the still player, -1 for the circler.
std::string nameOf(int who) {
    if (who == 0) return "still player";
    if (who < 0) return "circling player";
    return "level " + std::to_string(who);
}

void tally(Row& row, const std::string& result, const std::string& theirs, int frames) {
    ++row.matches;
    // Both tanks can reach 100 in the same frame: both lose, as the game has it.
    if (result == "lost" && theirs == "lost") ++row.bothLost;
    if (result == "win") {
        ++row.wins;
        row.frames.push_back(frames);
    } else if (result == "lost") {
        ++row.losses;
        row.frames.push_back(frames);
    } else {
        ++row.unfinished;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::atoi(argv[1]) : 50;
    const int firstSeed = argc > 2 ? std::atoi(argv[2]) : 1;
    constexpr int frameLimit = 5000;
    Timing timing;
    std::vector<Row> rows;

    struct Pairing {
        int level, against;
    };
    std::vector<Pairing> pairings;
    for (int level = 1; level <= 3; ++level) pairings.push_back({level, 0});
    for (int level = 1; level <= 3; ++level) pairings.push_back({level, -1});
    for (int level = 1; level <= 3; ++level)
        for (int against = 1; against <= 3; ++against) pairings.push_back({level, against});

    for (const Pairing& p : pairings) {
        Row row;
        row.name = nameOf(p.level) + " against " + nameOf(p.against);
        for (int m = 0; m < matches; ++m) {
            const auto seed = static_cast<std::uint32_t>(firstSeed + m);
            bot::Brain brain(p.level, seed * 7919u);
            bot::Brain other(std::max(p.against, 1), seed * 104729u);
            // Pairs of matches: the same two start places, the sides swapped.
            const std::uint32_t placing = static_cast<std::uint32_t>(firstSeed + m / 2);
            const std::uint32_t here = placing * 2654435761u, there = placing * 40503u + 17u;
            const bool first = m % 2 == 0;
            bot::DuelSide computer{timedBrain(brain, timing), first ? here : there};
            bot::DuelSide opponent{p.against > 0   ? timedBrain(other, timing)
                                   : p.against < 0 ? bot::circlingOpponent()
                                                   : bot::KeySource{},
                                   first ? there : here};
            // And the computer plays the first side of the cable in one of each pair.
            const bot::DuelResult r = first ? bot::playDuel(computer, opponent, frameLimit)
                                            : bot::playDuel(opponent, computer, frameLimit);
            tally(row, first ? r.a : r.b, first ? r.b : r.a, r.frames);
        }
        rows.push_back(row);
        std::fprintf(stderr, "%s: %d of %d\n", row.name.c_str(), row.wins, row.matches);
    }

    std::printf("Seeds %d to %d, %d matches a row, frame limit %d.\n\n", firstSeed, firstSeed + matches - 1,
                matches, frameLimit);
    std::printf(
        "| Computer against | Matches | Won | Lost | of them both lost | Unfinished | Win rate | Median "
        "frames | "
        "Longest |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        const int longest = r.frames.empty() ? 0 : *std::max_element(r.frames.begin(), r.frames.end());
        std::printf("| %s | %d | %d | %d | %d | %d | %.0f %% | %d | %d |\n", r.name.c_str(), r.matches,
                    r.wins, r.losses, r.bothLost, r.unfinished, 100.0 * r.wins / std::max(r.matches, 1),
                    median(r.frames), longest);
    }
    double sum = 0;
    for (double t : timing.micros) sum += t;
    std::printf(
        "\nDecision time per frame over %zu decisions: mean %.2f µs, median %.2f µs, 99th percentile "
        "%.2f µs, longest %.2f µs.\n",
        timing.micros.size(), sum / std::max<std::size_t>(timing.micros.size(), 1),
        percentile(timing.micros, 0.5), percentile(timing.micros, 0.99), percentile(timing.micros, 1.0));
    return 0;
}
