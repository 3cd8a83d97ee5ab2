/*
 * Tests drawCellText by drawing one cell of a small grid into a recording canvas and checking the
 * fills and text calls it records. Each test builds a Fixture, fills cells of the TallyTable model
 * behind a StringGrid, calls draw, then inspects canvas.fills and canvas.texts. The first fill
 * always covers the whole cell area in the line colour and the second is the background inside the
 * lines; the text rectangle sits one more pixel inside. Data-driven cases cover the closing lines
 * of the last column and row, vertical placement of multi-line blocks, and merging through marker
 * cells. The last two tests check prepareGrid's option changes and the real QPainter canvas's
 * ampersand handling and clipping.
 */
#include "Gb.h"
#include "GridPainting.h"
#include "RecordingCanvas.h"
#include "StringGrid.h"
#include "TallyTable.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Lets PixelRect be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(PixelRect)

namespace {
constexpr int kW = 65; // column width
constexpr int kH = 35; // row height

// Formats a rectangle as {left,top,right,bottom}; qstrdup allocates with new[], which QTest frees
// after printing a failed comparison.
char* toStringRect(const PixelRect& r)
{
    return qstrdup(QStringLiteral("{%1,%2,%3,%4}")
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.right)
                       .arg(r.bottom)
                       .toLatin1()
                       .constData());
}

// A 3 x 2 grid drawn on a recording canvas whose font is 12 pixels high.
struct Fixture
{
    // The default column width and row height go on the table, and the canvas is attached to the
    // grid, so every draw call records into this fixture's canvas.
    explicit Fixture(int cols = 3, int rows = 2, int rowHeight = kH) : table(cols, rows)
    {
        table.setDefaultColWidth(kW);
        table.setDefaultRowHeight(rowHeight);
        grid.setModel(&table);
        prepareGrid(grid);
        grid.setCanvas(&canvas);
    }
    // Cells tile edge to edge, so right and bottom equal the next cell's left and top; with
    // 35-pixel rows, cell (1,0) is {65,0,130,35}.
    PixelRect rect(int col, int row) const
    {
        return {col * kW, row * table.defaultRowHeight(), (col + 1) * kW,
                (row + 1) * table.defaultRowHeight()};
    }
    // Only vertical alignment varies; black lines, an rgb(1,2,3) background, red 11-point bold
    // text and horizontal centring are what the first test checks for.
    void draw(int col, int row, int vAlign = kAlignVCenter)
    {
        drawCellText(grid, col, row, rect(col, row), 1, kBlack, rgb(1, 2, 3), kRed, 11, kBold,
                     kAlignHCenter, vAlign);
    }

    TallyTable table;
    StringGrid grid;
    // Each text line measures 12 pixels high, which the multi-line expectations rely on.
    RecordingCanvas canvas{12};
};
} // namespace

namespace QTest {
// Makes QCOMPARE print both PixelRects when a comparison fails.
template <> char* toString(const PixelRect& r)
{
    return toStringRect(r);
}
} // namespace QTest

class DrawCellTextTest : public QObject
{
    Q_OBJECT

private slots:
    // For cell (1,0) the background starts one pixel in at left and top, and the text area is one
    // pixel further in on every side: {67,2,129,34}. A single line also gets kSingleLine added to
    // the alignment flags.
    void oneLineIsCentredInsideLineAndMargin()
    {
        Fixture f;
        f.table.setCell(1, 0, "Name");
        f.draw(1, 0);
        QCOMPARE(f.canvas.fills.size(), size_t(2));
        QCOMPARE(f.canvas.fills[0].rect, (PixelRect{65, 0, 130, 35}));
        QCOMPARE(f.canvas.fills[0].color, kBlack);
        QCOMPARE(f.canvas.fills[1].rect, (PixelRect{66, 1, 130, 35}));
        QCOMPARE(f.canvas.fills[1].color, rgb(1, 2, 3));
        QCOMPARE(f.canvas.texts.size(), size_t(1));
        const auto& text = f.canvas.texts[0];
        QCOMPARE(text.Text, std::string("Name"));
        QCOMPARE(text.rect, (PixelRect{67, 2, 129, 34}));
        QCOMPARE(text.flags, kAlignHCenter | kAlignVCenter | kSingleLine);
        QCOMPARE(text.color, kRed);
        QCOMPARE(text.size, 11);
        QCOMPARE(text.Style, kBold);
    }

    // Every cell has a line on its left and top; only the last column adds one on its right
    // and only the last row one at its bottom.
    void linesCloseTheTableAllRound_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<PixelRect>("background");
        // Cell (0,0) is {0,0,65,35}; its left and top lines push the background to {1,1}, and
        // right and bottom stay at the cell edge.
        QTest::newRow("0,0") << 0 << 0 << PixelRect{1, 1, 65, 35};
        QTest::newRow("1,0") << 1 << 0 << PixelRect{66, 1, 130, 35};
        // Cell {130,0,195,35} gains the closing right line, so the background ends at 194 instead
        // of 195.
        QTest::newRow("2,0 last column") << 2 << 0 << PixelRect{131, 1, 194, 35};
        // Cell {0,35,65,70} gains the closing bottom line, so the background ends at 69.
        QTest::newRow("0,1 last row") << 0 << 1 << PixelRect{1, 36, 65, 69};
        QTest::newRow("1,1 last row") << 1 << 1 << PixelRect{66, 36, 130, 69};
        QTest::newRow("2,1 last of both") << 2 << 1 << PixelRect{131, 36, 194, 69};
    }
    void linesCloseTheTableAllRound()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(PixelRect, background);
        Fixture f;
        f.draw(col, row);
        QCOMPARE(f.canvas.fills[0].rect, f.rect(col, row));
        QCOMPARE(f.canvas.fills[1].rect, background);
        // The text area is the background shrunk by one pixel on each side, whichever lines were
        // drawn.
        const PixelRect inner{background.left + 1, background.top + 1, background.right - 1,
                              background.bottom - 1};
        QCOMPARE(f.canvas.texts[0].rect, inner);
    }

    // Several lines are placed as one block by moving the top edge; the division truncates
    // toward zero, so a block taller than the cell starts above it and is clipped to the cell.
    void severalLinesArePlacedAsOneBlock_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("vAlign");
        QTest::addColumn<int>("top");
        // Cell (1,0): the text area is x 67..129, y 2..rowHeight-1; lines are 12 high.
        QTest::newRow("two lines centred")
            << QByteArray("a\r\nb") << 35 << int(kAlignVCenter) << 2 + (32 - 24) / 2;
        // The text area ends at 34 and two 12-pixel lines take 24, so the block starts at 10.
        QTest::newRow("two lines at the bottom")
            << QByteArray("a\r\nb") << 35 << int(kAlignBottom) << 34 - 24;
        QTest::newRow("two lines at the top") << QByteArray("a\r\nb") << 35 << int(kAlignTop) << 2;
        // "a\r\n" measures two lines, so it lands where "a\r\nb" does: 2 + (32 - 24) / 2 = 6.
        QTest::newRow("trailing break counts as a line")
            << QByteArray("a\r\n") << 35 << int(kAlignVCenter) << 2 + (32 - 24) / 2;
        // Text area 17 high, block 36: (17 - 36) / 2 = -9 (not -10).
        QTest::newRow("taller than the cell")
            << QByteArray("a\r\nb\r\nc") << 20 << int(kAlignVCenter) << 2 - 9;
    }
    void severalLinesArePlacedAsOneBlock()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, rowHeight);
        QFETCH(int, vAlign);
        QFETCH(int, top);
        Fixture f(3, 2, rowHeight);
        f.table.setCell(1, 0, text.toStdString());
        f.draw(1, 0, vAlign);
        const auto& drawn = f.canvas.texts.at(0);
        QCOMPARE(drawn.Text, text.toStdString());
        // Multi-line text gets no kSingleLine, only the two alignment flags.
        QCOMPARE(drawn.flags, unsigned(kAlignHCenter) + unsigned(vAlign));
        // The rectangle runs from the computed top to the text area's bottom, while the clip stays
        // at the text area. In the tall case the top is -7 but the clip still starts at 2.
        QCOMPARE(drawn.rect, (PixelRect{67, top, 129, rowHeight - 1}));
        QCOMPARE(drawn.clip, (PixelRect{67, 2, 129, rowHeight - 1}));
    }

    // Marker cells draw the cell they belong to over the whole merged area.
    void markersMergeWithTheirNeighbours_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("cells"); // row-major, UTF-8
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<PixelRect>("area");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<unsigned>("flags");
        const unsigned single = kAlignHCenter | kAlignVCenter | kSingleLine;
        // The "←" in column 2 joins "Name" in column 1, so the area spans x 65..195 and shows
        // "Name".
        QTest::newRow("left once") << 3 << 1 << QStringList{"", "Name", "←"} << 2 << 0
                                   << PixelRect{65, 0, 195, 35} << "Name" << single;
        QTest::newRow("left twice") << 4 << 1 << QStringList{"", "Name", "←", "←"} << 3 << 0
                                    << PixelRect{65, 0, 260, 35} << "Name" << single;
        QTest::newRow("up once") << 2 << 3 << QStringList{"", "", "", "Name", "", "↑"} << 1 << 2
                                 << PixelRect{65, 35, 130, 105} << "Name" << single;
        // A left marker in column 0 has nothing to join, so it is drawn as its own text in its own
        // cell.
        QTest::newRow("left marker in column 0") << 2 << 1 << QStringList{"←", "x"} << 0 << 0
                                                 << PixelRect{0, 0, 65, 35} << "←" << single;
        QTest::newRow("up marker in row 0") << 2 << 2 << QStringList{"x", "↑", "", ""} << 1 << 0
                                            << PixelRect{65, 0, 130, 35} << "↑" << single;
        // The walk passes two markers and halts at column 0, showing that cell's "←" over all
        // three columns.
        QTest::newRow("left walk stops at column 0")
            << 3 << 1 << QStringList{"←", "←", "←"} << 2 << 0 << PixelRect{0, 0, 195, 35} << "←"
            << single;
        // The marker cell's own text decides: a merged two-line text is drawn as one line.
        QTest::newRow("left of a two-line text")
            << 3 << 1 << QStringList{"", "a\r\nb", "←"} << 2 << 0 << PixelRect{65, 0, 195, 35}
            << "a\r\nb" << single;
        // After a left walk ends on "↑", the upward walk stays in the marker's own column.
        QTest::newRow("left then up in own column")
            << 3 << 2 << QStringList{"", "Top", "Own", "", "↑", "←"} << 2 << 1
            << PixelRect{65, 0, 195, 70} << "Own" << single;
    }
    void markersMergeWithTheirNeighbours()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QStringList, cells);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(PixelRect, area);
        QFETCH(QString, shown);
        QFETCH(unsigned, flags);
        Fixture f(cols, rows);
        for (int i = 0; i < cells.size(); ++i)
            f.table.setCell(i % cols, i / cols, gb(cells[i].toUtf8().constData()));
        f.draw(col, row);
        // The line fill is the first fill, so it gives the full merged area.
        QCOMPARE(f.canvas.fills[0].rect, area);
        QCOMPARE(f.canvas.texts.at(0).Text, gb(shown.toUtf8().constData()));
        QCOMPARE(f.canvas.texts.at(0).flags, flags);
        // The text area is the merged area inside its line and margin.
        QCOMPARE(f.canvas.texts.at(0).rect.left, area.left + 2);
        QCOMPARE(f.canvas.texts.at(0).rect.top, area.top + 2);
    }

    // prepareGrid clears the four grid-line options, keeps RowSelect and turns default drawing
    // off.
    void prepareGridKeepsRowSelectionAndDropsOnlyLines()
    {
        StringGrid grid;
        grid.setOptions(StringGrid::FixedVertLine | StringGrid::FixedHorzLine |
                        StringGrid::VertLine | StringGrid::HorzLine | StringGrid::RowSelect);
        QVERIFY(grid.defaultDrawing());
        prepareGrid(grid);
        QCOMPARE(grid.options(), unsigned(StringGrid::RowSelect));
        QVERIFY(!grid.defaultDrawing());
    }

    // The painter canvas: "&&" draws one ampersand, "&x" underlines x and hides the "&", and
    // nothing is drawn outside the rectangle.
    void painterCanvasTakesAmpersandsAsPrefixAndClips()
    {
        // Both render paths use this same font, so comparisons are like for like.
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(14);
        // Renders into a fresh white 120 x 40 image, either through QPainterCanvas or through a
        // plain QPainter::drawText, which shows ampersands literally.
        auto render = [&](const std::string& text, const PixelRect& rect, bool viaCanvas) {
            QImage image(120, 40, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (viaCanvas) {
                QPainterCanvas canvas(painter, QPalette(), font);
                canvas.setFontColor(kBlack);
                canvas.drawText(text, rect, kAlignLeft | kAlignTop | kSingleLine);
            } else {
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(toQRect(rect), Qt::AlignLeft | Qt::AlignTop,
                                 QString::fromStdString(text));
            }
            return image;
        };
        const PixelRect wide{0, 0, 120, 40};
        // A doubled ampersand through the canvas must match one literal ampersand drawn directly.
        QCOMPARE(render("a&&b", wide, true), render("a&b", wide, false));
        // "&x" through the canvas differs from the literal "&x" because the ampersand is hidden,
        // and from a plain "x" because of the underline.
        QVERIFY(render("&x", wide, true) != render("&x", wide, false));
        QVERIFY(render("&x", wide, true) != render("x", wide, false));

        // A string far wider than this small rectangle; every pixel outside it must stay white.
        const PixelRect small{10, 5, 30, 20};
        const QImage clipped = render("WWWWWWWWWWWW", small, true);
        bool inkInside = false;
        for (int y = 0; y < clipped.height(); ++y)
            for (int x = 0; x < clipped.width(); ++x) {
                const bool ink = clipped.pixel(x, y) != qRgb(255, 255, 255);
                if (toQRect(small).contains(x, y))
                    inkInside |= ink;
                else
                    QVERIFY2(!ink, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        // Some ink must land inside, so clipping has not suppressed the text entirely.
        QVERIFY(inkInside);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here and
// QTEST_MAIN supplies main.
QTEST_MAIN(DrawCellTextTest)
#include "DrawCellTextTest.moc"
