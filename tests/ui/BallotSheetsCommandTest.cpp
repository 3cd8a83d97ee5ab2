// "打印选票": the main window's command, its dialog and the print preview, driven headless with
// scripted answers.

#include "BallotSheetsDialog.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "SurveyDocument.h"

#include <QAction>
#include <QDir>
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
    void askFor(int sheets, int first, const QString& title, const QString& offeredTitle)
    {
        answers.push([=](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("打印选票"));
            auto* titleEdit = child<QLineEdit>(dialog, "titleEdit");
            QCOMPARE(titleEdit->text(), offeredTitle);
            QCOMPARE(child<QSpinBox>(dialog, "sheetCountEdit")->value(), 1);
            QCOMPARE(child<QSpinBox>(dialog, "firstSheetEdit")->value(), 1);
            child<QSpinBox>(dialog, "sheetCountEdit")->setValue(sheets);
            child<QSpinBox>(dialog, "firstSheetEdit")->setValue(first);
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
    void dialogKeepsTheLastNumberPrintable();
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
    f.askFor(3, 7, QStringLiteral("年度测评"), QStringLiteral("未命名文档"));
    f.expectPreview(3, QPageLayout::Portrait);
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(f.answers.shown(), QStringList({"新建文档", "打印选票", "打印选票"}));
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
    f.askFor(1, 1, QStringLiteral("测评"), QStringLiteral("未命名文档"));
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
    f.answers.push([](QDialog& dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });
    f.action("ballotSheetsAction")->trigger();
    QVERIFY(f.answers.finished());
    QCOMPARE(f.answers.shown().size(), 2);
}

void BallotSheetsCommandTest::titleOfferedIsTheDocumentsName()
{
    QTemporaryDir dir;
    Fixture f;
    f.newSurvey({"张三"}, {"同意", "反对"});
    f.prompter.answerSaveFile(QDir(dir.path()).filePath(QStringLiteral("二〇二六.评优.svy")));
    f.action("saveAction")->trigger();
    f.askFor(1, 1, QStringLiteral("x"), QStringLiteral("二〇二六.评优"));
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

void BallotSheetsCommandTest::dialogKeepsTheLastNumberPrintable()
{
    BallotSheetsDialog dialog;
    ModalAnswers answers;
    answers.push([](QDialog& shown) {
        auto* count = child<QSpinBox>(shown, "sheetCountEdit");
        auto* first = child<QSpinBox>(shown, "firstSheetEdit");
        QCOMPARE(count->maximum(), 10000);
        count->setValue(10000);
        QCOMPARE(first->maximum(), 990000);
        first->setValue(999999);
        QCOMPARE(first->value(), 990000);
        // Typed and taken by Enter at once.
        first->selectAll();
        QTest::keyClicks(first, "4321");
        QTest::keyClick(first, Qt::Key_Return);
    });
    const std::optional<BallotSheetsRequest> request = dialog.ask(QStringLiteral("  标题  "));
    QVERIFY(request.has_value());
    QCOMPARE(request->sheetCount, 10000);
    QCOMPARE(request->firstSheet, 4321);
    QCOMPARE(request->title, QStringLiteral("标题"));
}

QTEST_MAIN(BallotSheetsCommandTest)
#include "BallotSheetsCommandTest.moc"
