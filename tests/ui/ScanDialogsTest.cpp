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
#include "SheetCode.h"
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

// Builds one candidate's reading with the given choice and doubt. Each box state gets an option
// number counted from 1 and a score of 0, so the states {Marked, Empty, Marked} give options {1,
// 2, 3} and scores {0, 0, 0}; those zero scores are the "0.00" the review's reading label shows.
// Only a doubtful row gets a picture: 40 x 10 pixels, which is the 400 grey values assigned.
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

// Wraps rows in a page whose source is the file at index 0 and whose code carries the sheet
// number, this page's number and the sheet's page count.
omr::PageReading page(const char* file, int sheet, int number, int count,
                      std::vector<omr::CandidateReading> rows)
{
    omr::PageReading p;
    p.source = {file, 0};
    p.code = {kSheetCodeVersion, 0, sheet, number, count};
    p.candidates = std::move(rows);
    return p;
}

// Sheet 1: the second row marked twice; sheet 2: the first row unclear; a refused page; sheet 3
// with its second page missing.
omr::ScanOutcome outcome()
{
    using S = omr::BoxState;
    // Four pages give two doubts to answer (sheet 1 row 2, sheet 2 row 1) and two entries that
    // cannot be added. The refused page and sheet 3, which has page 1 of 2 only, are the entries
    // the review lists as not added.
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
    // The sheets are assembled from the pages here, so every test using this outcome sees the
    // sheets that assembleSheets builds. Those include the incomplete sheet 3.
    o.sheets = omr::assembleSheets(o.pages, 2);
    return o;
}

// The readings' candidate indices 0 and 1 and their choices 1 to 3 index these lists; option 3 is
// the "不称职" that the answer label shows after key 3.
const QStringList kCandidates = {"张三", "李四"};
const QStringList kOptions = {"优秀", "称职", "不称职"};

} // namespace

// Each review test arms a zero-delay timer before calling ask. ask blocks in the dialog's own
// loop, and the timer's lambda runs inside that loop, so every lambda must end by accepting or
// rejecting the dialog or the test never returns.
class ScanDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    // Keys go where a person's go: to the widget that holds the focus once the dialog shows.
    void reviewAnsweredFromTheFirstKey()
    {
        ScanReviewDialog dialog;
        QString first, afterEnter, reading, answered, addText;
        bool focusOnDialog = false;
        bool enabledTooSoon = true;
        int notAdded = 0;
        // The timer fires only once ask has shown the dialog, so the lambda finds the dialog's
        // widgets built and filled from the outcome.
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            focusOnDialog = QApplication::focusWidget() == &dialog;
            // Rejecting makes ask return at once. The failed focus check is then reported by the
            // QVERIFY after ask, rather than the key clicks going to no widget.
            if (!focusOnDialog)
                return dialog.reject(); // keys would go nowhere
            auto* position = dialog.findChild<QLabel*>("positionLabel");
            auto* add = dialog.findChild<QPushButton*>("addButton");
            first = position->text();
            reading = dialog.findChild<QLabel*>("readingLabel")->text();
            notAdded = dialog.findChild<QListWidget*>("notAddedList")->count();
            // Each key is sent to whichever widget holds the focus at that moment, as a real
            // keypress would be, rather than to the dialog itself.
            const auto type = [](Qt::Key key) {
                QTest::keyClick(QApplication::focusWidget(), key);
            };
            // Trace: Enter leaves doubt 1 unanswered and shows doubt 2; 7 is ignored because there
            // are three options; Space answers doubt 2 with no mark. Add stays disabled because
            // doubt 1 is open. Enter returns to doubt 1; 3 answers it; the last Enter adds both
            // sheets.
            type(Qt::Key_Return); // unanswered: on to the next doubt all the same
            afterEnter = position->text();
            type(Qt::Key_7); // no such option
            type(Qt::Key_Space);
            enabledTooSoon = add->isEnabled();
            type(Qt::Key_Return); // back to the first, still open
            type(Qt::Key_3);
            answered = dialog.findChild<QLabel*>("answerLabel")->text();
            addText = add->text();
            type(Qt::Key_Return); // nothing left: adds
        });
        const auto ballots = dialog.ask(outcome(), {}, kCandidates, kOptions);
        QVERIFY(focusOnDialog);
        QCOMPARE(first, QString("第 1 / 2 处疑问：多选"));
        QCOMPARE(reading, QString("程序读到：1 优秀：有标记（0.00）；2 称职：空白（0.00）；"
                                  "3 不称职：有标记（0.00）（多选）"));
        QCOMPARE(afterEnter, QString("第 2 / 2 处疑问：模糊"));
        QCOMPARE(notAdded, 2); // the refused page and the sheet missing a page
        QVERIFY(!enabledTooSoon);
        QCOMPARE(answered, QString("您的选择：3 不称职"));
        QCOMPARE(addText, QString("添加 2 张选票"));
        QVERIFY(ballots.has_value());
        // Sheet 1 keeps its clear choice 2 for the first candidate and takes the answer 3 for the
        // second. Sheet 2's doubt, answered with Space, becomes 0 beside its clear 0.
        QCOMPARE(*ballots, (std::vector<std::vector<int>>{{2, 3}, {0, 0}}));
    }

    // A click on a box in the row's picture answers for that box's option.
    void reviewAnsweredByAClickOnABox()
    {
        using S = omr::BoxState;
        omr::ScanOutcome o;
        omr::CandidateReading doubtful =
            row(1, 0, omr::Doubt::MultipleMarks, {S::Marked, S::Marked, S::Empty});
        // The picture is 200 x 40 pixels, hence the 8000 values. Its three 20 x 20 boxes start at
        // x = 60, 110 and 160, all at y = 10.
        doubtful.row.width = 200;
        doubtful.row.height = 40;
        doubtful.row.pixels.assign(8000, 200);
        doubtful.boxesInRow = {{60, 10, 20, 20}, {110, 10, 20, 20}, {160, 10, 20, 20}};
        o.pages.push_back(page("a.png", 1, 1, 1, {row(0, 1, omr::Doubt::None), doubtful}));
        o.sheets = omr::assembleSheets(o.pages, 2);

        ScanReviewDialog dialog;
        QString answered;
        QTimer::singleShot(0, &dialog, [&] {
            auto* picture = dialog.findChild<QLabel*>("rowPicture");
            const QRect area = picture->contentsRect();
            // The test takes the pixmap to be centred in the label's contents, so origin is the
            // pixmap's top-left corner in label coordinates.
            const QPoint origin(area.x() + (area.width() - 200) / 2,
                                area.y() + (area.height() - 40) / 2);
            // Point (120, 20) lies inside the second box, which spans x 110 to 130 and y 10 to 30,
            // so the click answers option 2. The result is {1, 2}: the clear choice 1 and the
            // clicked 2.
            QTest::mouseClick(picture, Qt::LeftButton, {}, origin + QPoint(120, 20));
            answered = dialog.findChild<QLabel*>("answerLabel")->text();
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        const auto ballots = dialog.ask(o, {}, kCandidates, kOptions);
        QCOMPARE(answered, QString("您的选择：2 称职"));
        QVERIFY(ballots.has_value());
        QCOMPARE(*ballots, (std::vector<std::vector<int>>{{1, 2}}));
    }

    // With nothing to answer the dialog says so and Enter adds; a sheet with no mark at all is
    // put to a person, who adds it as a ballot with no mark or leaves it out.
    void reviewOfSheetsWithoutDoubtsAndBlankSheets_data()
    {
        // "no doubts" has only clear rows, so Enter adds the one sheet. The two blank rows add a
        // second sheet whose two rows are both 0, which the dialog raises as a single "blank"
        // doubt. Space keeps that sheet as a ballot with no mark (two ballots); Delete leaves it
        // out (one ballot).
        QTest::addColumn<bool>("blank");
        QTest::addColumn<Qt::Key>("answer");
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("ballots");
        QTest::newRow("no doubts")
            << false << Qt::Key_Return << QString("没有需要核对的疑问。按回车添加 1 张选票。") << 1;
        QTest::newRow("blank sheet added")
            << true << Qt::Key_Space << QString("第 1 / 1 处疑问：空白") << 2;
        QTest::newRow("blank sheet left out")
            << true << Qt::Key_Delete << QString("第 1 / 1 处疑问：空白") << 1;
    }
    void reviewOfSheetsWithoutDoubtsAndBlankSheets()
    {
        QFETCH(bool, blank);
        QFETCH(Qt::Key, answer);
        QFETCH(QString, position);
        QFETCH(int, ballots);
        omr::ScanOutcome o;
        o.pages.push_back(
            page("a.png", 1, 1, 1, {row(0, 1, omr::Doubt::None), row(1, 2, omr::Doubt::None)}));
        if (blank) {
            omr::PageReading empty =
                page("b.png", 2, 1, 1, {row(0, 0, omr::Doubt::None), row(1, 0, omr::Doubt::None)});
            // The table picture is 30 x 20 pixels, 600 light grey values. A non-null pixmap in the
            // row picture shows that this table, and not a row, is displayed for a blank sheet.
            empty.table = {30, 20, std::vector<std::uint8_t>(600, 230)};
            o.pages.push_back(empty);
        }
        o.sheets = omr::assembleSheets(o.pages, 2);

        ScanReviewDialog dialog;
        QString shown;
        bool picture = false;
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.findChild<QLabel*>("positionLabel")->text();
            picture = !dialog.findChild<QLabel*>("rowPicture")->pixmap().isNull();
            QTest::keyClick(&dialog, answer);
            // Return follows the answer so that the dialog adds and closes, letting ask return.
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        const auto added = dialog.ask(o, {}, kCandidates, kOptions);
        QCOMPARE(shown, position);
        QCOMPARE(picture, blank); // the blank sheet's table is shown
        QVERIFY(added.has_value());
        QCOMPARE(static_cast<int>(added->size()), ballots);
        if (ballots == 2)
            QCOMPARE(added->back(), (std::vector<int>{0, 0}));
    }

    void reviewCancelledAddsNothing()
    {
        ScanReviewDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            // Key 1 answers the first doubt, but Escape rejects the dialog, so ask returns no
            // value and the answer is dropped.
            QTest::keyClick(&dialog, Qt::Key_1);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QVERIFY(!dialog.ask(outcome(), {}, kCandidates, kOptions).has_value());
    }

    void readingCancelledWhileItRuns()
    {
        QTemporaryDir dir;
        // Each of the 400 pages is the same white 1654 x 2339 image. The run is meant to still be
        // reading when the cancel button is clicked 50 ms after run starts, so run returns no
        // value.
        QImage blank(1654, 2339, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        const QString file = dir.filePath("blank.png");
        QVERIFY(blank.save(file));
        const std::vector<omr::PageRef> pages(400, omr::PageRef{file.toStdString(), 0});
        const omr::SurveySheets survey = omr::surveySheets({"a", "b"}, {"x", "y"});

        ScanProgressDialog dialog;
        QTimer::singleShot(50, &dialog,
                           [&] { dialog.findChild<QPushButton*>("cancelButton")->click(); });
        // Cancelling does not spoil the dialog: the same object is run again below and reads all
        // three pages.
        QVERIFY(!dialog.run(pages, survey).has_value());

        // Run to the end, the same dialog gives every page's reading.
        const std::vector<omr::PageRef> few(3, omr::PageRef{file.toStdString(), 0});
        const auto outcome = dialog.run(few, survey);
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->pages.size(), size_t(3));
        // A white page has none of the squares the reader looks for, so it is refused with
        // kNoSquares. It still counts as a page read, as the 3 / 3 label shows.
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
        // Trace of the list: files a and b, then the folder, then b again, which is skipped. The
        // cancelled folder adds nothing. The drop adds c and skips a, leaving a, b, folder, c
        // (four items, folder at index 2). Removing item 0 leaves b, folder, c, the answer ask
        // returns.
        QTemporaryDir dir;
        const QString a = dir.filePath("a.png");
        const QString b = dir.filePath("b.pdf");
        const QString c = dir.filePath("c.tif");
        ScriptedPrompter prompter;
        ModalAnswers answers;
        FileDialogOptions files;
        ScanSourcesDialog dialog(prompter, files);
        // The queued handler gets the sources dialog while ask shows it, and must close it by
        // reading or cancelling.
        answers.push([&](QDialog& sources) {
            auto* read = child<QPushButton>(sources, "readButton");
            auto* list = child<QListWidget>(sources, "sourceList");
            // Read starts disabled with an empty list and is enabled again after the removal
            // leaves entries.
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
            // The drag-enter event has to be accepted or the dialog would not take the drop that
            // follows.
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
        // Both scripted sources must be used up: an unused modal handler or prompt answer fails
        // here.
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
        // The session's recovery journal lives in the folder journalFiles lists. The checks after
        // the cancelled and the added runs read that folder.
        SurveySession session{recoveryJournalFolder()};
        const SurveyDocument& doc = session.document();
        ScriptedPrompter prompter;
        ModalAnswers answers;
        MainWindow window(session, prompter);

        SurveyDocument file;
        // Names are stored converted from UTF-8 to GB18030 before the survey file is saved and
        // then opened through the window's open command.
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
        // A fixed seed makes the drawn marks and the distortion the same on every run, so the
        // readings and the one doubt are reproducible.
        std::mt19937 random(5);
        using scangen::MarkKind;
        // Sheet 1 gives candidate 0 option 1 and candidate 1 both options 1 and 2, the one doubt;
        // candidate 2 is unmarked. Sheet 2 gives candidate 0 option 2 and candidate 2 option 1.
        // With key 2 answering the doubt, the records become 1-1-2-0 and 2-2-0-1.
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
        // The progress dialog closes by itself when reading ends. The handler keeps events flowing
        // until then so that the reading can finish and the review can open.
        answers.push([](QDialog& progress) {
            while (progress.isVisible())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        });
        QString position;
        answers.push([&](QDialog& review) {
            position = child<QLabel>(review, "positionLabel")->text();
            QVERIFY(QTest::qWaitForWindowActive(&review));
            // Without focus on the review, the keys below would be lost, so it is cancelled and
            // the position check reports the failure.
            if (QApplication::focusWidget() != &review)
                return child<QPushButton>(review, "cancelButton")->click();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
            if (add)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                child<QPushButton>(review, "cancelButton")->click();
        });
        window.scanSheets();
        QVERIFY(answers.finished());
        QCOMPARE(position, QString("第 1 / 1 处疑问：多选"));
        // A cancelled review must leave the document untouched: no ballots, not modified, and no
        // journal written.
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
            for (int row = 0; row < list->count(); ++row) {
                notAdded << list->item(row)->text();
                // Every reason shows whole: the review opens wide and tall enough.
                const QRect shown = list->visualItemRect(list->item(row));
                QVERIFY(list->viewport()->rect().contains(shown));
                QVERIFY(list->fontMetrics().horizontalAdvance(list->item(row)->text()) <=
                        list->viewport()->width());
            }
            // With both sheets repeated there is nothing to add; pressing add closes the review
            // and the ballots stay as they were.
            child<QPushButton>(review, "addButton")->click();
        });
        window.scanSheets();
        QCOMPARE(notAdded, (QStringList{"选票 1：重复（这张选票已经读入过，不再添加）",
                                        "选票 2：重复（这张选票已经读入过，不再添加）"}));
        QCOMPARE(doc.ballots, (std::vector<std::string>{"1-1-2-0", "2-2-0-1"}));
        QVERIFY(prompter.finished());
    }
};

// Both test objects run under one QApplication. Each qExec returns its failure count, so the OR is
// non-zero when either object has a failure.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScanDialogsTest dialogs;
    ScanCommandTest command;
    return QTest::qExec(&dialogs, argc, argv) | QTest::qExec(&command, argc, argv);
}
#include "ScanDialogsTest.moc"
