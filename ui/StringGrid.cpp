#include "StringGrid.h"

#include "TallyTable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <stdexcept>

namespace {
const std::string kNoText;

// A document may carry any whole number as its metrics (only the grid metrics dialog keeps them
// to 40..200 and 18..100). The grid lays out and draws with at most this many pixels a cell, so
// that no sum of widths or heights can overflow; the document keeps its own value.
constexpr std::int32_t kLargestCellExtent = 10000;

int DrawnExtent(std::int32_t extent)
{
    return std::clamp<std::int32_t>(extent, 0, kLargestCellExtent);
}

// Restores the grid's canvas pointer however the drawing ends.
class CanvasScope
{
public:
    CanvasScope(StringGrid& grid, Canvas& canvas) : grid_(grid) { grid_.SetCanvas(&canvas); }
    ~CanvasScope() { grid_.SetCanvas(nullptr); }
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

private:
    StringGrid& grid_;
};
} // namespace

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
}

void StringGrid::SetModel(TallyTable* model)
{
    model_ = model;
    Refresh();
}

void StringGrid::Refresh()
{
    ClampCurrent();
    UpdateScrollBars();
    viewport()->update();
}

int StringGrid::ColCount() const
{
    return model_ ? model_->ColCount() : 0;
}

int StringGrid::RowCount() const
{
    return model_ ? model_->RowCount() : 0;
}

int StringGrid::ColWidths(int) const
{
    return model_ ? DrawnExtent(model_->DefaultColWidth()) : 0;
}

int StringGrid::RowHeights(int) const
{
    return model_ ? DrawnExtent(model_->DefaultRowHeight()) : 0;
}

const std::string& StringGrid::Cells(int col, int row) const
{
    if (!model_ || col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return kNoText;
    return model_->Cell(col, row);
}

void StringGrid::SetOptions(unsigned options)
{
    options_ = options;
    Refresh();
}

void StringGrid::SetDefaultDrawing(bool on)
{
    defaultDrawing_ = on;
    viewport()->update();
}

int StringGrid::FontSize() const
{
    return font().pointSize();
}

TFontStyles StringGrid::FontStyle() const
{
    const QFont f = font();
    return (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) |
           (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0);
}

void StringGrid::SetColor(TColor color)
{
    color_ = color;
    viewport()->update();
}

void StringGrid::SetFixedColor(TColor color)
{
    fixedColor_ = color;
    viewport()->update();
}

void StringGrid::SetFontColor(TColor color)
{
    fontColor_ = color;
    viewport()->update();
}

bool StringGrid::IsSelected(int col, int row) const
{
    if (col < FixedCols() || row < FixedRows() || col >= ColCount() || row >= RowCount())
        return false;
    if (options_ & goRowSelect)
        return row == row_;
    return col == col_ && row == row_;
}

void StringGrid::SetCurrentCell(int col, int row)
{
    col_ = col;
    row_ = row;
    ClampCurrent();
    MakeVisible(col_, row_);
    viewport()->update();
}

bool StringGrid::SelectCell(int col, int row)
{
    if (col < FixedCols() || row < FixedRows() || col >= ColCount() || row >= RowCount())
        return false;
    if (OnSelectCell && !OnSelectCell(col, row))
        return false;
    col_ = col;
    row_ = row;
    MakeVisible(col, row);
    viewport()->update();
    return true;
}

void StringGrid::SetLeftCol(int col)
{
    col = std::clamp(col, FixedCols(), std::max(FixedCols(), MaxLeftCol()));
    if (col == leftCol_)
        return;
    leftCol_ = col;
    horizontalScrollBar()->setValue(leftCol_ - FixedCols());
    viewport()->update();
}

void StringGrid::SetTopRow(int row)
{
    row = std::clamp(row, FixedRows(), std::max(FixedRows(), MaxTopRow()));
    if (row == topRow_)
        return;
    topRow_ = row;
    verticalScrollBar()->setValue(topRow_ - FixedRows());
    viewport()->update();
}

// Lines between cells take room only while the grid draws them itself.
int StringGrid::ColGap(int col) const
{
    return (options_ & (col < FixedCols() ? goFixedVertLine : goVertLine)) ? 1 : 0;
}

int StringGrid::RowGap(int row) const
{
    return (options_ & (row < FixedRows() ? goFixedHorzLine : goHorzLine)) ? 1 : 0;
}

int StringGrid::ColLeft(int col) const
{
    if (col < 0 || col >= ColCount() || (col >= FixedCols() && col < leftCol_))
        return -1;
    int x = 0;
    for (int c = 0; c < std::min(col, FixedCols()); ++c)
        x += ColWidths(c) + ColGap(c);
    for (int c = leftCol_; c < col; ++c)
        x += ColWidths(c) + ColGap(c);
    return x;
}

int StringGrid::RowTop(int row) const
{
    if (row < 0 || row >= RowCount() || (row >= FixedRows() && row < topRow_))
        return -1;
    int y = 0;
    for (int r = 0; r < std::min(row, FixedRows()); ++r)
        y += RowHeights(r) + RowGap(r);
    for (int r = topRow_; r < row; ++r)
        y += RowHeights(r) + RowGap(r);
    return y;
}

TRect StringGrid::CellRect(int col, int row) const
{
    const int x = ColLeft(col);
    const int y = RowTop(row);
    if (x < 0 || y < 0)
        return {};
    return {x, y, x + ColWidths(col), y + RowHeights(row)};
}

bool StringGrid::MouseToCell(QPoint pos, int& col, int& row) const
{
    col = row = -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int x = ColLeft(c);
        if (x >= 0 && pos.x() >= x && pos.x() < x + ColWidths(c) + ColGap(c)) {
            col = c;
            break;
        }
    }
    for (int r = 0; r < RowCount(); ++r) {
        const int y = RowTop(r);
        if (y >= 0 && pos.y() >= y && pos.y() < y + RowHeights(r) + RowGap(r)) {
            row = r;
            break;
        }
    }
    return col >= 0 && row >= 0;
}

// The largest first scrolled column that still fills the view: scrolling further would only
// show empty space after the last column.
int StringGrid::MaxLeftCol() const
{
    int room = viewport()->width();
    for (int c = 0; c < std::min(FixedCols(), ColCount()); ++c)
        room -= ColWidths(c) + ColGap(c);
    int col = ColCount();
    while (col > FixedCols() && room - (ColWidths(col - 1) + ColGap(col - 1)) >= 0) {
        --col;
        room -= ColWidths(col) + ColGap(col);
    }
    return std::max(col == ColCount() ? ColCount() - 1 : col, FixedCols());
}

int StringGrid::MaxTopRow() const
{
    int room = viewport()->height();
    for (int r = 0; r < std::min(FixedRows(), RowCount()); ++r)
        room -= RowHeights(r) + RowGap(r);
    int row = RowCount();
    while (row > FixedRows() && room - (RowHeights(row - 1) + RowGap(row - 1)) >= 0) {
        --row;
        room -= RowHeights(row) + RowGap(row);
    }
    return std::max(row == RowCount() ? RowCount() - 1 : row, FixedRows());
}

void StringGrid::UpdateScrollBars()
{
    const int maxLeft = MaxLeftCol();
    const int maxTop = MaxTopRow();
    leftCol_ = std::clamp(leftCol_, FixedCols(), maxLeft);
    topRow_ = std::clamp(topRow_, FixedRows(), maxTop);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Not silenced: the scroll area shows or hides its bars on their range signals, and the
    // values set here agree with leftCol_ and topRow_ when scrollContentsBy reads them back.
    h->setRange(0, maxLeft - FixedCols());
    h->setPageStep(std::max(1, ColCount() - FixedCols() - (maxLeft - FixedCols())));
    h->setValue(leftCol_ - FixedCols());
    v->setRange(0, maxTop - FixedRows());
    v->setPageStep(std::max(1, RowCount() - FixedRows() - (maxTop - FixedRows())));
    v->setValue(topRow_ - FixedRows());
}

void StringGrid::scrollContentsBy(int, int)
{
    leftCol_ = horizontalScrollBar()->value() + FixedCols();
    topRow_ = verticalScrollBar()->value() + FixedRows();
    viewport()->update();
}

// Scrolls so that the cell is wholly in view, as far as the view allows.
void StringGrid::MakeVisible(int col, int row)
{
    if (col >= FixedCols() && col < ColCount()) {
        if (col < leftCol_)
            SetLeftCol(col);
        else
            while (leftCol_ < MaxLeftCol() && ColLeft(col) + ColWidths(col) > viewport()->width())
                SetLeftCol(leftCol_ + 1);
    }
    if (row >= FixedRows() && row < RowCount()) {
        if (row < topRow_)
            SetTopRow(row);
        else
            while (topRow_ < MaxTopRow() && RowTop(row) + RowHeights(row) > viewport()->height())
                SetTopRow(topRow_ + 1);
    }
}

void StringGrid::ClampCurrent()
{
    col_ = std::clamp(col_, FixedCols(), std::max(FixedCols(), ColCount() - 1));
    row_ = std::clamp(row_, FixedRows(), std::max(FixedRows(), RowCount() - 1));
}

Canvas& StringGrid::GetCanvas() const
{
    if (!canvas_)
        throw std::logic_error("the grid is not being drawn");
    return *canvas_;
}

void StringGrid::PaintCells(Canvas& canvas)
{
    CanvasScope scope(*this, canvas);
    canvas.SetBrushColor(color_);
    canvas.FillRect(FromQRect(viewport()->rect()));
    const int width = viewport()->width();
    const int height = viewport()->height();
    auto drawRow = [&](int row) {
        for (int col = 0; col < ColCount(); ++col) {
            if (col >= FixedCols() && col < leftCol_)
                continue;
            const TRect rect = CellRect(col, row);
            if (rect.Left >= width)
                break;
            const bool selected = IsSelected(col, row);
            if (defaultDrawing_)
                DrawDefault(canvas, col, row, rect, selected);
            if (OnDrawCell)
                OnDrawCell(col, row, rect, selected);
        }
    };
    for (int row = 0; row < RowCount(); ++row) {
        if (row >= FixedRows() && row < topRow_)
            continue;
        if (RowTop(row) >= height)
            break;
        drawRow(row);
    }
}

// The grid's own plain drawing: the cell's colour, lines in the gaps, the text at the left.
void StringGrid::DrawDefault(Canvas& canvas, int col, int row, const TRect& rect, bool selected)
{
    const bool fixed = col < FixedCols() || row < FixedRows();
    if (ColGap(col) || RowGap(row)) {
        canvas.SetBrushColor(fixed ? clBlack : clGray);
        canvas.FillRect({rect.Left, rect.Top, rect.Right + ColGap(col), rect.Bottom + RowGap(row)});
    }
    canvas.SetBrushColor(selected ? clHighlight : fixed ? fixedColor_ : color_);
    canvas.FillRect(rect);
    canvas.SetFontColor(selected ? clHighlightText : fontColor_);
    canvas.DrawText(Cells(col, row), {rect.Left + 2, rect.Top, rect.Right - 2, rect.Bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void StringGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    QPainterCanvas canvas(painter, palette(), font());
    PaintCells(canvas);
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    int row = 0;
    if (!MouseToCell(event->position().toPoint(), col, row))
        return;
    selecting_ = true;
    // A press selects even the cell that is already current.
    SelectCell(col, row);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    int col = 0;
    int row = 0;
    if (MouseToCell(event->position().toPoint(), col, row) && (col != col_ || row != row_))
        SelectCell(col, row);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selecting_ = false;
}

// The second press of a double click selects nothing and starts no drag.
void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    selecting_ = false;
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    const bool rowSelect = options_ & goRowSelect;
    const int pageRows = std::max(1, (viewport()->height() - RowTop(topRow_)) /
                                         std::max(1, RowHeights(0) + RowGap(FixedRows())));
    int col = col_;
    int row = row_;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        if (rowSelect) {
            SetLeftCol(leftCol_ - 1);
            return;
        }
        --col;
        break;
    case Qt::Key_Right:
        if (rowSelect) {
            SetLeftCol(leftCol_ + 1);
            return;
        }
        ++col;
        break;
    case Qt::Key_PageUp:
        row -= pageRows;
        break;
    case Qt::Key_PageDown:
        row += pageRows;
        break;
    case Qt::Key_Home:
        if (ctrl || rowSelect)
            row = FixedRows();
        if (!rowSelect)
            col = FixedCols();
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect)
            row = RowCount() - 1;
        if (!rowSelect)
            col = ColCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    col = std::clamp(col, FixedCols(), std::max(FixedCols(), ColCount() - 1));
    row = std::clamp(row, FixedRows(), std::max(FixedRows(), RowCount() - 1));
    if (col != col_ || row != row_)
        SelectCell(col, row);
}
