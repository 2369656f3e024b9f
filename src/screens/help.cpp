#include "screens/help.h"

#include "core/session.h"
#include "core/text_screen.h"

namespace td {

void showHelp() {
    Display& screen = display();
    resetTextScreen();
    screen.setTextArea(1, 23);
    printCentred(25, altKeyLine);
    printCentred(2, "------------");
    printCentred(3, "On Line Help");
    printCentred(4, "------------");
    screen.placeCursor(6, 1);
    for (std::string_view line : helpLines) screen.printText(line, true);
    // Terminal mode goes on below the text: the cursor shows where typing goes.
    screen.setCursorShown(true);
}

}  // namespace td
