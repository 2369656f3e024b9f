/*
 * Builds one line of text from a port, a state and a detail, picking the wording by exact match on
 * the state and adding no newline.
 */
#include "host/ports/line_report.h"

namespace td::line {

std::string reportText(std::string_view port, std::string_view state, std::string_view detail) {
    std::string text(port);
    text += ": ";
    if (state == "listening") {
        text += "listening on ";
    } else if (state == "ringing") {
        text += "ringing, call from ";
    } else if (state == "dialling") {
        text += "dialling ";
    } else if (state == "connected") {
        text += "connected to ";
    } else if (state == "hung up") {
        text += "hung up: ";
    } else if (state == "not listening") {
        text += "modem cannot take calls on ";
    } else if (state == "pty") {
        text += "pseudo-terminal at ";
    } else {
        // An unlisted state is shown as it came, so "COM1", "parked", "x" gives "COM1: parked: x".
        text += std::string(state) + ": ";
    }
    text += detail;
    return text;
}

}  // namespace td::line
