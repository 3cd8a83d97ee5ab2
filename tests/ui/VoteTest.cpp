/*
 * Drives the ballot window TVoteFrm over a tally table of candidates A, B and C and options o1 to
 * o4, through its grid and its buttons. doc_ holds the ballots as records of a position and one
 * chosen option per candidate, 0 for none; "5-2-0-4" is ballot 5 with A on option 2 and C on
 * option 4. init rebuilds the table, document, scripted prompter and window before each test;
 * cleanup fails a test that leaves a scripted answer unused. Marks reads the grid back as the
 * (option, candidate) cells holding kMark. Position B + 1, one past the B stored ballots, is the
 * new ballot being keyed.
 */
#include "Vote.h"

#include "Charset.h"
#include "ComVar.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "TallyTable.h"
#include "uStrGridOp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace {

// The text the window writes into a marked option cell. Marks and the colour test look cells up by
// it.
const std::string kMark = "\xA1\xCC"; // √

using Cells = QList<QPoint>; // (option column, candidate row) of each mark
using Records = std::vector<std::string>;

} // namespace

// These declarations let QFETCH carry the Records and std::string columns of the data tables.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(std::string)

// The ballot window over a survey of three candidates and four options, driven through its
// grid (mouse presses, drags, arrow keys) and its buttons.
class VoteTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensAtTheNewBallot();
    void adding_data();
    void adding();
    void dragMovesTheMarkAlongARow();
    void keyingABallotWithTheKeyboardOnly();
    void confirmingAStoredBallot();
    void deleting_data();
    void deleting();
    void goingToAPosition_data();
    void goingToAPosition();
    void readOnlyTogglesOnScreenOnly();
    void storedRecordsAreShown_data();
    void storedRecordsAreShown();
    void damagedRecordIsReportedAndWindowStaysUsable();
    void setUpFollowsTheTableOnEveryShowing();
    void cellsAreDrawnInTheirColours();

private:
    void Show();
    void Click(int col, int row);
    void Press(QAbstractButton* button);
    Cells Marks() const;
    QString Status(int count, int position) const;

    TallyTable table_;
    TSurveyDocument doc_;
    ScriptedPrompter prompter_;
    std::unique_ptr<TVoteFrm> window_;
};

void VoteTest::init()
{
    table_ = TallyTable();
    // The corner text is set before LayOutTallyTable, and onOpensAtTheNewBallot expects it copied
    // into the grid's corner.
    table_.SetCell(0, 0, std::string(kCornerText));
    LayOutTallyTable(table_, {"A", "B", "C"}, {"o1", "o2", "o3", "o4"}, 65, 35);
    doc_ = TSurveyDocument();
    doc_.Table = &table_;
    doc_.CanModify = true;
    doc_.TallyStale = true; // set-up clears it
    prompter_ = ScriptedPrompter();
    // A fresh window per test, built over the prompter and the document it reads and writes.
    window_ = std::make_unique<TVoteFrm>(prompter_, nullptr, doc_);
}

void VoteTest::cleanup()
{
    // Every answer a test scripts must be used, so an unexpected missing prompt fails the test
    // that expected it.
    QVERIFY2(prompter_.Finished(), "a scripted answer was not used");
    window_.reset();
}

void VoteTest::Show()
{
    window_->show();
    window_->activateWindow();
    // Waiting for activation makes the keys sent to SG1 reach it, since the grid takes the focus
    // when the window opens.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void VoteTest::Click(int col, int row)
{
    const TRect r = window_->SG1->CellRect(col, row);
    QTest::mouseClick(window_->SG1->viewport(), Qt::LeftButton, {},
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

void VoteTest::Press(QAbstractButton* button)
{
    // A click on a disabled button does nothing, so the test checks the button is enabled before
    // pressing it.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

Cells VoteTest::Marks() const
{
    Cells marks;
    const TallyTable& cells = *window_->SG1->Model();
    // Only option cells below and right of the headings are scanned. Any text other than the mark
    // becomes (-1, -1), so it makes the comparison fail.
    for (int row = 1; row < cells.RowCount(); ++row)
        for (int col = 1; col < cells.ColCount(); ++col) {
            const std::string& text = cells.Cell(col, row);
            if (text == kMark)
                marks.append(QPoint(col, row));
            else if (!text.empty())
                marks.append(QPoint(-1, -1)); // anything else in an option cell is a fault
        }
    return marks;
}

QString VoteTest::Status(int count, int position) const
{
    return QStringLiteral(" 已添加 %1 票，当前位置：%2").arg(count).arg(position);
}

void VoteTest::opensAtTheNewBallot()
{
    Show();
    QCOMPARE(window_->StatusText(), Status(0, 1));
    QCOMPARE(window_->CurrentPosition(), 1);
    QVERIFY(Marks().isEmpty());
    QVERIFY(window_->BtnAdd->isEnabled());
    QVERIFY(!window_->BtnDel->isEnabled());
    QVERIFY(!window_->BtnPrev->isEnabled());
    QVERIFY(!window_->BtnNext->isEnabled());
    QVERIFY(!window_->SB_Save->isEnabled());
    QVERIFY(!doc_.TallyStale);
    QVERIFY(!doc_.Modified);
    QCOMPARE(window_->windowTitle(), QStringLiteral("统计票数"));
    QCOMPARE(QApplication::focusWidget(), window_->SG1);

    // The grid copies the headings without the total column.
    const TallyTable& cells = *window_->SG1->Model();
    // The grid has the heading column plus four options (5 columns) and the heading row plus three
    // candidates (4 rows); the table's total column is left out.
    QCOMPARE(cells.ColCount(), 5);
    QCOMPARE(cells.RowCount(), 4);
    QCOMPARE(cells.Cell(0, 0), std::string(kCornerText));
    QCOMPARE(cells.Cell(4, 0), std::string("o4"));
    QCOMPARE(cells.Cell(0, 3), std::string("C"));
}

void VoteTest::adding_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<Cells>("clicks");
    QTest::addColumn<QList<int>>("keys"); // pressed on the grid after the clicks
    QTest::addColumn<std::string>("stored");

    // Four stored ballots make the new one position 5, so the clicks at (2, 1) and (4, 3) are
    // stored as 5-2-0-4.
    const Records four{"1-0-0-0", "2-0-0-0", "3-0-0-0", "4-0-0-0"};
    QTest::newRow("no marks") << Records{} << Cells{} << QList<int>{} << std::string("1-0-0-0");
    QTest::newRow("two marks at position 5")
        << four << Cells{{2, 1}, {4, 3}} << QList<int>{} << std::string("5-2-0-4");
    QTest::newRow("same cell twice clears the row")
        << Records{} << Cells{{2, 1}, {2, 1}} << QList<int>{} << std::string("1-0-0-0");
    // A row holds one mark: clicking (3, 2) after (1, 2) moves B's mark to option 3.
    QTest::newRow("second cell of a row wins")
        << Records{} << Cells{{1, 2}, {3, 2}} << QList<int>{} << std::string("1-0-3-0");
    // The click marks A on option 1. Right moves to (2, 1) and marks it, replacing option 1. Down
    // moves to (2, 2) and marks B on option 2, giving 1-2-2-0.
    QTest::newRow("arrow keys toggle the cells they reach")
        << Records{} << Cells{{1, 1}} << QList<int>{Qt::Key_Right, Qt::Key_Down}
        << std::string("1-2-2-0");
}

void VoteTest::adding()
{
    QFETCH(Records, before);
    QFETCH(Cells, clicks);
    QFETCH(QList<int>, keys);
    QFETCH(std::string, stored);

    doc_.Ballots = before;
    Show();
    for (const QPoint& cell : clicks)
        Click(cell.x(), cell.y());
    for (int key : keys)
        QTest::keyClick(window_->SG1, Qt::Key(key));
    QVERIFY(!window_->SB_Save->isEnabled()); // toggling at the new ballot stores nothing
    QCOMPARE(doc_.Ballots.size(), before.size());
    Press(window_->BtnAdd);

    Records expected = before;
    expected.push_back(stored);
    QCOMPARE(doc_.Ballots, expected);
    QVERIFY(doc_.Modified);
    QVERIFY(doc_.TallyStale);
    const int count = int(expected.size());
    // After adding, the window moves on to the next new ballot, B + 1, with an empty grid.
    QCOMPARE(window_->CurrentPosition(), count + 1);
    QCOMPARE(window_->StatusText(), Status(count, count + 1));
    QVERIFY(Marks().isEmpty());
    QVERIFY(window_->BtnPrev->isEnabled());
}

void VoteTest::dragMovesTheMarkAlongARow()
{
    Show();
    const auto centre = [this](int col, int row) {
        const TRect r = window_->SG1->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    QWidget* viewport = window_->SG1->viewport();
    // The press alone marks (1, 2). Each move into a new cell of the row moves the mark there, so
    // it ends at (3, 2).
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1, 2));
    QCOMPARE(Marks(), (Cells{{1, 2}}));
    QTest::mouseMove(viewport, centre(1, 2) + QPoint(3, 0)); // within the same cell: no toggle
    QTest::mouseMove(viewport, centre(2, 2));
    QTest::mouseMove(viewport, centre(3, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(3, 2));
    QTest::mouseMove(viewport, centre(4, 2)); // button up: moving selects nothing
    QCOMPARE(Marks(), (Cells{{3, 2}}));
}

void VoteTest::keyingABallotWithTheKeyboardOnly()
{
    Show();
    // Down marks the cell it reaches, B on option 1, which is stored as 1-0-1-0. Escape does not
    // close the window.
    QTest::keyClick(window_->SG1, Qt::Key_Down); // from (1, 1) to (1, 2)
    QTest::keyClick(window_->SG1, Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    QTest::keyClick(window_->SG1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window_->BtnAdd);
    QTest::keyClick(window_->BtnAdd, Qt::Key_Space);
    QCOMPARE(doc_.Ballots, Records{"1-0-1-0"});
}

void VoteTest::confirmingAStoredBallot()
{
    doc_.Ballots = {"1-1-0-0", "2-4-4-4"};
    Show();
    // Opening at the new ballot (position 3), two steps back show ballot 1, 1-1-0-0.
    Press(window_->BtnPrev);
    Press(window_->BtnPrev);
    QCOMPARE(Marks(), (Cells{{1, 1}}));

    // A toggle enables "确定"; with the marks back as stored, confirming changes nothing.
    Click(1, 1);
    QVERIFY(window_->SB_Save->isEnabled());
    Click(1, 1);
    Press(window_->SB_Save);
    QVERIFY(!window_->SB_Save->isEnabled());
    QCOMPARE(doc_.Ballots, (Records{"1-1-0-0", "2-4-4-4"}));
    QVERIFY(!doc_.Modified);
    QVERIFY(!doc_.TallyStale);

    // Adding B on option 3 and confirming rewrites ballot 1 as 1-1-3-0 and marks the document and
    // the tally stale.
    Click(3, 2);
    Press(window_->SB_Save);
    QCOMPARE(doc_.Ballots, (Records{"1-1-3-0", "2-4-4-4"}));
    QVERIFY(doc_.Modified);
    QVERIFY(doc_.TallyStale);

    // Marks toggled and not confirmed are dropped when moving on.
    Click(2, 3);
    Press(window_->BtnNext);
    Press(window_->BtnPrev);
    QCOMPARE(Marks(), (Cells{{1, 1}, {3, 2}}));
    QCOMPARE(doc_.Ballots[0], std::string("1-1-3-0"));
}

void VoteTest::deleting_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Records>("after");
    QTest::addColumn<Cells>("shown");

    // Deleting position 2 shows the ballot that moves up, 3-3-0-0, with its mark at (3, 1).
    // Deleting position 3, the last, leaves position 3 as the new ballot with Add enabled.
    // Answering no keeps all three.
    QTest::newRow("middle") << 2 << true << Records{"1-1-0-0", "3-3-0-0"} << Cells{{3, 1}};
    QTest::newRow("last") << 3 << true << Records{"1-1-0-0", "2-2-0-0"} << Cells{};
    QTest::newRow("answered no") << 2 << false << Records{"1-1-0-0", "2-2-0-0", "3-3-0-0"}
                                 << Cells{{2, 1}};
}

void VoteTest::deleting()
{
    QFETCH(int, position);
    QFETCH(bool, yes);
    QFETCH(Records, after);
    QFETCH(Cells, shown);

    doc_.Ballots = {"1-1-0-0", "2-2-0-0", "3-3-0-0"};
    Show();
    // The position box and SpeedButton1 move the window to the ballot to delete.
    window_->EdPg->setText(QString::number(position));
    Press(window_->SpeedButton1);
    // The yes/no answer is queued before the press because the question is asked while the delete
    // runs.
    prompter_.AnswerYesNo(yes);
    Press(window_->BtnDel);

    QCOMPARE(prompter_.LastAsked().text,
             QStringLiteral("你确实要删除编号为[%1]的选票吗？").arg(position));
    QCOMPARE(doc_.Ballots, after); // the ballot behind keeps its number until stored again
    QCOMPARE(doc_.Modified, yes);
    QCOMPARE(doc_.TallyStale, yes);
    QCOMPARE(window_->CurrentPosition(), position);
    QCOMPARE(window_->StatusText(), Status(int(after.size()), position));
    QCOMPARE(Marks(), shown);
    const bool atNewBallot = position > int(after.size());
    QCOMPARE(window_->BtnAdd->isEnabled(), atNewBallot);
    QCOMPARE(window_->BtnDel->isEnabled(), !atNewBallot);
}

void VoteTest::goingToAPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");

    // Three ballots, starting from position 1.
    QTest::newRow("a stored ballot") << "2" << 2;
    QTest::newRow("the new ballot, B + 1") << "4" << 4;
    QTest::newRow("zero is ignored") << "0" << 1;
    QTest::newRow("B + 2 is ignored") << "5" << 1;
    QTest::newRow("negative is ignored") << "-1" << 1;
    QTest::newRow("letters are ignored") << "abc" << 1;
    QTest::newRow("empty is ignored") << "" << 1;
    QTest::newRow("too big for a number") << "99999999999" << 1;
}

void VoteTest::goingToAPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);

    doc_.Ballots = {"1-1-0-0", "2-2-0-0", "3-3-0-0"};
    Show();
    window_->EdPg->setText("1");
    Press(window_->SpeedButton1);
    QCOMPARE(window_->CurrentPosition(), 1);

    window_->EdPg->setText(text);
    Press(window_->SpeedButton1);
    // Enter in the box does not jump, and the box keeps the text as typed.
    QTest::keyClick(window_->EdPg, Qt::Key_Return); // Enter does nothing
    QCOMPARE(window_->CurrentPosition(), position);
    QCOMPARE(window_->StatusText(), Status(3, position));
    QCOMPARE(window_->EdPg->text(), text);
    QVERIFY(window_->isVisible());
}

void VoteTest::readOnlyTogglesOnScreenOnly()
{
    doc_.CanModify = false;
    doc_.Ballots = {"1-1-0-0", "2-2-0-0"};
    Show();
    // A read-only document disables Add and Delete. Clicks still move marks on screen, but Confirm
    // stays disabled, so nothing reaches the ballots.
    QVERIFY(!window_->BtnAdd->isEnabled());
    QVERIFY(!window_->BtnDel->isEnabled());
    Click(1, 1);
    QCOMPARE(Marks(), (Cells{{1, 1}}));

    Press(window_->BtnPrev);
    QCOMPARE(Marks(), (Cells{{2, 1}}));
    QVERIFY(!window_->BtnDel->isEnabled());
    Click(4, 3);
    QCOMPARE(Marks(), (Cells{{2, 1}, {4, 3}}));
    QVERIFY(!window_->SB_Save->isEnabled());

    Press(window_->BtnClose);
    QVERIFY(!window_->isVisible());
    QCOMPARE(doc_.Ballots, (Records{"1-1-0-0", "2-2-0-0"}));
    QVERIFY(!doc_.Modified);
    QVERIFY(!doc_.TallyStale);
}

void VoteTest::storedRecordsAreShown_data()
{
    QTest::addColumn<std::string>("record");
    QTest::addColumn<Cells>("shown");

    // With four options a record needs five fields: a position and four choices. Empty fields from
    // extra hyphens are skipped. Four or six fields show no marks. A choice of 5 is outside the
    // four options and is dropped, so only C's option 1 shows.
    QTest::newRow("N + 1 fields") << std::string("7-2-0-4") << Cells{{2, 1}, {4, 3}};
    QTest::newRow("extra hyphens") << std::string("-7--2-0-4-") << Cells{{2, 1}, {4, 3}};
    QTest::newRow("N fields") << std::string("7-2-4") << Cells{};
    QTest::newRow("N + 2 fields") << std::string("7-2-0-4-1") << Cells{};
    QTest::newRow("option out of range") << std::string("7-5-0-1") << Cells{{1, 3}};
    QTest::newRow("empty record") << std::string() << Cells{};
}

void VoteTest::storedRecordsAreShown()
{
    QFETCH(std::string, record);
    QFETCH(Cells, shown);

    doc_.Ballots = {record};
    Show();
    Press(window_->BtnPrev);
    QCOMPARE(Marks(), shown);
    // Showing a record never rewrites it, well formed or not.
    QCOMPARE(doc_.Ballots, Records{record});
}

void VoteTest::damagedRecordIsReportedAndWindowStaysUsable()
{
    doc_.Ballots = {"1-1-0-0", "2-x-0-0", "3-3-0-0"};
    Show();
    // The first step back shows ballot 3. The second reaches 2-x-0-0, whose field "x" fails to
    // parse; the error is shown, the window stays at position 2 and no marks appear.
    Press(window_->BtnPrev);
    prompter_.ExpectError();
    Press(window_->BtnPrev);
    QCOMPARE(prompter_.LastAsked().text, QStringLiteral("'x' is not a valid integer value"));
    QCOMPARE(window_->CurrentPosition(), 2);
    QCOMPARE(window_->StatusText(), Status(3, 2));
    QVERIFY(Marks().isEmpty());

    // Deleting the ballot in front of it still deletes and marks the document changed, although
    // showing the damaged ballot that moves up fails again.
    Press(window_->BtnPrev);
    QCOMPARE(Marks(), (Cells{{1, 1}}));
    prompter_.AnswerYesNo(true);
    prompter_.ExpectError();
    Press(window_->BtnDel);
    QCOMPARE(doc_.Ballots, (Records{"2-x-0-0", "3-3-0-0"}));
    QVERIFY(doc_.Modified);
    QVERIFY(doc_.TallyStale);

    // Position 2 now holds 3-3-0-0, shown as the mark (3, 1).
    Press(window_->BtnNext);
    QCOMPARE(Marks(), (Cells{{3, 1}}));
}

void VoteTest::setUpFollowsTheTableOnEveryShowing()
{
    Show();
    Click(2, 2);
    Press(window_->BtnClose);

    // While the window is closed the table is laid out anew with two candidates and two options.
    // The next showing rebuilds the grid from it, clears TallyStale, and opens at position 2, the
    // new ballot after the one stored record.
    LayOutTallyTable(table_, {"A", "B"}, {"x", "y"}, 80, 40);
    doc_.Ballots = {"1-2-1"};
    doc_.TallyStale = true;
    Show();
    QVERIFY(!doc_.TallyStale);
    QCOMPARE(window_->CurrentPosition(), 2);
    QVERIFY(Marks().isEmpty());
    const TallyTable& cells = *window_->SG1->Model();
    QCOMPARE(cells.ColCount(), 3);
    QCOMPARE(cells.RowCount(), 3);
    QCOMPARE(cells.Cell(2, 0), std::string("y"));

    // The confirm button covers the corner cell inside its lines: the grid sits two pixels in,
    // each cell has its line on the left and top.
    QCOMPARE(window_->SG1->pos(), QPoint(2, 2));
    QCOMPARE(window_->SG1->CellRect(0, 0), (TRect{0, 0, 80, 40}));
    QCOMPARE(window_->Pan_Save->geometry(), QRect(3, 3, 79, 39));
    QCOMPARE(window_->SB_Save->geometry(), QRect(0, 0, 78, 38));
    QCOMPARE(window_->SB_Save->text(), QStringLiteral("确定"));
    QVERIFY(window_->Pan_Save->isVisible());

    Press(window_->BtnPrev);
    // Record 1-2-1 marks A on option 2 at (2, 1) and B on option 1 at (1, 2).
    QCOMPARE(Marks(), (Cells{{2, 1}, {1, 2}}));
}

void VoteTest::cellsAreDrawnInTheirColours()
{
    doc_.Ballots = {"1-2-0-0"};
    Show();
    Press(window_->BtnPrev);
    StringGrid& grid = *window_->SG1;
    grid.SetCurrentCell(4, 3);

    RecordingCanvas canvas;
    grid.PaintCells(canvas);
    // Finds the first drawn text equal to the given string, or null when none was drawn.
    const auto textAt = [&canvas](const std::string& text) -> const RecordingCanvas::Text* {
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.Text == text)
                return &t;
        return nullptr;
    };
    // Matches the fill whose top-left corner is one pixel up and left of the text rectangle. When
    // no fill matches, the fixed fallback colour is returned.
    const auto fillUnder = [&canvas](const TRect& textRect) {
        // The background is the fill just inside the cell's lines, around the text margin.
        for (const RecordingCanvas::Fill& f : canvas.fills)
            if (f.Rect.Left == textRect.Left - 1 && f.Rect.Top == textRect.Top - 1)
                return f.Color;
        return TColor(0x12345678);
    };

    const RecordingCanvas::Text* mark = textAt(kMark);
    QVERIFY(mark);
    QCOMPARE(mark->Color, clRed);
    // The mark is drawn red, centred on one line. Its rectangle is inset two pixels at the left
    // and top and one at the right and bottom of cell (2, 1).
    QCOMPARE(mark->Flags, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const TRect markCell = grid.CellRect(2, 1);
    QCOMPARE(mark->Rect,
             (TRect{markCell.Left + 2, markCell.Top + 2, markCell.Right - 1, markCell.Bottom - 1}));
    QCOMPARE(fillUnder(mark->Rect), grid.Color());

    const RecordingCanvas::Text* heading = textAt("o3");
    QVERIFY(heading);
    // Heading texts are navy on the fixed colour, and candidate names are navy too.
    QCOMPARE(heading->Color, clNavy);
    QCOMPARE(fillUnder(heading->Rect), grid.FixedColor());
    const RecordingCanvas::Text* name = textAt("C");
    QVERIFY(name);
    QCOMPARE(name->Color, clNavy);

    // The selected cell is white; its text, were there one, red.
    const TRect selected = grid.CellRect(4, 3);
    bool white = false;
    for (const RecordingCanvas::Fill& f : canvas.fills)
        white = white || (f.Rect.Left == selected.Left + 1 && f.Rect.Top == selected.Top + 1 &&
                          f.Color == clWhite);
    QVERIFY(white);
}

QTEST_MAIN(VoteTest)
#include "VoteTest.moc"
