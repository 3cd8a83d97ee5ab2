/*
 * Qt Test suite that drives BallotWindow over a SurveySession. Each test loads a SurveyDocument
 * into the session, shows the window and sends mouse and key events to its grid and buttons. It
 * then checks the document's ballots and its modified and tallyStale flags, the status text, and
 * the marks read back from the grid's model. ScriptedPrompter supplies queued answers to the
 * window's questions, and cleanup fails any test that leaves one unused. A record is a
 * hyphen-separated string: its first field is the ballot's number, and each further field is the
 * option column chosen in one candidate row, with 0 for none.
 */
#include "BallotWindow.h"

#include "Charset.h"
#include "Errors.h"
#include "GridPainting.h"
#include "ModalAnswers.h"
#include "RecordingCanvas.h"
#include "ScriptedPrompter.h"
#include "Sha256.h"
#include "SheetCodes.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveySession.h"
#include "TallyTable.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// marks() counts a cell as marked only when its text equals this string exactly.
const std::string kMark = "\xA1\xCC"; // √

using Cells = QList<QPoint>; // (option column, candidate row) of each mark
using Records = std::vector<std::string>;

} // namespace

// These declarations let QTest::addColumn and QFETCH carry Records and std::string as data
// columns.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(std::string)

// The ballot window over a survey of three candidates and four options, driven through its
// grid (mouse presses, drags, arrow keys) and its buttons.
class BallotWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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
    void setUpFollowsTheDocumentOnEveryShowing();
    void cellsAreDrawnInTheirColours();
    void opensSizedToShowTheWholeBallot_data();
    void opensSizedToShowTheWholeBallot();
    void aSizeTheUserGaveIsRemembered();
    void everyBallotShownStartsAtTheFirstCell();
    void aBallotReadFromAScanNamesItsSheetAndShowsItsPage();

private:
    void setSurvey(int candidates, int options);
    void show();
    void click(int col, int row);
    void press(QAbstractButton* button);
    Cells marks() const;
    QString status(int count, int position) const;

    // Sets the session's ballots (or rights) as a stored document would have them.
    void setBallots(Records ballots);
    void setReadOnly();

    SurveySession session_;
    // Bound once at construction; the tests read ballots and flags through this reference after
    // the window has acted.
    const SurveyDocument& doc_ = session_.document();
    ScriptedPrompter prompter_;
    // Held by pointer so init and setSurvey can destroy the window and build a fresh one over a
    // newly loaded survey.
    std::unique_ptr<BallotWindow> window_;
    QTemporaryDir settingsDir_; // the window's remembered size goes here, not to the user's
};

// Runs once, before any window reads or writes its remembered size.
void BallotWindowTest::initTestCase()
{
    QVERIFY(settingsDir_.isValid());
    // Sends native-format, user-scope settings into the temporary directory for the whole run.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
}

void BallotWindowTest::init()
{
    // Cleared before each test, so a size remembered by one test cannot change the opening size
    // another test expects.
    QSettings(QStringLiteral("Tallyvox"), QStringLiteral("Tallyvox")).clear();
    SurveyDocument doc;
    doc.candidates = {"A", "B", "C"};
    doc.options = {"o1", "o2", "o3", "o4"};
    doc.colWidth = 65;
    doc.rowHeight = 35;
    doc.canModify = true;
    session_.load(std::move(doc));
    // A fresh prompter drops any scripted answers and history left by the previous test.
    prompter_ = ScriptedPrompter();
    // The window is built only after the survey is loaded, because it takes the session at
    // construction.
    window_ = std::make_unique<BallotWindow>(prompter_, session_);
}

void BallotWindowTest::cleanup()
{
    // Any queued answer left over means the window asked fewer questions than the test scripted.
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    window_.reset();
}

// A survey of candidates c1... and options o1..., 65 x 35 pixel cells, no ballots.
void BallotWindowTest::setSurvey(int candidates, int options)
{
    // The old window is destroyed first, so the new one opens over the new survey the way a first
    // showing would.
    window_.reset();
    // Copying the current document keeps colWidth, rowHeight, canModify and any stored ballots;
    // only the headings are replaced.
    SurveyDocument doc = doc_;
    doc.candidates.clear();
    doc.options.clear();
    for (int k = 1; k <= candidates; ++k)
        doc.candidates.push_back("c" + std::to_string(k));
    for (int k = 1; k <= options; ++k)
        doc.options.push_back("o" + std::to_string(k));
    session_.load(std::move(doc));
    window_ = std::make_unique<BallotWindow>(prompter_, session_);
}

void BallotWindowTest::setBallots(Records ballots)
{
    SurveyDocument doc = doc_;
    doc.ballots = std::move(ballots);
    // The window is not rebuilt here; the tests call show() afterwards, and the window reads the
    // document on each showing.
    session_.load(std::move(doc));
}

// Copies the current document, so a later setBallots keeps canModify false;
// readOnlyTogglesOnScreenOnly relies on this order.
void BallotWindowTest::setReadOnly()
{
    SurveyDocument doc = doc_;
    doc.canModify = false;
    session_.load(std::move(doc));
}

void BallotWindowTest::show()
{
    window_->show();
    window_->activateWindow();
    // Waits for activation so that key clicks reach the grid, which holds focus.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void BallotWindowTest::click(int col, int row)
{
    // Clicks the centre of the cell in viewport coordinates; for a 65 x 35 cell spanning 65..130
    // by 35..70, the click lands at (97, 52).
    const PixelRect r = child<StringGrid>(*window_, "ballotGrid")->cellRect(col, row);
    QTest::mouseClick(child<StringGrid>(*window_, "ballotGrid")->viewport(), Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

void BallotWindowTest::press(QAbstractButton* button)
{
    // Fails the test instead of clicking a disabled button, which would otherwise do nothing
    // without any sign.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Skips heading row 0 and column 0 and scans row by row, so expected Cells lists are ordered by
// row, then by column.
Cells BallotWindowTest::marks() const
{
    Cells marks;
    const TallyTable& cells = *child<StringGrid>(*window_, "ballotGrid")->model();
    for (int row = 1; row < cells.rowCount(); ++row)
        for (int col = 1; col < cells.colCount(); ++col) {
            const std::string& text = cells.cell(col, row);
            if (text == kMark)
                marks.append(QPoint(col, row));
            else if (!text.empty())
                marks.append(QPoint(-1, -1)); // anything else in an option cell is a fault
        }
    return marks;
}

// Builds the status bar text expected for a ballot count and a current position; the new ballot
// sits at count + 1.
QString BallotWindowTest::status(int count, int position) const
{
    return QStringLiteral(" 已添加 %1 票，当前位置：%2").arg(count).arg(position);
}

// With no ballots stored, the window opens on the new ballot at position 1, with navigation,
// delete and confirm disabled and the document untouched.
void BallotWindowTest::opensAtTheNewBallot()
{
    show();
    QCOMPARE(window_->statusText(), status(0, 1));
    QCOMPARE(window_->currentPosition(), 1);
    QVERIFY(marks().isEmpty());
    QVERIFY(child<QPushButton>(*window_, "addButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*window_, "deleteButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*window_, "previousButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*window_, "nextButton")->isEnabled());
    QVERIFY(!child<QToolButton>(*window_, "confirmButton")->isEnabled());
    QVERIFY(!doc_.tallyStale);
    QVERIFY(!doc_.modified);
    QCOMPARE(window_->windowTitle(), QStringLiteral("统计票数"));
    QCOMPARE(QApplication::focusWidget(), child<StringGrid>(*window_, "ballotGrid"));

    // The grid copies the headings without the total column.
    const TallyTable& cells = *child<StringGrid>(*window_, "ballotGrid")->model();
    // Five columns are the name column plus four options; four rows are the heading row plus three
    // candidates.
    QCOMPARE(cells.colCount(), 5);
    QCOMPARE(cells.rowCount(), 4);
    QCOMPARE(cells.cell(0, 0), std::string(kCornerText));
    QCOMPARE(cells.cell(4, 0), std::string("o4"));
    QCOMPARE(cells.cell(0, 3), std::string("C"));
}

// Each row gives the ballots stored beforehand, the cells clicked, the keys pressed, and the
// record the add button should append.
void BallotWindowTest::adding_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<Cells>("clicks");
    QTest::addColumn<QList<int>>("keys"); // pressed on the grid after the clicks
    QTest::addColumn<std::string>("stored");

    const Records four{"1-0-0-0", "2-0-0-0", "3-0-0-0", "4-0-0-0"};
    QTest::newRow("no marks") << Records{} << Cells{} << QList<int>{} << std::string("1-0-0-0");
    // With four ballots stored, the new ballot is number 5; marks at (2,1) and (4,3) give option 2
    // in row 1, none in row 2 and option 4 in row 3.
    QTest::newRow("two marks at position 5")
        << four << Cells{{2, 1}, {4, 3}} << QList<int>{} << std::string("5-2-0-4");
    QTest::newRow("same cell twice clears the row")
        << Records{} << Cells{{2, 1}, {2, 1}} << QList<int>{} << std::string("1-0-0-0");
    // Clicking (1,2) and then (3,2) leaves only column 3 marked in row 2, so the record reads
    // 1-0-3-0.
    QTest::newRow("second cell of a row wins")
        << Records{} << Cells{{1, 2}, {3, 2}} << QList<int>{} << std::string("1-0-3-0");
    // After the click at (1,1), Right, Down and End only move the selection, so row 1 keeps option
    // 1.
    QTest::newRow("arrow keys move over the cells without marking them")
        << Records{} << Cells{{1, 1}} << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_End}
        << std::string("1-1-0-0");
}

void BallotWindowTest::adding()
{
    QFETCH(Records, before);
    QFETCH(Cells, clicks);
    QFETCH(QList<int>, keys);
    QFETCH(std::string, stored);

    setBallots(before);
    show();
    for (const QPoint& cell : clicks)
        click(cell.x(), cell.y());
    for (int key : keys)
        QTest::keyClick(child<StringGrid>(*window_, "ballotGrid"), Qt::Key(key));
    QVERIFY(!child<QToolButton>(*window_, "confirmButton")
                 ->isEnabled()); // toggling at the new ballot stores nothing
    // No ballot has been stored yet; only the add button writes a record.
    QCOMPARE(doc_.ballots.size(), before.size());
    press(child<QPushButton>(*window_, "addButton"));

    Records expected = before;
    expected.push_back(stored);
    QCOMPARE(doc_.ballots, expected);
    QVERIFY(doc_.modified);
    QVERIFY(doc_.tallyStale);
    const int count = int(expected.size());
    // After storing, the window moves on to the next new ballot, count + 1, with an empty grid and
    // previous enabled.
    QCOMPARE(window_->currentPosition(), count + 1);
    QCOMPARE(window_->statusText(), status(count, count + 1));
    QVERIFY(marks().isEmpty());
    QVERIFY(child<QPushButton>(*window_, "previousButton")->isEnabled());
}

// A press marks its cell; dragging along the row moves that single mark cell by cell, and a move
// after release changes nothing.
void BallotWindowTest::dragMovesTheMarkAlongARow()
{
    show();
    const auto centre = [this](int col, int row) {
        const PixelRect r = child<StringGrid>(*window_, "ballotGrid")->cellRect(col, row);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    QWidget* viewport = child<StringGrid>(*window_, "ballotGrid")->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1, 2));
    QCOMPARE(marks(), (Cells{{1, 2}}));
    QTest::mouseMove(viewport, centre(1, 2) + QPoint(3, 0)); // within the same cell: no toggle
    QTest::mouseMove(viewport, centre(2, 2));
    QTest::mouseMove(viewport, centre(3, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(3, 2));
    QTest::mouseMove(viewport, centre(4, 2)); // button up: moving selects nothing
    QCOMPARE(marks(), (Cells{{3, 2}}));
}

// Arrow keys move only the selection; a digit key marks that option in the selected row, so 3 at
// row 2 yields 1-0-3-0.
void BallotWindowTest::keyingABallotWithTheKeyboardOnly()
{
    show();
    StringGrid* grid = child<StringGrid>(*window_, "ballotGrid");
    QTest::keyClick(grid, Qt::Key_Right); // from (1, 1) to (2, 1): the selection moves
    QTest::keyClick(grid, Qt::Key_Down);  // to (2, 2), and no mark changes on the way
    QCOMPARE(QPoint(grid->col(), grid->row()), QPoint(2, 2));
    QCOMPARE(window_->keyingCursor(), 1);
    QVERIFY(marks().isEmpty());
    QTest::keyClick(grid, Qt::Key_3);
    // Escape must not close the window.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*window_, "addButton"));
    // Space on the focused add button stores the ballot, and focus returns to the grid for the
    // next one.
    QTest::keyClick(child<QPushButton>(*window_, "addButton"), Qt::Key_Space);
    QCOMPARE(doc_.ballots, Records{"1-0-3-0"});
    QCOMPARE(QApplication::focusWidget(), grid); // the next ballot is keyed at once
}

void BallotWindowTest::confirmingAStoredBallot()
{
    setBallots(Records{"1-1-0-0", "2-4-4-4"});
    show();
    // Two steps back from the new ballot at position 3 reach ballot 1.
    press(child<QPushButton>(*window_, "previousButton"));
    press(child<QPushButton>(*window_, "previousButton"));
    QCOMPARE(marks(), (Cells{{1, 1}}));

    // A toggle enables "确定"; with the marks back as stored, confirming changes nothing.
    click(1, 1);
    QVERIFY(child<QToolButton>(*window_, "confirmButton")->isEnabled());
    // The second click restores the stored mark; confirming then writes nothing and leaves both
    // flags clear.
    click(1, 1);
    press(child<QToolButton>(*window_, "confirmButton"));
    QVERIFY(!child<QToolButton>(*window_, "confirmButton")->isEnabled());
    // Greyed out, its caption is still dark enough to read on the blue panel.
    const QImage shown = child<QToolButton>(*window_, "confirmButton")->grab().toImage();
    // Finds the darkest grey level in the grabbed button; a value below 100 means some caption
    // pixels are dark.
    int darkest = 255;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
    QVERIFY2(darkest < 100, qPrintable(QString::number(darkest)));
    QCOMPARE(doc_.ballots, (Records{"1-1-0-0", "2-4-4-4"}));
    QVERIFY(!doc_.modified);
    QVERIFY(!doc_.tallyStale);

    click(3, 2);
    press(child<QToolButton>(*window_, "confirmButton"));
    QCOMPARE(doc_.ballots, (Records{"1-1-3-0", "2-4-4-4"}));
    QVERIFY(doc_.modified);
    QVERIFY(doc_.tallyStale);

    // Marks toggled and not confirmed are dropped when the clerk says so.
    click(2, 3);
    // Leaving a ballot with an unconfirmed toggle asks a yes/no/cancel question; answering No
    // drops the toggle.
    prompter_.answerYesNoCancel(Answer::No);
    press(child<QPushButton>(*window_, "nextButton"));
    press(child<QPushButton>(*window_, "previousButton"));
    // Back at ballot 1, only the confirmed marks show: the stored (1,1) and the confirmed (3,2).
    QCOMPARE(marks(), (Cells{{1, 1}, {3, 2}}));
    QCOMPARE(doc_.ballots[0], std::string("1-1-3-0"));
}

// Each row gives the position to delete, the answer to the question, the records left afterwards,
// and the marks then shown at that position.
void BallotWindowTest::deleting_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Records>("after");
    QTest::addColumn<Cells>("shown");

    // After ballot 2 is deleted, position 2 shows the ballot that moved up; its record 3-3-0-0
    // marks (3,1).
    QTest::newRow("middle") << 2 << true << Records{"1-1-0-0", "3-3-0-0"} << Cells{{3, 1}};
    // Deleting the last ballot makes position 3 the new, empty ballot.
    QTest::newRow("last") << 3 << true << Records{"1-1-0-0", "2-2-0-0"} << Cells{};
    QTest::newRow("answered no") << 2 << false << Records{"1-1-0-0", "2-2-0-0", "3-3-0-0"}
                                 << Cells{{2, 1}};
}

void BallotWindowTest::deleting()
{
    QFETCH(int, position);
    QFETCH(bool, yes);
    QFETCH(Records, after);
    QFETCH(Cells, shown);

    setBallots(Records{"1-1-0-0", "2-2-0-0", "3-3-0-0"});
    show();
    child<QLineEdit>(*window_, "goToEdit")->setText(QString::number(position));
    press(child<QToolButton>(*window_, "goToButton"));
    prompter_.answerYesNo(yes);
    press(child<QPushButton>(*window_, "deleteButton"));

    // The question names the position being deleted.
    QCOMPARE(prompter_.lastAsked().text,
             QStringLiteral("你确实要删除编号为[%1]的选票吗？").arg(position));
    QCOMPARE(doc_.ballots, after); // the ballot behind keeps its number until stored again
    QCOMPARE(doc_.modified, yes);
    QCOMPARE(doc_.tallyStale, yes);
    QCOMPARE(window_->currentPosition(), position);
    QCOMPARE(window_->statusText(), status(int(after.size()), position));
    QCOMPARE(marks(), shown);
    // A position past the stored count is the new ballot: add is enabled only there, and delete
    // only elsewhere.
    const bool atNewBallot = position > int(after.size());
    QCOMPARE(child<QPushButton>(*window_, "addButton")->isEnabled(), atNewBallot);
    QCOMPARE(child<QPushButton>(*window_, "deleteButton")->isEnabled(), !atNewBallot);
}

// With three ballots stored, valid positions run from 1 to 4; zero, negative, non-numeric, empty
// and int-overflowing text all leave the window at position 1.
void BallotWindowTest::goingToAPosition_data()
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

void BallotWindowTest::goingToAPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);

    setBallots(Records{"1-1-0-0", "2-2-0-0", "3-3-0-0"});
    show();
    // Starts each row from a known position of 1.
    child<QLineEdit>(*window_, "goToEdit")->setText("1");
    press(child<QToolButton>(*window_, "goToButton"));
    QCOMPARE(window_->currentPosition(), 1);

    child<QLineEdit>(*window_, "goToEdit")->setText(text);
    press(child<QToolButton>(*window_, "goToButton"));
    // Return in the edit goes as well; after a valid go it lands on the same position again, so
    // the expected position is unchanged.
    QTest::keyClick(child<QLineEdit>(*window_, "goToEdit"), Qt::Key_Return); // Enter is "Go"
    QCOMPARE(window_->currentPosition(), position);
    QCOMPARE(window_->statusText(), status(3, position));
    // The edit keeps the text as typed, even when the text is ignored.
    QCOMPARE(child<QLineEdit>(*window_, "goToEdit")->text(), text);
    QVERIFY(window_->isVisible());
}

// When the document cannot be modified, clicks still toggle marks on screen, but nothing is stored
// and no question is scripted.
void BallotWindowTest::readOnlyTogglesOnScreenOnly()
{
    setReadOnly();
    setBallots(Records{"1-1-0-0", "2-2-0-0"});
    show();
    QVERIFY(!child<QPushButton>(*window_, "addButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*window_, "deleteButton")->isEnabled());
    click(1, 1);
    QCOMPARE(marks(), (Cells{{1, 1}}));

    press(child<QPushButton>(*window_, "previousButton"));
    // Stepping back to ballot 2 discards the toggle made on the new ballot and shows the stored
    // 2-2-0-0.
    QCOMPARE(marks(), (Cells{{2, 1}}));
    QVERIFY(!child<QPushButton>(*window_, "deleteButton")->isEnabled());
    click(4, 3);
    QCOMPARE(marks(), (Cells{{2, 1}, {4, 3}}));
    QVERIFY(!child<QToolButton>(*window_, "confirmButton")->isEnabled());

    press(child<QPushButton>(*window_, "closeButton"));
    QVERIFY(!window_->isVisible());
    // Closing leaves the stored records and both flags as they were.
    QCOMPARE(doc_.ballots, (Records{"1-1-0-0", "2-2-0-0"}));
    QVERIFY(!doc_.modified);
    QVERIFY(!doc_.tallyStale);
}

// A record shows only when it has N + 1 non-empty fields, N being three candidates; empty fields
// from extra hyphens are skipped.
void BallotWindowTest::storedRecordsAreShown_data()
{
    QTest::addColumn<std::string>("record");
    QTest::addColumn<Cells>("shown");

    QTest::newRow("N + 1 fields") << std::string("7-2-0-4") << Cells{{2, 1}, {4, 3}};
    QTest::newRow("extra hyphens") << std::string("-7--2-0-4-") << Cells{{2, 1}, {4, 3}};
    QTest::newRow("N fields") << std::string("7-2-4") << Cells{};
    QTest::newRow("N + 2 fields") << std::string("7-2-0-4-1") << Cells{};
    // Option 5 exceeds the four options, so row 1 stays unmarked while row 3 still shows option 1.
    QTest::newRow("option out of range") << std::string("7-5-0-1") << Cells{{1, 3}};
    QTest::newRow("empty record") << std::string() << Cells{};
}

void BallotWindowTest::storedRecordsAreShown()
{
    QFETCH(std::string, record);
    QFETCH(Cells, shown);

    setBallots(Records{record});
    show();
    press(child<QPushButton>(*window_, "previousButton"));
    QCOMPARE(marks(), shown);
    // Showing a record never rewrites it.
    QCOMPARE(doc_.ballots, Records{record});
}

void BallotWindowTest::damagedRecordIsReportedAndWindowStaysUsable()
{
    setBallots(Records{"1-1-0-0", "2-x-0-0", "3-3-0-0"});
    show();
    press(child<QPushButton>(*window_, "previousButton"));
    prompter_.expectError();
    // The 'x' field fails to parse; the error goes through the prompter, and the window still
    // moves to position 2, with an empty grid.
    press(child<QPushButton>(*window_, "previousButton"));
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("'x' is not a valid integer value"));
    QCOMPARE(window_->currentPosition(), 2);
    QCOMPARE(window_->statusText(), status(3, 2));
    QVERIFY(marks().isEmpty());

    // Deleting the ballot in front of it still deletes and marks the document changed, although
    // showing the damaged ballot that moves up fails again.
    press(child<QPushButton>(*window_, "previousButton"));
    QCOMPARE(marks(), (Cells{{1, 1}}));
    prompter_.answerYesNo(true);
    prompter_.expectError();
    // The yes answer confirms the delete; the error comes when the damaged record, now at position
    // 1, is shown.
    press(child<QPushButton>(*window_, "deleteButton"));
    QCOMPARE(doc_.ballots, (Records{"2-x-0-0", "3-3-0-0"}));
    QVERIFY(doc_.modified);
    QVERIFY(doc_.tallyStale);

    press(child<QPushButton>(*window_, "nextButton"));
    // Position 2 now holds 3-3-0-0 and shows it, so navigation keeps working after the error.
    QCOMPARE(marks(), (Cells{{3, 1}}));
}

void BallotWindowTest::setUpFollowsTheDocumentOnEveryShowing()
{
    show();
    click(2, 2);
    // Closing with an unconfirmed toggle on the new ballot also asks; No discards it.
    prompter_.answerYesNoCancel(Answer::No);
    press(child<QPushButton>(*window_, "closeButton"));

    SurveyDocument doc = doc_;
    doc.candidates = {"A", "B"};
    doc.options = {"x", "y"};
    doc.colWidth = 80;
    doc.rowHeight = 40;
    doc.ballots = {"1-2-1"};
    session_.load(std::move(doc));
    // Showing again reads the new survey: two candidates, two options, 80 x 40 cells and one
    // ballot, with the new ballot at position 2.
    show();
    QVERIFY(!doc_.tallyStale);
    QCOMPARE(window_->currentPosition(), 2);
    QVERIFY(marks().isEmpty());
    const TallyTable& cells = *child<StringGrid>(*window_, "ballotGrid")->model();
    // Three columns and three rows are the headings plus two options and two candidates.
    QCOMPARE(cells.colCount(), 3);
    QCOMPARE(cells.rowCount(), 3);
    QCOMPARE(cells.cell(2, 0), std::string("y"));

    // The confirm button covers the corner cell inside its lines: the grid sits two pixels in,
    // each cell has its line on the left and top.
    QCOMPARE(child<StringGrid>(*window_, "ballotGrid")->pos(), QPoint(2, 2));
    QCOMPARE(child<StringGrid>(*window_, "ballotGrid")->cellRect(0, 0), (PixelRect{0, 0, 80, 40}));
    // The panel starts at 3, which is the grid's 2-pixel offset plus the corner cell's 1-pixel
    // line; its width of 79 is 80 less that line.
    QCOMPARE(child<QToolButton>(*window_, "confirmButton")->parentWidget()->geometry(),
             QRect(3, 3, 79, 39));
    // The button sits one pixel inside the panel's far edges.
    QCOMPARE(child<QToolButton>(*window_, "confirmButton")->geometry(), QRect(0, 0, 78, 38));
    QCOMPARE(child<QToolButton>(*window_, "confirmButton")->text(), QStringLiteral("确定"));
    QVERIFY(child<QToolButton>(*window_, "confirmButton")->parentWidget()->isVisible());

    press(child<QPushButton>(*window_, "previousButton"));
    // Record 1-2-1 marks option 2 in row 1 and option 1 in row 2.
    QCOMPARE(marks(), (Cells{{2, 1}, {1, 2}}));
}

void BallotWindowTest::cellsAreDrawnInTheirColours()
{
    setBallots(Records{"1-2-0-0"});
    show();
    press(child<QPushButton>(*window_, "previousButton"));
    StringGrid& grid = *child<StringGrid>(*window_, "ballotGrid");
    // Moves the selection away from the mark, so the mark cell and the selected cell are painted
    // differently.
    grid.setCurrentCell(4, 3);

    RecordingCanvas canvas;
    grid.paintCells(canvas);
    // Returns the first recorded text item with exactly this string, or null when none was drawn.
    const auto textAt = [&canvas](const std::string& text) -> const RecordingCanvas::Text* {
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.Text == text)
                return &t;
        return nullptr;
    };
    // Matches a fill whose top-left corner lies one pixel up and left of the text rectangle; when
    // none matches, returns a fixed colour instead of failing inside the lambda.
    const auto fillUnder = [&canvas](const PixelRect& textRect) {
        // The background is the fill just inside the cell's lines, around the text margin.
        for (const RecordingCanvas::Fill& f : canvas.fills)
            if (f.rect.left == textRect.left - 1 && f.rect.top == textRect.top - 1)
                return f.color;
        return CanvasColor(0x12345678);
    };

    const RecordingCanvas::Text* mark = textAt(kMark);
    QVERIFY(mark);
    QCOMPARE(mark->color, kRed);
    QCOMPARE(mark->flags, kAlignHCenter | kAlignVCenter | kSingleLine);
    const PixelRect markCell = grid.cellRect(2, 1);
    // The text is inset from the cell's lines: for a cell at left 130 and top 35, the text starts
    // at (132, 37) and its fill at (131, 36).
    QCOMPARE(mark->rect, (PixelRect{markCell.left + 2, markCell.top + 2, markCell.right - 1,
                                    markCell.bottom - 1}));
    QCOMPARE(fillUnder(mark->rect), grid.color());

    const RecordingCanvas::Text* heading = textAt("o3");
    QVERIFY(heading);
    QCOMPARE(heading->color, kNavy);
    QCOMPARE(fillUnder(heading->rect), grid.fixedColor());
    const RecordingCanvas::Text* name = textAt("C");
    QVERIFY(name);
    QCOMPARE(name->color, kNavy);

    // The selected cell is white; its text, were there one, red.
    const PixelRect selected = grid.cellRect(4, 3);
    bool white = false;
    // The selected cell's fill starts one pixel inside its lines, as the fills behind the texts
    // do.
    for (const RecordingCanvas::Fill& f : canvas.fills)
        white = white || (f.rect.left == selected.left + 1 && f.rect.top == selected.top + 1 &&
                          f.color == kWhite);
    QVERIFY(white);
}

void BallotWindowTest::opensSizedToShowTheWholeBallot_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("options");
    // Rows with an empty size expect the window to be limited by the screen rather than sized
    // exactly.
    QTest::addColumn<QSize>("size"); // inside the frame; empty when the screen sets it

    // The first size is kept for a ballot that already fits within it.
    QTest::newRow("a small ballot keeps the first size") << 3 << 4 << QSize(501, 340);
    // 9 columns and 11 rows of 65 x 35, the bevels, the button panel and the status bar.
    QTest::newRow("a larger ballot is shown whole") << 10 << 8 << QSize(589, 449);
    QTest::newRow("a ballot taller than the screen") << 60 << 8 << QSize();
    QTest::newRow("the largest ballot") << 200 << 50 << QSize();
}

void BallotWindowTest::opensSizedToShowTheWholeBallot()
{
    QFETCH(int, candidates);
    QFETCH(int, options);
    QFETCH(QSize, size);

    setSurvey(candidates, options);
    show();
    const QRect screen = window_->screen()->availableGeometry();
    // Holds for every row, including ballots far larger than the screen.
    QVERIFY2(screen.contains(window_->frameGeometry()), "the window sticks out of the screen");
    StringGrid& grid = *child<StringGrid>(*window_, "ballotGrid");
    const PixelRect last = grid.cellRect(options, candidates);
    // When an exact size is expected, the whole grid must fit with no scrolling, and its last cell
    // must lie inside the viewport.
    if (size.isValid()) {
        QCOMPARE(window_->size(), size);
        QCOMPARE(grid.verticalScrollBar()->maximum(), 0);
        QCOMPARE(grid.horizontalScrollBar()->maximum(), 0);
        QVERIFY(last.right <= grid.viewport()->width() && last.bottom <= grid.viewport()->height());
    } else {
        // As much as fits: the frame takes the rest of the screen's height.
        QVERIFY2(window_->frameGeometry().height() > screen.height() - 50,
                 qPrintable(QString::number(window_->frameGeometry().height())));
        QVERIFY(grid.verticalScrollBar()->maximum() > 0);
    }
    press(child<QPushButton>(*window_, "closeButton"));
    // Only a size the user gave the window is remembered.
    QVERIFY(QSettings(QStringLiteral("Tallyvox"), QStringLiteral("Tallyvox")).allKeys().isEmpty());
}

void BallotWindowTest::aSizeTheUserGaveIsRemembered()
{
    show();
    // Calling resize here stands for the user dragging the window's edge, which the window
    // remembers when it closes.
    window_->resize(640, 400); // dragged by its edge
    press(child<QPushButton>(*window_, "closeButton"));

    // Remembered over the size a larger ballot would take, by a window made afresh.
    setSurvey(10, 8);
    show();
    QCOMPARE(window_->size(), QSize(640, 400));
    press(child<QPushButton>(*window_, "closeButton"));
    setSurvey(3, 4);
    show();
    QCOMPARE(window_->size(), QSize(640, 400));
    press(child<QPushButton>(*window_, "closeButton"));

    // A size remembered on a larger screen fits this one.
    QSettings(QStringLiteral("Tallyvox"), QStringLiteral("Tallyvox"))
        .setValue(QStringLiteral("ballotWindow/size"), QSize(5000, 4000));
    show();
    QVERIFY(window_->screen()->availableGeometry().contains(window_->frameGeometry()));
    // The oversized value is reduced to fit the screen, yet it still applies, so the window stays
    // wider than 640.
    QVERIFY(window_->width() > 640);
}

void BallotWindowTest::everyBallotShownStartsAtTheFirstCell()
{
    setSurvey(60, 20); // wider and taller than the screen
    // These one-field records show no marks; they only provide positions to move between.
    setBallots(Records{"1", "2", "3"});
    show();
    StringGrid& grid = *child<StringGrid>(*window_, "ballotGrid");
    // Scrolls the grid far from its origin and moves the selection, so each move below has
    // something to reset.
    const auto scrollAway = [&] {
        grid.setTopRow(40);
        grid.setLeftCol(15);
        grid.setCurrentCell(18, 45);
        QVERIFY(grid.topRow() > 1 && grid.leftCol() > 1);
    };
    // After any move, the grid should be scrolled back to the top left, with the selection at
    // (1,1) and a keying cursor of 0.
    const auto atFirstCell = [&](int position) {
        QCOMPARE(window_->currentPosition(), position);
        QCOMPARE(grid.topRow(), 1);
        QCOMPARE(grid.leftCol(), 1);
        QCOMPARE(QPoint(grid.col(), grid.row()), QPoint(1, 1));
        QCOMPARE(window_->keyingCursor(), 0);
    };
    scrollAway();
    press(child<QPushButton>(*window_, "previousButton"));
    atFirstCell(3);
    scrollAway();
    press(child<QPushButton>(*window_, "previousButton"));
    atFirstCell(2);
    scrollAway();
    press(child<QPushButton>(*window_, "nextButton"));
    atFirstCell(3);
    scrollAway();
    child<QLineEdit>(*window_, "goToEdit")->setText("1");
    press(child<QToolButton>(*window_, "goToButton"));
    atFirstCell(1);
}

// A ballot read from a scan names its sheet in the status bar, and "查看扫描" shows the page it
// was read from: at the path kept, or found by its content beside the survey once moved; a scan
// that is gone is said.
void BallotWindowTest::aBallotReadFromAScanNamesItsSheetAndShowsItsPage()
{
    QTemporaryDir dir;
    const QString scan = QDir(dir.path()).filePath("scan.png");
    // A plain grey page, so any readable PNG will do for the picture check.
    QImage page(300, 420, QImage::Format_Grayscale8);
    page.fill(200);
    QVERIFY(page.save(scan));
    SurveyDocument doc = doc_;
    // The survey's file name puts it in the same directory, where a moved scan is searched for.
    doc.fileName = QDir(dir.path()).filePath("s.svy").toStdString();
    doc.ballots = {"1-1-0-0", "2-2-0-0"};
    // Ballot 2 gets a sheet fact naming code K7Q2, the scan's SHA-256 in hex, and its path.
    doc.ledger.set(
        2, kSheetFact,
        formatSheetFact({"K7Q2", 1, toHex(sha256OfFile(scan.toStdString())), scan.toStdString()}));
    session_.load(std::move(doc));
    show();
    const auto goTo = [&](int position) {
        child<QLineEdit>(*window_, "goToEdit")->setText(QString::number(position));
        press(child<QToolButton>(*window_, "goToButton"));
    };
    auto* view = child<QToolButton>(*window_, "viewScanButton");
    goTo(1);
    QCOMPARE(window_->statusText(), status(2, 1));
    // Ballot 1 has no sheet fact, so the status bar has no suffix and the view button stays
    // hidden.
    QVERIFY(!view->isVisible());
    goTo(2);
    QCOMPARE(window_->statusText(), status(2, 2) + QStringLiteral("，选票编号 K7Q2"));
    QVERIFY(view->isVisible());

    // Each queued handler runs against the next modal dialog, checks the page dialog, and rejects
    // it so that press() returns.
    ModalAnswers answers;
    const auto expectPage = [&] {
        answers.push([](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("scanPageDialog"));
            QVERIFY(dialog.windowTitle().contains(QStringLiteral("K7Q2")));
            QVERIFY(!child<QLabel>(dialog, "scanPicture")->pixmap().isNull());
            dialog.reject();
        });
        press(view);
        QVERIFY(answers.finished());
    };
    expectPage();
    QVERIFY(QDir(dir.path()).mkdir("moved"));
    // After the move and rename, the stored path is stale, and the page must be found by content.
    QVERIFY(QFile::rename(scan, QDir(dir.path()).filePath("moved/renamed.png")));
    expectPage();
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("moved/renamed.png")));
    // Once the file is gone, a message is expected instead of the dialog.
    prompter_.expectMessage();
    press(view);
    QVERIFY(prompter_.lastAsked().text.startsWith(QStringLiteral("找不到选票 K7Q2 的扫描文件")));
}

// Creates the application and runs each private slot; the moc include is required because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(BallotWindowTest)
#include "BallotWindowTest.moc"
