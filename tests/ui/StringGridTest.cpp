/*
 * Checks the selection, keyboard, scrolling and painting behaviour of StringGrid over a TallyTable
 * model, with column 0 and row 0 acting as headings. The Fixture shows a grid of 50 x 20 pixel
 * cells in a 400 x 300 view, records each cell the grid asks to select through selectingCell, and
 * answers with a flag the test can flip. Mouse events are sent straight to the viewport at cell
 * centres, and keys to the grid. Painting goes to a RecordingCanvas while a drawingCell handler
 * collects which cells are drawn, where and whether selected.
 */
#include "StringGrid.h"

#include "GridPainting.h"
#include "RecordingCanvas.h"
#include "TallyTable.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {
// A grid of cols x rows cells of 50 x 20 pixels in a 400 x 300 view, owner drawn, with every
// select-cell event recorded.
struct Fixture
{
    // The extra options are OR-ed in after prepareGrid, so they add to what prepareGrid set rather
    // than replacing it.
    Fixture(int cols, int rows, unsigned extraOptions = 0) : table(cols, rows)
    {
        table.setDefaultColWidth(50);
        table.setDefaultRowHeight(20);
        grid.setModel(&table);
        prepareGrid(grid);
        grid.setOptions(grid.options() | extraOptions);
        grid.resize(400, 300);
        grid.show();
        // Every request is recorded, refused ones too. The grid moves its current cell only when
        // allow is left true.
        QObject::connect(&grid, &StringGrid::selectingCell,
                         [this](int col, int row, bool* allowed) {
                             asked.push_back({col, row});
                             *allowed = allow;
                         });
    }
    // Integer midpoint of the cell's pixel rectangle: cell (2, 3) at {100, 60, 150, 80} gives
    // (125, 70).
    QPoint centre(int col, int row) const
    {
        const PixelRect r = grid.cellRect(col, row);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        // A move carries no changing button. Which buttons are down comes only from held, so a
        // move with no buttons held is not a drag.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &event);
    }
    void press(int col, int row)
    {
        send(QEvent::MouseButtonPress, centre(col, row), Qt::LeftButton);
    }
    void release(int col, int row) { send(QEvent::MouseButtonRelease, centre(col, row), {}); }
    void doubleClickPress(int col, int row)
    {
        send(QEvent::MouseButtonDblClick, centre(col, row), Qt::LeftButton);
    }
    void move(int col, int row, Qt::MouseButtons held)
    {
        send(QEvent::MouseMove, centre(col, row), held);
    }

    TallyTable table;
    StringGrid grid;
    std::vector<std::pair<int, int>> asked;
    bool allow = true;
};

using Cells = std::vector<std::pair<int, int>>;
} // namespace

class StringGridTest : public QObject
{
    Q_OBJECT

private slots:
    // Two single presses on the current cell are both asked, even the second, but the press of a
    // double click asks nothing. The cell stays at (2, 1).
    void pressSelectsEvenTheCurrentCellButNotTheSecondPressOfADoubleClick()
    {
        Fixture f(4, 4);
        f.press(2, 1);
        f.release(2, 1);
        f.press(2, 1);
        f.release(2, 1);
        f.doubleClickPress(2, 1);
        f.release(2, 1);
        QCOMPARE(f.asked, (Cells{{2, 1}, {2, 1}}));
        QCOMPARE(f.grid.col(), 2);
        QCOMPARE(f.grid.row(), 1);
    }

    // Trace: the press asks (1, 1), the move within it asks nothing, and (2, 1) is asked. The
    // heading column 0 is never asked, and moves after the release are not a drag. So two requests
    // remain and the cell stays at column 2.
    void dragWithTheLeftButtonSelectsEachNewCell()
    {
        Fixture f(4, 4);
        f.press(1, 1);
        f.move(1, 1, Qt::LeftButton); // same cell: nothing new
        f.move(2, 1, Qt::LeftButton);
        f.move(0, 1, Qt::LeftButton); // heading cell: refused
        f.release(0, 1);
        f.move(3, 1, Qt::LeftButton); // after release: no drag
        f.move(3, 2, {});
        QCOMPARE(f.asked, (Cells{{1, 1}, {2, 1}}));
        QCOMPARE(f.grid.col(), 2);
        // The second press of a double click starts no drag either.
        f.doubleClickPress(2, 1);
        f.move(3, 3, Qt::LeftButton);
        QCOMPARE(f.asked.size(), size_t(2));
    }

    // Heading presses are not even asked. The refused (3, 3) is asked but leaves the current cell
    // at (1, 1), the first cell below and right of the headings.
    void headingCellsAndRefusedCellsAreNotSelected()
    {
        Fixture f(4, 4);
        f.press(0, 2);
        f.press(2, 0);
        f.press(0, 0);
        QVERIFY(f.asked.empty());
        f.allow = false;
        f.press(3, 3);
        QCOMPARE(f.asked, (Cells{{3, 3}}));
        QCOMPARE(f.grid.col(), 1);
        QCOMPARE(f.grid.row(), 1);
        QVERIFY(!f.grid.selectCell(4, 1)); // outside the grid: not even asked
        QCOMPARE(f.asked.size(), size_t(1));
    }

    void keysMoveTheSelectionWithinTheGrid_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        // Every row starts at cell (2, 2) of a 4 x 5 grid.
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << 2 << 3;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << 2 << 1;
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << 3 << 2;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << 1 << 2;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << 1 << 2;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << 3 << 2;
        QTest::newRow("ctrl+end") << int(Qt::Key_End) << int(Qt::ControlModifier) << 3 << 4;
        QTest::newRow("page down stops at the last row") << int(Qt::Key_PageDown) << 0 << 2 << 4;
    }
    void keysMoveTheSelectionWithinTheGrid()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, col);
        QFETCH(int, row);
        Fixture f(4, 5);
        f.grid.setCurrentCell(2, 2);
        QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // setCurrentCell asks nothing, so the single recorded request is the key's target cell.
        QCOMPARE(f.asked, (Cells{{col, row}}));
        QCOMPARE(f.grid.col(), col);
        QCOMPARE(f.grid.row(), row);
    }

    void keysStopAtTheHeadingsAndTheEdges()
    {
        Fixture f(3, 3);
        // From the starting cell (1, 1), Up and Left meet the headings. From (2, 2) in a 3 x 3
        // grid, Down and Right meet the edges. No move is even asked.
        QTest::keyClick(&f.grid, Qt::Key_Up);
        QTest::keyClick(&f.grid, Qt::Key_Left);
        f.grid.setCurrentCell(2, 2);
        QTest::keyClick(&f.grid, Qt::Key_Down);
        QTest::keyClick(&f.grid, Qt::Key_Right);
        QVERIFY(f.asked.empty());
    }

    void rowSelectionMarksTheWholeRowExceptItsHeading()
    {
        Fixture f(4, 4, StringGrid::RowSelect);
        f.press(2, 2);
        std::vector<std::tuple<int, int, bool>> drawn;
        // Existing drawingCell connections are dropped so that only the recording handler runs
        // during the paint.
        QObject::disconnect(&f.grid, &StringGrid::drawingCell, nullptr, nullptr);
        QObject::connect(&f.grid, &StringGrid::drawingCell,
                         [&](int col, int row, const PixelRect&, bool selected) {
                             drawn.emplace_back(col, row, selected);
                         });
        RecordingCanvas canvas;
        f.grid.paintCells(canvas);
        // All 16 cells of the 4 x 4 grid are painted. In row 2 every cell but the heading is drawn
        // selected.
        QCOMPARE(drawn.size(), size_t(16));
        for (const auto& [col, row, selected] : drawn)
            QCOMPARE(selected, row == 2 && col > 0);
    }

    // Owner-drawn cells abut; the headings stay in place when the rest scrolls, and cells
    // scrolled away are neither drawn nor hit.
    void headingsStayWhileTheRestScrolls()
    {
        // 30 x 40 cells of 50 x 20 pixels make 1500 x 800 pixels, far more than the 400 x 300
        // view. Before scrolling, cell (2, 3) starts at (2 x 50, 3 x 20) = (100, 60).
        Fixture f(30, 40);
        std::vector<std::pair<int, int>> drawn;
        QObject::disconnect(&f.grid, &StringGrid::drawingCell, nullptr, nullptr);
        QObject::connect(&f.grid, &StringGrid::drawingCell,
                         [&](int col, int row, const PixelRect& rect, bool) {
                             drawn.push_back({col, row});
                             QCOMPARE(rect, f.grid.cellRect(col, row));
                         });
        QCOMPARE(f.grid.cellRect(2, 3), (PixelRect{100, 60, 150, 80}));

        QVERIFY(f.grid.selectCell(20, 30)); // scrolls it into view
        QVERIFY(f.grid.leftCol() > 1);
        QVERIFY(f.grid.topRow() > 1);
        const PixelRect target = f.grid.cellRect(20, 30);
        QVERIFY(target.right <= f.grid.viewport()->width());
        QVERIFY(target.bottom <= f.grid.viewport()->height());
        // After scrolling the heading corner stays at the origin. The first visible column and row
        // start right after the headings, at 50 and 20. Cell (1, 1), scrolled out of view, has an
        // empty rectangle.
        QCOMPARE(f.grid.cellRect(0, 0), (PixelRect{0, 0, 50, 20}));
        QCOMPARE(f.grid.cellRect(f.grid.leftCol(), 0).left, 50);
        QCOMPARE(f.grid.cellRect(0, f.grid.topRow()).top, 20);
        QCOMPARE(f.grid.cellRect(1, 1), PixelRect{});

        RecordingCanvas canvas;
        f.grid.paintCells(canvas);
        const auto has = [&](int col, int row) {
            return std::find(drawn.begin(), drawn.end(), std::pair{col, row}) != drawn.end();
        };
        QVERIFY(has(0, 0));
        QVERIFY(has(0, 30));
        QVERIFY(has(20, 0));
        QVERIFY(has(20, 30));
        QVERIFY(!has(1, 1));
        QVERIFY(!has(1, 0));

        int col = -1;
        int row = -1;
        // (10, 10) falls in the heading corner. (60, 30) is just past both headings, so it hits
        // the first scrolled-in cell.
        QVERIFY(f.grid.mouseToCell(QPoint(10, 10), col, row));
        QCOMPARE(col, 0);
        QCOMPARE(row, 0);
        QVERIFY(f.grid.mouseToCell(QPoint(60, 30), col, row));
        QCOMPARE(col, f.grid.leftCol());
        QCOMPARE(row, f.grid.topRow());
    }

    // Scroll bars appear only while some cells are out of view, also for a grid that was laid
    // out while hidden.
    void scrollBarsOnlyWhenCellsAreOutOfView()
    {
        // 20 columns of 50 pixels (1000) exceed the 400 wide view while 3 rows of 20 (60) fit in
        // 300, so only the horizontal bar shows.
        TallyTable table(20, 3);
        table.setDefaultColWidth(50);
        table.setDefaultRowHeight(20);
        StringGrid grid;
        grid.setModel(&table);
        prepareGrid(grid);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCoreApplication::processEvents();
        QVERIFY(grid.horizontalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isVisible());

        grid.hide();
        // With the grid hidden the model shrinks to 4 columns, 200 pixels. After refresh and
        // showing again neither bar is needed, and the view returns to column 1.
        table.resize(4, 3);
        grid.refresh();
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCoreApplication::processEvents(); // the bars are shown or hidden on a queued signal
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isVisible());
        QCOMPARE(grid.leftCol(), 1);
    }

    // A model that shrinks under the grid pulls the current cell back inside.
    void refreshKeepsTheCurrentCellInsideAShrunkenModel()
    {
        Fixture f(6, 6);
        // Shrinking 6 x 6 to 3 x 2 moves the current cell from (5, 5) to the last cell left, (2,
        // 1).
        f.grid.setCurrentCell(5, 5);
        f.table.resize(3, 2);
        f.grid.refresh();
        QCOMPARE(f.grid.col(), 2);
        QCOMPARE(f.grid.row(), 1);
        RecordingCanvas canvas;
        QObject::disconnect(&f.grid, &StringGrid::drawingCell, nullptr, nullptr);
        QObject::connect(&f.grid, &StringGrid::drawingCell,
                         [](int, int, const PixelRect&, bool) {});
        f.grid.paintCells(canvas); // must not reach outside the model
    }

    void defaultDrawingLeavesRoomForLines()
    {
        TallyTable table(3, 3);
        table.setDefaultColWidth(50);
        table.setDefaultRowHeight(20);
        table.setCell(1, 1, "x");
        StringGrid grid;
        grid.setModel(&table);
        grid.resize(300, 200);
        // Without prepareGrid each cell sits after a one-pixel line: column 1 starts at 50 + 1 =
        // 51 and ends 50 later at 101. The default drawing draws the cell's text itself. After
        // prepareGrid the lines take no room and cells abut at 50 and 20.
        QCOMPARE(grid.cellRect(1, 1), (PixelRect{51, 21, 101, 41}));
        RecordingCanvas canvas;
        grid.paintCells(canvas);
        bool drewX = false;
        for (const auto& text : canvas.texts)
            drewX |= text.Text == "x";
        QVERIFY(drewX);
        prepareGrid(grid);
        QCOMPARE(grid.cellRect(1, 1), (PixelRect{50, 20, 100, 40}));
    }
};

QTEST_MAIN(StringGridTest)
#include "StringGridTest.moc"
