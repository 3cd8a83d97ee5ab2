#include "Charset.h"
#include "Errors.h"
#include "SurveyDocument.h"
#include "Counting.h"
#include "FileIo.h"
#include "SurveyFile.h"
#include "MainWindow.h"
#include "NewSurveyDialog.h"
#include "ScriptedPrompter.h"
#include "ModalAnswers.h"
#include "StringGrid.h"
#include "TallyTable.h"
#include "BallotWindow.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string gb(const QString& text)
{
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
    // Runs steps inside the dialog once it is open, then triggers the action that shows it.
    void runWithDialog(QAction* action, QDialog* dialog, const std::function<void()>& steps);
    void typeName(QTableWidget* grid, int row, const QString& text);
    void clickCell(int col, int row);
    void makeShownDocument();
    std::vector<std::string> tableCells() const;

    SurveyDocument doc_;
    ScriptedPrompter prompter_;
    std::unique_ptr<MainWindow> main_;
};

void NewAndVoteCommandsTest::init()
{
    doc_ = SurveyDocument();
    prompter_ = ScriptedPrompter();
    main_ = createWindows(prompter_, doc_);
    main_->show();
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
}

void NewAndVoteCommandsTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    main_.reset();
}

void NewAndVoteCommandsTest::runWithDialog(QAction* action, QDialog* dialog,
                                           const std::function<void()>& steps)
{
    bool ran = false;
    QTimer::singleShot(0, dialog, [&] {
        ran = true;
        dialog->activateWindow(); // as the window manager does for a new modal dialog
        if (QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }))
            steps();
        if (dialog->isVisible()) {
            QTest::qFail("the dialog was left open", __FILE__, __LINE__);
            dialog->reject();
        }
    });
    QVERIFY(action->isEnabled());
    action->trigger();
    QVERIFY(ran);
}

void NewAndVoteCommandsTest::typeName(QTableWidget* grid, int row, const QString& text)
{
    QTableWidgetItem* cell = grid->item(row, 0);
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &input);
}

void NewAndVoteCommandsTest::clickCell(int col, int row)
{
    StringGrid* grid = main_->forms.voteFrm->SG1;
    const PixelRect r = grid->cellRect(col, row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// A saved survey of two candidates and two options with two ballots, counted and shown.
void NewAndVoteCommandsTest::makeShownDocument()
{
    doc_.candidates = {"A", "B"};
    doc_.options = {"x", "y"};
    resetDocument(doc_);
    doc_.fileName = "/tmp/survey.svy";
    doc_.openPassword = "open";
    doc_.colWidth = 80;
    doc_.ballots = {"1-1-2", "2-1-0"};
    doc_.modified = false;
    main_->setUpTable();
    countBallots(doc_);
    main_->setStatusText(0, QStringLiteral("已保存"));
    main_->setStatusText(1, QString::fromStdString(doc_.fileName));
}

std::vector<std::string> NewAndVoteCommandsTest::tableCells() const
{
    std::vector<std::string> cells;
    for (int row = 0; row < main_->table.rowCount(); ++row)
        for (int col = 0; col < main_->table.colCount(); ++col)
            cells.push_back(main_->table.cell(col, row));
    return cells;
}

void NewAndVoteCommandsTest::newDefinesAnEmptySurvey()
{
    makeShownDocument();
    NewSurveyDialog* dialog = main_->forms.newDocumentFrm;
    runWithDialog(main_->actNew, dialog, [&] {
        typeName(dialog->SG1, 0, QStringLiteral("张三"));
        typeName(dialog->SG1, 1, QStringLiteral("李四"));
        typeName(dialog->SG2, 0, QStringLiteral("同意"));
        typeName(dialog->SG2, 1, QStringLiteral("反对"));
        typeName(dialog->SG2, 2, QStringLiteral("弃权"));
        QTest::mouseClick(dialog->NBtn, Qt::LeftButton);
    });

    QCOMPARE(doc_.candidates, (Names{gb(QStringLiteral("张三")), gb(QStringLiteral("李四"))}));
    QCOMPARE(main_->table.colCount(), 5);
    QCOMPARE(main_->table.rowCount(), 3);
    QCOMPARE(tableCells(), (Names{std::string(kCornerText), gb(QStringLiteral("同意")),
                                  gb(QStringLiteral("反对")), gb(QStringLiteral("弃权")),
                                  std::string(kTotalText), gb(QStringLiteral("张三")), "", "", "",
                                  "", gb(QStringLiteral("李四")), "", "", "", ""}));
    QVERIFY(doc_.fileName.empty());
    QVERIFY(doc_.openPassword.empty());
    QVERIFY(doc_.ballots.empty());
    QCOMPARE(doc_.colWidth, 65);
    QCOMPARE(doc_.rowHeight, 35);
    QVERIFY(doc_.canModify);
    QVERIFY(doc_.modified);
    QCOMPARE(main_->statusText(0), QStringLiteral("未保存"));
    QCOMPARE(main_->statusText(1), QStringLiteral("未命名文档"));
    QVERIFY(main_->actVote->isEnabled());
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

    NewSurveyDialog* dialog = main_->forms.newDocumentFrm;
    runWithDialog(main_->actNew, dialog, [&] {
        typeName(dialog->SG1, 0, QStringLiteral("Z"));
        if (refusedFirst) {
            prompter_.expectMessage();
            QTest::mouseClick(dialog->NBtn, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
        }
        QTest::mouseClick(dialog->button3, Qt::LeftButton);
    });

    QCOMPARE(tableCells(), cells);
    QCOMPARE(doc_.ballots, ballots);
    QCOMPARE(doc_.fileName, std::string("/tmp/survey.svy"));
    QCOMPARE(doc_.colWidth, 80);
    QVERIFY(!doc_.modified);
    QCOMPARE(main_->statusText(0), QStringLiteral("已保存"));
    QCOMPARE(main_->statusText(1), QStringLiteral("/tmp/survey.svy"));
}

void NewAndVoteCommandsTest::ballotsKeyedInAreCounted()
{
    makeShownDocument();
    BallotWindow* window = main_->forms.voteFrm;
    runWithDialog(main_->actVote, window, [&] {
        clickCell(2, 1);
        clickCell(2, 2);
        QTest::mouseClick(window->btnAdd, Qt::LeftButton);
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
    });

    QCOMPARE(doc_.ballots, (Names{"1-1-2", "2-1-0", "3-2-2"}));
    QCOMPARE(main_->statusText(0), QStringLiteral("未保存"));
    QCOMPARE(main_->statusText(1), QStringLiteral("/tmp/survey.svy"));
    // Row A: option x twice, option y once; row B: option y twice.
    QCOMPARE(tableCells(), (Names{std::string(kCornerText), "x", "y", std::string(kTotalText), "A",
                                  "2", "1", "3", "B", "", "2", "2"}));
}

void NewAndVoteCommandsTest::closingWithoutChangesNeitherCountsNorMarks_data()
{
    QTest::addColumn<bool>("canModify");
    QTest::newRow("with modify rights") << true;
    QTest::newRow("read-only, marks toggled") << false;
}

void NewAndVoteCommandsTest::closingWithoutChangesNeitherCountsNorMarks()
{
    QFETCH(bool, canModify);
    makeShownDocument();
    doc_.canModify = canModify;
    doc_.tallyStale = true;                  // left over from opening; the window clears it
    main_->table.setCell(1, 1, "untouched"); // a recount would rewrite it
    main_->setStatusText(0, QStringLiteral("只读"));

    BallotWindow* window = main_->forms.voteFrm;
    runWithDialog(main_->actVote, window, [&] {
        QTest::mouseClick(window->btnPrev, Qt::LeftButton);
        clickCell(2, 2);
        window->close(); // the title bar's close box
    });

    QCOMPARE(doc_.ballots, (Names{"1-1-2", "2-1-0"}));
    QVERIFY(!doc_.modified);
    QVERIFY(!doc_.tallyStale);
    QCOMPARE(main_->table.cell(1, 1), std::string("untouched"));
    QCOMPARE(main_->statusText(0), QStringLiteral("只读"));
}

QTEST_MAIN(NewAndVoteCommandsTest)
#include "NewAndVoteCommandsTest.moc"
