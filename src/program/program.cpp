/*
 * Takes the player from the graphics question through the title and the line's set-up into match
 * after match. runProgram does what is needed once, with the random source seeded and the shape
 * strings built before the first match; matchCycle then repeats the terminal, the match's set-up
 * and playMatch. Nothing in the loop ends it, so leaving takes an exception.
 */
#include "program/program.h"

#include "base/ascii.h"
#include "base/failure.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "link/line_setup.h"
#include "link/terminal.h"
#include "machine/event_log.h"
#include "machine/read_line.h"
#include "screens/title.h"

namespace td {

void runProgram() {
    MatchState& s = state();
    Display& screen = display();

    resetTextScreen();

    screen.printText("Do you have an EGA or VGA Graphics System", false);
    s.eqAnswer = readLine(screen, keyboard(), "");

    // Only the first letter counts, in either case: "yes" passes. substr(0, 1) of an empty answer
    // is empty rather than an error, so just pressing Enter is refused.
    std::string first = s.eqAnswer.substr(0, 1);
    for (char& c : first) c = upper(c);
    if (first != "Y") {
        screen.printText("", true);
        screen.printText("Sorry, It works only on EGA or VGA System.", true);
        waitSeconds(5);
        throw ProgramExit(0);
    }

    showTitle();

    const float reading = gameClock().secondsSinceMidnight();
    randomSource().seedRandom(reading);
    // A fixed seed stands in for the reading; the trace tells the one in force.
    eventLog().seed(static_cast<float>(randomSource().lastSeed().value_or(reading)));

    flushKeyboard(s.keyCode);
    setUpLine();
    buildShapeStrings();
    matchCycle();
}

void matchCycle() {
    MatchState& s = state();
    SerialLine& line = serialLine();
    for (;;) {
        // Whatever the other side sent while the match end was showing is stale.
        if (!line.nothingWaiting(1)) s.discard = line.readChars(1, line.charsWaiting(1));
        flushKeyboard(s.keyCode);
        runTerminal();
        initMatch();
        placeTanks();
        s.screenMode = 9;
        setUpGraphics(s.screenMode);
        playMatch();
    }
}

}  // namespace td
