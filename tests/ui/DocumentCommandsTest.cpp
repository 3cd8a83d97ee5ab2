// The main window's document commands driven headless: the questions and file dialogs are
// answered by a script, the dialogs through the window's ShowModal seam, and the files checked
// byte for byte against ones written out by hand here.

#include "ComVar.h"
#include "Des.h"
#include "FileOp.h"
#include "Gb.h"
#include "Main.h"
#include "NewDoc.h"
#include "ScriptedPrompter.h"
#include "SetGrid.h"
#include "SetPwd.h"
#include "Startup.h"
#include "StringGrid.h"
#include "UserPwd.h"
#include "Vote.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

namespace {

using Kind = ScriptedPrompter::Kind;
using DialogAnswer = std::function<int(QDialog&)>;

const QString kDocFilter = QStringLiteral("问卷调查统计文件（*.SVY）|*.svy");
const QString kSaveQuestionUntitled =
    QStringLiteral("文档 未命名 的内容已经改变。\r\n想要保存文档吗？");

// A survey file as it must look: the plaintext lines, each enciphered on its own (lines 1 and 2
// under the empty key, the rest under the document key) and ended by CR LF.
QByteArray SurveyFile(const std::vector<std::string>& lines, const std::string& key)
{
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        bytes += EncipherLine(lines[i], i == 1 || i == 2 ? "" : key) + "\r\n";
    return QByteArray::fromStdString(bytes);
}

// The survey of these tests: three candidates, three options, and two ballots (张三 优秀,
// 李四 称职; then 张三 不称职, 李四 优秀, 王五 优秀).
std::vector<std::string> SurveyLines(const std::string& open, const std::string& modify,
                                     const char* colWidth = "65", const char* rowHeight = "35")
{
    return {"#0KxDireVoruvudFile",
            "#1" + open,
            "#2" + modify,
            std::string("#3") + colWidth,
            std::string("#4") + rowHeight,
            Gb("#5-张三-李四-王五"),
            Gb("#6-优秀-称职-不称职"),
            "#7",
            "#8",
            "#9",
            "1-1-2-0",
            "2-3-1-1"};
}

// The table of that survey as exported.
const QByteArray kSurveyCsv = QByteArray::fromStdString(Gb("统计表,优秀,称职,不称职,合计,\r\n"
                                                           "张三,1,,1,2,\r\n"
                                                           "李四,1,1,,2,\r\n"
                                                           "王五,1,,,1,\r\n"));

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + path.toUtf8() + ">";
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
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

// The main window over its own document, with scripted answers to every question.
struct Fixture
{
    Fixture() : window(CreateWindows(prompter, doc)), w(*window)
    {
        w.ShowModal = [this](QDialog& dialog) {
            if (dialogs.empty()) {
                QTest::qFail(qPrintable("unexpected dialog " + dialog.windowTitle()), __FILE__,
                             __LINE__);
                return int(QDialog::Rejected);
            }
            const DialogAnswer answer = std::move(dialogs.front());
            dialogs.pop_front();
            shownDialogs << dialog.windowTitle();
            return answer(dialog);
        };
        w.ShowPasswordPrompt = [this](TUserPwdFrm& prompt) {
            prompt.show();
            if (entries.isEmpty())
                QTest::qFail("unexpected password prompt", __FILE__, __LINE__);
            else
                prompt.Edit1->insert(entries.takeFirst());
            prompt.close(); // its close box: the entry counts all the same
            ++prompts;
        };
    }

    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Defines the survey of these tests through the new-document dialog.
    void NewSurvey()
    {
        dialogs.push_back([](QDialog& dialog) {
            auto& frm = static_cast<TNewDocumentFrm&>(dialog);
            frm.show();
            const QStringList candidates = {"张三", "李四", "王五"};
            const QStringList options = {"优秀", "称职", "不称职"};
            for (int i = 0; i < candidates.size(); ++i)
                frm.SG1->setItem(i, 0, new QTableWidgetItem(candidates[i]));
            for (int i = 0; i < options.size(); ++i)
                frm.SG2->setItem(i, 0, new QTableWidgetItem(options[i]));
            QTest::mouseClick(frm.NBtn, Qt::LeftButton);
            return frm.result();
        });
        w.ActNew->trigger();
    }

    // Keys in ballots in the ballot window: each ballot a list of (option column, candidate row).
    void KeyInBallots(const std::vector<std::vector<QPoint>>& ballots)
    {
        dialogs.push_back([ballots](QDialog& dialog) {
            auto& frm = static_cast<TVoteFrm&>(dialog);
            frm.show();
            for (const auto& marks : ballots) {
                for (const QPoint& cell : marks) {
                    const TRect r = frm.SG1->CellRect(cell.x(), cell.y());
                    QTest::mouseClick(frm.SG1->viewport(), Qt::LeftButton, {},
                                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                }
                QTest::mouseClick(frm.BtnAdd, Qt::LeftButton);
            }
            QTest::mouseClick(frm.BtnClose, Qt::LeftButton);
            return frm.result();
        });
        w.ActVote->trigger();
    }

    // A modified, untitled survey with the two ballots, as if just keyed in.
    void SurveyWithBallots()
    {
        NewSurvey();
        KeyInBallots({{{1, 1}, {2, 2}}, {{3, 1}, {1, 2}, {1, 3}}});
    }

    // Opens a file, answering the open dialog, then the questions that script queues, and the
    // password prompt with the given entries.
    void Open(const QString& path, const QStringList& passwordEntries = {},
              const std::function<void()>& script = {})
    {
        prompter.AnswerOpenFile(path);
        if (script)
            script();
        entries = passwordEntries;
        w.ActOpen->trigger();
        QVERIFY2(entries.isEmpty(), "a password entry was not asked for");
    }

    void SetPasswords(const QString& open, const QString& modify)
    {
        dialogs.push_back([=](QDialog& dialog) {
            auto& frm = static_cast<TSetPwdFrm&>(dialog);
            frm.show();
            frm.EdPwd11->insert(open);
            frm.EdPwd12->insert(open);
            frm.EdPwd21->insert(modify);
            frm.EdPwd22->insert(modify);
            QTest::mouseClick(frm.Button1, Qt::LeftButton);
            return frm.result();
        });
        w.NSet2->trigger();
    }

    // What the user sees of the document: flags, path, status bar, enabled commands.
    QString Snapshot() const
    {
        return QStringLiteral("modify=%1 modified=%2 file=%3 state=%4 path=%5 save=%6 set=%7%8 "
                              "ballots=%9")
            .arg(doc.CanModify)
            .arg(doc.Modified)
            .arg(QString::fromStdString(doc.FileName), w.StatusText(0), w.StatusText(1))
            .arg(w.ActSave->isEnabled())
            .arg(w.NSet1->isEnabled())
            .arg(w.NSet2->isEnabled())
            .arg(doc.Ballots.size());
    }

    QString TableRow(int row) const
    {
        QStringList cells;
        for (int col = 0; col < w.Table.ColCount(); ++col)
            cells << QString::fromStdString(Gb18030ToUtf8(w.Table.Cell(col, row)));
        return cells.join('|');
    }

    QTemporaryDir dir;
    TSurveyDocument doc;
    ScriptedPrompter prompter;
    std::unique_ptr<TMainFrm> window;
    TMainFrm& w;
    std::deque<DialogAnswer> dialogs;
    QStringList shownDialogs;
    QStringList entries;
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
    void readOnlyAfterFailedSaveAs();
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
    f.NewSurvey();
    QCoreApplication::processEvents();
    PaintCounter paints(f.w.SG1->viewport());
    f.KeyInBallots({{{1, 1}, {2, 2}}, {{3, 1}, {1, 2}, {1, 3}}});
    QCoreApplication::processEvents();
    QVERIFY2(paints.count > 0, "the table shows the new counts");
    QCOMPARE(f.shownDialogs, (QStringList{"新建文档", "统计票数"}));
    QCOMPARE(f.doc.Ballots, (std::vector<std::string>{"1-1-2-0", "2-3-1-1"}));
    QCOMPARE(f.TableRow(1), QString("张三|1||1|2"));
    QCOMPARE(f.Snapshot(), QString("modify=1 modified=1 file= state=未保存 path=未命名文档 "
                                   "save=1 set=11 ballots=2"));

    f.SetPasswords("Open1", "Mod1");
    QCOMPARE(f.w.StatusText(0), QString("未保存"));

    // Save: an untitled survey gets the save dialog first.
    const QString saved = f.Path("调查.svy");
    f.prompter.AnswerSaveFile(saved);
    f.w.ActSave->trigger();
    QCOMPARE(f.prompter.LastAsked().kind, Kind::SaveFile);
    QCOMPARE(f.prompter.LastAsked().file.Filter, kDocFilter);
    QCOMPARE(f.prompter.LastAsked().file.DefaultExt, QString("svy"));
    const QByteArray expected = SurveyFile(SurveyLines("Open1", "Mod1"), "Mod1");
    QCOMPARE(ReadBytes(saved), expected);
    QCOMPARE(f.Snapshot(), "modify=1 modified=0 file=" + saved + " state=已保存 path=" + saved +
                               " save=1 set=11 ballots=2");

    // Closing an unchanged document asks nothing.
    f.w.show();
    QVERIFY(f.w.close());
    QVERIFY(f.prompter.Finished());

    // Reopened with the modify password: modify rights, the same table.
    Fixture g;
    g.Open(saved, {" Mod1 "});
    QCOMPARE(g.prompts, 1);
    QCOMPARE(g.Snapshot(), "modify=1 modified=0 file=" + saved + " state=已保存 path=" + saved +
                               " save=1 set=11 ballots=2");
    QCOMPARE(g.TableRow(0), QString("统计表|优秀|称职|不称职|合计"));
    QCOMPARE(g.TableRow(3), QString("王五|1|||1"));

    // With the open password: read-only everywhere it shows.
    g.Open(saved, {"Open1"});
    QCOMPARE(g.Snapshot(), "modify=0 modified=0 file=" + saved + " state=只读 path=" + saved +
                               " save=0 set=00 ballots=2");
    QVERIFY(g.w.N_SaveAs->isEnabled() && g.w.ActVote->isEnabled() && g.w.ActExp->isEnabled());
    g.w.ActSave->trigger(); // disabled: nothing happens
    QVERIFY(g.prompter.Asked().size() == 2);

    // Save As writes a copy with the same passwords; the window stays read-only.
    const QString copy = g.Path("copy.svy");
    g.prompter.AnswerSaveFile(copy);
    g.w.N_SaveAs->trigger();
    QCOMPARE(ReadBytes(copy), expected);
    QCOMPARE(g.Snapshot(), "modify=0 modified=0 file=" + copy + " state=已保存 path=" + copy +
                               " save=0 set=00 ballots=2");

    // Export writes the table as shown and changes nothing else.
    const QString csv = g.Path("table.csv");
    const QString before = g.Snapshot();
    g.prompter.AnswerSaveFile(csv);
    g.w.ActExp->trigger();
    QCOMPARE(g.prompter.LastAsked().file.Filter, QString("逗号分隔（*.CSV）|*.csv"));
    QCOMPARE(g.prompter.LastAsked().file.DefaultExt, QString("csv"));
    QCOMPARE(ReadBytes(csv), kSurveyCsv);
    QCOMPARE(g.Snapshot(), before);

    // A read-only document is closed without a question, even after Save As made it modified
    // for a moment.
    g.w.show();
    QVERIFY(g.w.close());
    QVERIFY(g.prompter.Finished());

    // The copy opened with the modify password after a read-only one no longer shows "只读".
    g.Open(copy, {"Mod1"});
    QCOMPARE(g.Snapshot(), "modify=1 modified=0 file=" + copy + " state=已保存 path=" + copy +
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
    const QString path = f.Path("p.svy");
    const std::string key = (modify.isEmpty() ? open : modify).toStdString();
    WriteBytes(path, SurveyFile(SurveyLines(open.toStdString(), modify.toStdString()), key));

    // The document shown before: modified, and answered No when asked to save it.
    f.NewSurvey();
    f.prompter.AnswerYesNoCancel(Answer::No);
    const QString before = f.Snapshot();
    f.Open(path, entries, [&] {
        if (question >= 0)
            f.prompter.AnswerYesNo(question == 1);
        if (!message.isEmpty())
            f.prompter.ExpectMessage();
    });
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.prompts, int(entries.size()));
    if (!message.isEmpty())
        QCOMPARE(f.prompter.LastAsked().text, message);

    if (outcome == 0) {
        QCOMPARE(f.Snapshot(), before);
        QCOMPARE(f.doc.Candidates.size(), std::size_t(3));
        QCOMPARE(f.TableRow(1), QString("张三||||"));
        return;
    }
    QCOMPARE(f.doc.OpenPassword, open.toStdString());
    QCOMPARE(f.doc.ModifyPassword, modify.toStdString());
    QCOMPARE(f.doc.CanModify, outcome == 2);
    QCOMPARE(f.w.ActSave->isEnabled(), outcome == 2);
    QCOMPARE(f.w.NSet2->isEnabled(), outcome == 2);
    QCOMPARE(f.w.StatusText(0), outcome == 2 ? QString("已保存") : QString("只读"));
    QCOMPARE(f.w.StatusText(1), path);
    QCOMPARE(f.TableRow(1), QString("张三|1||1|2"));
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
        Open,
        New,
        Close
    };
    for (const Command command : {Open, New, Close}) {
        Fixture f;
        f.SurveyWithBallots();
        const QString before = f.Snapshot();
        const QString target = f.Path("saved.svy");
        f.prompter.AnswerYesNoCancel(Answer(answer));
        if (saveDialog >= 0)
            f.prompter.AnswerSaveFile(saveDialog ? std::optional(target) : std::nullopt);
        if (goesOn && command == Open)
            f.prompter.AnswerOpenFile(std::nullopt);
        if (goesOn && command == New)
            f.dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
        f.w.show();
        switch (command) {
        case Open:
            f.w.ActOpen->trigger();
            break;
        case New:
            f.w.ActNew->trigger();
            break;
        case Close:
            QCOMPARE(f.w.close(), goesOn);
            break;
        }
        QVERIFY(f.prompter.Finished());
        QVERIFY(f.dialogs.empty());
        const auto& question = f.prompter.Asked().at(0);
        QCOMPARE(question.kind, Kind::YesNoCancel);
        QCOMPARE(question.text, kSaveQuestionUntitled);
        QCOMPARE(QFileInfo::exists(target), written);
        if (written) {
            QCOMPARE(ReadBytes(target), SurveyFile(SurveyLines("", ""), ""));
            QVERIFY(!f.doc.Modified);
            QCOMPARE(f.w.StatusText(0), QString("已保存"));
        } else if (command != Close || !goesOn) {
            QCOMPARE(f.Snapshot(), before);
        }
    }
}

void DocumentCommandsTest::refusedFilesLeaveTheDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("error");

    std::vector<std::string> swapped = SurveyLines("", "");
    std::swap(swapped[10], swapped[11]);
    std::vector<std::string> nine = SurveyLines("", "");
    nine.resize(9);
    const QString format = "非预期的文件格式！";
    QTest::newRow("plain text") << QByteArray("hello\r\nworld\r\n") << QStringList{} << format;
    QTest::newRow("nine lines") << SurveyFile(nine, "") << QStringList{} << format;
    QTest::newRow("ballots swapped") << SurveyFile(swapped, "") << QStringList{} << format;
    // An intact header with a body under another key: the password is asked first.
    QTest::newRow("body under another key")
        << SurveyFile(SurveyLines("pw", ""), "other") << QStringList{"pw"} << format;
    QTest::newRow("a folder") << QByteArray() << QStringList{} << "Cannot open file";
}

void DocumentCommandsTest::refusedFilesLeaveTheDocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QString, error);

    Fixture f;
    f.SurveyWithBallots();
    QString path = f.Path("f.svy");
    if (bytes.isEmpty())
        QVERIFY(QDir(f.dir.path()).mkdir(path));
    else
        WriteBytes(path, bytes);
    const QString before = f.Snapshot();
    f.prompter.AnswerYesNoCancel(Answer::No);
    f.Open(path, entries, [&] { f.prompter.ExpectError(); });
    QVERIFY(f.prompter.Finished());
    QVERIFY2(f.prompter.LastAsked().text.startsWith(error),
             qPrintable(f.prompter.LastAsked().text));
    QCOMPARE(f.Snapshot(), before);
    QCOMPARE(f.TableRow(2), QString("李四|1|1||2"));
}

void DocumentCommandsTest::damagedBallotStopsTheCount()
{
    // The file check looks at ballot numbers only; a choice that is no number stops counting
    // with the conversion error, and the window shows the document as far as it was counted.
    Fixture f;
    std::vector<std::string> lines = SurveyLines("", "");
    lines[11] = "2-x-1-1";
    const QString path = f.Path("d.svy");
    WriteBytes(path, SurveyFile(lines, ""));
    f.Open(path, {}, [&] { f.prompter.ExpectError(); });
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.prompter.LastAsked().text, QString("'x' is not a valid integer value"));
    QCOMPARE(f.w.StatusText(1), path);
    QCOMPARE(f.TableRow(1), QString("张三|1|||1"));
    QCOMPARE(f.doc.Ballots.size(), std::size_t(2));
}

void DocumentCommandsTest::saveWritesOnlyWhatChanged()
{
    Fixture f;
    f.NewSurvey();
    const QString path = f.Path("s.svy");
    f.prompter.AnswerSaveFile(path);
    f.w.ActSave->trigger();
    QVERIFY(QFile::remove(path));

    // Unchanged: nothing is written, asked or shown.
    f.w.SetStatusText(0, "x");
    f.w.ActSave->trigger();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.w.StatusText(0), QString("x"));

    // Changed, with a path: written there without any dialog.
    f.KeyInBallots({{{2, 3}}});
    f.w.ActSave->trigger();
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.prompter.Asked().size(), std::size_t(1));
    std::vector<std::string> lines = SurveyLines("", "");
    lines.resize(10);
    lines.push_back("1-0-0-2");
    QCOMPARE(ReadBytes(path), SurveyFile(lines, ""));
    QCOMPARE(f.w.StatusText(0), QString("已保存"));

    // The question names a saved document by its full path.
    f.KeyInBallots({{}});
    f.prompter.AnswerYesNoCancel(Answer::Cancel);
    f.w.ActOpen->trigger();
    QCOMPARE(f.prompter.LastAsked().text, "文档 " + path + " 的内容已经改变。\r\n想要保存文档吗？");
}

void DocumentCommandsTest::failedSaveKeepsTheDocumentUnsaved()
{
    Fixture f;
    f.SurveyWithBallots();
    const QString blocked = f.Path("no-such-folder/s.svy");
    f.prompter.AnswerSaveFile(blocked);
    f.prompter.ExpectError();
    f.w.ActSave->trigger();
    QVERIFY(f.prompter.LastAsked().text.contains("no-such-folder"));
    QVERIFY(f.doc.Modified);
    QCOMPARE(QString::fromStdString(f.doc.FileName), blocked);
    QCOMPARE(f.w.StatusText(0), QString("未保存"));

    // Closing: Yes, the write fails again, and the window stays open with the document.
    f.w.show();
    f.prompter.AnswerYesNoCancel(Answer::Yes);
    f.prompter.ExpectError();
    QVERIFY(!f.w.close());
    QVERIFY(f.w.isVisible());
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.doc.Ballots.size(), std::size_t(2));
    QVERIFY(f.doc.Modified);

    // Save As to a good place mends it.
    const QString good = f.Path("s.svy");
    f.prompter.AnswerSaveFile(good);
    f.w.N_SaveAs->trigger();
    QCOMPARE(ReadBytes(good), SurveyFile(SurveyLines("", ""), ""));
    QVERIFY(!f.doc.Modified);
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
        const QString path = f.Path("r.svy");
        WriteBytes(path, SurveyFile(SurveyLines("", "m"), "m"));
        f.Open(path, {}, [&] { f.prompter.AnswerYesNo(false); });
    } else {
        f.SurveyWithBallots();
    }
    const QString before = f.Snapshot();
    f.prompter.AnswerSaveFile(std::nullopt);
    f.w.N_SaveAs->trigger();
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.Snapshot(), before);
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).size() == (readOnly ? 1 : 0));
}

void DocumentCommandsTest::readOnlyAfterFailedSaveAs()
{
    Fixture f;
    const QString path = f.Path("r.svy");
    const QByteArray bytes = SurveyFile(SurveyLines("", "m"), "m");
    WriteBytes(path, bytes);
    f.Open(path, {}, [&] { f.prompter.AnswerYesNo(false); });

    f.prompter.AnswerSaveFile(f.Path("missing/r.svy"));
    f.prompter.ExpectError();
    f.w.N_SaveAs->trigger();
    QVERIFY(!f.doc.CanModify);
    QVERIFY(!f.w.ActSave->isEnabled());

    // Unsaved, but read-only: neither Save nor closing asks or writes anything.
    QVERIFY(f.doc.Modified);
    f.w.ActSave->activate(QAction::Trigger);
    f.w.show();
    QVERIFY(f.w.close());
    QVERIFY(f.prompter.Finished());
    QCOMPARE(ReadBytes(path), bytes);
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
    f.NewSurvey();
    const QString path = f.Path("g.svy");
    f.prompter.AnswerSaveFile(path);
    f.w.ActSave->trigger();
    const QString before = f.Snapshot();

    f.dialogs.push_back([&](QDialog& dialog) {
        auto& frm = static_cast<TSetGridFrm&>(dialog);
        frm.show();
        // Filled with the document's metrics.
        [&] {
            QCOMPARE(frm.SE1->Value(), 65);
            QCOMPARE(frm.SE2->Value(), 35);
        }();
        for (auto [edit, text] : {std::pair{frm.SE1, width}, std::pair{frm.SE2, height}}) {
            if (text.isEmpty())
                continue;
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(&frm, ok ? Qt::Key_Return : Qt::Key_Escape);
        return frm.result();
    });
    f.w.NSet1->trigger();
    QVERIFY(f.dialogs.empty());

    QCOMPARE(f.doc.ColWidth, colWidth);
    QCOMPARE(f.doc.RowHeight, rowHeight);
    QCOMPARE(f.w.Table.DefaultColWidth(), colWidth);
    QCOMPARE(f.w.Table.DefaultRowHeight(), rowHeight);
    if (!ok) {
        QCOMPARE(f.Snapshot(), before);
        return;
    }
    QVERIFY(f.doc.Modified);
    QCOMPARE(f.w.StatusText(0), QString("未保存"));
    const TRect cell = f.w.SG1->CellRect(1, 1);
    QCOMPARE(cell.Right - cell.Left, colWidth);
    QCOMPARE(cell.Bottom - cell.Top, rowHeight);

    // Saved with the document.
    f.w.ActSave->trigger();
    std::vector<std::string> lines = SurveyLines("", "", qPrintable(QString::number(colWidth)),
                                                 qPrintable(QString::number(rowHeight)));
    lines.resize(10);
    QCOMPARE(ReadBytes(path), SurveyFile(lines, ""));
}

void DocumentCommandsTest::gridMetricsComeFromTheDocument()
{
    Fixture f;
    const QString path = f.Path("m.svy");
    WriteBytes(path, SurveyFile(SurveyLines("", "", "150", "60"), ""));
    f.Open(path);
    QCOMPARE(f.w.Table.DefaultColWidth(), 150);
    int shownWidth = 0;
    int shownHeight = 0;
    f.dialogs.push_back([&](QDialog& dialog) {
        auto& frm = static_cast<TSetGridFrm&>(dialog);
        shownWidth = frm.SE1->Value();
        shownHeight = frm.SE2->Value();
        return int(QDialog::Rejected);
    });
    f.w.NSet1->trigger();
    QCOMPARE(shownWidth, 150);
    QCOMPARE(shownHeight, 60);
    QVERIFY(!f.doc.Modified);
}

void DocumentCommandsTest::passwordDialogCancelAndRemoval()
{
    Fixture f;
    const QString path = f.Path("pw.svy");
    WriteBytes(path, SurveyFile(SurveyLines("o", "m"), "m"));
    f.Open(path, {"m"});
    const QString before = f.Snapshot();

    // Cancel changes nothing.
    f.dialogs.push_back([](QDialog& dialog) {
        auto& frm = static_cast<TSetPwdFrm&>(dialog);
        frm.show();
        frm.EdPwd11->insert("new");
        frm.EdPwd12->insert("new");
        QTest::mouseClick(frm.Button2, Qt::LeftButton);
        return frm.result();
    });
    f.w.NSet2->trigger();
    QCOMPARE(f.Snapshot(), before);
    QCOMPARE(f.doc.OpenPassword, std::string("o"));

    // A mismatch is told through the window's message box and keeps the dialog open.
    f.prompter.ExpectMessage();
    f.dialogs.push_back([](QDialog& dialog) {
        auto& frm = static_cast<TSetPwdFrm&>(dialog);
        frm.show();
        frm.EdPwd21->insert("a");
        QTest::mouseClick(frm.Button1, Qt::LeftButton);
        const bool stayedOpen = frm.isVisible();
        frm.close(); // then closed by its close box
        return stayedOpen ? frm.result() : int(QDialog::Accepted);
    });
    f.w.NSet2->trigger();
    QCOMPARE(f.prompter.LastAsked().text, QString("两次输入的修改权限密码不一致！"));
    QCOMPARE(f.Snapshot(), before);

    // All four empty removes both passwords; the file keeps its own until the next save.
    f.SetPasswords("", "");
    QVERIFY(f.doc.OpenPassword.empty() && f.doc.ModifyPassword.empty());
    QVERIFY(f.doc.Modified);
    QCOMPARE(f.w.StatusText(0), QString("未保存"));
    std::string open, modify;
    QVERIFY(ReadFilePasswords(path.toStdString(), open, modify));
    QCOMPARE(modify, std::string("m"));
    f.w.ActSave->trigger();
    QCOMPARE(ReadBytes(path), SurveyFile(SurveyLines("", ""), ""));
}

void DocumentCommandsTest::exportRemembersNameAndReplacesFile()
{
    Fixture f;
    f.SurveyWithBallots();
    const QString csv = f.Path("t.csv");
    WriteBytes(csv, QByteArray(4000, 'x')); // an older, longer file
    f.prompter.AnswerSaveFile(csv);
    f.w.ActExp->trigger();
    QVERIFY(f.prompter.LastAsked().file.FileName.isEmpty());
    QCOMPARE(ReadBytes(csv), kSurveyCsv);

    f.KeyInBallots({{{2, 1}}});
    f.prompter.AnswerSaveFile(csv);
    f.w.ActExp->trigger();
    QCOMPARE(f.prompter.LastAsked().file.FileName, csv);
    QVERIFY(
        ReadBytes(csv).startsWith(QByteArray::fromStdString(Gb("统计表,优秀,称职,不称职,合计,\r\n"
                                                               "张三,1,1,1,3,\r\n"))));

    // Cancelled: nothing happens.
    f.prompter.AnswerSaveFile(std::nullopt);
    const QString before = f.Snapshot();
    f.w.ActExp->trigger();
    QVERIFY(f.prompter.Finished());
    QCOMPARE(f.Snapshot(), before);
}

void DocumentCommandsTest::failedExportChangesNothing()
{
    Fixture f;
    f.SurveyWithBallots();
    const QString before = f.Snapshot();
    f.prompter.AnswerSaveFile(f.Path("missing/t.csv"));
    f.prompter.ExpectError();
    f.w.ActExp->trigger();
    QVERIFY(f.prompter.Finished());
    QVERIFY(f.prompter.LastAsked().text.contains("missing/t.csv"));
    QCOMPARE(f.Snapshot(), before);
}

QTEST_MAIN(DocumentCommandsTest)
#include "DocumentCommandsTest.moc"
