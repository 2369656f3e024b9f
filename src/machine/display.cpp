// Modes, pages, clearing, colours, the cursor and the observers of the screen.
#include "machine/display.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "machine/event_log.h"
#include "machine/host.h"

namespace td {

namespace {
constexpr int textModeForeground = 7;
constexpr int graphicsModeForeground = 15;
constexpr int backgroundColour = 0;
}  // namespace

// The own table is named only once the delegated constructor runs, not in the
// delegation itself: before it, the screen is not yet an object to reach into.
Display::Display() : Display(nullptr, nullptr) {}

Display::Display(ShapeRefs& refs, Host& host) : Display(&refs, &host) {}

// Both public constructors end here. Members are initialised in the order the class declares them:
// ownRefs_ before refs_, which may bind to it, and shapes_ last, since it takes refs_.
Display::Display(ShapeRefs* refs, Host* host)
    : pageStore_(2),
      fillMarks_(screenWidth * screenHeight, 0),
      refs_(refs ? *refs : ownRefs_),
      host_(host),
      shapes_(*this, refs_) {
    // These pointers lead into pageStore_, so that vector must not be resized afterwards.
    pages_ = {&pageStore_[0], &pageStore_[1]};
    for (Page* page : pages_) page->fill(backgroundColour);
    for (auto& chars : pageChars_) chars.fill(' ');
    text_.fill(TextCell{});
}

void Display::requireGraphics() const {
    if (mode_ != td::graphicsMode) fail(failure::illegalFunctionCall);
}

// Clears both pages and all text cells whichever mode is chosen, so no earlier picture comes back
// with a later mode change. Page numbers and the text area are left to setScreenMode().
void Display::selectedMode(int mode) {
    mode_ = mode;
    for (Page* page : pages_) page->fill(backgroundColour);
    for (auto& chars : pageChars_) chars.fill(' ');
    text_.fill(TextCell{});
    foreground_ = mode == td::graphicsMode ? graphicsModeForeground : textModeForeground;
    row_ = 1;
    column_ = 1;
    shapes_.resetShapeState();
    drawingColour_ = foreground_;
}

// The count rises before the observers are called, so one that reads changeCount() sees the new
// value. host_ is null for a screen without a game.
void Display::announceScreen() {
    ++changes_;
    for (DisplayObserver* observer : observers_) observer->pageSwitched(*this);
    if (host_) host_->log().screen(*this);
}

void Display::setScreenMode(std::optional<int> mode, std::optional<int> /*colourSwitch*/,
                            std::optional<int> activePage, std::optional<int> visualPage) {
    // Mode and pages are all checked before the first of them is changed.
    if (mode && *mode != textMode && *mode != td::graphicsMode) fail(failure::illegalFunctionCall);
    // The text screen has one page; the graphics mode has two.
    const int newMode = mode.value_or(mode_);
    const int lastPage = newMode == td::graphicsMode ? 1 : 0;
    for (const auto& p : {activePage, visualPage})
        if (p && (*p < 0 || *p > lastPage)) fail(failure::illegalFunctionCall);
    if (!mode && !activePage && !visualPage) return;  // colour switch alone: nothing to select

    // Naming the mode already in use keeps the picture; only a real change clears it.
    if (mode && *mode != mode_) selectedMode(*mode);
    if (activePage) {
        activePage_ = *activePage;
        // An active page given alone is shown as well: mode 9 with active page 1 draws on and
        // shows page 1, while active 1 with visual 0 draws on page 1 behind page 0.
        visualPage_ = visualPage.value_or(*activePage);
    } else if (visualPage) {
        // A visual page alone only changes what is shown; drawing stays on the active page.
        visualPage_ = *visualPage;
    } else {
        activePage_ = visualPage_ = 0;
    }
    // Every selection, even a mere page change, puts the text area back to rows 1 to 24.
    areaTop_ = 1;
    areaBottom_ = 24;
    announceScreen();
}

void Display::setTextWidth(int columns) {
    // Only the 80-column screen exists here; the game asks for nothing else.
    if (columns != textColumns) fail(failure::illegalFunctionCall);
}

void Display::clearScreen() {
    if (mode_ == textMode) {
        // Only the text area is cleared, so rows outside it, such as a key line in row 25, stay.
        clearRows(areaTop_, areaBottom_);
        row_ = areaTop_;
        column_ = 1;
        touched(true);
        return;
    }
    // An unseen screen's pages are blank already, so the fill is spared; the characters are still
    // cleared, since visibleText() reads them.
    if (!unseen_) pages_[activePage_]->fill(backgroundColour);
    pageChars_[activePage_].fill(' ');
    row_ = 1;
    column_ = 1;
    shapes_.resetShapeState();
    drawingColour_ = foreground_;
    // Clearing a hidden page does not count as a visible change.
    touched(activeShown());
}

void Display::setForegroundColour(int colour) {
    if (colour < 0 || colour > 15) fail(failure::illegalFunctionCall);
    // drawingColour_ keeps its value until clearScreen() or a mode change copies the new
    // foreground into it.
    foreground_ = colour;
}

void Display::placeCursor(int row, int column, std::optional<bool> shown) {
    if (row < 1 || row > textRows || column < 1 || column > textColumns) fail(failure::illegalFunctionCall);
    // Row 25 can be reached whatever the text area is; other rows must lie inside it.
    if (row != textRows && (row < areaTop_ || row > areaBottom_)) fail(failure::illegalFunctionCall);
    row_ = row;
    column_ = column;
    if (shown) cursorShown_ = *shown;
    touched(true);
}

void Display::setCursorShown(bool shown) {
    if (shown == cursorShown_) return;
    cursorShown_ = shown;
    touched(true);
}

void Display::setTextArea(int top, int bottom) {
    if (top < 1 || bottom > textRows || top > bottom) fail(failure::illegalFunctionCall);
    areaTop_ = top;
    areaBottom_ = bottom;
    // A new area moves the cursor to its first row but clears nothing.
    row_ = top;
    column_ = 1;
    touched(true);
}

std::array<std::string, textRows> Display::visibleText() const {
    std::array<std::string, textRows> rows;
    for (int r = 0; r < textRows; ++r) {
        std::string& line = rows[r];
        line.resize(textColumns);
        for (int c = 0; c < textColumns; ++c) {
            const int cell = r * textColumns + c;
            line[c] = static_cast<char>(mode_ == textMode ? text_[cell].ch : pageChars_[visualPage_][cell]);
        }
    }
    return rows;
}

void Display::visibleTextInto(std::string& out) const {
    out.resize(static_cast<std::size_t>(textRows) * textColumns);
    if (mode_ == textMode) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(text_[i].ch);
    } else {
        // Page characters are single bytes, 80 x 25 = 2000 of them, and can be copied whole; text
        // cells also hold a colour and need the loop above.
        std::memcpy(out.data(), pageChars_[visualPage_].data(), out.size());
    }
}

void Display::addObserver(DisplayObserver* observer) {
    // Null and repeated observers are ignored, so each is told once per event. Only the pointer is
    // kept: an observer must be removed before it is destroyed.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Display::removeObserver(DisplayObserver* observer) {
    std::erase(observers_, observer);
}

}  // namespace td
