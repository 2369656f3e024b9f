#include "screens/title.h"

#include "core/session.h"
#include "core/text_screen.h"

namespace td {

namespace {
// The block letters, each a blind move to its start point and then its outline
// in relative strokes, drawn at scale 10 (2.5 pixels a unit): 30 units high.
// Letters with a hole or a start point off the outline reach it with a blind
// relative move.
constexpr std::string_view leftWord[] = {
    "C14BM40,60R2U6L18D6R6D24R6U24R4",                 // T
    "BM50,60E6R16F6D24L6U16L16D16L6U24BR6R16D4L16U4",  // A
    "BM130,120U30R6M+8,+20U20R6D30L6M-8,-20D20L6",     // N
    "BM190,120U30R6D12E12R6G14D2F14L6H12D12L6",        // K
};
constexpr std::string_view rightWord[] = {
    "BM360,60L14D18R14U18BM-20,-6R20F6D18G6L20U30",  // D
    "BM380,50D24F4R16E4U24L6D22L12U22L6",            // U
    "BM450,124U30R20D6L14D8R10D4L10D6R14D6L20",      // E
    "BM560,62BM-20,-6D30R20U6L14U24L6",              // L
    "BM580,50R20D6L14D6R14D18L20U6R14U6L14U18",      // S
};

template <std::size_t N>
std::string joined(const std::string_view (&letters)[N]) {
    std::string text;
    for (std::string_view letter : letters) text += letter;
    return text;
}
}  // namespace

void showTitle() {
    Display& screen = display();
    screen.setScreenMode(graphicsMode);
    screen.drawShape("S10");
    screen.drawShape(joined(leftWord));
    screen.drawShape(joined(rightWord));

    screen.setForegroundColour(2);
    printCentred(11, title::versionLine);
    printCentred(13, title::creditLines[0]);
    printCentred(15, title::creditLines[1]);
    printCentred(17, title::creditLines[2]);

    screen.placeCursor(20, 12);
    screen.setForegroundColour(4);
    screen.printText(title::noticeLines[0], true);
    for (std::size_t i = 1; i < title::noticeLines.size(); ++i) {
        screen.printTab(12);
        screen.printText(title::noticeLines[i], true);
    }

    screen.setForegroundColour(7);
    screen.drawBox(65, 260, 580, 325);
    screen.drawBox(65, 260, 310, 325);
    waitSeconds(7);
}

}  // namespace td
