/*
 * Drives the ballot window's checking mode, in which a stack of stored ballots is keyed a second
 * time and compared. Each test starts from `init`, which loads a survey of three candidates, four
 * options and three stored ballots into a fresh session and builds a new window over it. `check`
 * queues the test's steps as the answer to the next modal dialog and then opens the check, so the
 * steps run inside the window's own event loop. After the window closes, the test compares the
 * returned summary, the stored records, the modified and tally-stale flags, and the trail of each
 * ballot. `cleanup` fails a test that left any scripted answer unused.
 */
#include "BallotTrail.h"
#include "BallotWindow.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;
using Summary = BallotWindow::CheckSummary;

} // namespace

// Registers Records with Qt's meta-type system so a value of it can be held in a QVariant.
Q_DECLARE_METATYPE(Records)

// Checking a stack by keying it a second time: blind keying, the ballot compared on Enter, a
// difference resolved by keeping, adopting or correcting, and the summary of a session.
class CheckingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anEqualStackIsCheckedBlind();
    void aDifferenceIsResolved_data();
    void aDifferenceIsResolved();
    void closingMidwayEndsChecking();
    void theCommandAsksWhereToStartAndSums();

private:
    // Runs a check from firstPosition, with steps run inside the open window.
    Summary check(int firstPosition, const std::function<void(BallotWindow&)>& steps);
    // Returns one entry per candidate row: the column of the last non-empty cell in that row, or 0
    // when the row is empty.
    static std::vector<int> shown(QWidget& window);

    SurveySession session_;
    // Members are built in declaration order, so session_ exists before this reference is bound to
    // its document; the tests read ballots, flags and the ledger through it.
    const SurveyDocument& doc_ = session_.document();
    // Reassigned in init before the window is built on it, so scripted answers never carry over
    // from one test to the next.
    ScriptedPrompter prompter_;
    ModalAnswers answers_;
    // Rebuilt in init and reset in cleanup, so each test works with its own window.
    std::unique_ptr<BallotWindow> window_;
};

void CheckingTest::init()
{
    SurveyDocument doc;
    doc.candidates = {"A", "B", "C"};
    doc.options = {"o1", "o2", "o3", "o4"};
    doc.colWidth = 65;
    doc.rowHeight = 35;
    doc.canModify = true;
    // Each record is the ballot's position followed by one choice per candidate, with 0 for no
    // mark: "1-2-0-4" is ballot 1, with A on o2, B unmarked and C on o4.
    doc.ballots = {"1-2-0-4", "2-1-3-3", "3-0-0-0"};
    session_.load(std::move(doc));
    prompter_ = ScriptedPrompter();
    window_ = std::make_unique<BallotWindow>(prompter_, session_);
}

void CheckingTest::cleanup()
{
    // An answer that was never consumed means a prompt or dialog the test expected did not appear.
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    QVERIFY2(answers_.finished(), "a dialog answer was not used");
    window_.reset();
}

Summary CheckingTest::check(int firstPosition, const std::function<void(BallotWindow&)>& steps)
{
    // The answer is queued before check() is called because check() blocks in the modal loop until
    // the window closes.
    answers_.push([&](QDialog& dialog) {
        dialog.activateWindow();
        // Keystrokes only reach the window once it is active. If it never becomes active, the
        // steps are skipped and only the summary is left to be compared.
        if (QTest::qWaitFor([&dialog] { return dialog.isActiveWindow(); }))
            steps(static_cast<BallotWindow&>(dialog));
    });
    // The dialog handed to the answer is the window itself, which is why the steps can cast it to
    // BallotWindow.
    return window_->check(firstPosition);
}

std::vector<int> CheckingTest::shown(QWidget& window)
{
    // Row 0 and column 0 are headers. With a header row plus candidates A, B and C, the grid has 4
    // rows and the result has 3 entries.
    const TallyTable& cells = *child<StringGrid>(window, "ballotGrid")->model();
    std::vector<int> choices(cells.rowCount() - 1, 0);
    for (int row = 1; row < cells.rowCount(); ++row)
        for (int col = 1; col < cells.colCount(); ++col)
            if (!cells.cell(col, row).empty())
                choices[row - 1] = col;
    return choices;
}

// Keying every stored ballot exactly as it stands: the window never reveals the stored marks and
// moves on after each Enter.
void CheckingTest::anEqualStackIsCheckedBlind()
{
    bool stayedOpen = false;
    const Summary summary = check(1, [&](BallotWindow& w) {
        QCOMPARE(w.windowTitle(), QStringLiteral("核对选票"));
        QCOMPARE(w.currentPosition(), 1);
        QCOMPARE(shown(w), (std::vector<int>{0, 0, 0})); // the stored 2, -, 4 stay hidden
        QVERIFY(!child<QPushButton>(w, "keepButton")->isEnabled());
        // The keys 2, 0 and 4 give A, B and C the stored choices, so Enter finds no difference and
        // the window advances to position 2.
        typeOnNumberPad(w, "204\r");
        QCOMPARE(w.currentPosition(), 2);
        QCOMPARE(shown(w), (std::vector<int>{0, 0, 0}));
        typeOnNumberPad(w, "133\r");
        // The last ballot is keyed without Enter first, so that stayedOpen can be recorded before
        // the final Enter ends the check.
        typeOnNumberPad(w, "000");
        stayedOpen = w.isVisible();
        typeOnNumberPad(w, "\r"); // the last ballot: checking ends
        QVERIFY(!w.isVisible());
    });
    QVERIFY(stayedOpen);
    QCOMPARE(summary.checked, 3);
    QCOMPARE(summary.agreed, 3);
    QCOMPARE(summary.changed, 0);
    QCOMPARE(summary.lastChecked, 3);
    QCOMPARE(doc_.ballots, (Records{"1-2-0-4", "2-1-3-3", "3-0-0-0"}));
    // The ballots stand, but each one's check is kept in its trail: the survey is to be saved.
    QVERIFY(doc_.modified);
    QVERIFY(!doc_.tallyStale);
    // Each of the three ballots gets exactly one Checked event, covering 3 rows with none
    // differing.
    for (std::size_t position = 1; position <= 3; ++position) {
        const std::vector<TrailEvent> trail = trailOf(doc_.ledger, position);
        QCOMPARE(trail.size(), std::size_t(1));
        QCOMPARE(trail[0].action, TrailEvent::Action::Checked);
        QCOMPARE(trail[0].rows, 3);
        QCOMPARE(trail[0].differing, 0);
    }
    // Once the check is over, the window goes back to its ordinary keying title.
    QCOMPARE(window_->windowTitle(), QStringLiteral("统计票数"));
}

// Each row resolves the same difference in ballot 1 in another way. "first" is the record expected
// afterwards, and "changed" is 1 only when that record differs from "1-2-0-4".
void CheckingTest::aDifferenceIsResolved_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<std::string>("first"); // the first ballot afterwards
    QTest::addColumn<int>("changed");

    QTest::newRow("keep the first keying") << "keep" << std::string("1-2-0-4") << 0;
    QTest::newRow("adopt this keying") << "adopt" << std::string("1-2-0-3") << 1;
    QTest::newRow("correct by keys and Enter") << "correct" << std::string("1-2-0-1") << 1;
    QTest::newRow("correct back to the stored marks") << "back" << std::string("1-2-0-4") << 0;
    QTest::newRow("correct by mouse and Enter") << "mouse" << std::string("1-2-1-3") << 1;
}

void CheckingTest::aDifferenceIsResolved()
{
    QFETCH(QString, way);
    QFETCH(std::string, first);
    QFETCH(int, changed);

    const Summary summary = check(1, [&](BallotWindow& w) {
        // The keyed C (3) differs from the stored C (4), so Enter stays on position 1. In
        // differing(), C shows as candidate index 2.
        typeOnNumberPad(w, "203\r"); // stored 2, -, 4
        QCOMPARE(w.currentPosition(), 1);
        QCOMPARE(w.differing(), std::vector<int>{2});
        QCOMPARE(shown(w), (std::vector<int>{2, 0, 3})); // this keying; the stored mark beside it
        QCOMPARE(w.keyingCursor(), 2);                   // on the first differing candidate
        QVERIFY(child<QPushButton>(w, "keepButton")->isEnabled());
        QVERIFY(child<QPushButton>(w, "adoptButton")->isEnabled());
        // The difference alone writes nothing to the document until it is resolved.
        QVERIFY(!doc_.modified);
        if (way == "keep") {
            QTest::mouseClick(child<QPushButton>(w, "keepButton"), Qt::LeftButton);
        } else if (way == "adopt") {
            QTest::mouseClick(child<QPushButton>(w, "adoptButton"), Qt::LeftButton);
        } else if (way == "correct") {
            // The cursor sits on C, so "1" re-keys C as o1, and Enter stores "1-2-0-1".
            typeOnNumberPad(w, "1\r");
        } else if (way == "back") {
            // Keying 4 makes C equal to the stored mark again, so no row differs, and the Enter
            // that follows changes nothing.
            typeOnNumberPad(w, "4");
            QVERIFY(w.differing().empty());
            typeOnNumberPad(w, "\r");
        } else {
            StringGrid* grid = child<StringGrid>(w, "ballotGrid");
            const PixelRect r = grid->cellRect(1, 2);
            // Clicks the centre of cell (option 1, candidate row 2), giving B the choice o1. B and
            // C then both differ, and Enter stores "1-2-1-3".
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            QCOMPARE(w.differing(), (std::vector<int>{1, 2}));
            typeOnNumberPad(w, "\r");
        }
        QCOMPARE(w.currentPosition(), 2);
        QVERIFY(w.differing().empty());
        QCOMPARE(shown(w), (std::vector<int>{0, 0, 0}));
        // Ballot 2 is keyed as stored and the window is closed, which gives the summary 2 checked,
        // 1 agreed and lastChecked 2.
        typeOnNumberPad(w, "133\r");
        QTest::mouseClick(child<QPushButton>(w, "closeButton"), Qt::LeftButton);
    });
    QCOMPARE(doc_.ballots, (Records{first, "2-1-3-3", "3-0-0-0"}));
    QVERIFY(doc_.modified); // the checks are in the ballots' trail
    // The tally is marked stale only when the resolution changed a stored ballot.
    QCOMPARE(doc_.tallyStale, changed == 1);
    QCOMPARE(summary.checked, 2);
    QCOMPARE(summary.agreed, 1);
    QCOMPARE(summary.changed, changed);
    QCOMPARE(summary.lastChecked, 2);
}

// Closing part-way through still counts the ballots whose Enter was pressed. A second check that
// is closed at once counts none, and the window then works in keying mode again.
void CheckingTest::closingMidwayEndsChecking()
{
    Summary summary = check(2, [&](BallotWindow& w) {
        QCOMPARE(w.currentPosition(), 2);
        typeOnNumberPad(w, "133\r");
        typeOnNumberPad(w, "21"); // keyed, not entered: closing asks nothing and stores nothing
        QTest::mouseClick(child<QPushButton>(w, "closeButton"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    });
    QCOMPARE(summary.checked, 1);
    QCOMPARE(summary.agreed, 1);
    QCOMPARE(summary.lastChecked, 2);
    QCOMPARE(doc_.ballots, (Records{"1-2-0-4", "2-1-3-3", "3-0-0-0"}));
    QVERIFY(doc_.modified); // the check of the second ballot is in its trail

    // Closed before any Enter: nothing checked. The window keys in ballots again afterwards.
    summary = check(1, [](BallotWindow& w) { w.close(); });
    QCOMPARE(summary.checked, 0);
    QCOMPARE(summary.lastChecked, 0);
    // window_->exec() runs the window outside a check: it opens at position 4, one past the three
    // ballots, with Add shown and Keep hidden.
    answers_.push([this](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("统计票数"));
        QCOMPARE(static_cast<BallotWindow&>(dialog).currentPosition(), 4);
        QVERIFY(child<QPushButton>(dialog, "addButton")->isVisible());
        QVERIFY(!child<QPushButton>(dialog, "keepButton")->isVisible());
        // 选票记录 of the second ballot shows its check.
        QTest::mouseClick(child<QPushButton>(dialog, "previousButton"), Qt::LeftButton);
        // Two steps back from position 4 reach ballot 2, the one checked above.
        QTest::mouseClick(child<QPushButton>(dialog, "previousButton"), Qt::LeftButton);
        QCOMPARE(static_cast<BallotWindow&>(dialog).currentPosition(), 2);
        // The trail button reports through an information message, which the prompter must expect
        // before the click.
        prompter_.expectInformation();
        QTest::mouseClick(child<QToolButton>(dialog, "trailButton"), Qt::LeftButton);
        QCOMPARE(prompter_.lastAsked().caption, QStringLiteral("选票记录"));
        QVERIFY2(prompter_.lastAsked().text.startsWith(QStringLiteral("第 2 张选票：\n")) &&
                     prompter_.lastAsked().text.contains(QStringLiteral("核对：一致")),
                 qPrintable(prompter_.lastAsked().text));
        dialog.close();
    });
    window_->exec();
}

// Runs the check through the main window's command on a saved file: the start is asked for, a
// difference is adopted, and a summary is shown whose list reopens the ballot that differed.
void CheckingTest::theCommandAsksWhereToStartAndSums()
{
    QTemporaryDir dir;
    SurveyDocument file;
    file.candidates = {"A", "B", "C"};
    file.options = {"o1", "o2", "o3", "o4"};
    resetDocument(file);
    const QString path = dir.filePath("survey.svy");
    file.fileName = QFile::encodeName(path).toStdString();
    file.ballots = {"1-2-0-4", "2-1-3-3", "3-0-0-0"};
    saveSurveyFile(file);

    SurveySession session(recoveryJournalFolder());
    const SurveyDocument& doc = session.document();
    MainWindow main(session, prompter_);
    main.show();
    QAction* command = child<QAction>(main, "checkAction");
    QCOMPARE(command->text(), QStringLiteral("核对选票(&K)"));
    // The command stays disabled until a document is open.
    QVERIFY(!command->isEnabled());
    prompter_.answerOpenFile(path);
    child<QAction>(main, "openAction")->trigger();
    QVERIFY(command->isEnabled());

    // Queues the answer for the dialog that asks where to start: it checks the offered default and
    // then sets the chosen position.
    const auto startAt = [this](int expectedDefault, int first) {
        answers_.push([=](QDialog& dialog) {
            QSpinBox* number = dialog.findChild<QSpinBox*>();
            QVERIFY(number);
            QCOMPARE(number->value(), expectedDefault);
            number->setValue(first);
            dialog.accept();
        });
    };
    // The answers are queued in the order the dialogs appear: start position, check window,
    // summary, reopened ballot, then the summary again.
    startAt(1, 2);
    answers_.push([](QDialog& dialog) {
        // Ballot 2 is stored as 1, 3, 3, so the keyed 4 differs at C. Adopting it makes the record
        // "2-1-3-4".
        typeOnNumberPad(dialog, "134\r"); // stored 1, 3, 3
        QTest::mouseClick(child<QPushButton>(dialog, "adoptButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    });
    // The summary names the ballot that differed; a click on it opens the ballot at the row
    // that differed, and the summary comes back after.
    const auto summary = [this](bool open) {
        answers_.push([open](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("核对选票"));
            QCOMPARE(child<QLabel>(dialog, "summaryLabel")->text(),
                     QStringLiteral("核对了 1 张选票：0 张与原录入一致，1 张不一致，改正了其中 1 "
                                    "张。最后核对的是第 2 张，下次可从第 3 张接着核对。"));
            auto* list = child<QListWidget>(dialog, "differedList");
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QStringLiteral("第 2 张：C不一致，已改正"));
            if (open)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(0)).center());
            else
                QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
    };
    summary(true);
    answers_.push([](QDialog& dialog) {
        auto& ballot = static_cast<BallotWindow&>(dialog);
        QCOMPARE(ballot.windowTitle(), QStringLiteral("统计票数"));
        QCOMPARE(ballot.currentPosition(), 2);
        QCOMPARE(ballot.differing(), std::vector<int>{2});
        QCOMPARE(ballot.keyingCursor(), 2);
        // The reopened ballot shows the adopted marks 1, 3 and 4, with the cursor on C, the row
        // that differed.
        QCOMPARE(shown(dialog), (std::vector<int>{1, 3, 4}));
        // Another ballot shows no tinted row.
        QTest::mouseClick(child<QPushButton>(dialog, "previousButton"), Qt::LeftButton);
        QVERIFY(ballot.differing().empty());
        dialog.close();
    });
    summary(false);
    command->trigger();
    QVERIFY(answers_.finished());
    // Only the Open file dialog went through the prompter; the check itself asked nothing there.
    QVERIFY(prompter_.asked().size() == 1); // the file dialog of Open only
    QCOMPARE(doc.ballots[1], std::string("2-1-3-4"));
    QVERIFY(doc.modified);
    // The tally follows the change.
    const TallyTable& table = *child<StringGrid>(main, "tallyGrid")->model();
    // Column 4 (o4) of row 3 (C) now reads 2: ballot 1 already had C on o4, and ballot 2 has it
    // after the adopt.
    QCOMPARE(table.cell(4, 3), std::string("2"));

    // The next check starts after the last ballot checked.
    startAt(3, 3);
    answers_.push([](QDialog& dialog) { dialog.close(); });
    prompter_.expectInformation();
    command->trigger();
    // A check that ends before any Enter shows this information message in place of the summary
    // dialog.
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("没有核对任何选票。"));
}

QTEST_MAIN(CheckingTest)
#include "CheckingTest.moc"
