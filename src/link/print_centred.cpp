/*
 * Centres a text by working out its starting column.
 */
#include "link/print_centred.h"

#include <cmath>

#include "platform/services.h"

namespace td {

void printCentred(float row, std::string_view text) {
    // Five characters give 38.5, which rounds to 38.
    const double column = (80.0 - static_cast<double>(text.size())) / 2.0 + 1.0;
    display().placeCursor(static_cast<int>(std::nearbyint(row)), static_cast<int>(std::nearbyint(column)));
    display().printText(text, false);
}

}  // namespace td
