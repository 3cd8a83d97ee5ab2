#include "StringGrid.h"

#include "TallyTable.h"
#include "uStrGridOp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {
// A grid of cols x rows cells of 50 x 20 pixels in a 400 x 300 view, owner drawn, with every
// select-cell event recorded.
struct Fixture
{
    Fixture(int cols, int rows, unsigned extraOptions = 0) : table(cols, rows)
    {
        table.SetDefaultColWidth(50);
        table.SetDefaultRowHeight(20);
        grid.SetModel(&table);
        PrepareGrid(grid);
        grid.SetOptions(grid.Options() | extraOptions);
        grid.resize(400, 300);
        grid.show();
        grid.OnSelectCell = [this](int col, int row) {
            asked.push_back({col, row});
            return allow;
        };
    }
    QPoint Centre(int col, int row) const
    {
        const TRect r = grid.CellRect(col, row);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &event);
    }
    void Press(int col, int row)
    {
        Send(QEvent::MouseButtonPress, Centre(col, row), Qt::LeftButton);
    }
    void Release(int col, int row) { Send(QEvent::MouseButtonRelease, Centre(col, row), {}); }
    void DoubleClickPress(int col, int row)
    {
        Send(QEvent::MouseButtonDblClick, Centre(col, row), Qt::LeftButton);
    }
    void Move(int col, int row, Qt::MouseButtons held)
    {
        Send(QEvent::MouseMove, Centre(col, row), held);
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
    void pressSelectsEvenTheCurrentCellButNotTheSecondPressOfADoubleClick()
    {
        Fixture f(4, 4);
        f.Press(2, 1);
        f.Release(2, 1);
        f.Press(2, 1);
        f.Release(2, 1);
        f.DoubleClickPress(2, 1);
        f.Release(2, 1);
        QCOMPARE(f.asked, (Cells{{2, 1}, {2, 1}}));
        QCOMPARE(f.grid.Col(), 2);
        QCOMPARE(f.grid.Row(), 1);
    }

    void dragWithTheLeftButtonSelectsEachNewCell()
    {
        Fixture f(4, 4);
        f.Press(1, 1);
        f.Move(1, 1, Qt::LeftButton); // same cell: nothing new
        f.Move(2, 1, Qt::LeftButton);
        f.Move(0, 1, Qt::LeftButton); // heading cell: refused
        f.Release(0, 1);
        f.Move(3, 1, Qt::LeftButton); // after release: no drag
        f.Move(3, 2, {});
        QCOMPARE(f.asked, (Cells{{1, 1}, {2, 1}}));
        QCOMPARE(f.grid.Col(), 2);
        // The second press of a double click starts no drag either.
        f.DoubleClickPress(2, 1);
        f.Move(3, 3, Qt::LeftButton);
        QCOMPARE(f.asked.size(), size_t(2));
    }

    void headingCellsAndRefusedCellsAreNotSelected()
    {
        Fixture f(4, 4);
        f.Press(0, 2);
        f.Press(2, 0);
        f.Press(0, 0);
        QVERIFY(f.asked.empty());
        f.allow = false;
        f.Press(3, 3);
        QCOMPARE(f.asked, (Cells{{3, 3}}));
        QCOMPARE(f.grid.Col(), 1);
        QCOMPARE(f.grid.Row(), 1);
        QVERIFY(!f.grid.SelectCell(4, 1)); // outside the grid: not even asked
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
        f.grid.SetCurrentCell(2, 2);
        QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.asked, (Cells{{col, row}}));
        QCOMPARE(f.grid.Col(), col);
        QCOMPARE(f.grid.Row(), row);
    }

    void keysStopAtTheHeadingsAndTheEdges()
    {
        Fixture f(3, 3);
        QTest::keyClick(&f.grid, Qt::Key_Up);
        QTest::keyClick(&f.grid, Qt::Key_Left);
        f.grid.SetCurrentCell(2, 2);
        QTest::keyClick(&f.grid, Qt::Key_Down);
        QTest::keyClick(&f.grid, Qt::Key_Right);
        QVERIFY(f.asked.empty());
    }

    void rowSelectionMarksTheWholeRowExceptItsHeading()
    {
        Fixture f(4, 4, StringGrid::goRowSelect);
        f.Press(2, 2);
        std::vector<std::tuple<int, int, bool>> drawn;
        f.grid.OnDrawCell = [&](int col, int row, const TRect&, bool selected) {
            drawn.emplace_back(col, row, selected);
        };
        RecordingCanvas canvas;
        f.grid.PaintCells(canvas);
        QCOMPARE(drawn.size(), size_t(16));
        for (const auto& [col, row, selected] : drawn)
            QCOMPARE(selected, row == 2 && col > 0);
    }

    // Owner-drawn cells abut; the headings stay in place when the rest scrolls, and cells
    // scrolled away are neither drawn nor hit.
    void headingsStayWhileTheRestScrolls()
    {
        Fixture f(30, 40);
        std::vector<std::pair<int, int>> drawn;
        f.grid.OnDrawCell = [&](int col, int row, const TRect& rect, bool) {
            drawn.push_back({col, row});
            QCOMPARE(rect, f.grid.CellRect(col, row));
        };
        QCOMPARE(f.grid.CellRect(2, 3), (TRect{100, 60, 150, 80}));

        QVERIFY(f.grid.SelectCell(20, 30)); // scrolls it into view
        QVERIFY(f.grid.LeftCol() > 1);
        QVERIFY(f.grid.TopRow() > 1);
        const TRect target = f.grid.CellRect(20, 30);
        QVERIFY(target.Right <= f.grid.viewport()->width());
        QVERIFY(target.Bottom <= f.grid.viewport()->height());
        QCOMPARE(f.grid.CellRect(0, 0), (TRect{0, 0, 50, 20}));
        QCOMPARE(f.grid.CellRect(f.grid.LeftCol(), 0).Left, 50);
        QCOMPARE(f.grid.CellRect(0, f.grid.TopRow()).Top, 20);
        QCOMPARE(f.grid.CellRect(1, 1), TRect{});

        RecordingCanvas canvas;
        f.grid.PaintCells(canvas);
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
        QVERIFY(f.grid.MouseToCell(QPoint(10, 10), col, row));
        QCOMPARE(col, 0);
        QCOMPARE(row, 0);
        QVERIFY(f.grid.MouseToCell(QPoint(60, 30), col, row));
        QCOMPARE(col, f.grid.LeftCol());
        QCOMPARE(row, f.grid.TopRow());
    }

    // Scroll bars appear only while some cells are out of view, also for a grid that was laid
    // out while hidden.
    void scrollBarsOnlyWhenCellsAreOutOfView()
    {
        TallyTable table(20, 3);
        table.SetDefaultColWidth(50);
        table.SetDefaultRowHeight(20);
        StringGrid grid;
        grid.SetModel(&table);
        PrepareGrid(grid);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCoreApplication::processEvents();
        QVERIFY(grid.horizontalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isVisible());

        grid.hide();
        table.Resize(4, 3);
        grid.Refresh();
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCoreApplication::processEvents(); // the bars are shown or hidden on a queued signal
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isVisible());
        QCOMPARE(grid.LeftCol(), 1);
    }

    // A model that shrinks under the grid pulls the current cell back inside.
    void refreshKeepsTheCurrentCellInsideAShrunkenModel()
    {
        Fixture f(6, 6);
        f.grid.SetCurrentCell(5, 5);
        f.table.Resize(3, 2);
        f.grid.Refresh();
        QCOMPARE(f.grid.Col(), 2);
        QCOMPARE(f.grid.Row(), 1);
        RecordingCanvas canvas;
        f.grid.OnDrawCell = [](int, int, const TRect&, bool) {};
        f.grid.PaintCells(canvas); // must not reach outside the model
    }

    void defaultDrawingLeavesRoomForLines()
    {
        TallyTable table(3, 3);
        table.SetDefaultColWidth(50);
        table.SetDefaultRowHeight(20);
        table.SetCell(1, 1, "x");
        StringGrid grid;
        grid.SetModel(&table);
        grid.resize(300, 200);
        QCOMPARE(grid.CellRect(1, 1), (TRect{51, 21, 101, 41}));
        RecordingCanvas canvas;
        grid.PaintCells(canvas);
        bool drewX = false;
        for (const auto& text : canvas.texts)
            drewX |= text.Text == "x";
        QVERIFY(drewX);
        PrepareGrid(grid);
        QCOMPARE(grid.CellRect(1, 1), (TRect{50, 20, 100, 40}));
    }
};

QTEST_MAIN(StringGridTest)
#include "StringGridTest.moc"
