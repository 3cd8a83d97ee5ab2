#include "uStrGridOp.h"

#include "Csv.h"
#include "StringGrid.h"
#include "uStringOp.h"

#include <string>

namespace {
constexpr std::string_view kLineBreak = "\r\n";
}

void PrepareGrid(StringGrid& grid)
{
    grid.SetDefaultDrawing(false);
    grid.SetOptions(grid.Options() & ~(StringGrid::goFixedVertLine | StringGrid::goFixedHorzLine |
                                       StringGrid::goVertLine | StringGrid::goHorzLine));
}

void ShrinkRect(TRect& rect, std::int32_t amount, bool right, bool bottom)
{
    rect.Left += amount;
    rect.Top += amount;
    if (right)
        rect.Right -= amount;
    if (bottom)
        rect.Bottom -= amount;
}

void DrawCellText(StringGrid& grid, std::int32_t col, std::int32_t row, const TRect& rect,
                  std::int32_t lineWidth, TColor lineColor, TColor backgroundColor,
                  TColor fontColor, std::int32_t fontSize, TFontStyles fontStyle,
                  std::int32_t hAlign, std::int32_t vAlign)
{
    Canvas& canvas = grid.GetCanvas();
    TRect r = rect;
    const std::string& ownText = grid.Cells(col, row);
    std::string text = ownText;

    // Merged cells: walk left, then up in the cell's own column, while the marker repeats.
    if (text == kMergeLeftText && col > 0) {
        for (int k = 1; col - k >= 0 && text == kMergeLeftText; ++k) {
            r.Left -= grid.ColWidths(col - k);
            text = grid.Cells(col - k, row);
        }
    }
    if (text == kMergeUpText && row > 0) {
        for (int k = 1; row - k >= 0 && text == kMergeUpText; ++k) {
            r.Top -= grid.RowHeights(row - k);
            text = grid.Cells(col, row - k);
        }
    }

    canvas.SetBrushColor(lineColor);
    canvas.FillRect(r);
    ShrinkRect(r, lineWidth, col == grid.ColCount() - 1, row == grid.RowCount() - 1);
    canvas.SetBrushColor(backgroundColor);
    canvas.FillRect(r);
    ShrinkRect(r, 1, true, true);

    canvas.SetFontColor(fontColor);
    canvas.SetFontSize(fontSize);
    canvas.SetFontStyle(fontStyle);

    const unsigned flags = static_cast<unsigned>(hAlign) + static_cast<unsigned>(vAlign);
    // Single or several lines is decided on the cell's own text, not on a merged one.
    if (ownText.find(kLineBreak) == std::string::npos) {
        canvas.DrawText(text, r, flags + DT_SINGLELINE);
        return;
    }

    const TRect textArea = r;
    const int blockHeight = (CountSeparators(text, kLineBreak) + 1) * canvas.TextHeight(text);
    if (vAlign == DT_BOTTOM)
        r.Top = r.Bottom - blockHeight;
    else if (vAlign == DT_VCENTER)
        r.Top += (r.Height() - blockHeight) / 2; // truncates toward zero, also when negative
    // A block taller than the cell starts above it: it is clipped to the cell's text area, so
    // neither end spills onto the neighbouring rows.
    canvas.DrawText(text, r, flags, textArea);
}

void ExportGridToCsv(const StringGrid& grid, const std::string& path)
{
    WriteCsvFile(*grid.Model(), path);
}
