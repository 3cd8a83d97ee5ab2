#include "GridPainting.h"

#include "StringGrid.h"

#include <string>

namespace {
constexpr std::string_view kLineBreak = "\r\n";
}

void prepareGrid(StringGrid& grid)
{
    grid.setDefaultDrawing(false);
    grid.setOptions(grid.options() & ~(StringGrid::FixedVertLine | StringGrid::FixedHorzLine |
                                       StringGrid::VertLine | StringGrid::HorzLine));
}

void shrinkRect(PixelRect& rect, std::int32_t amount, bool right, bool bottom)
{
    rect.left += amount;
    rect.top += amount;
    if (right)
        rect.right -= amount;
    if (bottom)
        rect.bottom -= amount;
}

void drawCellText(StringGrid& grid, std::int32_t col, std::int32_t row, const PixelRect& rect,
                  std::int32_t lineWidth, CanvasColor lineColor, CanvasColor backgroundColor,
                  CanvasColor fontColor, std::int32_t fontSize, FontStyles fontStyle,
                  std::int32_t hAlign, std::int32_t vAlign)
{
    Canvas& canvas = grid.canvas();
    PixelRect r = rect;
    const std::string& ownText = grid.cells(col, row);
    std::string text = ownText;

    // Merged cells: walk left, then up in the cell's own column, while the marker repeats.
    if (text == kMergeLeftText && col > 0) {
        for (int k = 1; col - k >= 0 && text == kMergeLeftText; ++k) {
            r.left -= grid.colWidths(col - k);
            text = grid.cells(col - k, row);
        }
    }
    if (text == kMergeUpText && row > 0) {
        for (int k = 1; row - k >= 0 && text == kMergeUpText; ++k) {
            r.top -= grid.rowHeights(row - k);
            text = grid.cells(col, row - k);
        }
    }

    canvas.setBrushColor(lineColor);
    canvas.fillRect(r);
    shrinkRect(r, lineWidth, col == grid.colCount() - 1, row == grid.rowCount() - 1);
    canvas.setBrushColor(backgroundColor);
    canvas.fillRect(r);
    shrinkRect(r, 1, true, true);

    canvas.setFontColor(fontColor);
    canvas.setFontSize(fontSize);
    canvas.setFontStyle(fontStyle);

    const unsigned flags = static_cast<unsigned>(hAlign) + static_cast<unsigned>(vAlign);
    // Single or several lines is decided on the cell's own text, not on a merged one.
    if (ownText.find(kLineBreak) == std::string::npos) {
        canvas.drawText(text, r, flags + kSingleLine);
        return;
    }

    const PixelRect textArea = r;
    const int blockHeight = (countSeparators(text, kLineBreak) + 1) * canvas.textHeight(text);
    if (vAlign == kAlignBottom)
        r.top = r.bottom - blockHeight;
    else if (vAlign == kAlignVCenter)
        r.top += (r.height() - blockHeight) / 2; // truncates toward zero, also when negative
    // A block taller than the cell starts above it: it is clipped to the cell's text area, so
    // neither end spills onto the neighbouring rows.
    canvas.drawText(text, r, flags, textArea);
}

void splitString(std::string_view text, std::string_view separator, std::vector<std::string>& list)
{
    list.clear();
    if (separator.empty()) {
        // An empty separator occurs nowhere useful; the whole text is one piece.
        list.emplace_back(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        list.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    list.emplace_back(text.substr(start));
}

int countSeparators(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    splitString(text, separator, pieces);
    return static_cast<int>(pieces.size()) - 1;
}
