#pragma once
// The screen: the 80 x 25 text screen and the 640 x 350, 16-colour graphics
// screen with two pages. Pure engine: pixels and cells in memory; a backend
// shows the visible page. All calls come from the game thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/shape.h"
#include "machine/shape_refs.h"

namespace td {

class Keyboard;

inline constexpr int screenWidth = 640;
inline constexpr int screenHeight = 350;
inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;
inline constexpr int cellWidth = 8;
inline constexpr int cellHeight = 14;
inline constexpr int textMode = 0;
inline constexpr int graphicsMode = 9;

// One graphics page: a palette number 0..15 per pixel, row after row.
using Page = std::array<std::uint8_t, screenWidth * screenHeight>;

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t colour = 7;  // foreground palette number
};
using TextGrid = std::array<TextCell, textColumns * textRows>;  // row-major, row 1 first

// Told when what the monitor shows may have changed.
class DisplayObserver {
public:
    virtual ~DisplayObserver() = default;
    virtual void pageSwitched(const class Display&) {}  // visual page or mode selected
    virtual void beep() {}                              // code 7 printed
};

class Host;

class Display final : public ShapeCanvas {
public:
    // A screen with nothing around it (a picture for a test or a tool): its
    // shapes read a table of their own and nobody hears of it.
    Display();
    // A game's screen: its shapes read the game's table, and every mode or
    // page selected is told to the host's log.
    Display(ShapeRefs& refs, Host& host);
    // The shape interpreter holds a reference to its display: no copies.
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Modes and pages. Every form the game calls: mode alone; mode, colour switch
    // and active page; mode with pages; pages alone (mode omitted).
    void setScreenMode(std::optional<int> mode, std::optional<int> colourSwitch = std::nullopt,
                       std::optional<int> activePage = std::nullopt,
                       std::optional<int> visualPage = std::nullopt);
    void setTextWidth(int columns);
    void clearScreen();
    void setForegroundColour(int colour);

    // Text.
    void placeCursor(int row, int column, std::optional<bool> shown = std::nullopt);
    void setCursorShown(bool shown);
    void setTextArea(int top, int bottom);
    void printText(std::string_view text, bool lineEnd);
    void printNumber(float value);
    void printTab(int column);
    // The line input's backspace: the cursor one cell back, that cell blanked.
    void eraseBack();

    // Drawing primitives (graphics mode, active page, clipped).
    void drawLine(int x1, int y1, int x2, int y2, std::optional<int> colour = std::nullopt);
    void drawBox(int x1, int y1, int x2, int y2, std::optional<int> colour = std::nullopt);
    void drawCircle(int x, int y, float radius, int colour);
    void fillArea(int x, int y, int fillColour, std::optional<int> borderColour = std::nullopt);

    // The shape interpreter that belongs to the display.
    void drawShape(std::string_view text) { shapes_.drawShape(text); }
    float penPosition(int axis) { return shapes_.penPosition(axis); }
    ShapeInterpreter& shapes() { return shapes_; }
    // The table the shapes' references name.
    ShapeRefs& shapeRefs() { return refs_; }

    // A screen nobody looks at (the computer's) draws no pixels: everything
    // else the game can read of it stays as it would be (modes and pages, the
    // cursor, the text, the characters printed on each page, the shape pen,
    // the failures), but its pages stay blank. A game's decisions never read
    // pixels, so they stay the same.
    void setUnseen(bool unseen) { unseen_ = unseen; }

    // Inspection, for backends, the trace, screenshots and tests.
    int mode() const { return mode_; }
    int activePage() const { return activePage_; }
    int visualPage() const { return visualPage_; }
    const Page& page(int n) const { return *pages_[n]; }
    const TextGrid& textGrid() const { return text_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorShown() const { return cursorShown_; }
    int foregroundColour() const { return foreground_; }
    int drawingColour() const { return drawingColour_; }
    int textAreaTop() const { return areaTop_; }
    int textAreaBottom() const { return areaBottom_; }
    // The 25 rows of 80 characters of the visible screen: text mode cells, or in
    // graphics mode the character last printed into each cell of the visual page.
    std::array<std::string, textRows> visibleText() const;
    // The same 25 rows one after another in `out` (whose room is reused): the
    // trace's check for a changed screen, made after every frame.
    void visibleTextInto(std::string& out) const;
    // Changes every time the visible picture may have changed.
    std::uint64_t changeCount() const { return changes_; }

    void addObserver(DisplayObserver* observer);
    void removeObserver(DisplayObserver* observer);

    // ShapeCanvas
    bool graphicsMode() const override { return mode_ == td::graphicsMode; }
    void strokeLine(int x1, int y1, int x2, int y2) override;
    void setDrawingColour(int colour) override;
    void fillFrom(int x, int y, int fillColour, int borderColour) override;

private:
    // `refs` null: the screen's own table.
    Display(ShapeRefs* refs, Host* host);
    void requireGraphics() const;
    void selectedMode(int mode);  // a new mode: the whole screen cleared, defaults back
    void announceScreen();        // observers and the trace: mode or pages selected
    void touched(bool visible) { changes_ += visible ? 1 : 0; }
    bool activeShown() const { return mode_ == textMode || activePage_ == visualPage_; }
    // text output
    void printItem(std::string_view text);
    void printControl(std::uint8_t code);
    void putCell(std::uint8_t code);  // draws under the cursor, no cursor move
    void newLine();
    void scrollTextArea();
    void clearRows(int top, int bottom);
    // raw drawing on the active page
    void plot(int x, int y, int colour) {
        if (x >= 0 && x < screenWidth && y >= 0 && y < screenHeight)
            (*pages_[activePage_])[y * screenWidth + x] = static_cast<std::uint8_t>(colour);
    }
    void rasterLine(int x1, int y1, int x2, int y2, int colour);
    void floodFill(int x, int y, int fillColour, int borderColour);
    int drawingColourOf(std::optional<int> colour) const;

    int mode_ = textMode;
    int activePage_ = 0;
    int visualPage_ = 0;
    int foreground_ = 7;
    int drawingColour_ = 7;
    int row_ = 1;
    int column_ = 1;
    bool cursorShown_ = false;
    int areaTop_ = 1;
    int areaBottom_ = 24;
    std::array<Page*, 2> pages_{};
    std::vector<Page> pageStore_;
    // characters last printed into each cell of each graphics page
    std::array<std::array<std::uint8_t, textColumns * textRows>, 2> pageChars_{};
    TextGrid text_{};
    std::uint64_t changes_ = 0;
    bool unseen_ = false;
    std::vector<DisplayObserver*> observers_;
    // fill bookkeeping: a pixel is done when its mark equals the fill's generation
    std::vector<std::uint8_t> fillMarks_;
    std::uint8_t fillGeneration_ = 0;
    std::vector<std::uint32_t> fillStack_;
    ShapeRefs ownRefs_;  // the table of a screen without a game
    ShapeRefs& refs_;
    Host* const host_ = nullptr;
    ShapeInterpreter shapes_;
};

// The 8 x 14 glyph of a character code: 14 rows, bit 7 is the leftmost pixel.
const std::array<std::uint8_t, cellHeight>& glyph(std::uint8_t code);

// The default 16-colour palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> defaultPalette;

// Renders what the monitor shows (the visual page, or the text screen drawn with
// the font) into 640 x 350 palette numbers.
Page renderVisible(const Display& display);

// Writes 640 x 350 palette numbers as a PNG in the default palette; false on error.
bool writePng(const std::string& path, const Page& pixels);

}  // namespace td
