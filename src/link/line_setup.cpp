/*
 * Asks for modem speed and port, repeats both questions until the answers are confirmed, then
 * opens the serial line with them. The helpers turn each answer into the text that is both shown
 * and put into the open request.
 */
#include "link/line_setup.h"

#include "core/session.h"
#include "core/text_screen.h"
#include "machine/read_line.h"

namespace td {

std::string speedText(std::string_view answer) {
    // Only an exact "2" or "3" changes the speed; an empty or unknown answer gives the default.
    if (answer == "2") return "2400";
    if (answer == "3") return "9600";
    return "1200";
}

std::string portText(std::string_view answer) {
    if (answer == "2") return "COM2:";
    return "COM1:";
}

void setUpLine() {
    Display& screen = display();
    std::string speed;
    std::string port;
    for (;;) {
        resetTextScreen();
        screen.placeCursor(5, 18);
        screen.printText("Select your MODEM Speed, (Default 1200b)", true);
        screen.placeCursor(7, 18);
        screen.printText("(1) = 1200, (2) = 2400, (3) = 9600", true);
        screen.placeCursor(10, 18);
        speed = speedText(readLine(screen, keyboard(), "Enter 1,2,3"));

        screen.placeCursor(12, 18);
        screen.printText("Communication Port: (1)=COM1: (2)=COM2: (Default COM1:)", true);
        screen.placeCursor(14, 18);
        port = portText(readLine(screen, keyboard(), "Enter 1 or 2"));

        screen.placeCursor(17, 18);
        std::string choice = "MODEM SPEED = ";
        choice.append(speed).append(", ").append(port);
        screen.printText(choice, true);
        screen.placeCursor(19, 18);
        screen.printText("All correct (Y/N) default (Yes)", false);
        std::string confirmation = readLine(screen, keyboard(), "");
        // Enter alone accepts, and also makes the first character below exist. Only that character
        // counts, so "yes" accepts and "no" asks everything again.
        if (confirmation.empty()) confirmation.push_back('Y');
        if (confirmation[0] == 'Y' || confirmation[0] == 'y') break;
    }
    // Port 2 at speed 2 gives "COM2:2400,N,8,1".
    std::string request = port;
    request.append(speed).append(",N,8,1");
    serialLine().openLine(request, 1, 256);
}

}  // namespace td
