#pragma once

#include "Canvas.h"

#include <cstdint>
#include <string>

class StringGrid;

// Switches the grid to owner drawing: its default drawing goes off and so do the four options
// that make it draw (and leave room for) lines of its own. Every other option stays.
void PrepareGrid(StringGrid& grid);

// Moves the left and top edges in by amount, and the right and bottom edges when asked.
void ShrinkRect(TRect& rect, std::int32_t amount, bool right, bool bottom);

// Draws cell (col, row) on the grid's canvas: a line of lineWidth along its left and top edges
// (and its right and bottom edges in the last column and row), the background, and the text
// aligned by hAlign (DT_LEFT, DT_CENTER, DT_RIGHT) and vAlign (DT_TOP, DT_VCENTER, DT_BOTTOM)
// inside one pixel of space. A cell reading "←" is drawn as part of the cell to its left, one
// reading "↑" as part of the cell above; a text with CR LF is drawn as several lines centred
// as one block. rect is the cell's rectangle as the grid hands it to its draw-cell handler.
void DrawCellText(StringGrid& grid, std::int32_t col, std::int32_t row, const TRect& rect,
                  std::int32_t lineWidth, TColor lineColor, TColor backgroundColor,
                  TColor fontColor, std::int32_t fontSize, TFontStyles fontStyle,
                  std::int32_t hAlign, std::int32_t vAlign);

// Writes every cell of the grid, fixed ones included, as comma-separated text to the file:
// each cell followed by ",", each line by CR LF, CR LF inside a line turned into a blank, texts
// unquoted. The file is replaced whole; failures raise EFileError.
void ExportGridToCsv(const StringGrid& grid, const std::string& path);

inline constexpr char kMergeLeftText[] = "\xA1\xFB"; // ← in GB18030
inline constexpr char kMergeUpText[] = "\xA1\xFC";   // ↑ in GB18030
