#pragma once

#include "Canvas.h"

#include <QAbstractScrollArea>

#include <functional>
#include <string>

class TallyTable;

// A scrolling grid of text cells over a TallyTable. One heading row and one heading column stay
// in place while the rest scrolls; all columns take the model's default width and all rows its
// default height. The grid knows nothing of what the cells mean: it shows the model, reports
// the cells the user selects and lets its owner draw every cell.
class StringGrid : public QAbstractScrollArea
{
public:
    enum Option : unsigned
    {
        goFixedVertLine = 1, // lines between the heading cells
        goFixedHorzLine = 2,
        goVertLine = 4, // lines between the other cells
        goHorzLine = 8,
        goRowSelect = 16, // the whole row is selected instead of one cell
    };

    explicit StringGrid(QWidget* parent = nullptr);

    // The model is not owned. Call Refresh after changing its size or texts.
    void SetModel(TallyTable* model);
    TallyTable* Model() const { return model_; }
    void Refresh();

    int ColCount() const;
    int RowCount() const;
    int FixedCols() const { return 1; }
    int FixedRows() const { return 1; }
    int ColWidths(int col) const;
    int RowHeights(int row) const;
    const std::string& Cells(int col, int row) const;

    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);
    // With default drawing on, the grid fills each cell and writes its text before calling
    // OnDrawCell; owner-drawn grids switch it off.
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);

    TColor Color() const { return color_; }
    TColor FixedColor() const { return fixedColor_; }
    TColor FontColor() const { return fontColor_; }
    int FontSize() const;
    TFontStyles FontStyle() const;
    void SetColor(TColor color);
    void SetFixedColor(TColor color);
    void SetFontColor(TColor color);

    // The current cell. In row selection its whole row (heading excluded) is selected.
    int Col() const { return col_; }
    int Row() const { return row_; }
    bool IsSelected(int col, int row) const;
    // Moves the current cell without asking OnSelectCell.
    void SetCurrentCell(int col, int row);
    // Asks OnSelectCell and moves the current cell there when it agrees. Heading cells and
    // cells outside the grid are refused.
    bool SelectCell(int col, int row);

    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    void SetLeftCol(int col);
    void SetTopRow(int row);

    // The cell's rectangle in the grid's viewport; empty when the cell is scrolled away.
    TRect CellRect(int col, int row) const;
    bool MouseToCell(QPoint pos, int& col, int& row) const;

    // The canvas of the drawing in progress, for OnDrawCell and DrawCellText. Painting sets it
    // for its duration; a test may set its own.
    Canvas& GetCanvas() const;
    void SetCanvas(Canvas* canvas) { canvas_ = canvas; }
    // Draws every visible cell on the canvas, as a repaint of the whole grid does.
    void PaintCells(Canvas& canvas);

    std::function<bool(int col, int row)> OnSelectCell;
    std::function<void(int col, int row, const TRect& rect, bool selected)> OnDrawCell;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int ColGap(int col) const;
    int RowGap(int row) const;
    int ColLeft(int col) const; // -1 when scrolled away
    int RowTop(int row) const;
    int MaxLeftCol() const;
    int MaxTopRow() const;
    void UpdateScrollBars();
    void MakeVisible(int col, int row);
    void ClampCurrent();
    void DrawDefault(Canvas& canvas, int col, int row, const TRect& rect, bool selected);

    TallyTable* model_ = nullptr;
    unsigned options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    bool defaultDrawing_ = true;
    TColor color_ = clWindow;
    TColor fixedColor_ = clBtnFace;
    TColor fontColor_ = clWindowText;
    int col_ = 1;
    int row_ = 1;
    int leftCol_ = 1;
    int topRow_ = 1;
    bool selecting_ = false; // the left button went down on a cell and is still held
    Canvas* canvas_ = nullptr;
};
