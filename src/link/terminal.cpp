/*
 * Polls the keyboard and the line in one loop, passing keys to the modem and received text to the
 * screen. ALT+Q sends "&", the same mark that ends this loop when it opens a received batch; ALT+P
 * returns without sending anything. Rows 24 and 25 hold a ruler and the key line, outside the text
 * area.
 */
#include "link/terminal.h"

#include <algorithm>

#include "base/failure.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "machine/keyboard.h"
#include "screens/help.h"
#include "screens/title.h"

namespace td {

void filterIncoming(std::string& text) {
    std::replace(text.begin(), text.end(), '\b', '\x1d');
    std::erase(text, '\n');
}

void runTerminal() {
    MatchState& s = state();
    Display& screen = display();
    SerialLine& line = serialLine();

    resetTextScreen();
    // Cleared first, so that a return without ALT+P leaves 0 even after a practice match.
    s.practice = 0;
    int localEcho = 1;
    screen.placeCursor(24, 1, true);
    screen.printText(std::string(textColumns, '_'), false);
    screen.placeCursor(25, 1);
    printCentred(25, altKeyLine);
    // Set only after the fixed rows are drawn: from here on placeCursor() refuses row 24.
    screen.setTextArea(1, 23);

    for (;;) {
        std::string key = keyboard().readKey();
        if (key == extendedKey(scan::altQ)) {
            line.sendTextWithLineEnd(1, "&");
            return;
        }
        if (key == extendedKey(scan::altX)) {
            showTitle();
            line.closeLine();
            throw ProgramExit(0);
        }
        if (key == extendedKey(scan::altI)) {
            showHelp();
            // Emptied so that the ALT code is not sent to the modem below.
            key.clear();
        }
        if (key == extendedKey(scan::altE)) {
            key.clear();
            localEcho = localEcho == 1 ? 0 : 1;
        }
        if (key == extendedKey(scan::altP)) {
            s.practice = 1;
            return;
        }
        if (!key.empty()) {
            line.sendText(1, key);
            if (localEcho == 1) screen.printText(key, false);
        }
        if (line.takeOverflow()) {
            // Characters were lost: say so on a line of its own and go on.
            if (screen.cursorColumn() != 1) screen.printText("", true);
            screen.printText(failure::bufferOverflow, true);
        }
        if (!line.nothingWaiting(1)) {
            std::string batch = line.readChars(1, line.charsWaiting(1));
            // Filtered before the test, so line feeds cannot hide the mark: "\n&" becomes "&" and
            // starts the match, while "\r&" is printed.
            filterIncoming(batch);
            // Only a batch that opens with the StartMark starts the match; the rest
            // of it is dropped.
            if (!batch.empty() && batch[0] == '&') return;
            screen.printText(batch, false);
        }
    }
}

}  // namespace td
