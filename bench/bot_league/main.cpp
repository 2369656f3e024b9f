// The computer opponent's league. Each level against a player who presses
// nothing, a scripted player that circles and fires, the three models of a
// person and each level, in whole matches of one process in lock-step with
// recorded seeds; and with --programs, each level against each person model
// through the real program's port at the game's own frame rate. Prints
// Markdown tables.
//
//   tankduels_bot_league [--matches N] [--seed S] [--programs] [--jobs J]
//                        [--program PATH] [--only NAME]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bot/brain.h"
#include "bot/duel.h"
#include "bot/view.h"
#include "core/match_state.h"
#include "league.h"
#include "person/person.h"
#include "programs.h"

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;

struct Timing {
    std::vector<double> micros;
};

// The computer's keys, timed, with how far its tank drives.
bot::KeySource timedBrain(bot::Brain& brain, Timing& timing, league::Match& match) {
    return [&brain, &timing, &match](int, const MatchState& s) {
        match.seenAt({s.ownX, s.ownY});
        const auto start = Clock::now();
        std::string key = brain.decide(bot::viewOf(s));
        timing.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return key;
    };
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The other side: "still", "circling", a person's name, or "level N".
std::string describe(const std::string& who) {
    if (who == "still") return "still player";
    if (who == "circling") return "circling player";
    if (who.rfind("level", 0) == 0) return who;
    return who + " (model)";
}

const person::Settings* personNamed(const std::string& name) {
    for (const person::Settings* s : person::everyone())
        if (name == s->name) return s;
    return nullptr;
}

league::Row lockStepRow(int level, const std::string& against, int matches, int firstSeed, Timing& timing) {
    constexpr int frameLimit = 5000;
    league::Row row;
    row.name = "level " + std::to_string(level) + " against " + describe(against);
    for (int m = 0; m < matches; ++m) {
        const auto seed = static_cast<std::uint32_t>(firstSeed + m);
        league::Match match;
        bot::Brain brain(level, seed * 7919u);
        std::unique_ptr<bot::Brain> otherBrain;
        std::unique_ptr<person::Person> person;
        bot::KeySource other;
        league::Match ignored;
        if (against == "circling") {
            other = bot::circlingOpponent();
        } else if (against.rfind("level ", 0) == 0) {
            otherBrain = std::make_unique<bot::Brain>(std::atoi(against.c_str() + 6), seed * 104729u);
            other = timedBrain(*otherBrain, timing, ignored);
        } else if (const person::Settings* who = personNamed(against)) {
            person = std::make_unique<person::Person>(*who, seed * 15485863u);
            other = [&person](int, const MatchState& s) { return person->decide(bot::viewOf(s)); };
        }
        // Pairs of matches: the same two start places, the sides swapped.
        const auto placing = static_cast<std::uint32_t>(firstSeed + m / 2);
        const std::uint32_t here = placing * 2654435761u, there = placing * 40503u + 17u;
        const bool first = m % 2 == 0;
        bot::DuelSide computer{timedBrain(brain, timing, match), first ? here : there};
        bot::DuelSide opponent{other, first ? there : here};
        // And the computer plays the first side of the cable in one of each pair.
        const bot::DuelResult r = first ? bot::playDuel(computer, opponent, frameLimit)
                                        : bot::playDuel(opponent, computer, frameLimit);
        match.result = first ? r.a : r.b;
        match.theirs = first ? r.b : r.a;
        match.frames = r.frames;
        row.matches.push_back(match);
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 50, firstSeed = 1, jobs = 8;
    bool programs = false;
    std::string program = "tankduels", only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--matches" && more)
            matches = std::atoi(argv[++i]);
        else if (a == "--seed" && more)
            firstSeed = std::atoi(argv[++i]);
        else if (a == "--jobs" && more)
            jobs = std::atoi(argv[++i]);
        else if (a == "--program" && more)
            program = argv[++i];
        else if (a == "--only" && more)
            only = argv[++i];
        else if (a == "--programs")
            programs = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--matches N] [--seed S] [--programs] [--jobs J] [--program PATH] [--only NAME]\n",
                argv[0]);
            return 2;
        }
    }

    if (programs) {
        std::vector<league::Pairing> pairings;
        for (int level = 1; level <= 3; ++level)
            for (const person::Settings* who : person::everyone())
                if (only.empty() || only == who->name) pairings.push_back({level, who});
        const std::vector<league::Row> rows =
            league::playThroughThePort(program, pairings, matches, firstSeed, jobs);
        std::printf("Through the port: %d matches a row, seeds %d to %d, at 18 frames a second.\n\n", matches,
                    firstSeed, firstSeed + matches - 1);
        league::printTable(rows, 18);
        return 0;
    }

    struct Job {
        int level;
        std::string against;
        league::Row row;
        Timing timing;
    };
    std::vector<std::string> against = {"still", "circling"};
    for (const person::Settings* who : person::everyone()) against.push_back(who->name);
    for (int level = 1; level <= 3; ++level) against.push_back("level " + std::to_string(level));
    std::vector<Job> work;
    for (int level = 1; level <= 3; ++level)
        for (const std::string& who : against)
            if (only.empty() || only == who) work.push_back({level, who, {}, {}});
    // Each row on a thread of its own, `jobs` at a time: each match's two games
    // are installed for the thread that plays them.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < std::max(1, jobs); ++j)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < work.size();)
                work[i].row = lockStepRow(work[i].level, work[i].against, matches, firstSeed, work[i].timing);
        });
    for (std::thread& w : workers) w.join();
    std::vector<league::Row> rows;
    Timing timing;
    for (Job& job : work) {
        rows.push_back(std::move(job.row));
        timing.micros.insert(timing.micros.end(), job.timing.micros.begin(), job.timing.micros.end());
    }
    std::printf(
        "In lock-step: %d matches a row, seeds %d to %d, frame limit 5000; seconds at 18 frames a "
        "second.\n\n",
        matches, firstSeed, firstSeed + matches - 1);
    league::printTable(rows, 18);
    double sum = 0;
    for (double t : timing.micros) sum += t;
    std::printf(
        "\nDecision time per frame over %zu decisions: mean %.2f µs, median %.2f µs, 99th percentile "
        "%.2f µs, longest %.2f µs.\n",
        timing.micros.size(), sum / static_cast<double>(std::max<std::size_t>(timing.micros.size(), 1)),
        percentile(timing.micros, 0.5), percentile(timing.micros, 0.99), percentile(timing.micros, 1.0));
    return 0;
}
