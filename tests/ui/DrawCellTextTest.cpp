#include "Gb.h"
#include "StringGrid.h"
#include "TallyTable.h"
#include "uStrGridOp.h"

#include <QImage>
#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(TRect)

namespace {
constexpr int kW = 65; // column width
constexpr int kH = 35; // row height

char* toStringRect(const TRect& r)
{
    return qstrdup(QStringLiteral("{%1,%2,%3,%4}")
                       .arg(r.Left)
                       .arg(r.Top)
                       .arg(r.Right)
                       .arg(r.Bottom)
                       .toLatin1()
                       .constData());
}

// A 3 x 2 grid drawn on a recording canvas whose font is 12 pixels high.
struct Fixture
{
    explicit Fixture(int cols = 3, int rows = 2, int rowHeight = kH) : table(cols, rows)
    {
        table.SetDefaultColWidth(kW);
        table.SetDefaultRowHeight(rowHeight);
        grid.SetModel(&table);
        PrepareGrid(grid);
        grid.SetCanvas(&canvas);
    }
    TRect Rect(int col, int row) const
    {
        return {col * kW, row * table.DefaultRowHeight(), (col + 1) * kW,
                (row + 1) * table.DefaultRowHeight()};
    }
    void Draw(int col, int row, int vAlign = DT_VCENTER)
    {
        DrawCellText(grid, col, row, Rect(col, row), 1, clBlack, RGB(1, 2, 3), clRed, 11, fsBold,
                     DT_CENTER, vAlign);
    }

    TallyTable table;
    StringGrid grid;
    RecordingCanvas canvas{12};
};
} // namespace

namespace QTest {
template <> char* toString(const TRect& r)
{
    return toStringRect(r);
}
} // namespace QTest

class DrawCellTextTest : public QObject
{
    Q_OBJECT

private slots:
    void oneLineIsCentredInsideLineAndMargin()
    {
        Fixture f;
        f.table.SetCell(1, 0, "Name");
        f.Draw(1, 0);
        QCOMPARE(f.canvas.fills.size(), size_t(2));
        QCOMPARE(f.canvas.fills[0].Rect, (TRect{65, 0, 130, 35}));
        QCOMPARE(f.canvas.fills[0].Color, clBlack);
        QCOMPARE(f.canvas.fills[1].Rect, (TRect{66, 1, 130, 35}));
        QCOMPARE(f.canvas.fills[1].Color, RGB(1, 2, 3));
        QCOMPARE(f.canvas.texts.size(), size_t(1));
        const auto& text = f.canvas.texts[0];
        QCOMPARE(text.Text, std::string("Name"));
        QCOMPARE(text.Rect, (TRect{67, 2, 129, 34}));
        QCOMPARE(text.Flags, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        QCOMPARE(text.Color, clRed);
        QCOMPARE(text.Size, 11);
        QCOMPARE(text.Style, fsBold);
    }

    // Every cell has a line on its left and top; only the last column adds one on its right
    // and only the last row one at its bottom.
    void linesCloseTheTableAllRound_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<TRect>("background");
        QTest::newRow("0,0") << 0 << 0 << TRect{1, 1, 65, 35};
        QTest::newRow("1,0") << 1 << 0 << TRect{66, 1, 130, 35};
        QTest::newRow("2,0 last column") << 2 << 0 << TRect{131, 1, 194, 35};
        QTest::newRow("0,1 last row") << 0 << 1 << TRect{1, 36, 65, 69};
        QTest::newRow("1,1 last row") << 1 << 1 << TRect{66, 36, 130, 69};
        QTest::newRow("2,1 last of both") << 2 << 1 << TRect{131, 36, 194, 69};
    }
    void linesCloseTheTableAllRound()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(TRect, background);
        Fixture f;
        f.Draw(col, row);
        QCOMPARE(f.canvas.fills[0].Rect, f.Rect(col, row));
        QCOMPARE(f.canvas.fills[1].Rect, background);
        const TRect inner{background.Left + 1, background.Top + 1, background.Right - 1,
                          background.Bottom - 1};
        QCOMPARE(f.canvas.texts[0].Rect, inner);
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
            << QByteArray("a\r\nb") << 35 << int(DT_VCENTER) << 2 + (32 - 24) / 2;
        QTest::newRow("two lines at the bottom")
            << QByteArray("a\r\nb") << 35 << int(DT_BOTTOM) << 34 - 24;
        QTest::newRow("two lines at the top") << QByteArray("a\r\nb") << 35 << int(DT_TOP) << 2;
        QTest::newRow("trailing break counts as a line")
            << QByteArray("a\r\n") << 35 << int(DT_VCENTER) << 2 + (32 - 24) / 2;
        // Text area 17 high, block 36: (17 - 36) / 2 = -9 (not -10).
        QTest::newRow("taller than the cell")
            << QByteArray("a\r\nb\r\nc") << 20 << int(DT_VCENTER) << 2 - 9;
    }
    void severalLinesArePlacedAsOneBlock()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, rowHeight);
        QFETCH(int, vAlign);
        QFETCH(int, top);
        Fixture f(3, 2, rowHeight);
        f.table.SetCell(1, 0, text.toStdString());
        f.Draw(1, 0, vAlign);
        const auto& drawn = f.canvas.texts.at(0);
        QCOMPARE(drawn.Text, text.toStdString());
        QCOMPARE(drawn.Flags, unsigned(DT_CENTER) + unsigned(vAlign));
        QCOMPARE(drawn.Rect, (TRect{67, top, 129, rowHeight - 1}));
        QCOMPARE(drawn.Clip, (TRect{67, 2, 129, rowHeight - 1}));
    }

    // Marker cells draw the cell they belong to over the whole merged area.
    void markersMergeWithTheirNeighbours_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("cells"); // row-major, UTF-8
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<TRect>("area");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<unsigned>("flags");
        const unsigned single = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        QTest::newRow("left once") << 3 << 1 << QStringList{"", "Name", "←"} << 2 << 0
                                   << TRect{65, 0, 195, 35} << "Name" << single;
        QTest::newRow("left twice") << 4 << 1 << QStringList{"", "Name", "←", "←"} << 3 << 0
                                    << TRect{65, 0, 260, 35} << "Name" << single;
        QTest::newRow("up once") << 2 << 3 << QStringList{"", "", "", "Name", "", "↑"} << 1 << 2
                                 << TRect{65, 35, 130, 105} << "Name" << single;
        QTest::newRow("left marker in column 0")
            << 2 << 1 << QStringList{"←", "x"} << 0 << 0 << TRect{0, 0, 65, 35} << "←" << single;
        QTest::newRow("up marker in row 0") << 2 << 2 << QStringList{"x", "↑", "", ""} << 1 << 0
                                            << TRect{65, 0, 130, 35} << "↑" << single;
        QTest::newRow("left walk stops at column 0") << 3 << 1 << QStringList{"←", "←", "←"} << 2
                                                     << 0 << TRect{0, 0, 195, 35} << "←" << single;
        // The marker cell's own text decides: a merged two-line text is drawn as one line.
        QTest::newRow("left of a two-line text")
            << 3 << 1 << QStringList{"", "a\r\nb", "←"} << 2 << 0 << TRect{65, 0, 195, 35}
            << "a\r\nb" << single;
        // After a left walk ends on "↑", the upward walk stays in the marker's own column.
        QTest::newRow("left then up in own column")
            << 3 << 2 << QStringList{"", "Top", "Own", "", "↑", "←"} << 2 << 1
            << TRect{65, 0, 195, 70} << "Own" << single;
    }
    void markersMergeWithTheirNeighbours()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QStringList, cells);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(TRect, area);
        QFETCH(QString, shown);
        QFETCH(unsigned, flags);
        Fixture f(cols, rows);
        for (int i = 0; i < cells.size(); ++i)
            f.table.SetCell(i % cols, i / cols, Gb(cells[i].toUtf8().constData()));
        f.Draw(col, row);
        QCOMPARE(f.canvas.fills[0].Rect, area);
        QCOMPARE(f.canvas.texts.at(0).Text, Gb(shown.toUtf8().constData()));
        QCOMPARE(f.canvas.texts.at(0).Flags, flags);
        // The text area is the merged area inside its line and margin.
        QCOMPARE(f.canvas.texts.at(0).Rect.Left, area.Left + 2);
        QCOMPARE(f.canvas.texts.at(0).Rect.Top, area.Top + 2);
    }

    void prepareGridKeepsRowSelectionAndDropsOnlyLines()
    {
        StringGrid grid;
        grid.SetOptions(StringGrid::goFixedVertLine | StringGrid::goFixedHorzLine |
                        StringGrid::goVertLine | StringGrid::goHorzLine | StringGrid::goRowSelect);
        QVERIFY(grid.DefaultDrawing());
        PrepareGrid(grid);
        QCOMPARE(grid.Options(), unsigned(StringGrid::goRowSelect));
        QVERIFY(!grid.DefaultDrawing());
    }

    // The painter canvas: "&&" draws one ampersand, "&x" underlines x and hides the "&", and
    // nothing is drawn outside the rectangle.
    void painterCanvasTakesAmpersandsAsPrefixAndClips()
    {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(14);
        auto render = [&](const std::string& text, const TRect& rect, bool viaCanvas) {
            QImage image(120, 40, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (viaCanvas) {
                QPainterCanvas canvas(painter, QPalette(), font);
                canvas.SetFontColor(clBlack);
                canvas.DrawText(text, rect, DT_LEFT | DT_TOP | DT_SINGLELINE);
            } else {
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(ToQRect(rect), Qt::AlignLeft | Qt::AlignTop,
                                 QString::fromStdString(text));
            }
            return image;
        };
        const TRect wide{0, 0, 120, 40};
        QCOMPARE(render("a&&b", wide, true), render("a&b", wide, false));
        QVERIFY(render("&x", wide, true) != render("&x", wide, false));
        QVERIFY(render("&x", wide, true) != render("x", wide, false));

        const TRect small{10, 5, 30, 20};
        const QImage clipped = render("WWWWWWWWWWWW", small, true);
        bool inkInside = false;
        for (int y = 0; y < clipped.height(); ++y)
            for (int x = 0; x < clipped.width(); ++x) {
                const bool ink = clipped.pixel(x, y) != qRgb(255, 255, 255);
                if (ToQRect(small).contains(x, y))
                    inkInside |= ink;
                else
                    QVERIFY2(!ink, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        QVERIFY(inkInside);
    }
};

QTEST_MAIN(DrawCellTextTest)
#include "DrawCellTextTest.moc"
