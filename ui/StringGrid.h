#pragma once

#include "Canvas.h"

#include <QAbstractScrollArea>

#include <string>

class TallyTable;

// A scrolling grid of text cells over a TallyTable. One heading row and one heading column stay
// in place while the rest scrolls; all columns take the model's default width and all rows its
// default height. The grid knows nothing of what the cells mean: it shows the model, reports
// the cells the user selects and lets its owner draw every cell.
class StringGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum Option : unsigned
    {
        FixedVertLine = 1, // lines between the heading cells
        FixedHorzLine = 2,
        VertLine = 4, // lines between the other cells
        HorzLine = 8,
        RowSelect = 16,       // the whole row is selected instead of one cell
        KeepViewOnPress = 32, // a press or drag selects a partly visible cell without scrolling
    };

    explicit StringGrid(QWidget* parent = nullptr);

    // The model is not owned. Call Refresh after changing its size or texts.
    void setModel(TallyTable* model);
    TallyTable* model() const { return model_; }
    void refresh();

    int colCount() const;
    int rowCount() const;
    int fixedCols() const { return 1; }
    int fixedRows() const { return 1; }
    int colWidths(int col) const;
    int rowHeights(int row) const;
    const std::string& cells(int col, int row) const;

    unsigned options() const { return options_; }
    void setOptions(unsigned options);
    // With default drawing on, the grid fills each cell and writes its text before calling
    // drawingCell; owner-drawn grids switch it off.
    bool defaultDrawing() const { return defaultDrawing_; }
    void setDefaultDrawing(bool on);

    CanvasColor color() const { return color_; }
    CanvasColor fixedColor() const { return fixedColor_; }
    CanvasColor fontColor() const { return fontColor_; }
    int fontSize() const;
    FontStyles fontStyle() const;
    void setColor(CanvasColor color);
    void setFixedColor(CanvasColor color);
    void setFontColor(CanvasColor color);

    // The current cell. In row selection its whole row (heading excluded) is selected.
    int col() const { return col_; }
    int row() const { return row_; }
    bool isSelected(int col, int row) const;
    // Moves the current cell without emitting selectingCell.
    void setCurrentCell(int col, int row);
    // Emits selectingCell and moves the current cell there when no receiver refused. Heading cells
    // and cells outside the grid are refused.
    bool selectCell(int col, int row);

    int leftCol() const { return leftCol_; }
    int topRow() const { return topRow_; }
    void setLeftCol(int col);
    void setTopRow(int row);

    // The pixels every cell takes side by side, the lines between them included: the viewport
    // size that shows the whole grid without scrolling.
    QSize contentSize() const;

    // The cell's rectangle in the grid's viewport; empty when the cell is scrolled away.
    PixelRect cellRect(int col, int row) const;
    bool mouseToCell(QPoint pos, int& col, int& row) const;

    // The cell's whole text, as a tooltip shows it, when the cell is too narrow (or, for
    // several lines, too low) to show it all; empty when it fits.
    QString cutText(int col, int row) const;

    // The canvas of the drawing in progress, for drawingCell and drawCellText. Painting sets it
    // for its duration; a test may set its own.
    Canvas& canvas() const;
    void setCanvas(Canvas* canvas) { canvas_ = canvas; }
    // Draws every visible cell on the canvas, as a repaint of the whole grid does.
    void paintCells(Canvas& canvas);

signals:
    // The user is about to select the cell; a receiver may refuse by clearing *allowed.
    // Connect directly: the answer is read as soon as the signal returns.
    void selectingCell(int col, int row, bool* allowed);
    // The cell is to be drawn on the canvas (see canvas()); with default drawing on, the grid
    // has already filled it and written its text.
    void drawingCell(int col, int row, const PixelRect& rect, bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    int colGap(int col) const;
    int rowGap(int row) const;
    int colLeft(int col) const; // -1 when scrolled away
    int rowTop(int row) const;
    int maxLeftCol() const;
    int maxTopRow() const;
    void updateScrollBars();
    void makeVisible(int col, int row);
    void clampCurrent();
    void drawDefault(Canvas& canvas, int col, int row, const PixelRect& rect, bool selected);

    TallyTable* model_ = nullptr;
    unsigned options_ = FixedVertLine | FixedHorzLine | VertLine | HorzLine;
    bool defaultDrawing_ = true;
    CanvasColor color_ = kWindowColor;
    CanvasColor fixedColor_ = kButtonFaceColor;
    CanvasColor fontColor_ = kWindowTextColor;
    int col_ = 1;
    int row_ = 1;
    int leftCol_ = 1;
    int topRow_ = 1;
    bool selecting_ = false; // the left button went down on a cell and is still held
    bool byMouse_ = false;   // the selection in progress comes from a press or a drag
    Canvas* canvas_ = nullptr;
};
