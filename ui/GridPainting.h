#pragma once

// How the grids draw their cells: the owner drawing shared by the tally table and the ballot
// window, and the text helpers it needs.

#include "Canvas.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class StringGrid;

// Switches the grid to owner drawing: its default drawing goes off and so do the four options
// that make it draw (and leave room for) lines of its own. Every other option stays.
void prepareGrid(StringGrid& grid);

// Moves the left and top edges in by amount, and the right and bottom edges when asked.
void shrinkRect(PixelRect& rect, std::int32_t amount, bool right, bool bottom);

// Draws cell (col, row) on the grid's canvas: a line of lineWidth along its left and top edges
// (and its right and bottom edges in the last column and row), the background, and the text
// aligned by hAlign (DT_LEFT, DT_CENTER, DT_RIGHT) and vAlign (DT_TOP, DT_VCENTER, DT_BOTTOM)
// inside one pixel of space. A cell reading "←" is drawn as part of the cell to its left, one
// reading "↑" as part of the cell above; a text with CR LF is drawn as several lines centred
// as one block. rect is the cell's rectangle as the grid hands it to its draw-cell handler.
void drawCellText(StringGrid& grid, std::int32_t col, std::int32_t row, const PixelRect& rect,
                  std::int32_t lineWidth, CanvasColor lineColor, CanvasColor backgroundColor,
                  CanvasColor fontColor, std::int32_t fontSize, FontStyles fontStyle,
                  std::int32_t hAlign, std::int32_t vAlign);

inline constexpr char kMergeLeftText[] = "\xA1\xFB"; // ← in GB18030
inline constexpr char kMergeUpText[] = "\xA1\xFC";   // ↑ in GB18030

// Empties list, then appends the pieces of text between occurrences of separator, in order.
// The last piece is appended even when empty, so "a\r\n" gives "a" and "".
void splitString(std::string_view text, std::string_view separator, std::vector<std::string>& list);

// The number of occurrences of separator in text: the pieces splitString yields, minus one.
int countSeparators(std::string_view text, std::string_view separator);
