// The main window's document commands driven headless: the questions and file dialogs are
// answered by a script, the dialogs inside their own event loops, and the files checked
// byte for byte against ones written out by hand here.

#include "Charset.h"
#include "Des.h"
#include "Gb.h"
#include "GridMetricsDialog.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Kind = ScriptedPrompter::Kind;

const QString kDocFilter = QStringLiteral("问卷调查统计文件（*.SVY）|*.svy");
const QString kSaveQuestionUntitled =
    QStringLiteral("文档 未命名 的内容已经改变。\r\n想要保存文档吗？");

// A survey file as it must look: the plaintext lines, each enciphered on its own (lines 1 and 2
// under the empty key, the rest under the document key) and ended by CR LF.
QByteArray surveyFile(const std::vector<std::string>& lines, const std::string& key)
{
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        bytes += encipherLine(lines[i], i == 1 || i == 2 ? "" : key) + "\r\n";
    return QByteArray::fromStdString(bytes);
}

// The survey of these tests: three candidates, three options, and two ballots (张三 优秀,
// 李四 称职; then 张三 不称职, 李四 优秀, 王五 优秀).
std::vector<std::string> surveyLines(const std::string& open, const std::string& modify,
                                     const char* colWidth = "65", const char* rowHeight = "35")
{
    return {"#0KxDireVoruvudFile",
            "#1" + open,
            "#2" + modify,
            std::string("#3") + colWidth,
            std::string("#4") + rowHeight,
            gb("#5-张三-李四-王五"),
            gb("#6-优秀-称职-不称职"),
            "#7",
            "#8",
            "#9",
            "1-1-2-0",
            "2-3-1-1"};
}

// The table of that survey as exported.
const QByteArray kSurveyCsv = QByteArray::fromStdString(gb("统计表,优秀,称职,不称职,合计,\r\n"
                                                           "张三,1,,1,2,\r\n"
                                                           "李四,1,1,,2,\r\n"
                                                           "王五,1,,,1,\r\n"));

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + path.toUtf8() + ">";
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// The main window over its own document, with scripted answers to every question and dialog.
struct Fixture
{
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QAction* action(const char* name) const { return child<QAction>(w, name); }
    StringGrid* grid() const { return child<StringGrid>(w, "tallyGrid"); }
    const TallyTable& table() const { return *grid()->model(); }

    // Defines the survey of these tests through the new-document dialog.
    void newSurvey()
    {
        answers.push([](QDialog& dialog) {
            defineSurvey(dialog, {"张三", "李四", "王五"}, {"优秀", "称职", "不称职"});
        });
        action("newAction")->trigger();
    }

    // Keys in ballots in the ballot window: each ballot a list of (option column, candidate row).
    void keyInBallots(const std::vector<std::vector<QPoint>>& ballots)
    {
        answers.push([ballots](QDialog& dialog) {
            auto* ballotGrid = child<StringGrid>(dialog, "ballotGrid");
            for (const auto& marks : ballots) {
                for (const QPoint& cell : marks) {
                    const PixelRect r = ballotGrid->cellRect(cell.x(), cell.y());
                    QTest::mouseClick(ballotGrid->viewport(), Qt::LeftButton, {},
                                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                }
                QTest::mouseClick(child<QPushButton>(dialog, "addButton"), Qt::LeftButton);
            }
            QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
        });
        action("ballotsAction")->trigger();
    }

    // A modified, untitled survey with the two ballots, as if just keyed in.
    void surveyWithBallots()
    {
        newSurvey();
        keyInBallots({{{1, 1}, {2, 2}}, {{3, 1}, {1, 2}, {1, 3}}});
    }

    // Opens a file, answering the open dialog, then the questions that script queues, and the
    // password prompt with the given entries (each typed, then the prompt closed by its close
    // box: the entry counts all the same).
    void open(const QString& path, const QStringList& passwordEntries = {},
              const std::function<void()>& script = {})
    {
        prompter.answerOpenFile(path);
        if (script)
            script();
        for (const QString& entry : passwordEntries)
            answers.push([this, entry](QDialog& prompt) {
                child<QLineEdit>(prompt, "passwordEdit")->insert(entry);
                prompt.close();
                ++prompts;
            });
        action("openAction")->trigger();
        QVERIFY2(answers.finished(), "a password entry was not asked for");
    }

    void setPasswords(const QString& open, const QString& modify)
    {
        answers.push([=](QDialog& dialog) {
            child<QLineEdit>(dialog, "openEdit")->insert(open);
            child<QLineEdit>(dialog, "openAgainEdit")->insert(open);
            child<QLineEdit>(dialog, "modifyEdit")->insert(modify);
            child<QLineEdit>(dialog, "modifyAgainEdit")->insert(modify);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
        action("passwordsAction")->trigger();
    }

    // What the user sees of the document: flags, path, status bar, enabled commands.
    QString snapshot() const
    {
        return QStringLiteral("modify=%1 modified=%2 file=%3 state=%4 path=%5 save=%6 set=%7%8 "
                              "ballots=%9")
            .arg(doc.canModify)
            .arg(doc.modified)
            .arg(QString::fromStdString(doc.fileName), statusText(w, 0), statusText(w, 1))
            .arg(action("saveAction")->isEnabled())
            .arg(action("gridMetricsAction")->isEnabled())
            .arg(action("passwordsAction")->isEnabled())
            .arg(doc.ballots.size());
    }

    QString tableRow(int row) const
    {
        QStringList cells;
        for (int col = 0; col < table().colCount(); ++col)
            cells << QString::fromStdString(gb18030ToUtf8(table().cell(col, row)));
        return cells.join('|');
    }

    QTemporaryDir dir;
    SurveySession session{recoveryJournalFolder()};
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    MainWindow w{session, prompter};
    int prompts = 0;
};

} // namespace

class DocumentCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void lifeOfASurvey();
    void passwordsAtOpen_data();
    void passwordsAtOpen();
    void saveQuestion_data();
    void saveQuestion();
    void refusedFilesLeaveTheDocument_data();
    void refusedFilesLeaveTheDocument();
    void damagedBallotStopsTheCount();
    void saveWritesOnlyWhatChanged();
    void failedSaveKeepsTheDocumentUnsaved();
    void saveAsCancelledChangesNothing_data();
    void saveAsCancelledChangesNothing();
    void failedSaveAsKeepsThePathAndState_data();
    void failedSaveAsKeepsThePathAndState();
    void gridMetrics_data();
    void gridMetrics();
    void gridMetricsComeFromTheDocument();
    void passwordDialogCancelAndRemoval();
    void exportRemembersNameAndReplacesFile();
    void failedExportChangesNothing();
};

void DocumentCommandsTest::lifeOfASurvey()
{
    Fixture f;
    f.w.show();
    f.newSurvey();
    QCoreApplication::processEvents();
    PaintCounter paints(f.grid()->viewport());
    f.keyInBallots({{{1, 1}, {2, 2}}, {{3, 1}, {1, 2}, {1, 3}}});
    QCoreApplication::processEvents();
    QVERIFY2(paints.count > 0, "the table shows the new counts");
    QCOMPARE(f.answers.shown(), (QStringList{"新建文档", "统计票数"}));
    QCOMPARE(f.doc.ballots, (std::vector<std::string>{"1-1-2-0", "2-3-1-1"}));
    QCOMPARE(f.tableRow(1), QString("张三|1||1|2"));
    QCOMPARE(f.snapshot(), QString("modify=1 modified=1 file= state=未保存 path=未命名文档 "
                                   "save=1 set=11 ballots=2"));

    f.setPasswords("Open1", "Mod1");
    QCOMPARE(statusText(f.w, 0), QString("未保存"));

    // Save: an untitled survey gets the save dialog first.
    const QString saved = f.path("调查.svy");
    f.prompter.answerSaveFile(saved);
    f.action("saveAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().kind, Kind::SaveFile);
    QCOMPARE(f.prompter.lastAsked().file.filter, kDocFilter);
    QCOMPARE(f.prompter.lastAsked().file.defaultExt, QString("svy"));
    const QByteArray expected = surveyFile(surveyLines("Open1", "Mod1"), "Mod1");
    QCOMPARE(readBytes(saved), expected);
    QCOMPARE(f.snapshot(), "modify=1 modified=0 file=" + saved + " state=已保存 path=" + saved +
                               " save=1 set=11 ballots=2");

    // Closing an unchanged document asks nothing.
    f.w.show();
    QVERIFY(f.w.close());
    QVERIFY(f.prompter.finished());

    // Reopened with the modify password: modify rights, the same table.
    Fixture g;
    g.open(saved, {" Mod1 "});
    QCOMPARE(g.prompts, 1);
    QCOMPARE(g.snapshot(), "modify=1 modified=0 file=" + saved + " state=已保存 path=" + saved +
                               " save=1 set=11 ballots=2");
    QCOMPARE(g.tableRow(0), QString("统计表|优秀|称职|不称职|合计"));
    QCOMPARE(g.tableRow(3), QString("王五|1|||1"));

    // With the open password: read-only everywhere it shows.
    g.open(saved, {"Open1"});
    QCOMPARE(g.snapshot(), "modify=0 modified=0 file=" + saved + " state=只读 path=" + saved +
                               " save=0 set=00 ballots=2");
    QVERIFY(g.action("saveAsAction")->isEnabled() && g.action("ballotsAction")->isEnabled() &&
            g.action("exportAction")->isEnabled());
    g.action("saveAction")->trigger(); // disabled: nothing happens
    QVERIFY(g.prompter.asked().size() == 2);

    // Save As writes a copy with the same passwords; the window stays read-only.
    const QString copy = g.path("copy.svy");
    g.prompter.answerSaveFile(copy);
    g.action("saveAsAction")->trigger();
    QCOMPARE(readBytes(copy), expected);
    QCOMPARE(g.snapshot(), "modify=0 modified=0 file=" + copy + " state=已保存 path=" + copy +
                               " save=0 set=00 ballots=2");

    // Export writes the table as shown and changes nothing else.
    const QString csv = g.path("table.csv");
    const QString before = g.snapshot();
    g.prompter.answerSaveFile(csv);
    g.action("exportAction")->trigger();
    QCOMPARE(
        g.prompter.lastAsked().file.filter,
        QString("逗号分隔（*.CSV），GB18030（GBK）|*.csv|逗号分隔（*.CSV），UTF-8（带 BOM）|*.csv|"
                "Excel 工作簿（*.XLSX）|*.xlsx"));
    QCOMPARE(g.prompter.lastAsked().file.defaultExt, QString("csv"));
    QCOMPARE(readBytes(csv), kSurveyCsv);
    QCOMPARE(g.snapshot(), before);

    // A read-only document is closed without a question, even after Save As made it modified
    // for a moment.
    g.w.show();
    QVERIFY(g.w.close());
    QVERIFY(g.prompter.finished());

    // The copy opened with the modify password after a read-only one no longer shows "只读".
    g.open(copy, {"Mod1"});
    QCOMPARE(g.snapshot(), "modify=1 modified=0 file=" + copy + " state=已保存 path=" + copy +
                               " save=1 set=11 ballots=2");
}

void DocumentCommandsTest::passwordsAtOpen_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("modify");
    QTest::addColumn<int>("question"); // -1: not asked; 0: answered No; 1: answered Yes
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<int>("outcome");     // 0: refused, 1: read-only, 2: modify rights

    const QString failed = "您输入的密码不正确，打开文档失败！";
    const QString readOnly = "您输入的密码不正确，以只读方式打开！";
    // clang-format off
    QTest::newRow("none") << QByteArray() << QByteArray() << -1 << QStringList{} << "" << 2;
    QTest::newRow("open, right") << QByteArray("ab") << QByteArray() << -1 << QStringList{"ab"} << "" << 2;
    QTest::newRow("open, blanks around") << QByteArray("ab") << QByteArray() << -1 << QStringList{"  ab "} << "" << 2;
    QTest::newRow("open, other case") << QByteArray("ab") << QByteArray() << -1 << QStringList{"AB"} << failed << 0;
    QTest::newRow("open, empty entry") << QByteArray("ab") << QByteArray() << -1 << QStringList{""} << failed << 0;
    QTest::newRow("modify, No") << QByteArray() << QByteArray("m9") << 0 << QStringList{} << "" << 1;
    QTest::newRow("modify, Yes, right") << QByteArray() << QByteArray("m9") << 1 << QStringList{"m9"} << "" << 2;
    QTest::newRow("modify, Yes, wrong") << QByteArray() << QByteArray("m9") << 1 << QStringList{"m8"} << readOnly << 1;
    QTest::newRow("both, modify entry") << QByteArray("ab") << QByteArray("m9") << -1 << QStringList{"m9"} << "" << 2;
    QTest::newRow("both, open entry") << QByteArray("ab") << QByteArray("m9") << -1 << QStringList{"ab"} << "" << 1;
    QTest::newRow("both, other entry") << QByteArray("ab") << QByteArray("m9") << -1 << QStringList{"xx"} << failed << 0;
    QTest::newRow("both equal") << QByteArray("same") << QByteArray("same") << -1 << QStringList{"same"} << "" << 2;
    // clang-format on
}

void DocumentCommandsTest::passwordsAtOpen()
{
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, modify);
    QFETCH(int, question);
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    QFETCH(int, outcome);

    Fixture f;
    const QString path = f.path("p.svy");
    const std::string key = (modify.isEmpty() ? open : modify).toStdString();
    writeBytes(path, surveyFile(surveyLines(open.toStdString(), modify.toStdString()), key));

    // The document shown before: modified, and answered No when asked to save it.
    f.newSurvey();
    f.prompter.answerYesNoCancel(Answer::No);
    const QString before = f.snapshot();
    f.open(path, entries, [&] {
        if (question >= 0)
            f.prompter.answerYesNo(question == 1);
        if (!message.isEmpty())
            f.prompter.expectMessage();
    });
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompts, int(entries.size()));
    if (!message.isEmpty())
        QCOMPARE(f.prompter.lastAsked().text, message);

    if (outcome == 0) {
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.doc.candidates.size(), std::size_t(3));
        QCOMPARE(f.tableRow(1), QString("张三||||"));
        return;
    }
    QCOMPARE(f.doc.openPassword, open.toStdString());
    QCOMPARE(f.doc.modifyPassword, modify.toStdString());
    QCOMPARE(f.doc.canModify, outcome == 2);
    QCOMPARE(f.action("saveAction")->isEnabled(), outcome == 2);
    QCOMPARE(f.action("passwordsAction")->isEnabled(), outcome == 2);
    QCOMPARE(statusText(f.w, 0), outcome == 2 ? QString("已保存") : QString("只读"));
    QCOMPARE(statusText(f.w, 1), path);
    QCOMPARE(f.tableRow(1), QString("张三|1||1|2"));
}

void DocumentCommandsTest::saveQuestion_data()
{
    QTest::addColumn<int>("answer");     // Answer
    QTest::addColumn<int>("saveDialog"); // -1: not shown, 0: cancelled, 1: a name chosen
    QTest::addColumn<bool>("goesOn");    // the open dialog is shown next
    QTest::addColumn<bool>("written");
    QTest::newRow("Cancel") << int(Answer::Cancel) << -1 << false << false;
    QTest::newRow("No") << int(Answer::No) << -1 << true << false;
    QTest::newRow("Yes, save dialog cancelled") << int(Answer::Yes) << 0 << false << false;
    QTest::newRow("Yes, saved") << int(Answer::Yes) << 1 << true << true;
}

void DocumentCommandsTest::saveQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, saveDialog);
    QFETCH(bool, goesOn);
    QFETCH(bool, written);

    // Open, New and closing the window all start with the same question; each stops when it
    // answers that the caller may not go on.
    enum Command
    {
        openCommand,
        newCommand,
        closeCommand
    };
    for (const Command command : {openCommand, newCommand, closeCommand}) {
        Fixture f;
        f.surveyWithBallots();
        const QString before = f.snapshot();
        const QString target = f.path("saved.svy");
        f.prompter.answerYesNoCancel(Answer(answer));
        if (saveDialog >= 0)
            f.prompter.answerSaveFile(saveDialog ? std::optional(target) : std::nullopt);
        if (goesOn && command == openCommand)
            f.prompter.answerOpenFile(std::nullopt);
        if (goesOn && command == newCommand)
            f.answers.push([](QDialog&) {}); // the new-document dialog, cancelled
        f.w.show();
        switch (command) {
        case openCommand:
            f.action("openAction")->trigger();
            break;
        case newCommand:
            f.action("newAction")->trigger();
            break;
        case closeCommand:
            QCOMPARE(f.w.close(), goesOn);
            break;
        }
        QVERIFY(f.prompter.finished());
        QVERIFY(f.answers.finished());
        const auto& question = f.prompter.asked().at(0);
        QCOMPARE(question.kind, Kind::YesNoCancel);
        QCOMPARE(question.text, kSaveQuestionUntitled);
        QCOMPARE(QFileInfo::exists(target), written);
        if (written) {
            QCOMPARE(readBytes(target), surveyFile(surveyLines("", ""), ""));
            QVERIFY(!f.doc.modified);
            QCOMPARE(statusText(f.w, 0), QString("已保存"));
        } else if (command != closeCommand || !goesOn) {
            QCOMPARE(f.snapshot(), before);
        }
    }
}

void DocumentCommandsTest::refusedFilesLeaveTheDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("error");

    std::vector<std::string> swapped = surveyLines("", "");
    std::swap(swapped[10], swapped[11]);
    std::vector<std::string> nine = surveyLines("", "");
    nine.resize(9);
    const QString format = "非预期的文件格式！";
    QTest::newRow("plain text") << QByteArray("hello\r\nworld\r\n") << QStringList{} << format;
    QTest::newRow("nine lines") << surveyFile(nine, "") << QStringList{} << format;
    QTest::newRow("ballots swapped") << surveyFile(swapped, "") << QStringList{} << format;
    // An intact header with a body under another key: the password is asked first.
    QTest::newRow("body under another key")
        << surveyFile(surveyLines("pw", ""), "other") << QStringList{"pw"} << format;
    QTest::newRow("a folder") << QByteArray() << QStringList{} << "Cannot open file";
}

void DocumentCommandsTest::refusedFilesLeaveTheDocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QString, error);

    Fixture f;
    f.surveyWithBallots();
    QString path = f.path("f.svy");
    if (bytes.isEmpty())
        QVERIFY(QDir(f.dir.path()).mkdir(path));
    else
        writeBytes(path, bytes);
    const QString before = f.snapshot();
    f.prompter.answerYesNoCancel(Answer::No);
    f.open(path, entries, [&] { f.prompter.expectError(); });
    QVERIFY(f.prompter.finished());
    QVERIFY2(f.prompter.lastAsked().text.startsWith(error),
             qPrintable(f.prompter.lastAsked().text));
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.tableRow(2), QString("李四|1|1||2"));
}

void DocumentCommandsTest::damagedBallotStopsTheCount()
{
    // The file check looks at ballot numbers only; a choice that is no number stops counting
    // with the conversion error, and the window shows the document as far as it was counted.
    Fixture f;
    std::vector<std::string> lines = surveyLines("", "");
    lines[11] = "2-x-1-1";
    const QString path = f.path("d.svy");
    writeBytes(path, surveyFile(lines, ""));
    f.open(path, {}, [&] { f.prompter.expectError(); });
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text, QString("'x' is not a valid integer value"));
    QCOMPARE(statusText(f.w, 1), path);
    QCOMPARE(f.tableRow(1), QString("张三|1|||1"));
    QCOMPARE(f.doc.ballots.size(), std::size_t(2));
}

void DocumentCommandsTest::saveWritesOnlyWhatChanged()
{
    Fixture f;
    f.newSurvey();
    const QString path = f.path("s.svy");
    f.prompter.answerSaveFile(path);
    f.action("saveAction")->trigger();
    QVERIFY(QFile::remove(path));

    // Unchanged: nothing is written, asked or shown.
    child<QLabel>(f.w, "stateLabel")->setText("x");
    f.action("saveAction")->trigger();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(statusText(f.w, 0), QString("x"));

    // Changed, with a path: written there without any dialog.
    f.keyInBallots({{{2, 3}}});
    f.action("saveAction")->trigger();
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.asked().size(), std::size_t(1));
    std::vector<std::string> lines = surveyLines("", "");
    lines.resize(10);
    lines.push_back("1-0-0-2");
    QCOMPARE(readBytes(path), surveyFile(lines, ""));
    QCOMPARE(statusText(f.w, 0), QString("已保存"));

    // The question names a saved document by its full path.
    f.keyInBallots({{}});
    f.prompter.answerYesNoCancel(Answer::Cancel);
    f.action("openAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().text, "文档 " + path + " 的内容已经改变。\r\n想要保存文档吗？");
}

void DocumentCommandsTest::failedSaveKeepsTheDocumentUnsaved()
{
    Fixture f;
    f.surveyWithBallots();
    const QString blocked = f.path("no-such-folder/s.svy");
    f.prompter.answerSaveFile(blocked);
    f.prompter.expectError();
    f.action("saveAction")->trigger();
    QVERIFY(f.prompter.lastAsked().text.contains("no-such-folder"));
    QVERIFY(f.doc.modified);
    QCOMPARE(QString::fromStdString(f.doc.fileName), blocked);
    QCOMPARE(statusText(f.w, 0), QString("未保存"));

    // Closing: Yes, the write fails again, and the window stays open with the document.
    f.w.show();
    f.prompter.answerYesNoCancel(Answer::Yes);
    f.prompter.expectError();
    QVERIFY(!f.w.close());
    QVERIFY(f.w.isVisible());
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.doc.ballots.size(), std::size_t(2));
    QVERIFY(f.doc.modified);

    // Save As to a good place mends it.
    const QString good = f.path("s.svy");
    f.prompter.answerSaveFile(good);
    f.action("saveAsAction")->trigger();
    QCOMPARE(readBytes(good), surveyFile(surveyLines("", ""), ""));
    QVERIFY(!f.doc.modified);
    QVERIFY(f.w.close());
}

void DocumentCommandsTest::saveAsCancelledChangesNothing_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("modified, untitled") << false;
    QTest::newRow("read-only") << true;
}

void DocumentCommandsTest::saveAsCancelledChangesNothing()
{
    QFETCH(bool, readOnly);
    Fixture f;
    if (readOnly) {
        const QString path = f.path("r.svy");
        writeBytes(path, surveyFile(surveyLines("", "m"), "m"));
        f.open(path, {}, [&] { f.prompter.answerYesNo(false); });
    } else {
        f.surveyWithBallots();
    }
    const QString before = f.snapshot();
    f.prompter.answerSaveFile(std::nullopt);
    f.action("saveAsAction")->trigger();
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.snapshot(), before);
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).size() == (readOnly ? 1 : 0));
}

// A Save As that fails leaves the document as it was: its path, its state and its rights, so a
// later Save writes where it did before, and a read-only document stays unchanged.
void DocumentCommandsTest::failedSaveAsKeepsThePathAndState_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only") << true;
    QTest::newRow("changed, with modify rights") << false;
}

void DocumentCommandsTest::failedSaveAsKeepsThePathAndState()
{
    QFETCH(bool, readOnly);
    Fixture f;
    const QString path = f.path("r.svy");
    const QByteArray bytes = surveyFile(surveyLines("", "m"), "m");
    writeBytes(path, bytes);
    if (readOnly) {
        f.open(path, {}, [&] { f.prompter.answerYesNo(false); });
    } else {
        f.open(path, {"m"}, [&] { f.prompter.answerYesNo(true); });
        f.setPasswords("", "m"); // the same passwords: changed all the same
    }
    const QString before = f.snapshot();
    QCOMPARE(f.doc.modified, !readOnly);

    f.prompter.answerSaveFile(f.path("missing/r.svy"));
    f.prompter.expectError();
    f.action("saveAsAction")->trigger();
    QCOMPARE(f.snapshot(), before);

    // Save writes to the document's own file (a read-only one has nothing to save), and
    // closing then asks nothing.
    f.action("saveAction")->activate(QAction::Trigger);
    QCOMPARE(readBytes(path), bytes);
    QVERIFY(!f.doc.modified);
    f.w.show();
    QVERIFY(f.w.close());
    QVERIFY(f.prompter.finished());
    QVERIFY(!QFileInfo::exists(f.path("missing")));
}

void DocumentCommandsTest::gridMetrics_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("colWidth");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("unchanged, OK") << ""
                                   << "" << true << 65 << 35;
    QTest::newRow("typed, OK") << "120"
                               << "50" << true << 120 << 50;
    QTest::newRow("out of range") << "300"
                                  << "5" << true << 200 << 18;
    QTest::newRow("emptied width") << "-"
                                   << "20" << true << 40 << 20;
    QTest::newRow("typed, Cancel") << "120"
                                   << "50" << false << 65 << 35;
}

void DocumentCommandsTest::gridMetrics()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, ok);
    QFETCH(int, colWidth);
    QFETCH(int, rowHeight);

    Fixture f;
    f.newSurvey();
    const QString path = f.path("g.svy");
    f.prompter.answerSaveFile(path);
    f.action("saveAction")->trigger();
    const QString before = f.snapshot();

    f.answers.push([&](QDialog& dialog) {
        auto* widthEdit = child<LenientSpinBox>(dialog, "colWidthEdit");
        auto* heightEdit = child<LenientSpinBox>(dialog, "rowHeightEdit");
        // Filled with the document's metrics.
        [&] {
            QCOMPARE(widthEdit->typedValue(), 65);
            QCOMPARE(heightEdit->typedValue(), 35);
        }();
        for (auto [edit, text] : {std::pair{widthEdit, width}, std::pair{heightEdit, height}}) {
            if (text.isEmpty())
                continue;
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(&dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    f.action("gridMetricsAction")->trigger();
    QVERIFY(f.answers.finished());

    QCOMPARE(f.doc.colWidth, colWidth);
    QCOMPARE(f.doc.rowHeight, rowHeight);
    QCOMPARE(f.table().defaultColWidth(), colWidth);
    QCOMPARE(f.table().defaultRowHeight(), rowHeight);
    if (!ok) {
        QCOMPARE(f.snapshot(), before);
        return;
    }
    QVERIFY(f.doc.modified);
    QCOMPARE(statusText(f.w, 0), QString("未保存"));
    const PixelRect cell = f.grid()->cellRect(1, 1);
    QCOMPARE(cell.right - cell.left, colWidth);
    QCOMPARE(cell.bottom - cell.top, rowHeight);

    // Saved with the document.
    f.action("saveAction")->trigger();
    std::vector<std::string> lines = surveyLines("", "", qPrintable(QString::number(colWidth)),
                                                 qPrintable(QString::number(rowHeight)));
    lines.resize(10);
    QCOMPARE(readBytes(path), surveyFile(lines, ""));
}

void DocumentCommandsTest::gridMetricsComeFromTheDocument()
{
    Fixture f;
    const QString path = f.path("m.svy");
    writeBytes(path, surveyFile(surveyLines("", "", "150", "60"), ""));
    f.open(path);
    QCOMPARE(f.table().defaultColWidth(), 150);
    int shownWidth = 0;
    int shownHeight = 0;
    f.answers.push([&](QDialog& dialog) {
        shownWidth = child<LenientSpinBox>(dialog, "colWidthEdit")->typedValue();
        shownHeight = child<LenientSpinBox>(dialog, "rowHeightEdit")->typedValue();
    });
    f.action("gridMetricsAction")->trigger();
    QCOMPARE(shownWidth, 150);
    QCOMPARE(shownHeight, 60);
    QVERIFY(!f.doc.modified);
}

void DocumentCommandsTest::passwordDialogCancelAndRemoval()
{
    Fixture f;
    const QString path = f.path("pw.svy");
    writeBytes(path, surveyFile(surveyLines("o", "m"), "m"));
    f.open(path, {"m"});
    const QString before = f.snapshot();

    // Cancel changes nothing.
    f.answers.push([](QDialog& dialog) {
        child<QLineEdit>(dialog, "openEdit")->insert("new");
        child<QLineEdit>(dialog, "openAgainEdit")->insert("new");
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });
    f.action("passwordsAction")->trigger();
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.doc.openPassword, std::string("o"));

    // A mismatch is told through the window's message box and keeps the dialog open.
    f.prompter.expectMessage();
    bool stayedOpen = false;
    f.answers.push([&](QDialog& dialog) {
        child<QLineEdit>(dialog, "modifyEdit")->insert("a");
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        dialog.close(); // then closed by its close box
    });
    f.action("passwordsAction")->trigger();
    QVERIFY2(stayedOpen, "the dialog closed on a mismatch");
    QCOMPARE(f.prompter.lastAsked().text, QString("两次输入的修改权限密码不一致！"));
    QCOMPARE(f.snapshot(), before);

    // All four empty removes both passwords; the file keeps its own until the next save.
    f.setPasswords("", "");
    QVERIFY(f.doc.openPassword.empty() && f.doc.modifyPassword.empty());
    QVERIFY(f.doc.modified);
    QCOMPARE(statusText(f.w, 0), QString("未保存"));
    const std::optional<Passwords> stored = readFilePasswords(path.toStdString());
    QVERIFY(stored);
    QCOMPARE(stored->modify, std::string("m"));
    f.action("saveAction")->trigger();
    QCOMPARE(readBytes(path), surveyFile(surveyLines("", ""), ""));
}

void DocumentCommandsTest::exportRemembersNameAndReplacesFile()
{
    Fixture f;
    f.surveyWithBallots();
    const QString csv = f.path("t.csv");
    writeBytes(csv, QByteArray(4000, 'x')); // an older, longer file
    f.prompter.answerSaveFile(csv);
    f.action("exportAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().file.fileName, QStringLiteral("未命名.csv")); // not saved yet
    QCOMPARE(readBytes(csv), kSurveyCsv);

    f.keyInBallots({{{2, 1}}});
    f.prompter.answerSaveFile(csv);
    f.action("exportAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().file.fileName, csv);
    QVERIFY(
        readBytes(csv).startsWith(QByteArray::fromStdString(gb("统计表,优秀,称职,不称职,合计,\r\n"
                                                               "张三,1,1,1,3,\r\n"))));

    // Cancelled: nothing happens.
    f.prompter.answerSaveFile(std::nullopt);
    const QString before = f.snapshot();
    f.action("exportAction")->trigger();
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.snapshot(), before);

    // A survey opened from its file is offered a CSV of its name beside it.
    const QString survey = f.path("年度评优.svy");
    f.prompter.answerSaveFile(survey);
    f.action("saveAsAction")->trigger();
    f.open(survey);
    f.prompter.answerSaveFile(std::nullopt);
    f.action("exportAction")->trigger();
    QCOMPARE(f.prompter.lastAsked().file.fileName, f.path("年度评优.csv"));
}

void DocumentCommandsTest::failedExportChangesNothing()
{
    Fixture f;
    f.surveyWithBallots();
    const QString before = f.snapshot();
    f.prompter.answerSaveFile(f.path("missing/t.csv"));
    f.prompter.expectError();
    f.action("exportAction")->trigger();
    QVERIFY(f.prompter.finished());
    QVERIFY(f.prompter.lastAsked().text.contains("missing/t.csv"));
    QCOMPARE(f.snapshot(), before);
}

QTEST_MAIN(DocumentCommandsTest)
#include "DocumentCommandsTest.moc"
