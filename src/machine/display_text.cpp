// Printing on the text cursor: items, the full-line column 81, control codes and
// the scrolling text area, in both modes.
#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "machine/display.h"
#include "machine/number_text.h"

namespace td {

// A text that just fills the line leaves column_ at 81, and newLine then resets it and goes down
// one row, so no blank row appears between.
void Display::printText(std::string_view text, bool lineEnd) {
    printItem(text);
    if (lineEnd) newLine();
}

// The trailing space is part of the item, so it counts when printItem decides whether the number
// still fits on the line.
void Display::printNumber(float value) {
    printItem(numberText(value) + " ");
}

void Display::printTab(int column) {
    // Columns past the line wrap round it, as a tab to 85 is a tab to 5.
    column = column < 1 ? 1 : (column - 1) % textColumns + 1;
    // A cursor already past the column goes to it on the next line; one exactly there prints
    // nothing. The way is covered with printed spaces, so whatever stood in those cells is erased.
    if (column_ > column) newLine();
    while (column_ < column) printItem(" ");
}

void Display::printItem(std::string_view text) {
    // Column 75 leaves 6 cells and column 81 leaves 0. Control codes in the text count towards its
    // length too.
    const int left = textColumns - column_ + 1;
    // An item that does not fit moves to a new line whole. From column 1 that would gain nothing,
    // so a longer text starts there and wraps character by character in the loop.
    if (static_cast<int>(text.size()) > left && column_ != 1) newLine();
    for (char ch : text) {
        const auto code = static_cast<std::uint8_t>(ch);
        switch (code) {
            case 7:
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
            case 28:
            case 29:
            case 30:
            case 31:
                printControl(code);
                // printControl has moved the cursor itself, so the cell write and the column step
                // below must be skipped.
                continue;
            default:
                break;
        }
        // A full line (column 81) wraps only when the next character comes.
        if (column_ > textColumns) newLine();
        putCell(code);
        ++column_;
    }
}

void Display::printControl(std::uint8_t code) {
    switch (code) {
        case 7:
            for (DisplayObserver* observer : observers_) observer->beep();
            return;
        case 9:
            // The stops are columns 1, 9, 17 and so on, and at least one blank is written: from
            // column 8 one, from column 9 eight. A tab from column 73 or later ends at 81, the
            // full-line state, so the next tab has to wrap before it writes.
            if (column_ > textColumns) newLine();
            do {
                putCell(' ');
                ++column_;
            } while ((column_ - 1) % 8 != 0);
            return;
        case 10:
        case 13:
            newLine();
            return;
        case 12:
            // Only the rows of the text area are cleared; the fall-through then puts the cursor at
            // the area's top left.
            clearRows(areaTop_, areaBottom_);
            [[fallthrough]];
        case 11:
            row_ = areaTop_;
            column_ = 1;
            touched(true);
            return;
        case 28:  // right; past the end of the line to the start of the next
            // Column 81 counts as the line's end here as well. On the last row of the area the
            // cursor stays where it is, without scrolling.
            if (column_ < textColumns) {
                ++column_;
            } else if (row_ < areaBottom_) {
                ++row_;
                column_ = 1;
            }
            return;
        case 29:  // left; from column 1 to the end of the line above
            if (column_ > 1) {
                // From the full-line column 81 this gives 80, the last cell written.
                --column_;
            } else if (row_ > areaTop_ && row_ != textRows) {
                --row_;
                column_ = textColumns;
            }
            return;
        case 30:
            if (row_ > areaTop_ && row_ != textRows) --row_;
            return;
        case 31:
            if (row_ < areaBottom_) ++row_;
            return;
        default:
            return;
    }
}

// Writes one cell at the cursor without moving it, so callers advance column_ themselves. They
// must also wrap first: column 81 would address the first cell of the next row.
void Display::putCell(std::uint8_t code) {
    const int cell = (row_ - 1) * textColumns + (column_ - 1);
    if (mode_ == textMode) {
        text_[cell] = TextCell{code, static_cast<std::uint8_t>(foreground_)};
        touched(true);
        return;
    }
    // The glyph in the foreground colour, the rest of the cell in colour 0.
    if (!unseen_) {
        const auto& rows = glyph(code);
        Page& page = *pages_[activePage_];
        const int x0 = (column_ - 1) * cellWidth;
        const int y0 = (row_ - 1) * cellHeight;
        for (int gy = 0; gy < cellHeight; ++gy) {
            std::uint8_t* line = &page[(y0 + gy) * screenWidth + x0];
            for (int gx = 0; gx < cellWidth; ++gx)
                line[gx] = (rows[gy] & (0x80 >> gx)) ? static_cast<std::uint8_t>(foreground_) : 0;
        }
    }
    // The codes are kept beside the pixels, also while unseen_ skips the pixels. Scrolling and
    // clearing therefore have to treat both alike.
    pageChars_[activePage_][cell] = code;
    touched(activeShown());
}

// On the last row of the area, or below it, the cursor ends on areaBottom_ and the area scrolls up
// one row.
void Display::newLine() {
    column_ = 1;
    if (row_ == textRows || row_ >= areaBottom_) {
        row_ = areaBottom_;
        scrollTextArea();
    } else {
        ++row_;
    }
}

void Display::scrollTextArea() {
    // An area of rows 1 to 24 moves 23 rows and leaves row 24 to be cleared. A one-row area moves
    // nothing.
    const int rows = areaBottom_ - areaTop_;  // rows that move up
    if (mode_ == textMode) {
        auto* first = text_.data() + (areaTop_ - 1) * textColumns;
        // Source and target overlap; copying forwards is right because the target starts before
        // the source.
        std::copy(first + textColumns, first + (rows + 1) * textColumns, first);
        touched(true);
    } else {
        Page& page = *pages_[activePage_];
        const std::size_t rowBytes = static_cast<std::size_t>(cellHeight) * screenWidth;
        std::uint8_t* first = page.data() + (areaTop_ - 1) * rowBytes;
        if (!unseen_) std::memmove(first, first + rowBytes, rows * rowBytes);
        auto& chars = pageChars_[activePage_];
        auto* firstChar = chars.data() + (areaTop_ - 1) * textColumns;
        std::memmove(firstChar, firstChar + textColumns, rows * textColumns);
        touched(activeShown());
    }
    clearRows(areaBottom_, areaBottom_);
}

// Both rows count from 1 and are included, so equal arguments clear a single row. The cursor is
// not moved.
void Display::clearRows(int top, int bottom) {
    if (mode_ == textMode) {
        std::fill(text_.begin() + (top - 1) * textColumns, text_.begin() + bottom * textColumns, TextCell{});
        touched(true);
        return;
    }
    Page& page = *pages_[activePage_];
    if (!unseen_)
        std::fill(page.begin() + (top - 1) * cellHeight * screenWidth,
                  page.begin() + bottom * cellHeight * screenWidth, std::uint8_t{0});
    auto& chars = pageChars_[activePage_];
    std::fill(chars.begin() + (top - 1) * textColumns, chars.begin() + bottom * textColumns,
              std::uint8_t{' '});
    touched(activeShown());
}

// Steps back one cell and blanks it, leaving the cursor on it since putCell does not advance.
// Where there is no cell to step back to, nothing is erased.
void Display::eraseBack() {
    if (column_ > 1) {
        --column_;
    } else if (row_ > areaTop_ && row_ != textRows) {
        --row_;
        column_ = textColumns;
    } else {
        return;
    }
    putCell(' ');
}

}  // namespace td
