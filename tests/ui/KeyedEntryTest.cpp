/*
 * Drives a BallotWindow with real key and mouse events on its ballot grid, and checks what reaches
 * the session's document. init gives each test a fresh three-candidate, four-option survey and
 * window. setSurvey rebuilds the window; setBallots and setReadOnly reload the session with an
 * edited copy of its current document. Answers go into the ScriptedPrompter before the action that
 * asks, and cleanup fails any test that leaves an answer unused. A record reads as the ballot
 * number followed by one option per candidate, 0 for none: keying "204" on the first ballot gives
 * "1-2-0-4".
 */
#include "BallotWindow.h"
#include "ModalAnswers.h"
#include "Prompter.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveySession.h"
#include "TallyTable.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

} // namespace

// Records is a data column type in unsavedMarksAreAskedFor_data, so it has to be a declared
// metatype.
Q_DECLARE_METATYPE(Records)

// Keying ballots in from the number keys, and the questions that keep keyed marks from being
// lost: real key events on the ballot window's grid.
class KeyedEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aStackKeyedByKeysGivesTheRecordsOfTheMouse();
    void twoDigitsACandidate();
    void backspaceStepsBackAndClears();
    void refusedKeysBeepAndLeaveTheCursor();
    void enterOnABlankBallotAsks_data();
    void enterOnABlankBallotAsks();
    void enterConfirmsAStoredBallot();
    void readOnlyKeysShowMarksOnly();
    void aClickPutsTheCursorOnItsRow();
    void unsavedMarksAreAskedFor_data();
    void unsavedMarksAreAskedFor();
    void aPressNeverScrollsAndEveryBallotStartsAtTheTop();
    void goToLeavesTheKeysWithTheBallot_data();
    void goToLeavesTheKeysWithTheBallot();
    void aRealQuestionInBetweenLeavesTheKeysWithTheBallot_data();
    void aRealQuestionInBetweenLeavesTheKeysWithTheBallot();

private:
    void setSurvey(int candidates, int options);
    void show();
    StringGrid* grid() const { return child<StringGrid>(*window_, "ballotGrid"); }
    // Types keys on the grid: digits, ' ' for Space, '<' for Backspace, '\r' for Enter. Every
    // other digit comes from the number pad.
    void type(const std::string& keys);
    void click(int col, int row);
    // The options marked on screen, one per candidate, 0 for none.
    std::vector<int> shown() const;

    // Sets the session's ballots (or rights) as a stored document would have them.
    void setBallots(Records ballots);
    void setReadOnly();

    SurveySession session_;
    // The tests read this to see what the window has stored.
    const SurveyDocument& doc_ = session_.document();
    ScriptedPrompter prompter_;
    // Rebuilt by setSurvey and by the real-message-box test, and destroyed in cleanup.
    std::unique_ptr<BallotWindow> window_;
};

void KeyedEntryTest::init()
{
    // A fresh prompter stops answers or questions left by the previous test from carrying over.
    prompter_ = ScriptedPrompter();
    setSurvey(3, 4);
}

void KeyedEntryTest::cleanup()
{
    // An answer queued for a question that never came means the window skipped a question the test
    // expected.
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    window_.reset();
}

void KeyedEntryTest::setSurvey(int candidates, int options)
{
    // The old window is destroyed before the session is reloaded, and a new one is built on the
    // new survey afterwards.
    window_.reset();
    SurveyDocument doc;
    for (int k = 1; k <= candidates; ++k)
        doc.candidates.push_back("c" + std::to_string(k));
    for (int k = 1; k <= options; ++k)
        doc.options.push_back("o" + std::to_string(k));
    // Fixed cell sizes give cellRect known geometry for clicks and for finding a row only partly
    // in view.
    doc.colWidth = 65;
    doc.rowHeight = 35;
    doc.canModify = true;
    session_.load(std::move(doc));
    window_ = std::make_unique<BallotWindow>(prompter_, session_);
}

void KeyedEntryTest::setBallots(Records ballots)
{
    // Copies the current document, so candidates, options and canModify carry over. That is why
    // setReadOnly followed by setBallots keeps the survey read-only.
    SurveyDocument doc = doc_;
    doc.ballots = std::move(ballots);
    session_.load(std::move(doc));
}

void KeyedEntryTest::setReadOnly()
{
    SurveyDocument doc = doc_;
    doc.canModify = false;
    session_.load(std::move(doc));
}

void KeyedEntryTest::show()
{
    window_->show();
    window_->activateWindow();
    // Key events reach the grid only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void KeyedEntryTest::type(const std::string& keys)
{
    // Digits alternate between the main keys and the number pad, starting with the main keys. In
    // "204", 2 and 4 come from the main keys and 0 from the pad.
    bool pad = false;
    for (char key : keys) {
        if (key >= '0' && key <= '9') {
            QTest::keyClick(grid(), Qt::Key(Qt::Key_0 + (key - '0')),
                            pad ? Qt::KeypadModifier : Qt::NoModifier);
            pad = !pad;
        } else if (key == ' ') {
            QTest::keyClick(grid(), Qt::Key_Space);
        } else if (key == '<') {
            QTest::keyClick(grid(), Qt::Key_Backspace);
        } else if (key == '\r') {
            // Enter comes from the pad after an odd number of digits, so both Return and keypad
            // Enter are exercised.
            QTest::keyClick(grid(), pad ? Qt::Key_Enter : Qt::Key_Return,
                            pad ? Qt::KeypadModifier : Qt::NoModifier);
        }
    }
}

void KeyedEntryTest::click(int col, int row)
{
    const PixelRect r = grid()->cellRect(col, row);
    // Clicks the centre of the cell; column is the option and row is the candidate, both counted
    // from 1.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

std::vector<int> KeyedEntryTest::shown() const
{
    const TallyTable& cells = *child<StringGrid>(*window_, "ballotGrid")->model();
    // One entry per candidate. Row 0 and column 0 are skipped, so candidate k sits at row k.
    std::vector<int> choices(cells.rowCount() - 1, 0);
    for (int row = 1; row < cells.rowCount(); ++row)
        for (int col = cells.colCount() - 1; col >= 1; --col)
            if (!cells.cell(col, row).empty())
                choices[row - 1] = choices[row - 1] ? -1 : col; // two marks in a row: a fault
    return choices;
}

// The keyed and the clicked stacks must produce identical records, which ties the keyboard path to
// the mouse path.
void KeyedEntryTest::aStackKeyedByKeysGivesTheRecordsOfTheMouse()
{
    // The same three ballots, keyed and clicked: 2, none, 4 / 1, 3, 3 / none at all.
    setSurvey(3, 4);
    show();
    QCOMPARE(window_->keyingCursor(), 0);
    type("204");
    // The cursor counts candidates from 0, so 3 is one past the last of three.
    QCOMPARE(window_->keyingCursor(), 3); // below the last row, waiting for Enter
    type("\r");
    QCOMPARE(window_->keyingCursor(), 0);
    // Enter on the new ballot adds it, moves to the next position and clears the marks.
    QCOMPARE(window_->currentPosition(), 2);
    QCOMPARE(shown(), (std::vector<int>{0, 0, 0}));
    type("133\r");
    // Queued before the keys, because the question about a blank ballot comes during the Enter
    // below.
    prompter_.answerYesNo(true);
    // Each Space steps past one candidate without marking it, so this ballot has no marks at all.
    type("   \r");
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("这张选票没有任何标记，确实要添加吗？"));
    const Records keyed = doc_.ballots;
    QCOMPARE(keyed.size(), 3u);
    QCOMPARE(window_->statusText(), QStringLiteral(" 已添加 3 票，当前位置：4"));

    setSurvey(3, 4);
    show();
    const auto add = [this] {
        QTest::mouseClick(child<QPushButton>(*window_, "addButton"), Qt::LeftButton);
    };
    click(2, 1);
    click(4, 3);
    add();
    click(1, 1);
    click(3, 2);
    click(3, 3);
    add();
    add();
    QCOMPARE(doc_.ballots, keyed);
    QCOMPARE(keyed, (Records{"1-2-0-4", "2-1-3-3", "3-0-0-0"}));
}

// With 12 options, a first digit of 1 cannot yet be told apart from 10, 11 or 12, so it is held.
void KeyedEntryTest::twoDigitsACandidate()
{
    setSurvey(3, 12);
    show();
    QSignalSpy refused(window_.get(), &BallotWindow::keyRefused);
    type("1");
    QCOMPARE(window_->keying().heldDigit(), 1); // the first digit waits for the second
    QCOMPARE(window_->keyingCursor(), 0);
    QCOMPARE(shown(), (std::vector<int>{0, 0, 0}));
    type("2");
    QCOMPARE(shown(), (std::vector<int>{12, 0, 0}));
    // Two zeros key the second candidate as unmarked and move the cursor to the third: the record
    // below has 0 there.
    type("00");
    type("2");  // no option from 20 up: refused at once
    type("13"); // 13 of 12: refused, and the candidate is keyed again from its first digit
    QCOMPARE(refused.count(), 2);
    QCOMPARE(window_->keyingCursor(), 2);
    type("07\r");
    QCOMPARE(doc_.ballots, (Records{"1-12-0-7"}));
}

// Backspace moves the cursor back one candidate and clears that candidate's mark. After "23", one
// Backspace returns to the second candidate and leaves {2, 0, 0}.
void KeyedEntryTest::backspaceStepsBackAndClears()
{
    show();
    type("23");
    type("<");
    QCOMPARE(window_->keyingCursor(), 1);
    QCOMPARE(shown(), (std::vector<int>{2, 0, 0}));
    type("<<"); // the second goes nowhere from the first candidate
    QCOMPARE(window_->keyingCursor(), 0);
    QCOMPARE(shown(), (std::vector<int>{0, 0, 0}));
    type("341\r");
    QCOMPARE(doc_.ballots, (Records{"1-3-4-1"}));
}

// There are only 4 options, so 5 is refused without moving the cursor.
void KeyedEntryTest::refusedKeysBeepAndLeaveTheCursor()
{
    show();
    QSignalSpy refused(window_.get(), &BallotWindow::keyRefused);
    type("5");
    QCOMPARE(refused.count(), 1);
    QCOMPARE(window_->keyingCursor(), 0);
    QCOMPARE(shown(), (std::vector<int>{0, 0, 0}));
    // After 1, 2 and 3 mark all three candidates, both the 9 and the Space are refused.
    type("1239 ");
    QCOMPARE(refused.count(), 3); // past the last candidate only Enter is left
    QCOMPARE(window_->keyingCursor(), 3);
    QCOMPARE(shown(), (std::vector<int>{1, 2, 3}));
    QVERIFY(doc_.ballots.empty());
}

void KeyedEntryTest::enterOnABlankBallotAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps the window at the blank ballot") << false;
    QTest::newRow("yes adds it") << true;
}

void KeyedEntryTest::enterOnABlankBallotAsks()
{
    QFETCH(bool, yes);
    show();
    // Once the mark is taken back the ballot is blank again, so Enter asks.
    type("2<"); // a mark keyed and taken back
    prompter_.answerYesNo(yes);
    type("\r");
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("这张选票没有任何标记，确实要添加吗？"));
    QVERIFY(!prompter_.lastAsked().yesIsDefault); // a double Enter adds no blank ballot
    QCOMPARE(doc_.ballots, yes ? Records{"1-0-0-0"} : Records{});
    QCOMPARE(doc_.modified, yes);
    // No keeps the blank new ballot at position 1; yes adds it and moves to position 2.
    QCOMPARE(window_->currentPosition(), yes ? 2 : 1);
}

// Enter on a stored ballot writes the edited marks over it in place. The tally is marked stale,
// and the window stays at position 1 instead of moving on as it does for a new ballot.
void KeyedEntryTest::enterConfirmsAStoredBallot()
{
    setBallots(Records{"1-1-2-3", "2-4-4-4"});
    show();
    QTest::mouseClick(child<QPushButton>(*window_, "previousButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*window_, "previousButton"), Qt::LeftButton);
    QCOMPARE(window_->keyingCursor(), 0);
    QCOMPARE(QApplication::focusWidget(), grid());
    type("4");
    QVERIFY(child<QToolButton>(*window_, "confirmButton")->isEnabled());
    type("\r");
    QCOMPARE(doc_.ballots, (Records{"1-4-2-3", "2-4-4-4"}));
    QVERIFY(doc_.modified);
    QVERIFY(doc_.tallyStale);
    QCOMPARE(window_->currentPosition(), 1);
}

// In read-only mode keys still change the marks on screen, but Enter stores nothing, the confirm
// button is disabled, and closing leaves the document unmodified.
void KeyedEntryTest::readOnlyKeysShowMarksOnly()
{
    setReadOnly();
    setBallots(Records{"1-1-2-3"});
    show();
    type("31");
    QCOMPARE(shown(), (std::vector<int>{3, 1, 0}));
    type("\r");
    QCOMPARE(window_->currentPosition(), 2);
    QTest::mouseClick(child<QPushButton>(*window_, "previousButton"), Qt::LeftButton);
    type("44\r");
    // Keys overwrite only the first two candidates, so the third keeps its stored option 3.
    QCOMPARE(shown(), (std::vector<int>{4, 4, 3}));
    QVERIFY(!child<QToolButton>(*window_, "confirmButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*window_, "closeButton"), Qt::LeftButton);
    QVERIFY(!window_->isVisible());
    QCOMPARE(doc_.ballots, Records{"1-1-2-3"});
    QVERIFY(!doc_.modified);
}

void KeyedEntryTest::aClickPutsTheCursorOnItsRow()
{
    show();
    // Row 3 is the third candidate, so the cursor goes to index 2.
    click(2, 3);
    QCOMPARE(window_->keyingCursor(), 2);
    type("1");
    QCOMPARE(shown(), (std::vector<int>{0, 0, 1}));
    QTest::keyClick(grid(), Qt::Key_Up);
    QTest::keyClick(grid(), Qt::Key_Up);
    QCOMPARE(window_->keyingCursor(), 1);
    type("4");
    // Down from the last candidate goes to the Enter-waiting position past it, as keying does.
    QTest::keyClick(grid(), Qt::Key_Down); // from the last candidate to below it
    QCOMPARE(window_->keyingCursor(), 3);
    QCOMPARE(shown(), (std::vector<int>{0, 4, 1}));
}

void KeyedEntryTest::unsavedMarksAreAskedFor_data()
{
    QTest::addColumn<QString>("how");  // the way of leaving the ballot
    QTest::addColumn<int>("position"); // where the marks are keyed
    QTest::addColumn<int>("answer");   // an Answer
    QTest::addColumn<Records>("after");
    QTest::addColumn<int>("shownAfter"); // the position shown afterwards; 0 for closed

    // Position 3 is the new ballot after the two stored ones. Keying "31" there and adding it
    // gives "3-3-1-0"; keying it at position 2 and confirming gives "2-3-1-0".
    const Records stored{"1-1-0-0", "2-2-0-0"};
    const Records added{"1-1-0-0", "2-2-0-0", "3-3-1-0"};
    const Records confirmed{"1-1-0-0", "2-3-1-0"};
    const int yes = int(Answer::Yes), no = int(Answer::No), cancel = int(Answer::Cancel);
    QTest::newRow("close, new ballot, yes adds") << "close" << 3 << yes << added << 0;
    QTest::newRow("close, new ballot, no drops") << "close" << 3 << no << stored << 0;
    QTest::newRow("close, new ballot, cancel stays") << "close" << 3 << cancel << stored << 3;
    QTest::newRow("title bar close, yes") << "titlebar" << 3 << yes << added << 0;
    QTest::newRow("title bar close, cancel") << "titlebar" << 3 << cancel << stored << 3;
    // Adding ballot 3 and then going to the previous ballot shows ballot 3, the one just added,
    // not ballot 2.
    QTest::newRow("previous, new ballot, yes adds and shows it")
        << "previous" << 3 << yes << added << 3;
    QTest::newRow("previous, stored ballot, yes confirms")
        << "previous" << 2 << yes << confirmed << 1;
    QTest::newRow("next, stored ballot, yes confirms") << "next" << 2 << yes << confirmed << 3;
    QTest::newRow("next, stored ballot, no drops") << "next" << 2 << no << stored << 3;
    QTest::newRow("next, stored ballot, cancel stays") << "next" << 2 << cancel << stored << 2;
    QTest::newRow("go, stored ballot, yes confirms") << "go" << 2 << yes << confirmed << 1;
    QTest::newRow("go, new ballot, cancel stays") << "go" << 3 << cancel << stored << 3;
}

void KeyedEntryTest::unsavedMarksAreAskedFor()
{
    QFETCH(QString, how);
    QFETCH(int, position);
    QFETCH(int, answer);
    QFETCH(Records, after);
    QFETCH(int, shownAfter);

    setBallots(Records{"1-1-0-0", "2-2-0-0"});
    show();
    // Moves to the position under test first, before any marks are keyed.
    child<QLineEdit>(*window_, "goToEdit")->setText(QString::number(position));
    QTest::mouseClick(child<QToolButton>(*window_, "goToButton"), Qt::LeftButton);
    type("31");
    // Queued before leaving, because leaving with keyed marks is what asks.
    prompter_.answerYesNoCancel(Answer(answer));
    if (how == "close") {
        QTest::mouseClick(child<QPushButton>(*window_, "closeButton"), Qt::LeftButton);
    } else if (how == "titlebar") {
        window_->close();
    } else if (how == "previous") {
        QTest::mouseClick(child<QPushButton>(*window_, "previousButton"), Qt::LeftButton);
    } else if (how == "next") {
        QTest::mouseClick(child<QPushButton>(*window_, "nextButton"), Qt::LeftButton);
    } else {
        // Focus goes into the field as a user's would before it is used.
        QLineEdit* edit = child<QLineEdit>(*window_, "goToEdit");
        edit->setFocus();
        edit->setText("1");
        QTest::mouseClick(child<QToolButton>(*window_, "goToButton"), Qt::LeftButton);
    }
    QVERIFY(!prompter_.asked().empty());
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("这张选票的标记还没有保存，要保存吗？"));
    QCOMPARE(doc_.ballots, after);
    // The document counts as modified exactly when its ballots differ from the two stored ones.
    QCOMPARE(doc_.modified, after != Records({"1-1-0-0", "2-2-0-0"}));
    QCOMPARE(window_->isVisible(), shownAfter != 0);
    if (shownAfter)
        QCOMPARE(window_->currentPosition(), shownAfter);
    if (answer == int(Answer::Cancel))
        QCOMPARE(shown()[0], 3); // the marks stay on screen
    if (shownAfter)
        QCOMPARE(QApplication::focusWidget(), grid()); // whatever was answered, keys mark

    // Nothing is asked when nothing is keyed, or marks went back to the stored ones.
    if (answer != int(Answer::Cancel) && shownAfter && shownAfter <= int(doc_.ballots.size())) {
        const std::vector<int> marks = shown();
        click(1, 3);
        click(1, 3);
        QCOMPARE(shown(), marks);
        QTest::mouseClick(child<QPushButton>(*window_, "closeButton"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
    }
}

// Clicking a row that is only partly visible must not scroll the grid. Keying moves the view down
// with the cursor, and the next ballot starts scrolled to the top again.
void KeyedEntryTest::aPressNeverScrollsAndEveryBallotStartsAtTheTop()
{
    setSurvey(25, 4);
    show();
    StringGrid* g = grid();
    // The first row that is only partly in view.
    int partly = 1;
    // The loop stops at the last row whose bottom fits in the viewport; the increment after it
    // picks the next row, which is the one partly in view. For example, if rows 1 to 10 fit,
    // partly becomes 11.
    while (partly < 25 && g->cellRect(1, partly + 1).bottom <= g->viewport()->height())
        ++partly;
    ++partly;
    QVERIFY2(partly <= 25, "the whole ballot fits: no row is partly in view");
    QVERIFY(g->cellRect(1, partly).top < g->viewport()->height());
    click(2, partly);
    QCOMPARE(g->topRow(), 1);
    QCOMPARE(shown()[partly - 1], 2);
    QCOMPARE(window_->keyingCursor(), partly - 1);

    // Keying follows the cursor down the grid, and the next ballot starts at the top.
    type(std::string(26 - partly, '1'));
    QVERIFY(g->topRow() > 1);
    QCOMPARE(window_->keyingCursor(), 25);
    type("\r");
    QCOMPARE(doc_.ballots.size(), 1u);
    QCOMPARE(g->topRow(), 1);
    QCOMPARE(g->row(), 1);
    QCOMPARE(window_->keyingCursor(), 0);
}

// With two stored ballots, position 3 is the new one. Values beyond 3, 0 and non-numbers are
// refused, and the window stays at 3.
void KeyedEntryTest::goToLeavesTheKeysWithTheBallot_data()
{
    QTest::addColumn<QString>("typed"); // into "跳至第"
    QTest::addColumn<bool>("enter");    // Enter in the field, else a click on Go
    QTest::addColumn<int>("position");  // shown afterwards
    QTest::addColumn<bool>("refused");

    QTest::newRow("another ballot, Enter") << "1" << true << 1 << false;
    QTest::newRow("another ballot, Go") << "2" << false << 2 << false;
    QTest::newRow("the ballot shown, Go") << "3" << false << 3 << false;
    QTest::newRow("beyond the new ballot, Enter") << "9" << true << 3 << true;
    QTest::newRow("no ballot 0, Go") << "0" << false << 3 << true;
    QTest::newRow("not a number, Enter") << "x" << true << 3 << true;
}

void KeyedEntryTest::goToLeavesTheKeysWithTheBallot()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, position);
    QFETCH(bool, refused);

    setBallots(Records{"1-1-0-0", "2-2-0-0"});
    show();
    QSignalSpy refusals(window_.get(), &BallotWindow::keyRefused);
    QLineEdit* edit = child<QLineEdit>(*window_, "goToEdit");
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), edit);
    // No marks are keyed yet, so going elsewhere asks nothing.
    QTest::keyClicks(edit, typed);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        QTest::mouseClick(child<QToolButton>(*window_, "goToButton"), Qt::LeftButton);
    QCOMPARE(window_->currentPosition(), position);
    QCOMPARE(refusals.count(), refused ? 1 : 0);

    // The next digits mark the ballot shown instead of going into the field.
    QCOMPARE(QApplication::focusWidget(), grid());
    type("4");
    // The field text is unchanged, so the digit went to the grid rather than being appended to the
    // field.
    QCOMPARE(edit->text(), typed);
    QCOMPARE(shown()[0], 4);
    // Each move starts keying at the first candidate, so one digit leaves the cursor at index 1.
    QCOMPARE(window_->keyingCursor(), 1);
    QVERIFY(window_->isVisible());
}

// The program's own message box, answered while it shows: once it has closed, the keys go to the
// ballot, not back to "跳至第" where they were before it opened.
void KeyedEntryTest::aRealQuestionInBetweenLeavesTheKeysWithTheBallot_data()
{
    QTest::addColumn<int>("button");             // the QMessageBox::StandardButton pressed
    QTest::addColumn<int>("position");           // shown afterwards
    QTest::addColumn<std::vector<int>>("marks"); // after "4" is typed
    QTest::newRow("no: ballot 1 shows") << int(QMessageBox::No) << 1 << std::vector<int>{4, 0, 0};
    QTest::newRow("cancel: the marks stay")
        << int(QMessageBox::Cancel) << 3 << std::vector<int>{3, 4, 0};
}

// Uses a real message box through QtPrompter instead of the script, then checks that focus returns
// to the grid after the box closes.
void KeyedEntryTest::aRealQuestionInBetweenLeavesTheKeysWithTheBallot()
{
    QFETCH(int, button);
    QFETCH(int, position);
    QFETCH(std::vector<int>, marks);
    QtPrompter boxes;
    window_ = std::make_unique<BallotWindow>(boxes, session_);
    boxes.setOwner(window_.get());
    // Loaded after the window is built on session_, so the window must pick up the reloaded
    // ballots.
    setBallots(Records{"1-1-0-0", "2-2-0-0"});
    show();
    // Marks the first candidate of the new ballot at position 3, so the jump to ballot 1 has
    // unsaved marks to ask about.
    type("3");
    QLineEdit* edit = child<QLineEdit>(*window_, "goToEdit");
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, "1");
    ModalAnswers answers;
    // The handler receives the modal box, checks its question and presses the button given by the
    // data row.
    answers.push([button](QDialog& box) {
        QCOMPARE(static_cast<QMessageBox&>(box).text(),
                 QStringLiteral("这张选票的标记还没有保存，要保存吗？"));
        QTest::mouseClick(
            static_cast<QMessageBox&>(box).button(QMessageBox::StandardButton(button)),
            Qt::LeftButton);
    });
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(answers.finished());
    QCOMPARE(window_->currentPosition(), position);
    // The desktop gives the window back its activation (the offscreen platform does not).
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTRY_COMPARE(QApplication::focusWidget(), grid());
    type("4");
    QCOMPARE(edit->text(), QStringLiteral("1"));
    // With Cancel the earlier 3 stays and the cursor has already moved to the second candidate, so
    // "4" gives {3, 4, 0}. With No the marks were dropped and ballot 1 is keyed from its first
    // candidate.
    QCOMPARE(shown(), marks);
    // boxes is a local that is destroyed when this function returns, whereas window_ would
    // otherwise live on until cleanup.
    window_.reset(); // before the prompter it asks through
}

QTEST_MAIN(KeyedEntryTest)
#include "KeyedEntryTest.moc"
