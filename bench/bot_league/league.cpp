/*
 * Gathers a tank's movement frame by frame and later condenses finished matches into a Markdown
 * table. seenAt runs while a match is played and adds to the distance, moving frames and squares
 * of its Match, while the caller fills in results and frame count. printTable only reads those
 * fields, so it comes after the matches.
 */
#include "league.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace league {

namespace {

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value: 1,
// 2, 3, 4 gives 3.
template <typename T>
T medianOf(std::vector<T> v) {
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

void Match::seenAt(td::bot::Point here) {
    if (last && !(here == *last)) {
        driven_px += td::bot::plainDistance(here, *last);
        ++movingFrames;
    }
    last = here;
    // (639, 349) gives column 15, row 9 and so bit 159, the last. The clamp keeps a point off the
    // field within the set, as bitset::set throws beyond it.
    const int column = std::clamp(here.x / 40, 0, 15), row = std::clamp(here.y / 35, 0, 9);
    squares.set(static_cast<std::size_t>(row * 16 + column));
}

void printTable(const std::vector<Row>& rows, double fps) {
    std::printf(
        "| Computer against | Matches | Won | Lost | both lost | unfinished | Win rate (95 %% interval) | "
        "Median match | Longest match | Driven a match (median) | Driven a second | Frames moving | Field "
        "covered (median) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        int won = 0, lost = 0, both = 0, open = 0;
        std::vector<int> frames;
        std::vector<double> driven;
        long moving = 0, all = 0;
        double drivenAll = 0;
        std::vector<double> covered;
        for (const Match& m : r.matches) {
            if (m.result == "win")
                ++won;
            else if (m.result == "lost")
                ++lost;
            else
                ++open;
            // These are counted among the lost too, so won, lost and open alone add up to the
            // matches.
            if (m.result == "lost" && m.theirs == "lost") ++both;
            // An unfinished match stays out of the median and longest lengths but counts in the
            // distances and frame totals.
            if (!m.result.empty()) frames.push_back(m.frames);
            driven.push_back(m.driven_px);
            drivenAll += m.driven_px;
            covered.push_back(100.0 * static_cast<double>(m.squares.count()) / 160);
            moving += m.movingFrames;
            all += m.frames;
        }
        const int n = static_cast<int>(r.matches.size());
        // 25 wins of 50 give 0.5 with a spread of 0.139, printed as 50 % (36–64).
        const double p = n ? static_cast<double>(won) / n : 0;
        // The normal approximation of the binomial: the figure's spread from match to match.
        const double spread = n ? 1.96 * std::sqrt(p * (1 - p) / n) : 0;
        const int median = medianOf(frames);
        const int longest = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
        std::printf(
            "| %s | %d | %d | %d | %d | %d | %.0f %% (%.0f–%.0f) | %d frames, %.1f s | %d frames, %.1f s | "
            "%.0f px | %.0f px | %.0f %% | %.0f %% |\n",
            r.name.c_str(), n, won, lost, both, open, 100 * p, 100 * std::max(0.0, p - spread),
            100 * std::min(1.0, p + spread), median, median / fps, longest, longest / fps, medianOf(driven),
            all ? drivenAll * fps / static_cast<double>(all) : 0,
            all ? 100.0 * static_cast<double>(moving) / static_cast<double>(all) : 0, medianOf(covered));
    }
}

}  // namespace league
