/*
 * Draws a TallyTable as a scrollable grid that can hold fixed rows and columns, and tracks one
 * current cell that the mouse or the keys can move. Every column is as wide as the model's default
 * width and every row as tall as its default height, limited by drawnExtent. Positions are rebuilt
 * from the fixed cells plus the scrolled ones that start at leftCol_ and topRow_. The scroll bars
 * count whole columns and rows, and updateScrollBars together with scrollContentsBy keeps them
 * matched to leftCol_ and topRow_. Painting goes through a Canvas that is set only for the length
 * of paintCells. The grid can draw each cell itself and also emits drawingCell, so listeners can
 * draw over it.
 */
#include "StringGrid.h"

#include "Charset.h"
#include "TallyTable.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {
// Out-of-range lookups in cells return a reference to this object, so the reference they give back
// stays valid.
const std::string kNoText;

// A document may carry any whole number as its metrics (only the grid metrics dialog keeps them
// to 40..200 and 18..100). The grid lays out and draws with at most this many pixels a cell, so
// that no sum of widths or heights can overflow; the document keeps its own value.
constexpr std::int32_t kLargestCellExtent = 10000;

// Pixels between a cell's edge and its text: a line and a space.
constexpr int kTextInset = 2;

int drawnExtent(std::int32_t extent)
{
    // Negative values become 0, so a column with a negative width takes no room at all.
    return std::clamp<std::int32_t>(extent, 0, kLargestCellExtent);
}

// Restores the grid's canvas pointer however the drawing ends.
class CanvasScope
{
public:
    // canvas() is valid only while one of these objects is alive. Outside of that it throws.
    CanvasScope(StringGrid& grid, Canvas& canvas) : grid_(grid) { grid_.setCanvas(&canvas); }
    ~CanvasScope() { grid_.setCanvas(nullptr); }
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

private:
    StringGrid& grid_;
};
} // namespace

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A single step of 1 means one column or row, because the bar values count cells and not
    // pixels.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // No background erase happens; paintCells fills the whole viewport itself before it draws the
    // cells.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
}

void StringGrid::setModel(TallyTable* model)
{
    model_ = model;
    refresh();
}

void StringGrid::refresh()
{
    // Shrinking the model can leave the current cell outside the table, so it is clamped before
    // the bars are rebuilt.
    clampCurrent();
    updateScrollBars();
    viewport()->update();
}

int StringGrid::colCount() const
{
    return model_ ? model_->colCount() : 0;
}

int StringGrid::rowCount() const
{
    return model_ ? model_->rowCount() : 0;
}

int StringGrid::colWidths(int) const
{
    // The index is ignored, so every column takes the model's default width.
    return model_ ? drawnExtent(model_->defaultColWidth()) : 0;
}

int StringGrid::rowHeights(int) const
{
    return model_ ? drawnExtent(model_->defaultRowHeight()) : 0;
}

const std::string& StringGrid::cells(int col, int row) const
{
    if (!model_ || col < 0 || row < 0 || col >= colCount() || row >= rowCount())
        return kNoText;
    return model_->cell(col, row);
}

void StringGrid::setOptions(unsigned options)
{
    options_ = options;
    // Line options change the gaps and therefore the layout, so this needs a full refresh and not
    // just a repaint.
    refresh();
}

void StringGrid::setDefaultDrawing(bool on)
{
    defaultDrawing_ = on;
    viewport()->update();
}

int StringGrid::fontSize() const
{
    return font().pointSize();
}

FontStyles StringGrid::fontStyle() const
{
    return fontStylesOf(font());
}

void StringGrid::setColor(CanvasColor color)
{
    color_ = color;
    viewport()->update();
}

void StringGrid::setFixedColor(CanvasColor color)
{
    fixedColor_ = color;
    viewport()->update();
}

void StringGrid::setFontColor(CanvasColor color)
{
    fontColor_ = color;
    viewport()->update();
}

bool StringGrid::isSelected(int col, int row) const
{
    if (col < fixedCols() || row < fixedRows() || col >= colCount() || row >= rowCount())
        return false;
    // With RowSelect, every scrollable cell of the current row counts as selected. Fixed cells are
    // never selected.
    if (options_ & RowSelect)
        return row == row_;
    return col == col_ && row == row_;
}

void StringGrid::setCurrentCell(int col, int row)
{
    col_ = col;
    row_ = row;
    clampCurrent();
    makeVisible(col_, row_);
    viewport()->update();
}

bool StringGrid::selectCell(int col, int row)
{
    if (col < fixedCols() || row < fixedRows() || col >= colCount() || row >= rowCount())
        return false;
    bool allowed = true;
    // A connected slot can veto the move by setting *allowed to false. In that case the current
    // cell stays where it was.
    emit selectingCell(col, row, &allowed);
    if (!allowed)
        return false;
    col_ = col;
    row_ = row;
    // With KeepViewOnPress, a cell chosen by the mouse is not scrolled into view.
    if (!(byMouse_ && (options_ & KeepViewOnPress)))
        makeVisible(col, row);
    viewport()->update();
    return true;
}

void StringGrid::setLeftCol(int col)
{
    // The upper bound is raised to at least fixedCols so that std::clamp always gets lo <= hi,
    // even when the table is empty.
    col = std::clamp(col, fixedCols(), std::max(fixedCols(), maxLeftCol()));
    if (col == leftCol_)
        return;
    leftCol_ = col;
    // Setting the bar value leads to scrollContentsBy, which derives the same leftCol_ from that
    // value.
    horizontalScrollBar()->setValue(leftCol_ - fixedCols());
    viewport()->update();
}

void StringGrid::setTopRow(int row)
{
    row = std::clamp(row, fixedRows(), std::max(fixedRows(), maxTopRow()));
    if (row == topRow_)
        return;
    topRow_ = row;
    verticalScrollBar()->setValue(topRow_ - fixedRows());
    viewport()->update();
}

// Lines between cells take room only while the grid draws them itself.
int StringGrid::colGap(int col) const
{
    return (options_ & (col < fixedCols() ? FixedVertLine : VertLine)) ? 1 : 0;
}

int StringGrid::rowGap(int row) const
{
    return (options_ & (row < fixedRows() ? FixedHorzLine : HorzLine)) ? 1 : 0;
}

int StringGrid::colLeft(int col) const
{
    // Scrollable columns to the left of leftCol_ are not on screen and return -1. For example,
    // with one fixed column 64 wide plus a 1-pixel line and leftCol_ 3, colLeft(5) is 65 + 2 × 65
    // = 195, and colLeft(2) is -1.
    if (col < 0 || col >= colCount() || (col >= fixedCols() && col < leftCol_))
        return -1;
    int x = 0;
    for (int c = 0; c < std::min(col, fixedCols()); ++c)
        x += colWidths(c) + colGap(c);
    for (int c = leftCol_; c < col; ++c)
        x += colWidths(c) + colGap(c);
    return x;
}

int StringGrid::rowTop(int row) const
{
    if (row < 0 || row >= rowCount() || (row >= fixedRows() && row < topRow_))
        return -1;
    int y = 0;
    for (int r = 0; r < std::min(row, fixedRows()); ++r)
        y += rowHeights(r) + rowGap(r);
    for (int r = topRow_; r < row; ++r)
        y += rowHeights(r) + rowGap(r);
    return y;
}

QSize StringGrid::contentSize() const
{
    // Summed wide: a hostile file may hold any number of names.
    std::int64_t width = 0;
    for (int c = 0; c < colCount(); ++c)
        width += colWidths(c) + colGap(c);
    std::int64_t height = 0;
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeights(r) + rowGap(r);
    // Both totals are capped at half of int's range before they are narrowed to int.
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max() / 2;
    return {int(std::min(width, kLargest)), int(std::min(height, kLargest))};
}

PixelRect StringGrid::cellRect(int col, int row) const
{
    const int x = colLeft(col);
    const int y = rowTop(row);
    if (x < 0 || y < 0)
        return {};
    return {x, y, x + colWidths(col), y + rowHeights(row)};
}

bool StringGrid::mouseToCell(QPoint pos, int& col, int& row) const
{
    col = row = -1;
    for (int c = 0; c < colCount(); ++c) {
        const int x = colLeft(c);
        // The hit area takes in the line after the cell, so a click on a line selects the cell to
        // its left or above it.
        if (x >= 0 && pos.x() >= x && pos.x() < x + colWidths(c) + colGap(c)) {
            col = c;
            break;
        }
    }
    for (int r = 0; r < rowCount(); ++r) {
        const int y = rowTop(r);
        if (y >= 0 && pos.y() >= y && pos.y() < y + rowHeights(r) + rowGap(r)) {
            row = r;
            break;
        }
    }
    return col >= 0 && row >= 0;
}

// The largest first scrolled column that still fills the view: scrolling further would only
// show empty space after the last column.
int StringGrid::maxLeftCol() const
{
    // Example: viewport 500 wide, one fixed column of 64 + 1, nine more columns of 65. That leaves
    // 435 pixels of room, and six columns fit (390), so the loop stops at column 4.
    int room = viewport()->width();
    for (int c = 0; c < std::min(fixedCols(), colCount()); ++c)
        room -= colWidths(c) + colGap(c);
    int col = colCount();
    while (col > fixedCols() && room - (colWidths(col - 1) + colGap(col - 1)) >= 0) {
        --col;
        room -= colWidths(col) + colGap(col);
    }
    // When even the last column does not fit, col stays at colCount, and the last column may then
    // be scrolled to the first place.
    return std::max(col == colCount() ? colCount() - 1 : col, fixedCols());
}

int StringGrid::maxTopRow() const
{
    int room = viewport()->height();
    for (int r = 0; r < std::min(fixedRows(), rowCount()); ++r)
        room -= rowHeights(r) + rowGap(r);
    int row = rowCount();
    while (row > fixedRows() && room - (rowHeights(row - 1) + rowGap(row - 1)) >= 0) {
        --row;
        room -= rowHeights(row) + rowGap(row);
    }
    return std::max(row == rowCount() ? rowCount() - 1 : row, fixedRows());
}

void StringGrid::updateScrollBars()
{
    // Bars left from a smaller size would keep each other shown: each takes the room that the
    // other's direction needs. A grid that fits the area without bars gets none.
    const QSize whole = contentSize();
    const QSize room = maximumViewportSize();
    const bool fits = whole.width() <= room.width() && whole.height() <= room.height();
    // When the whole table fits, both maxima fall back to the fixed counts. The ranges then become
    // 0..0 and the scroll offsets return to the start.
    const int maxLeft = fits ? fixedCols() : maxLeftCol();
    const int maxTop = fits ? fixedRows() : maxTopRow();
    leftCol_ = std::clamp(leftCol_, fixedCols(), maxLeft);
    topRow_ = std::clamp(topRow_, fixedRows(), maxTop);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Not silenced: the scroll area shows or hides its bars on their range signals, and the
    // values set here agree with leftCol_ and topRow_ when scrollContentsBy reads them back.
    h->setRange(0, maxLeft - fixedCols());
    // The page step is the number of columns that fit, so the range plus the page covers every
    // scrollable column. For 10 columns with maxLeft 4, the range is 0..3 and the page is 6.
    h->setPageStep(std::max(1, colCount() - fixedCols() - (maxLeft - fixedCols())));
    h->setValue(leftCol_ - fixedCols());
    v->setRange(0, maxTop - fixedRows());
    v->setPageStep(std::max(1, rowCount() - fixedRows() - (maxTop - fixedRows())));
    v->setValue(topRow_ - fixedRows());
}

void StringGrid::scrollContentsBy(int, int)
{
    // The bar values are the only source here; the pixel deltas that Qt passes in are not used.
    leftCol_ = horizontalScrollBar()->value() + fixedCols();
    topRow_ = verticalScrollBar()->value() + fixedRows();
    viewport()->update();
}

// Scrolls so that the cell is wholly in view, as far as the view allows.
void StringGrid::makeVisible(int col, int row)
{
    if (col >= fixedCols() && col < colCount()) {
        // Moving left jumps straight to the column. Moving right advances one column at a time
        // until the right edge fits or maxLeftCol is reached.
        if (col < leftCol_)
            setLeftCol(col);
        else
            while (leftCol_ < maxLeftCol() && colLeft(col) + colWidths(col) > viewport()->width())
                setLeftCol(leftCol_ + 1);
    }
    if (row >= fixedRows() && row < rowCount()) {
        if (row < topRow_)
            setTopRow(row);
        else
            while (topRow_ < maxTopRow() && rowTop(row) + rowHeights(row) > viewport()->height())
                setTopRow(topRow_ + 1);
    }
}

void StringGrid::clampCurrent()
{
    // With no scrollable column or row, the current cell stays on the first index after the fixed
    // cells.
    col_ = std::clamp(col_, fixedCols(), std::max(fixedCols(), colCount() - 1));
    row_ = std::clamp(row_, fixedRows(), std::max(fixedRows(), rowCount() - 1));
}

QString StringGrid::cutText(int col, int row) const
{
    const std::string& text = cells(col, row);
    // An empty result means the text fits and no tooltip is shown.
    if (text.empty())
        return {};
    QString shown = QString::fromStdString(gb18030ToUtf8(text));
    // A cell's text has a pixel of line and a pixel of space on each side, as drawn.
    const int roomWidth = colWidths(col) - 2 * kTextInset;
    const int roomHeight = rowHeights(row) - 2 * kTextInset;
    const QFontMetrics metrics(font());
    // A "\r\n" in the cell means multi-line text. It is measured over several lines, while other
    // text is measured as a single line.
    const bool lines = text.find("\r\n") != std::string::npos;
    if (lines)
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QSize needed =
        metrics.size(Qt::TextShowMnemonic | (lines ? 0 : Qt::TextSingleLine), shown);
    // One line is placed in the middle and may overhang a low row without losing a character.
    if (needed.width() <= roomWidth && (!lines || needed.height() <= roomHeight))
        return {};
    return shown;
}

bool StringGrid::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    int col = 0;
    int row = 0;
    const QString text = mouseToCell(help->pos(), col, row) ? cutText(col, row) : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        // Ignoring the event while returning true hides a tip that belongs to another cell, and no
        // new tip is shown.
        event->ignore();
        return true;
    }
    // A name is shown as written, never read as markup.
    const QString tip = Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
    QToolTip::showText(help->globalPos(), tip, viewport(), toQRect(cellRect(col, row)));
    return true;
}

Canvas& StringGrid::canvas() const
{
    if (!canvas_)
        throw std::logic_error("the grid is not being drawn");
    return *canvas_;
}

void StringGrid::paintCells(Canvas& canvas)
{
    CanvasScope scope(*this, canvas);
    canvas.setBrushColor(color_);
    // The background fill covers the area past the last cell, which no cell paints.
    canvas.fillRect(fromQRect(viewport()->rect()));
    const int width = viewport()->width();
    const int height = viewport()->height();
    auto drawRow = [&](int row) {
        for (int col = 0; col < colCount(); ++col) {
            if (col >= fixedCols() && col < leftCol_)
                continue;
            const PixelRect rect = cellRect(col, row);
            if (rect.left >= width)
                break;
            const bool selected = isSelected(col, row);
            if (defaultDrawing_)
                drawDefault(canvas, col, row, rect, selected);
            // The signal is emitted after the grid's own drawing, so listeners paint over it. With
            // default drawing turned off, listeners have to paint every cell themselves.
            emit drawingCell(col, row, rect, selected);
        }
    };
    for (int row = 0; row < rowCount(); ++row) {
        // The scrolled rows above topRow_ are hidden behind the fixed rows and are skipped.
        // Drawing stops at the first row that starts below the viewport.
        if (row >= fixedRows() && row < topRow_)
            continue;
        if (rowTop(row) >= height)
            break;
        drawRow(row);
    }
}

// The grid's own plain drawing: the cell's colour, lines in the gaps, the text at the left.
void StringGrid::drawDefault(Canvas& canvas, int col, int row, const PixelRect& rect, bool selected)
{
    const bool fixed = col < fixedCols() || row < fixedRows();
    if (colGap(col) || rowGap(row)) {
        canvas.setBrushColor(fixed ? kBlack : kGray);
        // The line colour fills the cell together with its gap, and the cell fill then covers
        // everything except the 1-pixel gap on the right and bottom.
        canvas.fillRect({rect.left, rect.top, rect.right + colGap(col), rect.bottom + rowGap(row)});
    }
    canvas.setBrushColor(selected ? kHighlightColor : fixed ? fixedColor_ : color_);
    canvas.fillRect(rect);
    canvas.setFontColor(selected ? kHighlightTextColor : fontColor_);
    // The text uses a 2-pixel margin on each side, the same room that cutText measures against.
    canvas.drawText(cells(col, row), {rect.left + 2, rect.top, rect.right - 2, rect.bottom},
                    kAlignLeft | kAlignVCenter | kSingleLine);
}

void StringGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    QPainterCanvas canvas(painter, palette(), font());
    paintCells(canvas);
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    int row = 0;
    if (!mouseToCell(event->position().toPoint(), col, row))
        return;
    // selecting_ lets dragging with the left button held keep selecting cells until the release.
    selecting_ = true;
    // A press selects even the cell that is already current.
    byMouse_ = true;
    selectCell(col, row);
    byMouse_ = false;
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    int col = 0;
    int row = 0;
    // The drag only moves when the pointer enters a different cell. selectCell can still refuse
    // the move.
    if (mouseToCell(event->position().toPoint(), col, row) && (col != col_ || row != row_)) {
        byMouse_ = true;
        selectCell(col, row);
        byMouse_ = false;
    }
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
    const bool rowSelect = options_ & RowSelect;
    // Example: viewport 300 tall, one fixed row of 19 + 1 on top, rows of 24 + 1. That gives (300
    // − 20) / 25 = 11 rows per page.
    const int pageRows = std::max(1, (viewport()->height() - rowTop(topRow_)) /
                                         std::max(1, rowHeights(0) + rowGap(fixedRows())));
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
        // In row mode, Left and Right scroll the columns and leave the current cell where it is.
        if (rowSelect) {
            setLeftCol(leftCol_ - 1);
            return;
        }
        --col;
        break;
    case Qt::Key_Right:
        if (rowSelect) {
            setLeftCol(leftCol_ + 1);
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
        // Home without Ctrl moves only to the first scrollable column. With Ctrl, or in row mode,
        // it moves to the first scrollable row as well.
        if (ctrl || rowSelect)
            row = fixedRows();
        if (!rowSelect)
            col = fixedCols();
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect)
            row = rowCount() - 1;
        if (!rowSelect)
            col = colCount() - 1;
        break;
    default:
        // Any other key goes to the scroll area, which handles its own keys.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    col = std::clamp(col, fixedCols(), std::max(fixedCols(), colCount() - 1));
    row = std::clamp(row, fixedRows(), std::max(fixedRows(), rowCount() - 1));
    // selectCell is called only when the cell actually changes, so a key at the edge of the table
    // emits no selectingCell.
    if (col != col_ || row != row_)
        selectCell(col, row);
}
