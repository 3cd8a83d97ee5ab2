#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Text for a terminal. Everything here takes and gives UTF-8.

// The text with every byte that is not valid UTF-8 replaced by U+FFFD and every control
// character (C0, DEL, C1) and bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) replaced by "?", so that names read from a file can never move the cursor,
// switch a terminal's modes or turn the text after them around.
std::string printable(std::string_view utf8);

// Columns a text takes on a terminal: East Asian wide and full-width characters count two,
// combining marks none, everything else one.
int displayWidth(std::string_view utf8);

// Rows of cells as aligned text, one line per row ending in "\n": the first column left-aligned,
// the others right-aligned, two blanks between columns, no blanks at the end of a line. Cells
// are passed through Printable first.
std::string formatAligned(const std::vector<std::vector<std::string>>& rows);

// The text (already printable) cut to at most maxWidth columns: a longer one keeps what fits in
// maxWidth - 1 columns and ends in "…".
std::string fitToWidth(std::string_view utf8, int maxWidth);

// Writes a table of cols × rows cells as formatAligned lays it out, one row at a time, so that
// memory stays that of one row whatever the table's size: cell(c, r) gives a cell's UTF-8 text
// (asked twice, once to measure the columns); a cell wider than maxCellWidth columns is cut to
// it with fitToWidth.
template <class Cell>
void writeAligned(std::ostream& out, int cols, int rows, Cell&& cell, int maxCellWidth);

// The columns of the terminal that standard output goes to; when it is no terminal, COLUMNS
// if set, else 80.
int terminalColumns();

namespace TextTableDetail {
std::string shownCell(std::string_view utf8, int maxCellWidth);
void writeRow(std::ostream& out, const std::vector<std::string>& cells,
              const std::vector<int>& widths);
} // namespace TextTableDetail

template <class Cell>
void writeAligned(std::ostream& out, int cols, int rows, Cell&& cell, int maxCellWidth)
{
    std::vector<int> widths(static_cast<std::size_t>(std::max(cols, 0)), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            widths[c] = std::max(
                widths[c], displayWidth(TextTableDetail::shownCell(cell(c, r), maxCellWidth)));
    std::vector<std::string> shown(widths.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            shown[c] = TextTableDetail::shownCell(cell(c, r), maxCellWidth);
        TextTableDetail::writeRow(out, shown, widths);
    }
}
