/*
 * Finds what changed between two pictures of one byte per pixel and turns it into runs of colour
 * for the GIF coder. compareRows marks each row's changed columns; findChange takes those marks,
 * made from the same two pictures, and cuts the smallest rectangle around them into stretches of
 * one colour that are wholly changed or wholly as before. opaqueRuns or seeThroughRuns then makes
 * runs of the stretches, the second letting unchanged pixels show the picture beneath. renumber
 * can give the stretches other colour numbers in between.
 */
#include "replay/gif_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace td {

namespace {

// Times a byte v, this repeats v in all eight bytes: 5 gives 0x0505050505050505.
constexpr std::uint64_t everyByte = 0x0101010101010101ull;

// memcpy reads from any address, where a cast pointer would break the alignment and aliasing
// rules.
std::uint64_t eightAt(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The first of p[from, to) that is not v (else `to`), eight at a time where
// the bytes of a word come in memory order.
int firstOther(const std::uint8_t* p, int from, int to, std::uint8_t v) {
    // The lowest differing byte is the first in memory only on a little-endian machine. With v = 5
    // and bytes 5, 5, 7, the lowest bit set in the difference is bit 17, and 17 / 8 gives offset
    // 2.
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = everyByte * v;
        for (; from + 8 <= to; from += 8)
            if (const std::uint64_t differ = eightAt(p + from) ^ pattern)
                return from + std::countr_zero(differ) / 8;
    }
    while (from < to && p[from] == v) ++from;
    return from;
}

// The first of p[from, to) that is v (else `to`).
int firstSame(const std::uint8_t* p, int from, int to, std::uint8_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = everyByte * v;
        for (; from + 8 <= to; from += 8) {
            // Taking 1 from a zero byte borrows and sets its top bit, while ~differ drops bytes
            // whose top bit was set before. The borrow can mark a wrong byte only above a true
            // zero, so the lowest mark holds.
            const std::uint64_t differ = eightAt(p + from) ^ pattern;
            // A zero byte of `differ` is a v; the lowest byte marked is a true one.
            if (const std::uint64_t zero = (differ - everyByte) & ~differ & (everyByte << 7))
                return from + std::countr_zero(zero) / 8;
        }
    }
    while (from < to && p[from] != v) ++from;
    return from;
}

// One row of the rectangle: `now`, and `before` where something is shown.
void rowStretches(const std::uint8_t* now, const std::uint8_t* before, bool changed, int width,
                  const std::array<std::uint8_t, 16>& fileColour, ChangedArea& area) {
    // A stretch ends where the colour changes or where "as before" turns. For now 3 3 3 5 over
    // before 3 3 5 5 the stretches are 3 twice as before, 3 once changed, 5 once as before.
    for (int x = 0; x < width;) {
        const std::uint8_t v = now[x];
        const bool asBefore = before && before[x] == v;
        int end = firstOther(now, x + 1, width, v);
        // With changed false, either there is no earlier row or the two are equal, so the scan of
        // now alone settles the end and before is not read.
        if (changed && asBefore)
            end = std::min(end, firstOther(before, x + 1, end, v));
        else if (changed)
            end = firstSame(before, x + 1, end, v);
        const std::uint8_t value = fileColour[v & 15];
        area.stretches.push_back({value, asBefore, static_cast<std::uint32_t>(end - x)});
        // Marks file colours, not the game's, so the entries of fileColour must stay below 16.
        if (!asBefore) area.changedColours[value] = true;
        x = end;
    }
}

// Joins equal neighbours, so stretches split only by "as before" become one run again.
void add(std::vector<PixelRun>& runs, std::uint8_t value, std::uint32_t length) {
    if (!runs.empty() && runs.back().value == value)
        runs.back().length += length;
    else
        runs.push_back({value, length});
}

}  // namespace

bool compareRows(const std::uint8_t* now, const std::uint8_t* before, int width, int height,
                 RowChanges& rows) {
    // Rows found equal keep RowChange's default values; findChange skips the rows whose first is
    // negative.
    rows.assign(static_cast<std::size_t>(height), RowChange{});
    const auto rowWidth = static_cast<std::size_t>(width);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = now + static_cast<std::size_t>(y) * rowWidth;
        const std::uint8_t* old = before + static_cast<std::size_t>(y) * rowWidth;
        // Most rows of a frame are as they were: one comparison passes them.
        if (std::memcmp(row, old, rowWidth) == 0) continue;
        RowChange& change = rows[static_cast<std::size_t>(y)];
        // The two scans below need no bounds, as memcmp has shown that some pixel differs. Old 1 1
        // 1 1 against new 1 2 2 1 gives first 1 and last 2.
        change.first = 0;
        change.last = width - 1;
        while (row[change.first] == old[change.first]) ++change.first;
        while (row[change.last] == old[change.last]) --change.last;
        any = true;
    }
    return any;
}

void findChange(const std::uint8_t* now, const std::uint8_t* before, const RowChanges& rows, int width,
                int height, const std::array<std::uint8_t, 16>& fileColour, ChangedArea& area) {
    area.stretches.clear();
    area.changedColours = {};
    const auto rowWidth = static_cast<std::size_t>(width);
    int left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (before) {
        // Starts inside out, so the first changed row sets all four sides; bottom still at -1
        // afterwards means that no row changed.
        left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            const RowChange& change = rows[static_cast<std::size_t>(y)];
            if (change.first < 0) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, change.first);
            right = std::max(right, change.last);
        }
        if (bottom < 0) {
            // Nothing changed: one pixel as it was carries the picture's delay.
            area.left = area.top = 0;
            area.width = area.height = 1;
            area.stretches.push_back({fileColour[now[0] & 15], true, 1});
            return;
        }
    }
    area.left = left;
    area.top = top;
    area.width = right - left + 1;
    area.height = bottom - top + 1;
    const auto span = static_cast<std::size_t>(area.width);
    std::size_t rowBegins = 0;
    for (int y = top; y <= bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * rowWidth + static_cast<std::size_t>(left);
        const std::uint8_t* row = now + at;
        const std::uint8_t* old = before ? before + at : nullptr;
        const std::size_t begins = area.stretches.size();
        // Both pictures must repeat their row above, since asBefore depends on the two together.
        // The copied stretches bring no new colours, so changedColours needs no update.
        if (y > top && std::memcmp(row, row - rowWidth, span) == 0 &&
            (!old || std::memcmp(old, old - rowWidth, span) == 0)) {
            // The row above again, in both: its stretches again.
            const std::size_t n = begins - rowBegins;
            // Resized before the iterators are taken, as growing the vector may move it and leave
            // earlier ones dangling.
            area.stretches.resize(begins + n);
            std::copy_n(area.stretches.begin() + static_cast<std::ptrdiff_t>(rowBegins), n,
                        area.stretches.begin() + static_cast<std::ptrdiff_t>(begins));
        } else {
            rowStretches(row, old, old && rows[static_cast<std::size_t>(y)].first >= 0, area.width,
                         fileColour, area);
        }
        rowBegins = begins;
    }
}

// Works on numbers that findChange has already mapped: here fileColour is indexed by the present
// file colour, not the game's, and a second call would map them again.
void renumber(ChangedArea& area, const std::array<std::uint8_t, 16>& fileColour) {
    for (Stretch& s : area.stretches) s.value = fileColour[s.value & 15];
    // A separate array, because marks moved in place could move twice: with 1 to 2 and 2 to 3,
    // colour 1 would end as 3.
    std::array<bool, 16> changed{};
    for (std::size_t c = 0; c < changed.size(); ++c)
        if (area.changedColours[c]) changed[fileColour[c] & 15] = true;
    area.changedColours = changed;
}

void opaqueRuns(const std::vector<Stretch>& stretches, std::vector<PixelRun>& runs) {
    runs.clear();
    for (const Stretch& s : stretches) add(runs, s.value, s.length);
}

// The changed pixels keep their values, so seeThrough must be a number none of them uses, or they
// would vanish too; area.changedColours tells which are taken.
void seeThroughRuns(const std::vector<Stretch>& stretches, std::uint8_t seeThrough, OneColour oneColour,
                    bool keepEnds, std::vector<PixelRun>& runs) {
    runs.clear();
    for (std::size_t i = 0; i < stretches.size();) {
        if (!stretches[i].asBefore) {
            add(runs, stretches[i].value, stretches[i].length);
            ++i;
            continue;
        }
        // All that did not change from here on, and the changed pixels on
        // either side of it (none at the rectangle's corners).
        std::size_t end = i;
        bool several = false;
        for (; end < stretches.size() && stretches[end].asBefore; ++end)
            several = several || stretches[end].value != stretches[i].value;
        // -1 equals no colour, so a group at either end of the list has no neighbour to match
        // there.
        const int before = i > 0 ? stretches[i - 1].value : -1;
        const int after = end < stretches.size() ? stretches[end].value : -1;
        std::size_t first = i, last = end;  // what goes see-through
        // Unchanged pixels that continue a changed neighbour's colour stay opaque and lengthen its
        // run. Changed 4 twice, unchanged 4 three times and 7 five times, then changed 9 once give
        // 4 five times, see-through five times and 9 once.
        if (several && keepEnds) {
            for (; first < end && stretches[first].value == before; ++first)
                add(runs, stretches[first].value, stretches[first].length);
            while (last > first && stretches[last - 1].value == after) --last;
        }
        // A group of one colour is treated as a whole: oneColour decides whether it stays opaque,
        // and keepEnds has no say.
        const bool keep = !several && (oneColour == OneColour::kept ||
                                       (oneColour == OneColour::keptBesideItself &&
                                        (stretches[i].value == before || stretches[i].value == after)));
        for (std::size_t s = first; s < last; ++s)
            add(runs, keep ? stretches[s].value : seeThrough, stretches[s].length);
        for (std::size_t s = last; s < end; ++s) add(runs, stretches[s].value, stretches[s].length);
        i = end;
    }
}

}  // namespace td
