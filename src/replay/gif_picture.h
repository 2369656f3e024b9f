#pragma once
// Where one picture of a GIF differs from what the file shows before it, and
// the ways to code that rectangle: every pixel its own colour, or what did not
// change see-through, all of it or only where that joins unchanged pixels of
// several colours into one run, leaving unchanged pixels that run on with the
// changed ones beside them as they are (the field's black beside a tank's
// erased black). Which is smallest differs from picture to picture.
#include <array>
#include <cstdint>
#include <vector>

#include "replay/gif_code.h"

namespace td {

// Pixels of one value, all changed or all as before, in the order the file
// codes them (row after row of the rectangle).
struct Stretch {
    std::uint8_t value = 0;  // the file's colour number
    bool asBefore = false;
    std::uint32_t length = 0;
};

struct ChangedArea {
    int left = 0, top = 0, width = 0, height = 0;  // 1 x 1 at the corner when nothing changed
    std::vector<Stretch> stretches;
    std::array<bool, 16> changedColours{};  // the file's colours the changed pixels take
};

// Where each row of a picture differs from the picture before it: the first
// and the last column that changed, or none.
struct RowChange {
    int first = -1;  // below 0: the row is as it was
    int last = -1;
};
using RowChanges = std::vector<RowChange>;

// Compares `now` with `before`, both `width` x `height`, row by row; false
// when nothing changed.
bool compareRows(const std::uint8_t* now, const std::uint8_t* before, int width, int height,
                 RowChanges& rows);

// The area where `now` differs from `before` (null: nothing shown yet, so all
// of it; else `rows` says where, as compareRows found it), both `width` x
// `height` pixels of the game's colours, which `fileColour` numbers as the
// file does. Rows that repeat the one above them (as every row does at the
// larger scales) are compared rather than read again.
void findChange(const std::uint8_t* now, const std::uint8_t* before, const RowChanges& rows, int width,
                int height, const std::array<std::uint8_t, 16>& fileColour, ChangedArea& area);

// The area's colours numbered again: each value v becomes fileColour[v].
void renumber(ChangedArea& area, const std::array<std::uint8_t, 16>& fileColour);

// The ways, as runs for the coder. Every pixel its own colour:
void opaqueRuns(const std::vector<Stretch>& stretches, std::vector<PixelRun>& runs);

// Or some of what did not change see-through, `seeThrough` being the colour
// number that stands for "as before". An unchanged stretch (rows joined) of
// several colours goes see-through, but for its ends where `keepEnds` and
// they run on with the changed pixel beside them; one of one colour keeps it
// as `oneColour` says.
enum class OneColour { seeThrough, keptBesideItself, kept };
void seeThroughRuns(const std::vector<Stretch>& stretches, std::uint8_t seeThrough, OneColour oneColour,
                    bool keepEnds, std::vector<PixelRun>& runs);

}  // namespace td
