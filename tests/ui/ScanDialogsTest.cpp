// The dialogs of scan entry: the review walked through with the keys of keyed entry, and the
// reading cancelled while it runs.

#include "BallotSheet.h"
#include "Charset.h"
#include "DocumentJournal.h"
#include "JournalFiles.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "RecoveryJournal.h"
#include "ScanGenerator.h"
#include "ScanProgressDialog.h"
#include "ScanReviewDialog.h"
#include "ScanSourcesDialog.h"
#include "ScriptedPrompter.h"
#include "SheetAssembly.h"
#include "SheetRender.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveySheets.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>

namespace {

omr::CandidateReading row(int candidate, int choice, omr::Doubt doubt,
                          std::vector<omr::BoxState> states = {})
{
    omr::CandidateReading r;
    r.candidate = candidate;
    r.decision = {choice, doubt};
    r.states = states;
    for (size_t i = 0; i < states.size(); ++i) {
        r.options.push_back(static_cast<int>(i) + 1);
        r.scores.push_back(0);
    }
    if (doubt != omr::Doubt::None) {
        r.row.width = 40;
        r.row.height = 10;
        r.row.pixels.assign(400, 128);
    }
    return r;
}

omr::PageReading page(const char* file, int sheet, int number, int count,
                      std::vector<omr::CandidateReading> rows)
{
    omr::PageReading p;
    p.source = {file, 0};
    p.code = {0, sheet, number, count};
    p.candidates = std::move(rows);
    return p;
}

// Sheet 1: the second row marked twice; sheet 2: the first row unclear; a refused page; sheet 3
// with its second page missing.
omr::ScanOutcome outcome()
{
    using S = omr::BoxState;
    omr::ScanOutcome o;
    o.pages.push_back(page("a.png", 1, 1, 1,
                           {row(0, 2, omr::Doubt::None), row(1, 0, omr::Doubt::MultipleMarks,
                                                             {S::Marked, S::Empty, S::Marked})}));
    o.pages.push_back(page("b.png", 2, 1, 1,
                           {row(0, 0, omr::Doubt::Uncertain, {S::Empty, S::Uncertain, S::Empty}),
                            row(1, 0, omr::Doubt::None)}));
    omr::PageReading refused;
    refused.source = {"c.png", 0};
    refused.refused = true;
    refused.reason = omr::kNotThisSurvey;
    o.pages.push_back(refused);
    omr::PageReading half = page("d.png", 3, 1, 2, {row(0, 1, omr::Doubt::None)});
    half.code.pageCount = 2;
    o.pages.push_back(half);
    o.sheets = omr::assembleSheets(o.pages, 2);
    return o;
}

const QStringList kCandidates = {"张三", "李四"};
const QStringList kOptions = {"优秀", "称职", "不称职"};

} // namespace

class ScanDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void reviewWalksThroughEveryDoubtByKeys()
    {
        ScanReviewDialog dialog;
        QString first, second, reading;
        bool enabledTooSoon = true;
        int notAdded = 0;
        QString addText;
        QTimer::singleShot(0, &dialog, [&] {
            auto* position = dialog.findChild<QLabel*>("positionLabel");
            auto* add = dialog.findChild<QPushButton*>("addButton");
            first = position->text();
            reading = dialog.findChild<QLabel*>("readingLabel")->text();
            notAdded = dialog.findChild<QListWidget*>("notAddedList")->count();
            QTest::keyClick(&dialog, Qt::Key_Return); // nothing chosen yet: stays
            QTest::keyClick(&dialog, Qt::Key_7);      // no such option
            QTest::keyClick(&dialog, Qt::Key_Return);
            QTest::keyClick(&dialog, Qt::Key_3);
            QTest::keyClick(&dialog, Qt::Key_Return);
            second = position->text();
            enabledTooSoon = add->isEnabled();
            QTest::keyClick(&dialog, Qt::Key_Space);
            addText = add->text();
            add->click();
        });
        const auto ballots = dialog.ask(outcome(), {}, kCandidates, kOptions);
        QCOMPARE(first, QString("第 1 / 2 处疑问：多选"));
        QCOMPARE(reading, QString("程序读到：有标记 1 优秀、3 不称职（多选）"));
        QCOMPARE(second, QString("第 2 / 2 处疑问：模糊"));
        QCOMPARE(notAdded, 2); // the refused page and the sheet missing a page
        QVERIFY(!enabledTooSoon);
        QCOMPARE(addText, QString("添加 2 张选票"));
        QVERIFY(ballots.has_value());
        QCOMPARE(*ballots, (std::vector<std::vector<int>>{{2, 3}, {0, 0}}));
    }

    void reviewCancelledAddsNothing()
    {
        ScanReviewDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_1);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QVERIFY(!dialog.ask(outcome(), {}, kCandidates, kOptions).has_value());
    }

    void readingCancelledWhileItRuns()
    {
        QTemporaryDir dir;
        QImage blank(1654, 2339, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        const QString file = dir.filePath("blank.png");
        QVERIFY(blank.save(file));
        const std::vector<omr::PageRef> pages(400, omr::PageRef{file.toStdString(), 0});
        const omr::SurveySheets survey = omr::surveySheets({"a", "b"}, {"x", "y"});

        ScanProgressDialog dialog;
        QTimer::singleShot(50, &dialog,
                           [&] { dialog.findChild<QPushButton*>("cancelButton")->click(); });
        QVERIFY(!dialog.run(pages, survey).has_value());

        // Run to the end, the same dialog gives every page's reading.
        const std::vector<omr::PageRef> few(3, omr::PageRef{file.toStdString(), 0});
        const auto outcome = dialog.run(few, survey);
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->pages.size(), size_t(3));
        QCOMPARE(outcome->pages[0].reason, std::string(omr::kNoSquares));
        QCOMPARE(dialog.findChild<QLabel*>("pagesLabel")->text(), QString("已读 3 / 3 页"));
    }
};

// The window's command from the file dialog to the table: answered, the ballots are added and
// counted; cancelled in the review, the document is as it was.
class ScanCommandTest : public QObject
{
    Q_OBJECT

private slots:
    // Files and folders from their dialogs or dropped, each once; a new run starts empty.
    void gathersTheFilesAndFoldersToRead()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.png");
        const QString b = dir.filePath("b.pdf");
        const QString c = dir.filePath("c.tif");
        ScriptedPrompter prompter;
        ModalAnswers answers;
        FileDialogOptions files;
        ScanSourcesDialog dialog(prompter, files);
        answers.push([&](QDialog& sources) {
            auto* read = child<QPushButton>(sources, "readButton");
            auto* list = child<QListWidget>(sources, "sourceList");
            QVERIFY(!read->isEnabled());
            prompter.answerOpenFiles({a, b});
            child<QPushButton>(sources, "addFilesButton")->click();
            prompter.answerFolder(dir.path());
            child<QPushButton>(sources, "addFolderButton")->click();
            prompter.answerOpenFiles({b}); // listed already
            child<QPushButton>(sources, "addFilesButton")->click();
            prompter.answerFolder(std::nullopt); // the folder dialog cancelled
            child<QPushButton>(sources, "addFolderButton")->click();
            QMimeData dropped;
            dropped.setUrls({QUrl::fromLocalFile(c), QUrl::fromLocalFile(a)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&sources, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&sources, &drop);
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->item(2)->text(), dir.path() + "（文件夹）");
            list->item(0)->setSelected(true);
            child<QPushButton>(sources, "removeButton")->click();
            QVERIFY(read->isEnabled());
            read->click();
        });
        QCOMPARE(dialog.ask(), std::optional<QStringList>(QStringList{b, dir.path(), c}));
        QCOMPARE(files.fileName, b); // the file dialog starts there next time

        answers.push([&](QDialog& sources) {
            QCOMPARE(child<QListWidget>(sources, "sourceList")->count(), 0);
            child<QPushButton>(sources, "cancelButton")->click();
        });
        QCOMPARE(dialog.ask(), std::nullopt);
        QVERIFY(answers.finished());
        QVERIFY(prompter.finished());
    }

    void addsTheAnsweredSheetsOrNothing_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("added") << true;
        QTest::newRow("cancelled") << false;
    }
    void addsTheAnsweredSheetsOrNothing()
    {
        QFETCH(bool, add);
        QTemporaryDir dir;
        SurveySession session{recoveryJournalFolder()};
        const SurveyDocument& doc = session.document();
        ScriptedPrompter prompter;
        ModalAnswers answers;
        MainWindow window(session, prompter);

        SurveyDocument file;
        for (const char* name : {"张三", "李四", "王五"})
            file.candidates.push_back(utf8ToGb18030(name));
        for (const char* name : {"优秀", "称职"})
            file.options.push_back(utf8ToGb18030(name));
        resetDocument(file);
        file.fileName = QFile::encodeName(dir.filePath("survey.svy")).toStdString();
        saveSurveyFile(file);
        prompter.answerOpenFile(dir.filePath("survey.svy"));
        window.open();

        // Sheet 2 is clear; sheet 1 has two marks for 李四.
        BallotSheetPainter printer(file.candidates, file.options, "测评");
        const omr::SurveySheets sheets = omr::surveySheets(file.candidates, file.options);
        std::mt19937 random(5);
        using scangen::MarkKind;
        const std::vector<std::vector<scangen::Mark>> marks = {
            {{0, 1, MarkKind::Tick}, {1, 1, MarkKind::Cross}, {1, 2, MarkKind::Tick}},
            {{0, 2, MarkKind::Fill}, {2, 1, MarkKind::Circle}}};
        for (int sheet = 1; sheet <= 2; ++sheet) {
            cv::Mat page = scangen::renderSheetPage(printer, sheet, 0, 150);
            scangen::drawMarks(page, sheets.pages[0], 150, marks[sheet - 1], random);
            cv::imwrite(dir.filePath(QString("s%1.png").arg(sheet)).toStdString(),
                        scangen::distort(page, {}, 150, random));
        }

        answers.push([&](QDialog& sources) {
            prompter.answerFolder(dir.path()); // the folder of scans
            child<QPushButton>(sources, "addFolderButton")->click();
            child<QPushButton>(sources, "readButton")->click();
        });
        answers.push([](QDialog& progress) {
            while (progress.isVisible())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        });
        QString position;
        answers.push([&](QDialog& review) {
            position = child<QLabel>(review, "positionLabel")->text();
            QTest::keyClick(&review, Qt::Key_2);
            if (add)
                child<QPushButton>(review, "addButton")->click();
            else
                child<QPushButton>(review, "cancelButton")->click();
        });
        window.scanSheets();
        QVERIFY(answers.finished());
        QCOMPARE(position, QString("第 1 / 1 处疑问：多选"));
        if (!add) {
            QVERIFY(doc.ballots.empty());
            QVERIFY(!doc.modified);
            QVERIFY(journalFiles().isEmpty());
            return;
        }
        QCOMPARE(doc.ballots, (std::vector<std::string>{"1-1-2-0", "2-2-0-1"}));
        QVERIFY(doc.modified);
        QCOMPARE(statusText(window, 0), QString("未保存"));
        // A crash now loses none of them: the recovery journal holds the whole document.
        const QStringList journals = journalFiles();
        QCOMPARE(journals.size(), 1);
        QCOMPARE(journaled(journals.front()), journalDocumentOf(doc));

        // The same folder read again: both sheets are told as repeated and nothing is added.
        answers.push([&](QDialog& sources) {
            prompter.answerFolder(dir.path());
            child<QPushButton>(sources, "addFolderButton")->click();
            child<QPushButton>(sources, "readButton")->click();
        });
        answers.push([](QDialog& progress) {
            while (progress.isVisible())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        });
        QStringList notAdded;
        answers.push([&](QDialog& review) {
            auto* list = child<QListWidget>(review, "notAddedList");
            for (int row = 0; row < list->count(); ++row)
                notAdded << list->item(row)->text();
            child<QPushButton>(review, "addButton")->click();
        });
        window.scanSheets();
        QCOMPARE(notAdded, (QStringList{"选票 1：重复（这张选票已经读入过，不再添加）",
                                        "选票 2：重复（这张选票已经读入过，不再添加）"}));
        QCOMPARE(doc.ballots, (std::vector<std::string>{"1-1-2-0", "2-2-0-1"}));
        QVERIFY(prompter.finished());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScanDialogsTest dialogs;
    ScanCommandTest command;
    return QTest::qExec(&dialogs, argc, argv) | QTest::qExec(&command, argc, argv);
}
#include "ScanDialogsTest.moc"
