/*
 * Exercises the main window's merge and compare commands end to end. Each test writes survey files
 * into a temporary folder, opens one as the shown document and queues the answers the command will
 * need. It then triggers the QAction and checks the document, the status bar and the tally grid.
 * ScriptedPrompter answers file pickers, yes/no questions and messages in the order they are
 * raised, while ModalAnswers runs one queued lambda inside each real modal dialog as it opens.
 * cleanup fails a test that leaves either queue unused, so every script has to match exactly the
 * prompts and dialogs its command raises.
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
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Names and options are compared as GB18030 bytes, the form written into the survey files, so
// expected values go from UTF-8 to GB18030 here.
std::string gb(const QString& text)
{
    return utf8ToGb18030(text.toStdString());
}

// What the comparison dialog lists: one text per row, its four cells joined by "|".
QStringList rows(QDialog& dialog)
{
    auto* view = child<QTableView>(dialog, "differenceTable");
    QStringList rows;
    // Reads through the model rather than the painted view, so the texts compared are the model's
    // display data for every row and column.
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            cells << view->model()->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

void doubleClickRow(QDialog& dialog, int row)
{
    auto* view = child<QTableView>(dialog, "differenceTable");
    // Targets column 1 of the row: the single click makes the row current, then the double click
    // activates it, which the compare dialog answers by opening that ballot.
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

// Merging the files of several clerks and comparing two keyings of one stack, through the main
// window's actions with the real dialogs, answered while they are open.
class MergeCompareCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergeAppendsTheChosenFilesInOrder();
    void mergeRefusesAndMergesNothing_data();
    void mergeRefusesAndMergesNothing();
    void mergeRefusesOneFileTwice_data();
    void mergeRefusesOneFileTwice();
    void mergeAsksBeforeBallotsSeenBefore_data();
    void mergeAsksBeforeBallotsSeenBefore();
    void commandsFollowTheDocument();
    void compareListsDifferencesAndOpensTheBallotToCorrect();
    void compareOpensABallotOnlyTheOtherFileHasAsTheNewBallot();
    void compareAgreesOrRefuses();

private:
    // A survey file of candidates 张三, 李四, 王五 and options 优秀, 称职, 不称职 (or others).
    QString writeSurvey(const QString& name, const Names& ballots, const std::string& open = "",
                        const std::string& modify = "", const Names& candidates = {});
    // Opens the file as the document shown, answering its password prompt with entry.
    void openShown(const QString& path, const QString& entry = {});
    void answerPassword(const QString& entry);
    std::vector<std::string> countRow(int row) const;

    // One folder for the whole test object: files from earlier test functions and data rows stay
    // in it, which is why links and copies are removed before being made again.
    QTemporaryDir dir_;
    SurveySession session_{recoveryJournalFolder()};
    // A reference into the session, so it shows the document last loaded, whether by the window's
    // commands or by session_.load directly.
    const SurveyDocument& doc_ = session_.document();
    ScriptedPrompter prompter_;
    // Dialog answers are used in the order the dialogs open; nested dialogs, like a ballot window
    // opened from the comparison list, take the next entry.
    ModalAnswers answers_;
    std::unique_ptr<MainWindow> main_;
};

void MergeCompareCommandsTest::init()
{
    // The session and the prompter outlive each test function, so they are reset here before a new
    // MainWindow is built on them; answers_ is not reset, and cleanup checks it is empty after
    // each test.
    session_.load(SurveyDocument());
    prompter_ = ScriptedPrompter();
    main_ = std::make_unique<MainWindow>(session_, prompter_);
    main_->show();
    main_->activateWindow();
    // The test stops here if the window never becomes active, before any action is triggered.
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
}

void MergeCompareCommandsTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    QVERIFY2(answers_.finished(), "a dialog answer was not used");
    main_.reset();
}

QString MergeCompareCommandsTest::writeSurvey(const QString& name, const Names& ballots,
                                              const std::string& open, const std::string& modify,
                                              const Names& candidates)
{
    SurveyDocument file;
    // An empty candidates argument selects the default three names; the options are the same three
    // in every file written here.
    file.candidates = candidates.empty() ? Names{gb("张三"), gb("李四"), gb("王五")} : candidates;
    file.options = {gb("优秀"), gb("称职"), gb("不称职")};
    resetDocument(file);
    const QString path = dir_.filePath(name);
    // The path is stored in QFile's local encoding, the same form the tests compare doc_.fileName
    // against.
    file.fileName = QFile::encodeName(path).toStdString();
    // An empty string leaves the file without that password.
    file.openPassword = open;
    file.modifyPassword = modify;
    file.ballots = ballots;
    saveSurveyFile(file);
    return path;
}

void MergeCompareCommandsTest::answerPassword(const QString& entry)
{
    // Queued, not run: it fills the password prompt when that dialog next opens, so calls must be
    // made in the order the prompts will appear.
    answers_.push([entry](QDialog& prompt) {
        child<QLineEdit>(prompt, "passwordEdit")->setText(entry);
        child<QPushButton>(prompt, "okButton")->click();
    });
}

void MergeCompareCommandsTest::openShown(const QString& path, const QString& entry)
{
    prompter_.answerOpenFile(path);
    if (!entry.isEmpty())
        answerPassword(entry);
    child<QAction>(*main_, "openAction")->trigger();
    // Checks the queued password answer was consumed, that is, the prompt really appeared; with no
    // entry the queue is expected to be empty already.
    QVERIFY(answers_.finished());
    // The file name shows that the open replaced the shown document.
    QCOMPARE(doc_.fileName, QFile::encodeName(path).toStdString());
}

std::vector<std::string> MergeCompareCommandsTest::countRow(int row) const
{
    // Row 0 of the tally holds the option headers and column 0 the candidate names, so candidate
    // rows start at 1.
    const TallyTable& table = *child<StringGrid>(*main_, "tallyGrid")->model();
    std::vector<std::string> cells;
    // Skips the name column and returns the option counts followed by the total; a zero count
    // reads as an empty cell.
    for (int col = 1; col < table.colCount(); ++col)
        cells.push_back(table.cell(col, row));
    return cells;
}

void MergeCompareCommandsTest::mergeAppendsTheChosenFilesInOrder()
{
    // A ballot string is a ballot number followed by one choice per candidate: 1 to 3 picks an
    // option, 0 picks none.
    openShown(writeSurvey("shown.svy", {"1-1-2-0", "2-3-1-1"}));
    const QString b = writeSurvey("b.svy", {"1-1-1-1"}, "pw");
    const QString c = writeSurvey("c.svy", {"1-2-0-0", "2-0-0-3"}, "", "md");
    const QString empty = writeSurvey("empty.svy", {});

    // Chosen as c, empty, b: the merged ballots must follow this order, and the empty file adds
    // nothing but is still listed in the summary.
    prompter_.answerOpenFiles({c, empty, b});
    prompter_.answerYesNo(true); // c has a modify password: enter it? A wrong one reads it anyway
    answerPassword("wrong");
    prompter_.expectMessage();
    // b's open password is required, unlike c's modify password; the last message is the merge
    // summary.
    answerPassword("pw");
    prompter_.expectMessage();
    child<QAction>(*main_, "mergeAction")->trigger();

    // The first time, the dialog starts in the survey's folder.
    QCOMPARE(prompter_.asked().at(1).file.fileName, dir_.path() + "/");
    // The questions about c speak of the merge, not of opening the file read-only (after the
    // open and merge dialogs).
    QCOMPARE(prompter_.asked().at(2).text,
             QStringLiteral("文件“c.svy”设置了修改权限密码。合并只读取它的选票，不会修改它，"
                            "不需要这个密码。\r\n您是否要输入密码？点［否］则不输入密码，"
                            "照样合并它的选票。"));
    QCOMPARE(prompter_.asked().at(3).text,
             QStringLiteral("您输入的密码不正确。合并不需要这个密码，照样合并文件“c.svy”的选票。"));

    // Merged ballots keep their own numbers ("1-2-0-0" follows "2-3-1-1") and are appended after
    // the shown file's two in the chosen order.
    QCOMPARE(doc_.ballots, (Names{"1-1-2-0", "2-3-1-1", "1-2-0-0", "2-0-0-3", "1-1-1-1"}));
    // The document keeps having no passwords, and says so of the protected files' ballots.
    QCOMPARE(prompter_.lastAsked().text,
             QStringLiteral("已合并的选票：\n%1：2 票\n%2：0 票\n%3：1 票\n本文档现有 5 票。\n"
                            "注意：文件“%1”设有密码，本文档却没有密码，合并来的选票在本文档中不受"
                            "密码保护；可用“密码保护”为本文档设置密码。")
                 .arg(c, empty, b));
    QVERIFY(doc_.openPassword.empty() && doc_.modifyPassword.empty());
    QVERIFY(doc_.modified);
    QVERIFY(doc_.canModify);
    // Merging leaves the document's file name unchanged; it is only marked as unsaved.
    QCOMPARE(doc_.fileName, QFile::encodeName(dir_.filePath("shown.svy")).toStdString());
    QCOMPARE(statusText(*main_, 0), QStringLiteral("未保存"));
    // Recounted over all five ballots: 张三's choices are 1, 3, 2, 0, 1, so option 1 twice, options
    // 2 and 3 once, total 4; the 0 is not counted.
    QCOMPARE(countRow(1), (Names{"2", "1", "1", "4"}));
    // 李四's choices 2, 1, 0, 0, 1 give option 1 twice, option 2 once, none for option 3, total 3.
    QCOMPARE(countRow(2), (Names{"2", "1", "", "3"}));
    QCOMPARE(countRow(3), (Names{"2", "", "1", "3"}));
}

void MergeCompareCommandsTest::mergeRefusesAndMergesNothing_data()
{
    // The refused kind selects which bad file is written; "cancel" writes none and the picker
    // returns an empty list, so nothing is asked and the message column is unused.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("message"); // FILE stands for the refused file's path
    QTest::newRow("other names") << "names"
                                 << "文件“FILE”的候选人和投票项目与本文档不同：第 2 个候选人是"
                                    "“赵六”，本文档中是“李四”。";
    QTest::newRow("an option fewer") << "options"
                                     << "文件“FILE”的候选人和投票项目与本文档不同：没有第 3 "
                                        "个投票项目“不称职”。";
    QTest::newRow("not a survey") << "text"
                                  << "非预期的文件格式！\nFILE";
    QTest::newRow("wrong open password") << "password"
                                         << "您输入的密码不正确，打开文档失败！";
    QTest::newRow("dialog cancelled") << "cancel"
                                      << "";
}

void MergeCompareCommandsTest::mergeRefusesAndMergesNothing()
{
    QFETCH(QString, refused);
    QFETCH(QString, message);
    openShown(writeSurvey("shown.svy", {"1-1-2-0"}));
    // good comes before the bad file in the selection, so the checks below show that its ballots
    // are not kept either.
    const QString good = writeSurvey("good.svy", {"1-1-1-1"});
    const QString good2 = writeSurvey("good2.svy", {"1-2-2-2"});
    QString bad;
    if (refused == "names") {
        bad = writeSurvey("names.svy", {"1-1-1-1"}, "", "", {gb("张三"), gb("赵六"), gb("王五")});
    } else if (refused == "options") {
        // Built by hand because writeSurvey always writes three options; this file has only two.
        SurveyDocument file;
        file.candidates = {gb("张三"), gb("李四"), gb("王五")};
        file.options = {gb("优秀"), gb("称职")};
        resetDocument(file);
        bad = dir_.filePath("options.svy");
        file.fileName = QFile::encodeName(bad).toStdString();
        saveSurveyFile(file);
    } else if (refused == "text") {
        bad = dir_.filePath("text.svy");
        QFile text(bad);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // A plain text file with the survey extension, so only its content shows it is no survey.
        text.write("not a survey\r\n");
    } else if (refused == "password") {
        bad = writeSurvey("locked.svy", {"1-1-1-1"}, "pw");
    }

    // A good file after the refused one is not even read.
    prompter_.answerOpenFiles(bad.isEmpty() ? QStringList() : QStringList{good, bad, good2});
    // A wrong open password ends with a message rather than an error, unlike the other refusals.
    if (refused == "password") {
        answerPassword("wrong");
        prompter_.expectMessage();
    } else if (!bad.isEmpty()) {
        prompter_.expectError();
    }
    child<QAction>(*main_, "mergeAction")->trigger();

    if (!bad.isEmpty())
        QCOMPARE(prompter_.lastAsked().text, QString(message).replace("FILE", bad));
    // Whatever was refused, the document keeps its single ballot, stays unmodified, and its tally
    // still counts only that ballot.
    QCOMPARE(doc_.ballots, Names{"1-1-2-0"});
    QVERIFY(!doc_.modified);
    QCOMPARE(statusText(*main_, 0), QStringLiteral("已保存"));
    QCOMPARE(countRow(1), (Names{"1", "", "", "1"}));
}

// The document's own file, or one file chosen twice, by its path or through a link, would count
// its ballots twice: refused before anything is read, naming both.
void MergeCompareCommandsTest::mergeRefusesOneFileTwice_data()
{
    QTest::addColumn<QStringList>("chosen"); // names in the test's folder
    QTest::addColumn<QString>("message");    // with the folder as DIR
    QTest::newRow("the document's own file")
        << QStringList{"good.svy", "shown.svy"}
        << "文件“DIR/shown.svy”就是本文档，不能合并到本文档中。";
    QTest::newRow("the document through a link")
        << QStringList{"link-to-shown.svy"}
        << "文件“DIR/link-to-shown.svy”就是本文档，不能合并到本文档中。";
    QTest::newRow("a file twice")
        << QStringList{"good.svy", "good.svy"}
        << "文件“DIR/good.svy”与“DIR/good.svy”是同一个文件，不能合并两次。";
    QTest::newRow("a file and a link to it")
        << QStringList{"good.svy", "link-to-good.svy"}
        << "文件“DIR/link-to-good.svy”与“DIR/good.svy”是同一个文件，不能合并两次。";
}

void MergeCompareCommandsTest::mergeRefusesOneFileTwice()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, message);
    openShown(writeSurvey("shown.svy", {"1-1-2-0"}));
    writeSurvey("good.svy", {"1-1-1-1"});
    QFile::remove(dir_.filePath("link-to-shown.svy")); // the folder is the test object's
    QFile::remove(dir_.filePath("link-to-good.svy"));
    // QFile::link makes a link (a symbolic link on Unix) that the merge has to see through to the
    // file it points to.
    QVERIFY(QFile::link(dir_.filePath("shown.svy"), dir_.filePath("link-to-shown.svy")));
    QVERIFY(QFile::link(dir_.filePath("good.svy"), dir_.filePath("link-to-good.svy")));
    QStringList paths;
    for (const QString& name : chosen)
        paths << dir_.filePath(name);
    // Each of these selections is refused outright, so only the error is scripted.
    prompter_.answerOpenFiles(paths);
    prompter_.expectError();
    child<QAction>(*main_, "mergeAction")->trigger();
    // For a file and a link to it, the message names the later choice first and the earlier one
    // second.
    QCOMPARE(prompter_.lastAsked().text, QString(message).replace("DIR", dir_.path()));
    QCOMPARE(doc_.ballots, Names{"1-1-2-0"});
    QVERIFY(!doc_.modified);
}

// Ballots seen before (a byte-identical copy of another chosen file, or a file whose ballots
// all stand in the document already) may be two clerks keying one stack: asked, No the
// default; No merges nothing, Yes merges as asked.
void MergeCompareCommandsTest::mergeAsksBeforeBallotsSeenBefore_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    const QString copy = "文件“DIR/copy.svy”的选票与“DIR/good.svy”的完全相同（2 票），可能是同一"
                         "个文件的副本。\r\n合并的话，这些选票将被再计一次。仍要合并吗？";
    const QString merged = "文件“DIR/merged.svy”的 2 张选票已全部按顺序出现在本文档中，可能已经"
                           "合并过。\r\n合并的话，这些选票将被再计一次。仍要合并吗？";
    QTest::newRow("a copy, no") << QStringList{"good.svy", "copy.svy"} << copy << false;
    QTest::newRow("a copy, yes") << QStringList{"good.svy", "copy.svy"} << copy << true;
    QTest::newRow("merged before, no") << QStringList{"merged.svy"} << merged << false;
    QTest::newRow("merged before, yes") << QStringList{"merged.svy"} << merged << true;
}

void MergeCompareCommandsTest::mergeAsksBeforeBallotsSeenBefore()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    openShown(writeSurvey("shown.svy", {"1-1-2-0", "2-3-1-1", "3-2-2-2"}));
    // copy.svy is copied byte for byte from good.svy below, so it holds the same two ballots.
    writeSurvey("good.svy", {"1-1-1-1", "2-0-0-1"});
    QFile::remove(dir_.filePath("copy.svy")); // the folder is the test object's
    QVERIFY(QFile::copy(dir_.filePath("good.svy"), dir_.filePath("copy.svy")));
    writeSurvey("merged.svy", {"1-3-1-1", "2-2-2-2"}); // the shown file's second and third
    QStringList paths;
    // merged.svy matches though its numbers differ (1 and 2 against the shown 2 and 3): only the
    // choices, in order, are compared. No leaves the ballots as they are; Yes replaces this with
    // the full appended list, seven ballots for the copy rows and five for merged.svy.
    Names expected = doc_.ballots;
    for (const QString& name : chosen) {
        paths << dir_.filePath(name);
        if (yes)
            expected = name == "merged.svy"
                           ? Names{"1-1-2-0", "2-3-1-1", "3-2-2-2", "1-3-1-1", "2-2-2-2"}
                           : Names{"1-1-2-0", "2-3-1-1", "3-2-2-2", "1-1-1-1",
                                   "2-0-0-1", "1-1-1-1", "2-0-0-1"};
    }
    // One yes/no is scripted because each row raises exactly one question; Yes also ends with the
    // summary message.
    prompter_.answerOpenFiles(paths);
    prompter_.answerYesNo(yes);
    if (yes)
        prompter_.expectMessage();
    child<QAction>(*main_, "mergeAction")->trigger();
    // Index 2 comes after openShown's file picker and the merge's own picker.
    const ScriptedPrompter::Question& asked = prompter_.asked().at(2);
    QCOMPARE(asked.text, QString(question).replace("DIR", dir_.path()));
    // No is the default button, so accepting the default merges nothing.
    QVERIFY(!asked.yesIsDefault);
    QCOMPARE(doc_.ballots, expected);
}

void MergeCompareCommandsTest::commandsFollowTheDocument()
{
    QAction* merge = child<QAction>(*main_, "mergeAction");
    QAction* compare = child<QAction>(*main_, "compareAction");
    // At start no document is loaded, so neither command is enabled.
    QVERIFY(!merge->isEnabled());
    QVERIFY(!compare->isEnabled());
    QCOMPARE(merge->text(), QStringLiteral("合并选票(&M)..."));
    QCOMPARE(compare->text(), QStringLiteral("比对文件(&C)..."));
    const QList<QAction*> fileMenu = child<QMenu>(*main_, "fileMenu")->actions();
    QVERIFY(fileMenu.contains(merge));
    QVERIFY(fileMenu.contains(compare));

    // Read-only: comparing is possible, merging (which changes the document) is not.
    openShown(writeSurvey("locked.svy", {"1-1-2-0"}, "op", "md"), "op");
    // The open password alone opens the file but not for changes, since it also has a modify
    // password.
    QVERIFY(!doc_.canModify);
    QVERIFY(!merge->isEnabled());
    QVERIFY(compare->isEnabled());

    openShown(writeSurvey("free.svy", {"1-1-2-0"}));
    QVERIFY(merge->isEnabled());
    QVERIFY(compare->isEnabled());
}

void MergeCompareCommandsTest::compareListsDifferencesAndOpensTheBallotToCorrect()
{
    // Ballot 3 exists only in the shown file, and ballot 2 differs only for 李四: 1 (优秀) here
    // against 2 (称职) in other.svy.
    openShown(writeSurvey("shown.svy", {"1-1-2-0", "2-3-1-1", "3-0-0-0"}));
    const QString other = writeSurvey("other.svy", {"1-1-2-0", "2-3-2-1"}, "pw");
    prompter_.answerOpenFile(other);
    // other.svy's open password is needed even for comparing.
    answerPassword("pw");

    // Answers run in queue order: the list, the ballot window opened from it, then the list again
    // after that window closes.
    answers_.push([](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("比对结果"));
        QCOMPARE(rows(dialog),
                 (QStringList{"2|李四|优秀|称职", "3|（整张选票）|（有此票）|（无此票）"}));
        auto* view = child<QTableView>(dialog, "differenceTable");
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("候选人"));
        QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("本文档"));
        QCOMPARE(child<QLabel>(dialog, "summaryLabel")->text(),
                 QStringLiteral("本文档 3 票，“other.svy” 2 票，共 2 处不同。"
                                "双击一行打开该票，对照纸质选票改正。"));
        doubleClickRow(dialog, 0);
    });
    // The ballot window at ballot 2, 李四's row tinted and keyed first: it is corrected to 称职
    // against the paper.
    answers_.push([this](QDialog& window) {
        QCOMPARE(static_cast<BallotWindow&>(window).currentPosition(), 2);
        // differing holds candidate indexes from 0, so {1} is 李四, the second candidate, and the
        // keying cursor starts on it.
        QCOMPARE(static_cast<BallotWindow&>(window).differing(), std::vector<int>{1});
        QCOMPARE(static_cast<BallotWindow&>(window).keyingCursor(), 1);
        StringGrid* grid = child<StringGrid>(window, "ballotGrid");
        // Column 2 is the second option and row 2 the second candidate, so this click sets 李四 to
        // 称职.
        const PixelRect r = grid->cellRect(2, 2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        QTest::mouseClick(child<QToolButton>(window, "confirmButton"), Qt::LeftButton);
        // Confirming writes the ballot into the document at once, while the window is still open.
        QCOMPARE(doc_.ballots[1], "2-3-2-1");
        QTest::mouseClick(child<QPushButton>(window, "closeButton"), Qt::LeftButton);
    });
    // The list again, made anew: only the ballot this document has in addition.
    answers_.push([](QDialog& dialog) {
        QCOMPARE(rows(dialog), (QStringList{"3|（整张选票）|（有此票）|（无此票）"}));
        QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    });
    child<QAction>(*main_, "compareAction")->trigger();

    QCOMPARE(doc_.ballots, (Names{"1-1-2-0", "2-3-2-1", "3-0-0-0"}));
    QCOMPARE(statusText(*main_, 0), QStringLiteral("未保存"));
    // 李四's choices are now 2, 2, 0: option 2 twice, total 2.
    QCOMPARE(countRow(2), (Names{"", "2", "", "2"})); // recounted after the correction
}

void MergeCompareCommandsTest::compareOpensABallotOnlyTheOtherFileHasAsTheNewBallot()
{
    openShown(writeSurvey("shown.svy", {"1-1-2-0"}));
    // The shown file has one ballot, so the other file's ballots 2 and 3 are both missing here.
    prompter_.answerOpenFile(writeSurvey("other.svy", {"1-1-2-0", "2-3-1-1", "3-1-1-1"}));
    answers_.push([](QDialog& dialog) {
        QCOMPARE(rows(dialog), (QStringList{"2|（整张选票）|（无此票）|（有此票）",
                                            "3|（整张选票）|（无此票）|（有此票）"}));
        // Enter opens the ballot of the current row.
        auto* view = child<QTableView>(dialog, "differenceTable");
        // Row 1 is ballot 3, yet the window opens at position 2, where a new ballot goes after the
        // document's single ballot.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Return);
    });
    answers_.push([](QDialog& window) {
        QCOMPARE(static_cast<BallotWindow&>(window).currentPosition(), 2);
        // The add button is offered so the ballot can be keyed as new; closing without adding
        // leaves the document unmodified.
        QVERIFY(child<QPushButton>(window, "addButton")->isEnabled());
        QTest::mouseClick(child<QPushButton>(window, "closeButton"), Qt::LeftButton);
    });
    answers_.push([](QDialog& dialog) {
        // The list shows again after the window closes; Escape closes it and ends the command.
        QVERIFY(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    child<QAction>(*main_, "compareAction")->trigger();
    QCOMPARE(doc_.ballots, Names{"1-1-2-0"});
    QVERIFY(!doc_.modified);
    QCOMPARE(statusText(*main_, 0), QStringLiteral("已保存"));
}

void MergeCompareCommandsTest::compareAgreesOrRefuses()
{
    openShown(writeSurvey("shown.svy", {"1-1-2-0", "2-3-1-1"}));
    // Numbers out of date, as after deleting ballots: only the positions count.
    SurveyDocument lagging = doc_;
    lagging.ballots = {"5-1-2-0", "9-3-1-1"};
    // A copy of the shown document with only the leading numbers changed, loaded straight into the
    // session.
    session_.load(std::move(lagging));
    // A modify password the file has is not needed to compare with it: 否 compares all the same.
    prompter_.answerOpenFile(writeSurvey("same.svy", {"1-1-2-0", "2-3-1-1"}, "", "md"));
    prompter_.answerYesNo(false);
    prompter_.expectMessage();
    child<QAction>(*main_, "compareAction")->trigger();
    // The modify-password question is second to last, the agreement message last.
    QCOMPARE(prompter_.asked().at(prompter_.asked().size() - 2).text,
             QStringLiteral("文件“same.svy”设置了修改权限密码。比对只读取它的选票，不会修改它，"
                            "不需要这个密码。\r\n您是否要输入密码？点［否］则不输入密码，"
                            "照样与它比对。"));
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("两份文件一致（2 票）。"));

    // Two candidates against the document's three: refused with an error that names the missing
    // third.
    const QString renamed =
        writeSurvey("renamed.svy", {"1-1-2-0"}, "", "", {gb("张三"), gb("李四")});
    prompter_.answerOpenFile(renamed);
    prompter_.expectError();
    child<QAction>(*main_, "compareAction")->trigger();
    QCOMPARE(prompter_.lastAsked().text,
             QStringLiteral("文件“%1”的候选人和投票项目与本文档不同：没有第 3 个候选人“王五”。")
                 .arg(renamed));

    // A cancelled picker ends the command without any question or message, and the document stays
    // unmodified.
    prompter_.answerOpenFile(std::nullopt);
    child<QAction>(*main_, "compareAction")->trigger();
    QVERIFY(!doc_.modified);
}

QTEST_MAIN(MergeCompareCommandsTest)
#include "MergeCompareCommandsTest.moc"
