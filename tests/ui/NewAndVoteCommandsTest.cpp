/*
 * Exercises the main window's New and ballot commands. runWithDialog triggers an action and queues
 * a ModalAnswers step that activates the real dialog, runs the given steps and fails if the dialog
 * is left open. makeShownDocument writes a two-candidate, two-option survey with an open password
 * and opens it, answering the password prompt, so each test starts from a saved, counted document.
 * Tests then compare document fields, status bar texts and every tally cell, and cleanup requires
 * all scripted answers to be used.
 */
#include "BallotWindow.h"
#include "Charset.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string gb(const QString& text)
{
    // Candidate and option names are stored as GB18030 bytes, so expected names are converted the
    // same way.
    return utf8ToGb18030(text.toStdString());
}

using Names = std::vector<std::string>;

} // namespace

// The New and ballot commands of the main window, run from their actions with the real
// new-document dialog and ballot window, answered while they are open.
class NewAndVoteCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newDefinesAnEmptySurvey();
    void newCancelledLeavesTheDocument_data();
    void newCancelledLeavesTheDocument();
    void ballotsKeyedInAreCounted();
    void closingWithoutChangesNeitherCountsNorMarks_data();
    void closingWithoutChangesNeitherCountsNorMarks();

private:
    // Triggers the action and runs steps inside the dialog it shows, once that is active.
    void runWithDialog(const char* action, const std::function<void(QDialog&)>& steps);
    void typeName(QTableWidget* grid, int row, const QString& text);
    void clickCell(int col, int row);
    void makeShownDocument(bool canModify = true);
    TallyTable& table() const;
    std::vector<std::string> tableCells() const;

    QTemporaryDir dir_;
    // Set by makeShownDocument; tests compare the status bar's file name with it.
    QString path_; // the survey file shown
    SurveySession session_{recoveryJournalFolder()};
    const SurveyDocument& doc_ = session_.document();
    ScriptedPrompter prompter_;
    ModalAnswers answers_;
    std::unique_ptr<MainWindow> main_;
};

void NewAndVoteCommandsTest::init()
{
    session_.load(SurveyDocument());
    prompter_ = ScriptedPrompter();
    main_ = std::make_unique<MainWindow>(session_, prompter_);
    main_->show();
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
}

void NewAndVoteCommandsTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    QVERIFY2(answers_.finished(), "a dialog answer was not used");
    main_.reset();
}

void NewAndVoteCommandsTest::runWithDialog(const char* action,
                                           const std::function<void(QDialog&)>& steps)
{
    // Set inside the answer, so the QVERIFY after trigger fails when the action never opened a
    // dialog.
    bool ran = false;
    answers_.push([&](QDialog& dialog) {
        ran = true;
        dialog.activateWindow(); // as the window manager does for a new modal dialog
        // Steps run only once the dialog is active, since they click and type into it; if it never
        // becomes active they are skipped and the open-dialog check below reports it.
        if (QTest::qWaitFor([&dialog] { return dialog.isActiveWindow(); }))
            steps(dialog);
        // Every steps function has to close the dialog, by a button or close(); otherwise the test
        // fails from inside the answer.
        if (dialog.isVisible())
            QTest::qFail("the dialog was left open", __FILE__, __LINE__);
    });
    QAction* command = child<QAction>(*main_, action);
    QVERIFY(command->isEnabled());
    command->trigger();
    QVERIFY(ran);
}

void NewAndVoteCommandsTest::typeName(QTableWidget* grid, int row, const QString& text)
{
    QTableWidgetItem* cell = grid->item(row, 0);
    grid->scrollToItem(cell);
    // The text is committed as an input method would deliver it, to whatever widget has focus
    // after the click, so Chinese names arrive without key events.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &input);
}

void NewAndVoteCommandsTest::clickCell(int col, int row)
{
    // Finds the ballot window among the main window's children, so this works only while it is
    // open; col picks the option and row the candidate, both from 1.
    StringGrid* grid = child<StringGrid>(*main_->findChild<BallotWindow*>(), "ballotGrid");
    const PixelRect r = grid->cellRect(col, row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// A saved survey of two candidates and two options with two ballots, opened with its open
// password, counted and shown. Read-only, the file also holds a modify password.
void NewAndVoteCommandsTest::makeShownDocument(bool canModify)
{
    SurveyDocument file;
    // Plain ASCII names, so no GB18030 conversion is needed.
    file.candidates = {"A", "B"};
    file.options = {"x", "y"};
    resetDocument(file);
    path_ = dir_.filePath("survey.svy");
    file.fileName = QFile::encodeName(path_).toStdString();
    file.openPassword = "open";
    if (!canModify)
        file.modifyPassword = "modify";
    // 80 differs from the New default of 65, so a test can see whether the document's settings
    // were replaced.
    file.colWidth = 80;
    // Ballot 1 gives A option x and B option y; ballot 2 gives A option x and B nothing.
    file.ballots = {"1-1-2", "2-1-0"};
    saveSurveyFile(file);

    prompter_.answerOpenFile(path_);
    // The file always has an open password, so opening it always raises this prompt.
    answers_.push([](QDialog& prompt) {
        child<QLineEdit>(prompt, "passwordEdit")->setText("open");
        child<QPushButton>(prompt, "okButton")->click();
    });
    child<QAction>(*main_, "openAction")->trigger();
    QVERIFY(answers_.finished());
    QCOMPARE(doc_.canModify, canModify);
    QVERIFY(!doc_.modified);
}

TallyTable& NewAndVoteCommandsTest::table() const
{
    return *child<StringGrid>(*main_, "tallyGrid")->model();
}

// Row by row: row 0 holds the corner, option headers and total, each later row a candidate's name,
// counts and total; two options and two candidates give 3 × 4 = 12 cells.
std::vector<std::string> NewAndVoteCommandsTest::tableCells() const
{
    std::vector<std::string> cells;
    for (int row = 0; row < table().rowCount(); ++row)
        for (int col = 0; col < table().colCount(); ++col)
            cells.push_back(table().cell(col, row));
    return cells;
}

void NewAndVoteCommandsTest::newDefinesAnEmptySurvey()
{
    makeShownDocument();
    runWithDialog("newAction", [&](QDialog& dialog) {
        auto* candidates = child<QTableWidget>(dialog, "candidateGrid");
        auto* options = child<QTableWidget>(dialog, "optionGrid");
        typeName(candidates, 0, QStringLiteral("张三"));
        typeName(candidates, 1, QStringLiteral("李四"));
        typeName(options, 0, QStringLiteral("同意"));
        typeName(options, 1, QStringLiteral("反对"));
        typeName(options, 2, QStringLiteral("弃权"));
        QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
    });

    QCOMPARE(doc_.candidates, (Names{gb(QStringLiteral("张三")), gb(QStringLiteral("李四"))}));
    // Five columns (corner, three options, total) and three rows (header, two candidates); with no
    // ballots every count and total is empty.
    QCOMPARE(table().colCount(), 5);
    QCOMPARE(table().rowCount(), 3);
    QCOMPARE(tableCells(), (Names{std::string(kCornerText), gb(QStringLiteral("同意")),
                                  gb(QStringLiteral("反对")), gb(QStringLiteral("弃权")),
                                  std::string(kTotalText), gb(QStringLiteral("张三")), "", "", "",
                                  "", gb(QStringLiteral("李四")), "", "", "", ""}));
    // The new survey is unnamed and unsaved, with no password and default sizes, though a named,
    // protected file was shown before.
    QVERIFY(doc_.fileName.empty());
    QVERIFY(doc_.openPassword.empty());
    QVERIFY(doc_.ballots.empty());
    QCOMPARE(doc_.colWidth, 65);
    QCOMPARE(doc_.rowHeight, 35);
    QVERIFY(doc_.canModify);
    QVERIFY(doc_.modified);
    QCOMPARE(statusText(*main_, 0), QStringLiteral("未保存"));
    QCOMPARE(statusText(*main_, 1), QStringLiteral("未命名文档"));
    QVERIFY(child<QAction>(*main_, "ballotsAction")->isEnabled());
}

void NewAndVoteCommandsTest::newCancelledLeavesTheDocument_data()
{
    QTest::addColumn<bool>("refusedFirst");
    QTest::newRow("cancelled") << false;
    QTest::newRow("refused, then cancelled") << true;
}

void NewAndVoteCommandsTest::newCancelledLeavesTheDocument()
{
    QFETCH(bool, refusedFirst);
    makeShownDocument();
    const std::vector<std::string> cells = tableCells();
    const std::vector<std::string> ballots = doc_.ballots;

    runWithDialog("newAction", [&](QDialog& dialog) {
        // Only one candidate name is typed; with refusedFirst, creating from that is refused with
        // a message and the dialog stays open until Cancel.
        typeName(child<QTableWidget>(dialog, "candidateGrid"), 0, QStringLiteral("Z"));
        if (refusedFirst) {
            prompter_.expectMessage();
            QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
        }
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });

    // Cancelling keeps everything of the shown document, including its column width of 80.
    QCOMPARE(tableCells(), cells);
    QCOMPARE(doc_.ballots, ballots);
    QCOMPARE(doc_.fileName, QFile::encodeName(path_).toStdString());
    QCOMPARE(doc_.colWidth, 80);
    QVERIFY(!doc_.modified);
    QCOMPARE(statusText(*main_, 0), QStringLiteral("已保存"));
    QCOMPARE(statusText(*main_, 1), path_);
}

void NewAndVoteCommandsTest::ballotsKeyedInAreCounted()
{
    makeShownDocument();
    runWithDialog("ballotsAction", [&](QDialog& window) {
        // On the new ballot A gets option y (column 2, row 1) and B option y (column 2, row 2);
        // adding numbers it 3.
        clickCell(2, 1);
        clickCell(2, 2);
        QTest::mouseClick(child<QPushButton>(window, "addButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(window, "closeButton"), Qt::LeftButton);
    });

    QCOMPARE(doc_.ballots, (Names{"1-1-2", "2-1-0", "3-2-2"}));
    QCOMPARE(statusText(*main_, 0), QStringLiteral("未保存"));
    QCOMPARE(statusText(*main_, 1), path_);
    // Row A: option x twice, option y once; row B: option y twice.
    QCOMPARE(tableCells(), (Names{std::string(kCornerText), "x", "y", std::string(kTotalText), "A",
                                  "2", "1", "3", "B", "", "2", "2"}));
}

void NewAndVoteCommandsTest::closingWithoutChangesNeitherCountsNorMarks_data()
{
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<QString>("status");
    QTest::newRow("with modify rights") << true << QStringLiteral("已保存");
    QTest::newRow("read-only, marks toggled") << false << QStringLiteral("只读");
}

void NewAndVoteCommandsTest::closingWithoutChangesNeitherCountsNorMarks()
{
    QFETCH(bool, canModify);
    QFETCH(QString, status);
    makeShownDocument(canModify);
    QVERIFY(!doc_.tallyStale);          // opening counted the table
    table().setCell(1, 1, "untouched"); // a recount would rewrite it
    QCOMPARE(statusText(*main_, 0), status);

    // With modify rights the toggled mark is asked for, and dropped.
    if (canModify)
        prompter_.answerYesNoCancel(Answer::No);
    // Read-only, nothing is scripted, so closing there must raise no question.
    runWithDialog("ballotsAction", [&](QDialog& window) {
        // Steps back to a stored ballot and toggles one mark without confirming it.
        QTest::mouseClick(child<QPushButton>(window, "previousButton"), Qt::LeftButton);
        clickCell(2, 2);
        window.close(); // the title bar's close box
    });

    // Neither the ballots nor the tally changed: the marker cell survives, so no recount ran.
    QCOMPARE(doc_.ballots, (Names{"1-1-2", "2-1-0"}));
    QVERIFY(!doc_.modified);
    QVERIFY(!doc_.tallyStale);
    QCOMPARE(table().cell(1, 1), std::string("untouched"));
    QCOMPARE(statusText(*main_, 0), status);
}

QTEST_MAIN(NewAndVoteCommandsTest)
#include "NewAndVoteCommandsTest.moc"
