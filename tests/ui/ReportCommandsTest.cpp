// The main window's report, export and opening commands driven headless: opening a survey named
// on the command line, the recent-files menu, the export's encodings and workbook, the report
// dialog, the print preview and the PDF, and Help without a browser.

#include "Charset.h"
#include "Gb.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "RecentFiles.h"
#include "ReportDialog.h"
#include "RunProgram.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

namespace {

using Kind = ScriptedPrompter::Kind;

// The exact text the refused open is expected to show; QCOMPARE matches it character for
// character, so any change to the window's message must be made here too.
const QString kUnexpectedFormat = QStringLiteral("非预期的文件格式！");

// Reads a whole file so exports can be compared byte for byte; a file that cannot be opened gives
// an empty array, so the comparison fails instead of the run stopping.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test case builds its own window over a fresh temporary folder and an INI settings file
// inside it, so recent files and remembered filters never carry from one case to the next. Members
// are initialized in declaration order, which is why dir comes before settings and session and
// prompter come before w.
struct Fixture
{
    // Points the window at the fixture's INI file; the recent-files menu and remembered export
    // filter are read from and written to it from here on.
    Fixture() { w.setSettings(&settings); }

    // Every path a case writes or expects goes through here, so comparisons against recorded file
    // names use the same absolute form.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Actions are found by object name, so a case triggers a command as a menu click would,
    // without knowing the menu layout.
    QAction* action(const char* name) const { return child<QAction>(w, name); }
    QMenu* recentMenu() const { return child<QMenu>(w, "recentMenu"); }
    // Returns the menu texts as shown, including the "&1 " numbering prefix, which is why the
    // checks prepend it to the file path.
    QStringList recentEntries() const
    {
        QStringList texts;
        for (const QAction* entry : recentMenu()->actions())
            texts << entry->text();
        return texts;
    }

    // Writes a survey of three candidates and three options with four ballots; ballot 3 gives
    // 优秀 to all three.
    QString writeSurvey(const QString& name, const std::string& openPassword = {})
    {
        SurveyDocument doc;
        doc.candidates = {gb("张三"), gb("李四"), gb("王五")};
        doc.options = {gb("优秀"), gb("称职"), gb("不称职")};
        // Called after the names are set and before the ballots, so the ballots written are the
        // ones listed on the next line.
        resetDocument(doc);
        // Each ballot is read as a number followed by one choice per candidate, as the exported
        // table bears out: the three trailing fields give the first candidate 1,3,1,2 (two of
        // option 1, one each of 2 and 3), and the third candidate's 0 on ballot 1 is counted
        // nowhere, so that row totals 3, not 4.
        doc.ballots = {"1-1-2-0", "2-3-1-1", "3-1-1-1", "4-2-2-3"};
        doc.openPassword = openPassword;
        // The document carries its own target name; the same path is returned so callers open
        // exactly what was written.
        doc.fileName = path(name).toStdString();
        saveSurveyFile(doc);
        return path(name);
    }

    QTemporaryDir dir;
    // The settings file lives inside the temporary folder and goes away with it.
    QSettings settings{QDir(dir.path()).filePath("tallyvox.conf"), QSettings::IniFormat};
    SurveySession session{recoveryJournalFolder()};
    // A reference into the session's document, so checks read what the window actually loaded
    // without going through its widgets.
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    // Declared last because it is constructed from session and prompter, which must already exist.
    MainWindow w{session, prompter};
};

// The trailing "-" makes the converter write to standard output, and -enc UTF-8 matches
// QString::fromStdString, which decodes as UTF-8, so Chinese text can be searched with contains.
QString pdfText(const QString& path)
{
    return QString::fromStdString(
        runProgram(PDFTOTEXT, {"-enc", "UTF-8", path.toStdString(), "-"}).out);
}

} // namespace

// QTest runs each private slot as a separate case in declaration order; every case makes its own
// Fixture or dialog, so none depends on another's state.
class ReportCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLineOpensASurvey();
    void commandLineRefusesWhatIsNoSurvey();
    void commandLineAsksForThePassword();
    void recentFilesAreKeptNewestFirst();
    void recentFileThatIsGoneIsDropped();
    void exportWritesTheChosenEncodingOrAWorkbook();
    void reportDialogOffersWeightsQuotaAndOrder();
    void pdfReportCarriesTheDialogsSettings();
    void printPreviewShowsTheReport();
    void decisionSettingsAreKeptWithTheSurvey();
    void groupsAreReportedTogether();
    void helpOpensInsideWhenTheSystemCannot();
    void helpPicturesStandAloneAndFitTheWindow();
};

void ReportCommandsTest::commandLineOpensASurvey()
{
    Fixture f;
    const QString file = f.writeSurvey("评优.svy");
    f.w.openFromCommandLine(file);
    // No prompt was scripted, so finished() here confirms the open raised no question or error at
    // all.
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.doc.ballots.size(), 4u);
    QVERIFY(child<StringGrid>(f.w, "tallyGrid")->isVisibleTo(&f.w));
    QCOMPARE(statusText(f.w, 1), file);
    QVERIFY(f.action("printReportAction")->isEnabled());
    QVERIFY(f.action("exportPdfAction")->isEnabled());
    // The freshly opened file is the only recent entry and is numbered 1.
    QCOMPARE(f.recentEntries(), QStringList{"&1 " + file});
}

void ReportCommandsTest::commandLineRefusesWhatIsNoSurvey()
{
    Fixture f;
    // The file has the survey extension but arbitrary content, so the refusal has to come from
    // reading the content, not from the name.
    QFile other(f.path("notes.svy"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not a survey\r\n");
    other.close();
    // The error must be announced to the scripted prompter before the open, because the open shows
    // it synchronously.
    f.prompter.expectError();
    f.w.openFromCommandLine(other.fileName());
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text, kUnexpectedFormat);
    // After a refused open the window stays as if nothing were open: grid hidden, printing off, no
    // candidates, nothing added to the recent list, and the empty recent menu disabled.
    QVERIFY(!child<StringGrid>(f.w, "tallyGrid")->isVisibleTo(&f.w));
    QVERIFY(!f.action("printReportAction")->isEnabled());
    QVERIFY(f.doc.candidates.empty());
    QVERIFY(f.recentEntries().isEmpty());
    QVERIFY(!f.recentMenu()->isEnabled());

    // A file that does not exist: the error names it, and the window stays empty too.
    f.prompter.expectError();
    // A path that does not exist must give an error naming the file and still leave the document
    // empty.
    f.w.openFromCommandLine(f.path("missing.svy"));
    QVERIFY(f.prompter.lastAsked().text.contains("missing.svy"));
    QVERIFY(f.doc.candidates.empty());
}

void ReportCommandsTest::commandLineAsksForThePassword()
{
    Fixture f;
    const QString file = f.writeSurvey("locked.svy", "pw");
    // The answer is queued before the open because the password prompt is modal and blocks inside
    // openFromCommandLine until the handler runs.
    f.answers.push([](QDialog& prompt) {
        child<QLineEdit>(prompt, "passwordEdit")->insert("pw");
        prompt.close();
    });
    f.w.openFromCommandLine(file);
    // finished() proves the password prompt actually appeared and consumed the queued answer.
    QVERIFY(f.answers.finished());
    QCOMPARE(f.doc.ballots.size(), 4u);
}

void ReportCommandsTest::recentFilesAreKeptNewestFirst()
{
    Fixture f;
    QStringList files;
    // Nine surveys, one more than the eight entries the list keeps, so the oldest must fall off.
    for (int i = 1; i <= 9; ++i)
        files << f.writeSurvey(QStringLiteral("s%1.svy").arg(i));
    for (const QString& file : files)
        f.w.openFromCommandLine(file);
    f.w.openFromCommandLine(files[3]); // again: moves to the top
    QStringList expected;
    // Opening files 0 to 8 leaves 8 down to 1 newest first, with 0 pushed out; reopening file 3
    // lifts it to the top and closes the gap, giving 3, 8, 7, 6, 5, 4, 2, 1.
    for (int i : {3, 8, 7, 6, 5, 4, 2, 1})
        expected << files[i];
    QCOMPARE(RecentFiles(f.settings).files(), expected);
    QCOMPARE(f.recentEntries().size(), RecentFiles::kMaxFiles);
    QCOMPARE(f.recentEntries().first(), "&1 " + files[3]);

    // Saving under a new name puts that name first; a new window over the same settings shows
    // the same list.
    const QString copy = f.path("copy & more.svy");
    f.prompter.answerSaveFile(copy);
    f.action("saveAsAction")->trigger();
    QVERIFY(f.prompter.finished());
    QCOMPARE(RecentFiles(f.settings).files().first(), copy);
    // A second session and window over the same settings file must rebuild the menu from what the
    // first one stored.
    SurveySession session(recoveryJournalFolder());
    const SurveyDocument& doc = session.document();
    MainWindow again(session, f.prompter);
    again.setSettings(&f.settings);
    QCOMPARE(child<QMenu>(again, "recentMenu")->actions().first()->text(),
             QString("&1 " + QString(copy).replace("&", "&&")));

    // Choosing an entry opens that survey.
    child<QAction>(again, "recentFile2")->trigger();
    QCOMPARE(QString::fromStdString(doc.fileName), files[3]);
}

void ReportCommandsTest::recentFileThatIsGoneIsDropped()
{
    Fixture f;
    const QString kept = f.writeSurvey("kept.svy");
    const QString gone = f.writeSurvey("gone.svy");
    f.w.openFromCommandLine(kept);
    f.w.openFromCommandLine(gone);
    // The file opened last, and so entry 1, is deleted from disk before its entry is chosen.
    QVERIFY(QFile::remove(gone));
    f.prompter.expectMessage();
    f.action("recentFile1")->trigger();
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text,
             QStringLiteral("文件“%1”已不存在，已从最近打开的文件中删去。").arg(gone));
    QCOMPARE(f.recentEntries(), QStringList{"&1 " + kept});
    // The message and the shortened list are the only effects; the document already on screen is
    // not replaced or cleared.
    QCOMPARE(QString::fromStdString(f.doc.fileName), gone); // the shown survey stays
}

void ReportCommandsTest::exportWritesTheChosenEncodingOrAWorkbook()
{
    Fixture f;
    f.w.openFromCommandLine(f.writeSurvey("a.svy"));
    // Zero counts are left as empty cells and every row ends with a comma; the fifth column is the
    // row total, as in 2+2 for the second candidate.
    const QByteArray table = "统计表,优秀,称职,不称职,合计,\r\n"
                             "张三,2,1,1,4,\r\n"
                             "李四,2,2,,4,\r\n"
                             "王五,2,,1,3,\r\n";

    // The second argument picks the save dialog's filter; filter 0 is expected to write the table
    // through gb, filter 1 as UTF-8 behind a byte-order mark.
    f.prompter.answerSaveFile(f.path("gb.csv"), 0);
    f.action("exportAction")->trigger();
    QCOMPARE(readBytes(f.path("gb.csv")), QByteArray::fromStdString(gb(table.constData())));

    f.prompter.answerSaveFile(f.path("utf8.csv"), 1);
    f.action("exportAction")->trigger();
    // lastAsked records how the dialog was opened: it still starts on filter 0 here, because
    // nothing had been chosen before this export.
    QCOMPARE(f.prompter.lastAsked().file.filterIndex, 0);
    QCOMPARE(readBytes(f.path("utf8.csv")), "\xEF\xBB\xBF" + table);

    // The dialog starts with the filter chosen last; an .xlsx name writes a workbook.
    f.prompter.answerSaveFile(f.path("book.xlsx"), 2);
    f.action("exportAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().file.filterIndex, 1);
    // An .xlsx workbook is a zip archive, and zip files begin with the bytes PK.
    QVERIFY(readBytes(f.path("book.xlsx")).startsWith("PK"));
    const std::string sheet =
        runProgram(UNZIP, {"-p", f.path("book.xlsx").toStdString(), "xl/worksheets/sheet1.xml"})
            .out;
    // Cell E2 is the first candidate's row under the fifth column, the total, which the table
    // above gives as 4.
    QVERIFY(sheet.find(R"(<c r="E2"><v>4</v></c>)") != std::string::npos);
    QVERIFY(f.prompter.finished());
}

void ReportCommandsTest::reportDialogOffersWeightsQuotaAndOrder()
{
    // The defaults step down by 0.2 from 1 and the last option always gets 0: four options give 1,
    // 0.8, 0.6, 0, and seven options run out of steps after 0.2, so the remaining two are 0.
    QCOMPARE(ReportDialog::defaultWeights(4), (std::vector<double>{1, 0.8, 0.6, 0}));
    QCOMPARE(ReportDialog::defaultWeights(2), (std::vector<double>{1, 0}));
    QCOMPARE(ReportDialog::defaultWeights(7), (std::vector<double>{1, 0.8, 0.6, 0.4, 0.2, 0, 0}));

    ModalAnswers answers;
    // The dialog is used on its own, without a main window, so only its own behaviour is checked.
    ReportDialog dialog;
    const std::vector<std::string> options = {gb("优秀"), gb("良好"), gb("差")};
    answers.push([](QDialog& d) {
        auto* sort = child<QComboBox>(d, "sortCombo");
        // With three options the order list holds the list's own order, one entry per option and
        // the strokes entry, 1+3+1 = 5; ticking the weights inserts the score order as item 4,
        // making 6.
        QCOMPARE(sort->count(), 5); // the list's order, one per option, and the strokes
        QCOMPARE(sort->itemText(1), QString("按“优秀”票数从高到低"));
        QCOMPARE(sort->itemText(4), QString("按姓氏笔画"));
        child<QGroupBox>(d, "weightsGroup")->setChecked(true);
        QCOMPARE(sort->count(), 6);
        sort->setCurrentIndex(4);
        QCOMPARE(sort->currentText(), QString("按综合得分从高到低"));
        QCOMPARE(child<QDoubleSpinBox>(d, "weight2")->value(), 0.8);
        child<QDoubleSpinBox>(d, "weight3")->setValue(-0.5);
        child<QGroupBox>(d, "quotaGroup")->setChecked(true);
        child<QComboBox>(d, "quotaOptionCombo")->setCurrentIndex(0);
        // The quota starts at 30% of the 10 candidates passed to ask, that is 3; raising it to 4
        // makes the share label read 40.0%.
        QCOMPARE(child<QSpinBox>(d, "quotaSpin")->value(), 3); // 30 % of 10
        child<QSpinBox>(d, "quotaSpin")->setValue(4);
        QCOMPARE(child<QLabel>(d, "quotaShareLabel")->text(), QString("（10 名候选人的 40.0%）"));
        child<QLineEdit>(d, "titleEdit")->clear();
        // Typing 12x leaves the returned count at 12, as the later check shows; the issued field
        // is left untouched and comes back unset.
        QTest::keyClicks(child<QLineEdit>(d, "returnedEdit"), "12x");
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    const auto settings = dialog.ask(options, 10, QStringLiteral("评优"));
    QVERIFY(answers.finished());
    QVERIFY(settings);
    QCOMPARE(settings->title, gb("评优")); // an empty title falls back to the document's
    QVERIFY(settings->sort && settings->sort->by == ReportSort::By::Score);
    // Only as many weights as options come back, and the negative value typed into the third is
    // kept as entered.
    QCOMPARE(settings->weights, (std::vector<double>{1, 0.8, -0.5}));
    QCOMPARE(settings->quotas.size(), 1u);
    QCOMPARE(settings->quotas[0].option, 0);
    QCOMPARE(settings->quotas[0].maxCandidates, 4);
    QVERIFY(!settings->issued);
    QCOMPARE(settings->returned, std::optional<std::int64_t>(12));

    // Asked again for the same survey it starts from those answers; unticking the weights
    // takes the score order away.
    answers.push([](QDialog& d) {
        QVERIFY(child<QGroupBox>(d, "weightsGroup")->isChecked());
        child<QGroupBox>(d, "weightsGroup")->setChecked(false);
        // Unticking the weights removes the score order, so the selection falls back to the first
        // item and the result carries no sort.
        QCOMPARE(child<QComboBox>(d, "sortCombo")->currentIndex(), 0);
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    const auto again = dialog.ask(options, 10, QStringLiteral("评优"));
    QVERIFY(again && again->weights.empty() && !again->sort);

    // Cancel hands back nothing.
    answers.push([](QDialog& d) { d.reject(); });
    // Rejecting returns an empty optional rather than settings.
    QVERIFY(!dialog.ask(options, 10, QStringLiteral("评优")));
}

void ReportCommandsTest::pdfReportCarriesTheDialogsSettings()
{
    Fixture f;
    f.w.openFromCommandLine(f.writeSurvey("年度评优.svy"));
    f.answers.push([](QDialog& d) {
        // The title defaults to the survey's file name without its extension.
        QCOMPARE(child<QLineEdit>(d, "titleEdit")->text(), QString("年度评优"));
        child<QGroupBox>(d, "weightsGroup")->setChecked(true);
        child<QGroupBox>(d, "quotaGroup")->setChecked(true);
        // With a quota of 2 on the first option, ballot 3, the only one giving that option to all
        // three candidates, is the one the expected text names as void, leaving 3 valid ballots.
        child<QSpinBox>(d, "quotaSpin")->setValue(2);
        QTest::keyClicks(child<QLineEdit>(d, "issuedEdit"), "5");
        // Returned is set to 3 while 4 ballots were entered, so the report must carry the warning
        // about more ballots than were returned; 2 of the 3 valid ballots gives the expected
        // 66.7%.
        QTest::keyClicks(child<QLineEdit>(d, "returnedEdit"), "3");
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    const QString pdf = f.path("report.pdf");
    f.prompter.answerSaveFile(pdf);
    f.action("exportPdfAction")->trigger();
    QVERIFY(f.answers.finished());
    QVERIFY(f.prompter.finished());
    // The save dialog was offered a name built from the title, even though the scripted answer
    // wrote report.pdf instead.
    QCOMPARE(f.prompter.lastAsked().file.fileName, f.path("年度评优.pdf"));
    const QString text = pdfText(pdf);
    for (const char* wanted :
         {"年度评优", "综合得分", "名次", "废票编号：3", "有效票数：3", "废票数：1",
          "注意：录入的选票（4 张）多于收回票数（3 张）。", "2（66.7%）", "计票人："})
        QVERIFY2(text.contains(QString::fromUtf8(wanted)), wanted);

    // Cancelling the dialog writes nothing.
    f.answers.push([](QDialog& d) { d.reject(); });
    // After a rejected report dialog no save dialog is scripted, so finished() still being true
    // means none was asked.
    f.action("exportPdfAction")->trigger();
    QVERIFY(f.prompter.finished());
}

void ReportCommandsTest::printPreviewShowsTheReport()
{
    Fixture f;
    f.w.openFromCommandLine(f.writeSurvey("a.svy"));
    int pages = 0;
    f.answers.push(
        [](QDialog& d) { QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton); });
    // The working folder is recorded so the preview can be shown to change it only while it is
    // open.
    const QString before = QDir::currentPath();
    f.answers.push([&](QDialog& preview) {
        auto* widget = preview.findChild<QPrintPreviewWidget*>();
        QVERIFY(widget);
        // QTRY_VERIFY keeps processing events until the preview has laid out at least one page, up
        // to its timeout.
        QTRY_VERIFY(widget->pageCount() > 0);
        pages = widget->pageCount();
        // Printing to a PDF file starts beside the survey, named after it: Qt's print dialog
        // takes the folder from the current one and the name from the document name.
        QCOMPARE(QDir::currentPath(), QDir(f.dir.path()).canonicalPath());
        QCOMPARE(static_cast<QPrintPreviewDialog&>(preview).printer()->docName(),
                 QStringLiteral("a"));
        preview.reject();
    });
    f.action("printReportAction")->trigger();
    QVERIFY(f.answers.finished());
    // shown() lists the titles of the modal dialogs in the order they appeared: report settings
    // first, then the preview.
    QCOMPARE(f.answers.shown(), (QStringList{"报告设置", "打印报告"}));
    QCOMPARE(pages, 1);
    // Once the preview closes, the working folder is back to what it was.
    QCOMPARE(QDir::currentPath(), before);
}

// What the meeting decides by is answered once and kept beside the survey: the PDF says it, a
// workbook exported after it counts by it, and the survey opened again starts from it.
void ReportCommandsTest::decisionSettingsAreKeptWithTheSurvey()
{
    Fixture f;
    const QString survey = f.writeSurvey("测评.svy");
    f.w.openFromCommandLine(survey);
    f.answers.push([](QDialog& d) {
        auto* presets = child<QComboBox>(d, "presetCombo");
        // Two presets are offered; applying the second fills the rules box with exactly one rule
        // line.
        QCOMPARE(presets->count(), 2); // 称职以上率 below two thirds, 不称职 above a third
        presets->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(d, "presetButton"), Qt::LeftButton);
        QCOMPARE(child<QPlainTextEdit>(d, "rulesEdit")->toPlainText(),
                 QString("不称职>1/3:不称职"));
        child<QPlainTextEdit>(d, "ratesEdit")->setPlainText("称职以上率=优秀+称职");
        child<QPlainTextEdit>(d, "rulesEdit")->appendPlainText("称职以上率<2/3:待改进");
        child<QLineEdit>(d, "honoursEdit")->setText("优秀:前1:称职以上率");
        // A line that does not read keeps the dialog open and says why.
        child<QLineEdit>(d, "quorumEdit")->setText("三分之二");
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
        // An unreadable quorum keeps the dialog open, and the problem label quotes the offending
        // text.
        QVERIFY(d.isVisible());
        QVERIFY(child<QLabel>(d, "problemLabel")->text().contains("三分之二"));
        child<QLineEdit>(d, "quorumEdit")->setText("2/3");
        // The outcomes the decision is made of: each must be one the report can judge.
        child<QLineEdit>(d, "decidedEdit")->setText("不称职，前几名");
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
        // An outcome the report cannot judge is refused the same way, naming that outcome, before
        // a valid list is accepted.
        QVERIFY(d.isVisible());
        QVERIFY(child<QLabel>(d, "problemLabel")->text().contains("前几名"));
        child<QLineEdit>(d, "decidedEdit")->setText("不称职，名单");
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    f.prompter.answerSaveFile(f.path("r.pdf"));
    f.action("exportPdfAction")->trigger();
    QVERIFY(f.answers.finished());
    QVERIFY(f.prompter.finished());
    const QString text = pdfText(f.path("r.pdf"));
    for (const char* wanted : {"称职以上率", "规则：不称职>1/3 → 不称职", "待改进",
                               "优秀（按“称职以上率”前 1，共 1 名）：李四", "结论裕度：至少"})
        QVERIFY2(text.contains(QString::fromUtf8(wanted)), wanted);
    // The answers are written to a file beside the survey, named by appending .tvc to its path.
    QVERIFY(QFile::exists(survey + ".tvc"));

    // The workbook counts by the same settings.
    f.prompter.answerSaveFile(f.path("r.xlsx"));
    f.action("exportAction")->trigger();
    QVERIFY(f.prompter.finished());
    const std::string sheets =
        runProgram(UNZIP, {"-p", f.path("r.xlsx").toStdString(), "xl/workbook.xml"}).out;
    // The workbook gains a sheet for scores and conclusions, found by looking for its name in the
    // workbook's sheet list.
    QVERIFY(sheets.find("得分与结论") != std::string::npos);

    // Opened again, in another window, the dialog starts from what was kept.
    Fixture again;
    again.w.openFromCommandLine(survey);
    again.answers.push([](QDialog& d) {
        QCOMPARE(child<QPlainTextEdit>(d, "ratesEdit")->toPlainText(),
                 QString("称职以上率=优秀+称职"));
        QCOMPARE(child<QLineEdit>(d, "quorumEdit")->text(), QString("2/3"));
        QCOMPARE(child<QLineEdit>(d, "decidedEdit")->text(), QString("不称职，名单"));
        d.reject();
    });
    again.action("exportPdfAction")->trigger();
    QVERIFY(again.answers.finished());
}

// Two voter groups' files, weighted 30 and 70, in one report: the combined shares and, each
// group having enough ballots, every group's own row.
void ReportCommandsTest::groupsAreReportedTogether()
{
    Fixture f;
    const QString lead = f.writeSurvey("领导.svy");
    const QString staff = f.writeSurvey("职工.svy");
    f.answers.push([&](QDialog& d) {
        // The open-files answer is queued inside the handler, because the file dialog is raised by
        // the group dialog's add button while that dialog is modal.
        f.prompter.answerOpenFiles({lead, staff});
        QTest::mouseClick(child<QPushButton>(d, "addGroupsButton"), Qt::LeftButton);
        auto* table = child<QTableWidget>(d, "groupTable");
        QCOMPARE(table->rowCount(), 2);
        // Each group row is named after its file without the extension.
        QCOMPARE(table->item(0, 0)->text(), QString("领导"));
        // Both weights start at 0, so OK stays disabled until they add up to something; 30 and 70
        // then make the label read 100%.
        QVERIFY(!child<QPushButton>(d, "okButton")->isEnabled()); // weights add up to 0
        table->item(0, 2)->setText("30");
        table->item(1, 2)->setText("70");
        QCOMPARE(child<QLabel>(d, "weightTotalLabel")->text(), QString("权重合计：100%"));
        // Each file holds 4 ballots, so a minimum of 4 lets every group have its own row.
        child<QSpinBox>(d, "minBallotsSpin")->setValue(4);
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    f.answers.push([](QDialog& d) {
        // The combined report offers its own default title instead of either file's name.
        QCOMPARE(child<QLineEdit>(d, "titleEdit")->text(), QString("分组汇总"));
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    int pages = 0;
    f.answers.push([&pages](QDialog& preview) {
        auto* widget = preview.findChild<QPrintPreviewWidget*>();
        QVERIFY(widget);
        QTRY_VERIFY(widget->pageCount() > 0);
        pages = widget->pageCount();
        preview.reject();
    });
    f.action("groupReportAction")->trigger();
    QVERIFY(f.answers.finished());
    QVERIFY(f.prompter.finished());
    // Both groups and the combined shares fit on one page of the preview.
    QCOMPARE(pages, 1);
}

void ReportCommandsTest::helpOpensInsideWhenTheSystemCannot()
{
    Fixture f;
    int handedOver = 0;
    // The opener stands in for the system's handling of the help address; returning false makes
    // the window fall back to its own help window.
    f.w.setUrlOpener([&](const QUrl&) {
        ++handedOver;
        return false; // no launcher, no browser
    });
    f.action("helpAction")->trigger();
    QCOMPARE(handedOver, 1);
    auto* help = child<QDialog>(f.w, "helpWindow");
    QVERIFY(help->isVisible());
    auto* browser = child<QTextBrowser>(*help, "helpBrowser");
    // The help page is loaded from a local file ending in share/tallyvox/help/index.html.
    QVERIFY(browser->source().toLocalFile().endsWith("share/tallyvox/help/index.html"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Tallyvox")));
    // The guide's pictures load from beside the page.
    QVERIFY(browser->toHtml().contains("main.png"));
    // The relative picture name resolves against the page's folder, so the image must load as a
    // valid resource.
    QVERIFY(browser->loadResource(QTextDocument::ImageResource, QUrl("main.png")).isValid());
    help->close();

    // F1 opens the guide inside the program without asking the system.
    f.w.show();
    f.w.activateWindow();
    // Key presses reach the window only once it is active, so the case waits for that before
    // pressing F1.
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    QTest::keyClick(&f.w, Qt::Key_F1);
    QVERIFY(help->isVisible());
    // F1 shows the inside help without calling the opener again, so the count stays at 1.
    QCOMPARE(handedOver, 1);
}

// Inside the program every picture of the guide is a paragraph of its own, as wide as the window
// allows and never wider than itself, and nothing scrolls sideways.
void ReportCommandsTest::helpPicturesStandAloneAndFitTheWindow()
{
    Fixture f;
    f.w.setUrlOpener([](const QUrl&) { return false; });
    f.action("helpAction")->trigger();
    auto* help = child<QDialog>(f.w, "helpWindow");
    auto* browser = child<QTextBrowser>(*help, "helpBrowser");
    for (const int width : {820, 480}) {
        help->resize(width, 600);
        // The resize is applied through the event loop, so the browser's width is polled until it
        // is within 60 pixels of the dialog's width, leaving room for the frame.
        QTRY_VERIFY(browser->width() <= width && browser->width() > width - 60);
        // The room a picture may use is the viewport's width, not the browser's, which also
        // includes its frame and scroll bars.
        const int room = browser->viewport()->width();
        int pictures = 0;
        for (QTextBlock block = browser->document()->begin(); block.isValid();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
                if (!image.isValid())
                    continue;
                ++pictures;
                // An image in a text block is a single object replacement character, so a trimmed
                // text of only that character means the picture is a paragraph by itself.
                QCOMPARE(block.text().trimmed(), QString(QChar::ObjectReplacementCharacter));
                const QSize natural =
                    QImage(QFileInfo(browser->source().toLocalFile()).dir().filePath(image.name()))
                        .size();
                // Its own size, or shrunk to the window's width, in proportion.
                QVERIFY(image.width() <= natural.width() && image.width() <= room);
                // A shrunk picture must use nearly all the room, within 20 pixels, rather than
                // shrinking further than the width requires.
                if (image.width() < natural.width())
                    QVERIFY2(image.width() >= room - 20, qPrintable(QStringLiteral("%1 in %2: %3")
                                                                        .arg(image.width())
                                                                        .arg(room)
                                                                        .arg(image.name())));
                // The height follows the width in proportion with integer division: a 1000 by 600
                // picture shown 400 wide must be 600*400/1000 = 240 high.
                QCOMPARE(int(image.height()),
                         natural.height() * int(image.width()) / natural.width());
            }
        }
        // Each of the two widths must find all 11 pictures of the guide.
        QCOMPARE(pictures, 11);
        // A horizontal scroll range of 0 means nothing on the page is wider than the viewport.
        QTRY_COMPARE(browser->horizontalScrollBar()->maximum(), 0);
    }
}

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ReportCommandsTest)
#include "ReportCommandsTest.moc"
