#include "Charset.h"
#include "ComVar.h"
#include "FileOp.h"
#include "Main.h"
#include "NewDoc.h"
#include "ScriptedPrompter.h"
#include "Startup.h"
#include "StringGrid.h"
#include "TallyTable.h"
#include "Vote.h"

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

std::string Gb(const QString& text)
{
    return Utf8ToGb18030(text.toStdString());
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
    void RunWithDialog(QAction* action, QDialog* dialog, const std::function<void()>& steps);
    void TypeName(QTableWidget* grid, int row, const QString& text);
    void ClickCell(int col, int row);
    void MakeShownDocument();
    std::vector<std::string> TableCells() const;

    TSurveyDocument doc_;
    ScriptedPrompter prompter_;
    std::unique_ptr<TMainFrm> main_;
};

void NewAndVoteCommandsTest::init()
{
    doc_ = TSurveyDocument();
    prompter_ = ScriptedPrompter();
    main_ = CreateWindows(prompter_, doc_);
    main_->show();
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
}

void NewAndVoteCommandsTest::cleanup()
{
    QVERIFY2(prompter_.Finished(), "a scripted answer was not used");
    main_.reset();
}

void NewAndVoteCommandsTest::RunWithDialog(QAction* action, QDialog* dialog,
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

void NewAndVoteCommandsTest::TypeName(QTableWidget* grid, int row, const QString& text)
{
    QTableWidgetItem* cell = grid->item(row, 0);
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &input);
}

void NewAndVoteCommandsTest::ClickCell(int col, int row)
{
    StringGrid* grid = main_->Forms.VoteFrm->SG1;
    const TRect r = grid->CellRect(col, row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

// A saved survey of two candidates and two options with two ballots, counted and shown.
void NewAndVoteCommandsTest::MakeShownDocument()
{
    doc_.Candidates = {"A", "B"};
    doc_.Options = {"x", "y"};
    ResetDocument(doc_);
    doc_.FileName = "/tmp/survey.svy";
    doc_.OpenPassword = "open";
    doc_.ColWidth = 80;
    doc_.Ballots = {"1-1-2", "2-1-0"};
    doc_.Modified = false;
    main_->SetUpTable();
    CountBallots(doc_);
    main_->SetStatusText(0, QStringLiteral("已保存"));
    main_->SetStatusText(1, QString::fromStdString(doc_.FileName));
}

std::vector<std::string> NewAndVoteCommandsTest::TableCells() const
{
    std::vector<std::string> cells;
    for (int row = 0; row < main_->Table.RowCount(); ++row)
        for (int col = 0; col < main_->Table.ColCount(); ++col)
            cells.push_back(main_->Table.Cell(col, row));
    return cells;
}

void NewAndVoteCommandsTest::newDefinesAnEmptySurvey()
{
    MakeShownDocument();
    TNewDocumentFrm* dialog = main_->Forms.NewDocumentFrm;
    RunWithDialog(main_->ActNew, dialog, [&] {
        TypeName(dialog->SG1, 0, QStringLiteral("张三"));
        TypeName(dialog->SG1, 1, QStringLiteral("李四"));
        TypeName(dialog->SG2, 0, QStringLiteral("同意"));
        TypeName(dialog->SG2, 1, QStringLiteral("反对"));
        TypeName(dialog->SG2, 2, QStringLiteral("弃权"));
        QTest::mouseClick(dialog->NBtn, Qt::LeftButton);
    });

    QCOMPARE(doc_.Candidates, (Names{Gb(QStringLiteral("张三")), Gb(QStringLiteral("李四"))}));
    QCOMPARE(main_->Table.ColCount(), 5);
    QCOMPARE(main_->Table.RowCount(), 3);
    QCOMPARE(TableCells(), (Names{std::string(kCornerText), Gb(QStringLiteral("同意")),
                                  Gb(QStringLiteral("反对")), Gb(QStringLiteral("弃权")),
                                  std::string(kTotalText), Gb(QStringLiteral("张三")), "", "", "",
                                  "", Gb(QStringLiteral("李四")), "", "", "", ""}));
    QVERIFY(doc_.FileName.empty());
    QVERIFY(doc_.OpenPassword.empty());
    QVERIFY(doc_.Ballots.empty());
    QCOMPARE(doc_.ColWidth, 65);
    QCOMPARE(doc_.RowHeight, 35);
    QVERIFY(doc_.CanModify);
    QVERIFY(doc_.Modified);
    QCOMPARE(main_->StatusText(0), QStringLiteral("未保存"));
    QCOMPARE(main_->StatusText(1), QStringLiteral("未命名文档"));
    QVERIFY(main_->ActVote->isEnabled());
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
    MakeShownDocument();
    const std::vector<std::string> cells = TableCells();
    const std::vector<std::string> ballots = doc_.Ballots;

    TNewDocumentFrm* dialog = main_->Forms.NewDocumentFrm;
    RunWithDialog(main_->ActNew, dialog, [&] {
        TypeName(dialog->SG1, 0, QStringLiteral("Z"));
        if (refusedFirst) {
            prompter_.ExpectMessage();
            QTest::mouseClick(dialog->NBtn, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
        }
        QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    });

    QCOMPARE(TableCells(), cells);
    QCOMPARE(doc_.Ballots, ballots);
    QCOMPARE(doc_.FileName, std::string("/tmp/survey.svy"));
    QCOMPARE(doc_.ColWidth, 80);
    QVERIFY(!doc_.Modified);
    QCOMPARE(main_->StatusText(0), QStringLiteral("已保存"));
    QCOMPARE(main_->StatusText(1), QStringLiteral("/tmp/survey.svy"));
}

void NewAndVoteCommandsTest::ballotsKeyedInAreCounted()
{
    MakeShownDocument();
    TVoteFrm* window = main_->Forms.VoteFrm;
    RunWithDialog(main_->ActVote, window, [&] {
        ClickCell(2, 1);
        ClickCell(2, 2);
        QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
        QTest::mouseClick(window->BtnClose, Qt::LeftButton);
    });

    QCOMPARE(doc_.Ballots, (Names{"1-1-2", "2-1-0", "3-2-2"}));
    QCOMPARE(main_->StatusText(0), QStringLiteral("未保存"));
    QCOMPARE(main_->StatusText(1), QStringLiteral("/tmp/survey.svy"));
    // Row A: option x twice, option y once; row B: option y twice.
    QCOMPARE(TableCells(), (Names{std::string(kCornerText), "x", "y", std::string(kTotalText), "A",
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
    MakeShownDocument();
    doc_.CanModify = canModify;
    doc_.TallyStale = true;                  // left over from opening; the window clears it
    main_->Table.SetCell(1, 1, "untouched"); // a recount would rewrite it
    main_->SetStatusText(0, QStringLiteral("只读"));

    TVoteFrm* window = main_->Forms.VoteFrm;
    RunWithDialog(main_->ActVote, window, [&] {
        QTest::mouseClick(window->BtnPrev, Qt::LeftButton);
        ClickCell(2, 2);
        window->close(); // the title bar's close box
    });

    QCOMPARE(doc_.Ballots, (Names{"1-1-2", "2-1-0"}));
    QVERIFY(!doc_.Modified);
    QVERIFY(!doc_.TallyStale);
    QCOMPARE(main_->Table.Cell(1, 1), std::string("untouched"));
    QCOMPARE(main_->StatusText(0), QStringLiteral("只读"));
}

QTEST_MAIN(NewAndVoteCommandsTest)
#include "NewAndVoteCommandsTest.moc"
