// "打印选票": the main window's command, its dialog and the print preview, driven headless with
// scripted answers.

#include "BallotSheetsDialog.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "SurveyDocument.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture
{
    QAction* action(const char* name) const { return child<QAction>(w, name); }

    // A survey defined through the new-document dialog.
    void newSurvey(const QStringList& candidates, const QStringList& options)
    {
        answers.push([=](QDialog& dialog) { defineSurvey(dialog, candidates, options); });
        action("newAction")->trigger();
    }

    // Answers the sheets dialog with these values, checking the title it offered.
    void askFor(int sheets, const QString& title, const QString& offeredTitle)
    {
        answers.push([=](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("打印选票"));
            auto* titleEdit = child<QLineEdit>(dialog, "titleEdit");
            QCOMPARE(titleEdit->text(), offeredTitle);
            QCOMPARE(child<QSpinBox>(dialog, "sheetCountEdit")->value(), 1);
            child<QSpinBox>(dialog, "sheetCountEdit")->setValue(sheets);
            titleEdit->setText(title);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
    }

    // Looks at the preview: its page count and the paper's orientation; then closes it.
    void expectPreview(int pages, QPageLayout::Orientation orientation)
    {
        answers.push([=](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("ballotSheetsPreview"));
            auto* preview = dialog.findChild<QPrintPreviewWidget*>();
            QVERIFY(preview);
            QCOMPARE(preview->pageCount(), pages);
            QCOMPARE(preview->orientation(), orientation);
            dialog.reject();
        });
    }

    // The survey is saved first, as printing asks: the sheets' codes are kept beside it.
    void saveFirst(const QString& name = QStringLiteral("测评.svy"))
    {
        prompter.answerYesNo(true);
        prompter.answerSaveFile(QDir(dir.path()).filePath(name));
    }

    QTemporaryDir dir;
    SurveySession session{recoveryJournalFolder()};
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    MainWindow w{session, prompter};
};

} // namespace

class BallotSheetsCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void commandSitsInTheFileMenuAndWaitsForASurvey();
    void previewShowsEverySheetAskedFor();
    void aBigSurveyGoesOverLandscapePages();
    void cancelledDialogShowsNoPreview();
    void titleOfferedIsTheDocumentsName();
    void printingNeedsASavedSurveyAndModifyRights();
    void dialogAsksTheCountAndSaysToShuffle();
};

void BallotSheetsCommandTest::commandSitsInTheFileMenuAndWaitsForASurvey()
{
    Fixture f;
    QAction* command = f.action("ballotSheetsAction");
    QCOMPARE(command->text(), QStringLiteral("打印选票(&B)..."));
    QVERIFY(child<QMenu>(f.w, "fileMenu")->actions().contains(command));
    QVERIFY(!command->isEnabled());
    f.newSurvey({"张三", "李四"}, {"同意", "反对"});
    QVERIFY(command->isEnabled());
}

void BallotSheetsCommandTest::previewShowsEverySheetAskedFor()
{
    Fixture f;
    f.newSurvey({"张三", "李四", "王五"}, {"优秀", "称职", "不称职"});
    f.saveFirst();
    f.askFor(3, QStringLiteral("年度测评"), QStringLiteral("测评"));
    f.expectPreview(3, QPageLayout::Portrait);
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.answers.shown(), QStringList({"新建文档", "打印选票", "打印选票"}));
    QVERIFY(!f.session.modified());
    // The run's codes and the survey's identity are kept beside it at once.
    QCOMPARE(QString::fromStdString(f.session.keptValue("sheets.printed").value_or("")).size(),
             3 * 4 + 2);
    QVERIFY(f.session.keptValue("survey.identity").has_value());
    QVERIFY(QFile::exists(QDir(f.dir.path()).filePath(QStringLiteral("测评.svy.tvc"))));
}

void BallotSheetsCommandTest::printingNeedsASavedSurveyAndModifyRights()
{
    Fixture f;
    f.newSurvey({"张三"}, {"同意", "反对"});
    // Not saved: nothing is printed.
    f.prompter.answerYesNo(false);
    f.action("ballotSheetsAction")->trigger();
    QCOMPARE(f.answers.shown(), QStringList({"新建文档"}));
    QVERIFY(f.prompter.finished());

    // Read-only: refused with the reason.
    f.saveFirst();
    f.askFor(1, QStringLiteral("x"), QStringLiteral("测评"));
    f.expectPreview(1, QPageLayout::Portrait);
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    SurveyDocument readOnly = f.session.document();
    readOnly.canModify = false;
    f.session.load(readOnly);
    f.prompter.expectError();
    f.action("ballotSheetsAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().text,
             QStringLiteral("打印选票需要修改权限：请用修改权限密码打开本调查。"));
}

void BallotSheetsCommandTest::aBigSurveyGoesOverLandscapePages()
{
    Fixture f;
    QStringList candidates;
    for (int i = 1; i <= 40; ++i)
        candidates << QStringLiteral("候选人%1").arg(i);
    QStringList options;
    for (int i = 1; i <= 16; ++i)
        options << QStringLiteral("选项%1").arg(i);
    f.newSurvey(candidates, options);
    f.saveFirst();
    f.askFor(1, QStringLiteral("测评"), QStringLiteral("测评"));
    // Sixteen options fit across a landscape page only: three pages of rows, said before
    // anything is drawn.
    f.prompter.answerYesNo(true);
    f.expectPreview(3, QPageLayout::Landscape);
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(f.prompter.lastAsked().text,
             QStringLiteral("每张选票要印 3 页，1 张共 3 页。继续吗？"));

    // A run of many pages is asked about too, and No draws nothing (a run over the page limit is
    // asked with No the default, as the command line's forms refuses it).
    f.answers.push([](QDialog& dialog) {
        child<QSpinBox>(dialog, "sheetCountEdit")->setValue(10000);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    f.prompter.answerYesNo(false);
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(f.prompter.lastAsked().text,
             QStringLiteral("每张选票要印 3 页，10000 张共 30000 页。继续吗？"));
    QVERIFY(f.prompter.finished());
}

void BallotSheetsCommandTest::cancelledDialogShowsNoPreview()
{
    Fixture f;
    f.newSurvey({"张三"}, {"同意", "反对"});
    f.saveFirst();
    f.answers.push([](QDialog& dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(f.answers.shown().size(), 2);
    // No codes were drawn.
    QVERIFY(!f.session.keptValue("sheets.printed"));
}

void BallotSheetsCommandTest::titleOfferedIsTheDocumentsName()
{
    QTemporaryDir dir;
    Fixture f;
    f.newSurvey({"张三"}, {"同意", "反对"});
    f.prompter.answerSaveFile(QDir(dir.path()).filePath(QStringLiteral("二〇二六.评优.svy")));
    f.action("saveAction")->trigger();
    f.askFor(1, QStringLiteral("x"), QStringLiteral("二〇二六.评优"));
    // Printing to a PDF file starts beside the survey, named after the title: Qt's print dialog
    // takes the folder from the current one and the name from the document name.
    const QString before = QDir::currentPath();
    f.answers.push([&](QDialog& dialog) {
        QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(static_cast<QPrintPreviewDialog&>(dialog).printer()->docName(),
                 QStringLiteral("x"));
        dialog.reject();
    });
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(QDir::currentPath(), before);
}

void BallotSheetsCommandTest::dialogAsksTheCountAndSaysToShuffle()
{
    BallotSheetsDialog dialog;
    ModalAnswers answers;
    answers.push([](QDialog& shown) {
        auto* count = child<QSpinBox>(shown, "sheetCountEdit");
        QCOMPARE(count->maximum(), 10000);
        QVERIFY(child<QLabel>(shown, "shuffleNote")->text().contains(QStringLiteral("打乱")));
        // Typed and taken by Enter at once.
        count->selectAll();
        QTest::keyClicks(count, "4321");
        QTest::keyClick(count, Qt::Key_Return);
    });
    const std::optional<BallotSheetsRequest> request = dialog.ask(QStringLiteral("  标题  "));
    QVERIFY(request.has_value());
    QCOMPARE(request->sheetCount, 4321);
    QCOMPARE(request->title, QStringLiteral("标题"));
}

QTEST_MAIN(BallotSheetsCommandTest)
#include "BallotSheetsCommandTest.moc"
