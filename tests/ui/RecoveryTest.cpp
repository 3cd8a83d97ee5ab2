// The recovery journal through the main window: what keying writes to it and when it goes, and
// the offer of a journal left behind, at start and before Open, answered by a script.

#include "Charset.h"
#include "Des.h"
#include "Gb.h"
#include "JournalFiles.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "PasswordStep.h"
#include "RecoveryJournal.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

using Kind = ScriptedPrompter::Kind;

std::string pathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A journal as a program that was killed leaves it.
std::string leaveJournal(const JournalDocument& doc)
{
    return RecoveryJournal::create(pathBytes(recoveryFolder()), doc)->path();
}

JournalDocument keyedSurvey(const std::string& fileName)
{
    JournalDocument doc;
    doc.fileName = fileName;
    doc.colWidth = 80;
    doc.rowHeight = 40;
    doc.candidates = {gb("张三"), gb("李四")};
    doc.options = {gb("优秀"), gb("称职")};
    doc.ballots = {"1-1-2", "2-2-2", "5-1-0"}; // the last one's number lags after deletions
    return doc;
}

QString offerText(const QString& name, int ballots)
{
    return QStringLiteral("文档 %1\r\n发现上次未保存的选票（共 %2 票），是否恢复？")
        .arg(name)
        .arg(ballots);
}

const QString kDiscardQuestion =
    QStringLiteral("不恢复的话，这些选票将被丢弃，无法找回。\r\n确定要丢弃吗？");

struct Fixture
{
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QAction* action(const char* name) const { return child<QAction>(w, name); }

    QString tableRow(int row) const
    {
        const TallyTable& table = *child<StringGrid>(w, "tallyGrid")->model();
        QStringList cells;
        for (int col = 0; col < table.colCount(); ++col)
            cells << QString::fromStdString(gb18030ToUtf8(table.cell(col, row)));
        return cells.join('|');
    }

    void newSurvey()
    {
        answers.push([](QDialog& dialog) {
            defineSurvey(dialog, {"张三", "李四"}, {"优秀", "称职"});
        });
        action("newAction")->trigger();
    }

    // Runs steps inside the ballot window, then closes it.
    void inBallotWindow(const std::function<void(QDialog&)>& steps)
    {
        answers.push([steps](QDialog& window) {
            steps(window);
            QTest::mouseClick(child<QPushButton>(window, "closeButton"), Qt::LeftButton);
        });
        action("ballotsAction")->trigger();
    }

    static void clickCell(QDialog& window, int col, int row)
    {
        auto* grid = child<StringGrid>(window, "ballotGrid");
        const PixelRect r = grid->cellRect(col, row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    static void click(QDialog& window, const char* button)
    {
        QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
    }

    QTemporaryDir dir;
    SurveySession session{recoveryJournalFolder()};
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    MainWindow w{session, prompter};
};

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyChangeIsInTheJournalUntilSaved();
    void mergedBallotsAreInTheJournal();
    void closingWithoutSavingRemovesTheJournal_data();
    void closingWithoutSavingRemovesTheJournal();
    void aReadOnlyDocumentHasNoJournal();
    void aJournalLeftBehindIsRestored_data();
    void aJournalLeftBehindIsRestored();
    void aJournalDeclinedIsDiscardedOnlyWhenConfirmed();
    void aJournalIsOfferedBeforeOpen();
    void aDamagedJournalIsRefusedAndKept();
    void aJournalInUseIsNotOffered();
    void badEntriesDoNotHideAJournal();
    void aProtectedJournalAsksForItsPassword_data();
    void aProtectedJournalAsksForItsPassword();
    void aJournalWhoseFileWasSavedAgain_data();
    void aJournalWhoseFileWasSavedAgain();

private:
    QTemporaryDir dataHome_;
};

void RecoveryTest::initTestCase()
{
    // Journals go to a folder of the test's own, also when it runs outside ctest.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
    QVERIFY(recoveryFolder().startsWith(dataHome_.path()));
}

void RecoveryTest::cleanup()
{
    QDir(recoveryFolder()).removeRecursively();
}

// From the new survey on, every change is in the journal, in the user's data folder, as it is
// made; a save removes it, and the next change starts a journal from the whole document.
void RecoveryTest::everyChangeIsInTheJournalUntilSaved()
{
    Fixture f;
    f.newSurvey();
    QCOMPARE(journalFiles().size(), 1);
    const QString name = journalFiles().front();
    QCOMPARE(journaled(name), journalDocumentOf(f.doc));

    f.inBallotWindow([&](QDialog& window) {
        Fixture::clickCell(window, 1, 1);
        Fixture::click(window, "addButton");
        QCOMPARE(journaled(name).ballots, (std::vector<std::string>{"1-1-0"}));
        Fixture::clickCell(window, 2, 2);
        Fixture::click(window, "addButton");
        Fixture::click(window, "previousButton");
        Fixture::clickCell(window, 2, 1);
        Fixture::click(window, "confirmButton");
        QCOMPARE(journaled(name).ballots, (std::vector<std::string>{"1-1-0", "2-2-2"}));
        Fixture::click(window, "previousButton");
        f.prompter.answerYesNo(true);
        Fixture::click(window, "deleteButton");
        QCOMPARE(journaled(name).ballots, (std::vector<std::string>{"2-2-2"}));
    });
    f.answers.push([](QDialog& dialog) {
        child<QLineEdit>(dialog, "modifyEdit")->insert("pw");
        child<QLineEdit>(dialog, "modifyAgainEdit")->insert("pw");
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    f.action("passwordsAction")->trigger();
    QCOMPARE(journaled(name), journalDocumentOf(f.doc));
    QCOMPARE(f.doc.modifyPassword, "pw");

    const QString saved = f.path("s.svy");
    f.prompter.answerSaveFile(saved);
    f.action("saveAction")->trigger();
    QVERIFY(journalFiles().isEmpty());
    // Beside the survey only its lock, while the window has it open, and its companion with the
    // ballots' trail.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".s.svy.lock", "s.svy", "s.svy.tvc"}));

    f.answers.push([](QDialog& dialog) {
        child<QSpinBox>(dialog, "colWidthEdit")->setValue(120);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    f.action("gridMetricsAction")->trigger();
    QCOMPARE(f.doc.colWidth, 120);
    QCOMPARE(journalFiles().size(), 1);
    QCOMPARE(journaled(journalFiles().front()), journalDocumentOf(f.doc));
    QCOMPARE(journaled(journalFiles().front()).fileName, pathBytes(saved));
    QVERIFY(f.prompter.finished());
}

// Ballots merged from other keyings are in the journal at once, the whole document rewritten.
void RecoveryTest::mergedBallotsAreInTheJournal()
{
    Fixture f;
    f.newSurvey();
    f.inBallotWindow([](QDialog& window) {
        Fixture::clickCell(window, 1, 1);
        Fixture::click(window, "addButton");
    });
    const QString other = f.path("other.svy");
    {
        SurveyDocument keyed = f.doc;
        keyed.fileName = pathBytes(other);
        keyed.ballots = {"1-2-2", "2-0-1"};
        saveSurveyFile(keyed);
    }
    f.prompter.answerOpenFiles({other});
    f.prompter.expectMessage(); // 已合并的选票：...
    f.action("mergeAction")->trigger();
    QCOMPARE(f.doc.ballots.size(), 3u);
    QCOMPARE(journalFiles().size(), 1);
    QCOMPARE(journaled(journalFiles().front()), journalDocumentOf(f.doc));
    QVERIFY(f.prompter.finished());
}

// "否" closes the document without saving and removes the journal; Cancel keeps both, and so does
// a "否" before an Open that is then cancelled, since the document stays.
void RecoveryTest::closingWithoutSavingRemovesTheJournal_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No") << Answer::No;
    QTest::newRow("Cancel") << Answer::Cancel;
}

void RecoveryTest::closingWithoutSavingRemovesTheJournal()
{
    QFETCH(Answer, answer);
    Fixture f;
    f.newSurvey();
    f.prompter.answerYesNoCancel(Answer::No);
    f.prompter.answerOpenFile(std::nullopt);
    f.action("openAction")->trigger();
    QCOMPARE(journalFiles().size(), 1);

    f.w.show();
    f.prompter.answerYesNoCancel(answer);
    QCOMPARE(f.w.close(), answer == Answer::No);
    QCOMPARE(journalFiles().size(), answer == Answer::No ? 0 : 1);
    QVERIFY(f.prompter.finished());
}

void RecoveryTest::aReadOnlyDocumentHasNoJournal()
{
    Fixture f;
    const QString path = f.path("r.svy");
    {
        SurveyDocument doc;
        doc.candidates = {"A"};
        doc.options = {"x", "y"};
        resetDocument(doc);
        doc.fileName = pathBytes(path);
        doc.openPassword = "o";
        doc.modifyPassword = "m";
        doc.ballots = {"1-1"};
        saveSurveyFile(doc);
    }
    f.prompter.answerOpenFile(path);
    f.answers.push([](QDialog& prompt) {
        child<QLineEdit>(prompt, "passwordEdit")->insert("o");
        prompt.accept();
    });
    f.action("openAction")->trigger();
    QVERIFY(!f.doc.canModify);
    f.inBallotWindow([](QDialog& window) {
        Fixture::clickCell(window, 2, 1);
        Fixture::click(window, "addButton");
    });
    f.prompter.answerSaveFile(f.path("copy.svy"));
    f.action("saveAsAction")->trigger();
    QVERIFY(QFile::exists(f.path("copy.svy")));
    QVERIFY(journalFiles().isEmpty());
    QVERIFY(f.prompter.finished());
}

// Yes restores the document as it was after its last step: names, passwords, metrics, every
// ballot, unsaved, the table counted. The journal stays until the next save.
void RecoveryTest::aJournalLeftBehindIsRestored_data()
{
    QTest::addColumn<bool>("titled");
    QTest::newRow("untitled") << false;
    QTest::newRow("saved before") << true;
}

void RecoveryTest::aJournalLeftBehindIsRestored()
{
    QFETCH(bool, titled);
    Fixture f;
    const QString saveTo = f.path("恢复.svy");
    const JournalDocument left = keyedSurvey(titled ? pathBytes(saveTo) : std::string());
    const std::string journal = leaveJournal(left);

    f.prompter.answerYesNo(true);
    QVERIFY(f.w.offerRecovery());
    QCOMPARE(f.prompter.lastAsked().text, offerText(titled ? saveTo : "未命名", 3));
    QCOMPARE(journalDocumentOf(f.doc), left);
    QVERIFY(f.doc.canModify);
    QVERIFY(f.doc.modified);
    QCOMPARE(statusText(f.w, 0), QString("未保存"));
    QCOMPARE(statusText(f.w, 1), titled ? saveTo : QString("未命名文档"));
    QCOMPARE(f.tableRow(0), QString("统计表|优秀|称职|合计"));
    QCOMPARE(f.tableRow(1), QString("张三|2|1|3"));
    QCOMPARE(f.tableRow(2), QString("李四||2|2"));
    QVERIFY(f.action("saveAction")->isEnabled());
    QVERIFY(std::filesystem::exists(journal));
    QVERIFY2(!f.w.offerRecovery(), "the journal taken over is not offered again");

    // The journal goes on, and goes at the save.
    f.inBallotWindow([](QDialog& window) {
        Fixture::clickCell(window, 2, 1);
        Fixture::click(window, "addButton");
    });
    QCOMPARE(journaled(journalFiles().front()), journalDocumentOf(f.doc));
    if (!titled)
        f.prompter.answerSaveFile(saveTo);
    f.action("saveAction")->trigger();
    QVERIFY(!std::filesystem::exists(journal));
    SurveyDocument expected;
    restoreDocument(left, expected);
    expected.fileName = pathBytes(saveTo);
    expected.ballots.push_back("4-2-0");
    QCOMPARE(f.doc.ballots, expected.ballots);
    QFile saved(saveTo);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll().toStdString(), formatSurveyFile(expected));
    QVERIFY(f.prompter.finished());
}

// No asks a second time: Yes discards the journal, No keeps it to be offered again.
void RecoveryTest::aJournalDeclinedIsDiscardedOnlyWhenConfirmed()
{
    Fixture f;
    const std::string journal = leaveJournal(keyedSurvey({}));
    f.prompter.answerYesNo(false);
    f.prompter.answerYesNo(false);
    QVERIFY(!f.w.offerRecovery());
    QCOMPARE(f.prompter.lastAsked().text, kDiscardQuestion);
    QVERIFY2(!f.prompter.lastAsked().yesIsDefault, "discarding is not the default");
    QVERIFY(std::filesystem::exists(journal));
    QVERIFY(f.doc.candidates.empty());

    f.prompter.answerYesNo(false);
    f.prompter.answerYesNo(true);
    QVERIFY(!f.w.offerRecovery());
    QVERIFY(!std::filesystem::exists(journal));
    QVERIFY(!f.w.offerRecovery()); // nothing left to offer
    QVERIFY(f.prompter.finished());
    QVERIFY(!f.action("saveAction")->isEnabled());
}

// Open offers a journal left behind after the save question and before its file dialog; a
// restored document stands instead of the one that would have been opened.
void RecoveryTest::aJournalIsOfferedBeforeOpen()
{
    Fixture f;
    f.newSurvey();
    const JournalDocument left = keyedSurvey({});
    leaveJournal(left);
    f.prompter.answerYesNoCancel(Answer::No);
    f.prompter.answerYesNo(true);
    f.action("openAction")->trigger();
    QCOMPARE(f.prompter.asked().size(), 2u);
    QCOMPARE(f.prompter.asked()[1].text, offerText("未命名", 3));
    QCOMPARE(journalDocumentOf(f.doc), left);
    QCOMPARE(journalFiles().size(), 1);
    QVERIFY(f.prompter.finished());
}

void RecoveryTest::aDamagedJournalIsRefusedAndKept()
{
    Fixture f;
    f.newSurvey();
    const SurveyDocument before = f.doc;
    const std::string journal = leaveJournal(keyedSurvey({}));
    std::string bytes;
    {
        QFile file(QString::fromStdString(journal));
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll().toStdString();
    }
    bytes[100] = bytes[100] == '0' ? '1' : '0';
    {
        QFile file(QString::fromStdString(journal));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const QString keptAs =
        QString::fromStdString(journal.substr(0, journal.size() - 8)) + ".damaged";
    f.prompter.expectError();
    QVERIFY(!f.w.offerRecovery());
    QCOMPARE(f.prompter.lastAsked().text,
             "上次未保存的选票无法恢复：恢复文件已损坏。\r\n已将它改名保留为：" + keptAs);
    QVERIFY(QFile::exists(keptAs));
    QVERIFY(!std::filesystem::exists(journal));
    QCOMPARE(journalDocumentOf(f.doc), journalDocumentOf(before));
    QVERIFY(!f.w.offerRecovery());
    QVERIFY(f.prompter.finished());
}

// A journal that another running program writes is its own: nothing is asked.
void RecoveryTest::aJournalInUseIsNotOffered()
{
    Fixture f;
    const std::unique_ptr<RecoveryJournal> running =
        RecoveryJournal::create(pathBytes(recoveryFolder()), keyedSurvey({}));
    QVERIFY(!f.w.offerRecovery());
    QVERIFY(f.prompter.asked().empty());
}

// Links, pipes and a huge journal beside a good one: the window neither hangs nor stops; the
// huge one is set aside with one message, and the good one is offered.
void RecoveryTest::badEntriesDoNotHideAJournal()
{
    Fixture f;
    const JournalDocument left = keyedSurvey({});
    const std::string good = leaveJournal(left);
    const std::string folder = pathBytes(recoveryFolder());
    const std::string huge = folder + "/30000101-000000-huge0000.journal";
    QVERIFY(std::filesystem::exists(good));
    {
        QFile file(QString::fromStdString(huge));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30)); // sparse
    }
    QCOMPARE(::mkfifo((folder + "/30000101-000000-fifo0000.journal").c_str(), 0600), 0);
    QCOMPARE(::mkfifo((folder + "/30000101-000000-fifo0001.journal.tmp").c_str(), 0600), 0);
    std::filesystem::create_symlink("nowhere", folder + "/30000101-000000-link0000.journal");

    f.prompter.expectError();
    f.prompter.answerYesNo(true);
    QVERIFY(f.w.offerRecovery());
    QCOMPARE(f.prompter.asked()[0].text,
             "上次未保存的选票无法恢复：恢复文件已损坏。\r\n已将它改名保留为：" +
                 QString::fromStdString(folder + "/30000101-000000-huge0000.damaged"));
    QCOMPARE(journalDocumentOf(f.doc), left);
    QVERIFY(!f.w.offerRecovery()); // told once
    QVERIFY(f.prompter.finished());
}

// A journal of a survey with passwords asks for them as Open does, and says nothing of its
// ballots before: the open password shows it read-only and leaves the journal as it was, for a
// later restore with the modify password; a wrong password restores nothing.
void RecoveryTest::aProtectedJournalAsksForItsPassword_data()
{
    QTest::addColumn<QString>("openPassword");
    QTest::addColumn<QString>("modifyPassword");
    QTest::addColumn<QString>("entry"); // empty: "No" to entering the modify password
    QTest::addColumn<int>("outcome");   // 0 nothing restored, 1 read-only, 2 with modify rights
    QTest::newRow("open password, both set") << "o"
                                             << "m"
                                             << "o" << 1;
    QTest::newRow("modify password, both set") << "o"
                                               << "m"
                                               << "m" << 2;
    QTest::newRow("wrong password") << "o"
                                    << "m"
                                    << "x" << 0;
    QTest::newRow("only an open password") << "o"
                                           << ""
                                           << "o" << 2;
    QTest::newRow("only a modify password, declined") << ""
                                                      << "m"
                                                      << "" << 1;
}

void RecoveryTest::aProtectedJournalAsksForItsPassword()
{
    QFETCH(QString, openPassword);
    QFETCH(QString, modifyPassword);
    QFETCH(QString, entry);
    QFETCH(int, outcome);
    Fixture f;
    JournalDocument left = keyedSurvey(pathBytes(f.path("保密.svy")));
    left.openPassword = openPassword.toStdString();
    left.modifyPassword = modifyPassword.toStdString();
    const std::string journal = leaveJournal(left);
    const QByteArray journalBytes = [&] {
        QFile file(QString::fromStdString(journal));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    f.prompter.answerYesNo(true);
    if (openPassword.isEmpty()) {
        f.prompter.answerYesNo(false); // 该文档设置了修改权限密码，您是否要输入密码？
    } else {
        f.answers.push([entry](QDialog& prompt) {
            child<QLineEdit>(prompt, "passwordEdit")->insert(entry);
            prompt.accept();
        });
    }
    if (outcome == 0)
        f.prompter.expectMessage(); // 您输入的密码不正确，打开文档失败！
    QCOMPARE(f.w.offerRecovery(), outcome != 0);
    QCOMPARE(f.prompter.asked()[0].text,
             "文档 " + f.path("保密.svy") + "\r\n发现上次未保存的选票，是否恢复？");
    QVERIFY(f.prompter.finished());
    QVERIFY(f.answers.finished());
    if (outcome == 0) {
        QVERIFY(f.doc.candidates.empty());
        QVERIFY(!f.action("saveAction")->isEnabled());
    } else {
        QCOMPARE(f.doc.ballots, left.ballots);
        QCOMPARE(f.doc.canModify, outcome == 2);
        QCOMPARE(f.action("saveAction")->isEnabled(), outcome == 2);
    }
    if (outcome == 2) {
        QCOMPARE(journalDocumentOf(f.doc), left);
        QCOMPARE(f.session.journalPath(), journal);
    } else {
        QFile file(QString::fromStdString(journal));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), journalBytes);
        QVERIFY2(f.session.journalPath().empty(), "the journal is not taken over");
    }
}

// The survey was saved again after its journal began (another clerk added a ballot): restoring
// over it is not offered. As a new file: restored untitled, the newer file untouched. Merging:
// the journal's new ballots go after the newer file's. Cancel leaves both.
void RecoveryTest::aJournalWhoseFileWasSavedAgain_data()
{
    QTest::addColumn<std::optional<int>>("choice");
    QTest::addColumn<bool>("changedABallotBothHad");
    QTest::newRow("as a new file") << std::optional<int>(0) << false;
    QTest::newRow("merged into the newer file") << std::optional<int>(1) << false;
    QTest::newRow("cancel") << std::optional<int>(2) << false;
    QTest::newRow("a ballot both had changed: only a new file") << std::optional<int>(0) << true;
}

void RecoveryTest::aJournalWhoseFileWasSavedAgain()
{
    QFETCH(std::optional<int>, choice);
    QFETCH(bool, changedABallotBothHad);
    Fixture f;
    const QString file = f.path("s.svy");
    {
        SurveyDocument start;
        start.candidates = {gb("张三"), gb("李四")};
        start.options = {gb("优秀"), gb("称职")};
        resetDocument(start);
        start.fileName = pathBytes(file);
        start.ballots = {"1-1-2", "2-2-1"};
        saveSurveyFile(start);
    }
    SurveySession killed(pathBytes(recoveryFolder())); // opens, keys two ballots, is killed
    {
        struct NoAsker : PasswordAsker
        {
            std::string askPassword() override { return {}; }
            bool askWhetherToEnterModifyPassword() override { return false; }
            void tell(const std::string&) override {}
        } asker;
        QCOMPARE(killed.open(pathBytes(file), asker), OpeningOutcome::Opened);
        killed.addBallot({1, 1});
        killed.addBallot({2, 2});
        SurveySession other; // another clerk adds a ballot and saves
        QCOMPARE(other.open(pathBytes(file), asker), OpeningOutcome::Opened);
        if (changedABallotBothHad)
            other.replaceBallot(1, {0, 0});
        else
            other.addBallot({0, 2});
        other.save(pathBytes(file));
    }
    const std::string journal = killed.journalPath();
    // The killed program's journal is left as it is; only its lock goes with the session.
    const QString copy = QString::fromStdString(journal) + ".left";
    QVERIFY(QFile::copy(QString::fromStdString(journal), copy));
    killed.discardJournal();
    QVERIFY(QFile::rename(copy, QString::fromStdString(journal)));
    QFile newer(file);
    QVERIFY(newer.open(QIODevice::ReadOnly));
    const QByteArray newerBytes = newer.readAll();
    newer.close();

    f.prompter.answerYesNo(true);
    f.prompter.answerChoice(choice);
    if (choice == 1)
        f.prompter.expectMessage();
    QCOMPARE(f.w.offerRecovery(), choice != 2);
    const ScriptedPrompter::Question& asked = f.prompter.asked()[1];
    QVERIFY2(asked.text.startsWith("文件“" + file +
                                   "”在这些选票录入之后又被保存过（可能是另一位"
                                   "录入员、扫描或合并），它现在有 " +
                                   (changedABallotBothHad ? "2" : "3") + " 票。"),
             qPrintable(asked.text));
    QCOMPARE(asked.choices, changedABallotBothHad ? (QStringList{"恢复为新文件(&N)", "取消"})
                                                  : (QStringList{"恢复为新文件(&N)",
                                                                 "合并到较新的文件(&M)", "取消"}));
    QVERIFY(f.prompter.finished());

    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray afterBytes = after.readAll();
    if (choice == 1) {
        QCOMPARE(f.prompter.lastAsked().text,
                 QStringLiteral("已把恢复的 2 张新选票合并到较新的文件并保存，现有 5 票。"));
        QCOMPARE(f.doc.ballots,
                 (std::vector<std::string>{"1-1-2", "2-2-1", "3-0-2", "3-1-1", "4-2-2"}));
        QVERIFY(!f.doc.modified);
        QVERIFY(journalFiles().isEmpty());
        SurveyDocument expected = f.doc;
        QCOMPARE(afterBytes.toStdString(), formatSurveyFile(expected));
        return;
    }
    QCOMPARE(afterBytes, newerBytes);
    if (choice == 0) {
        QVERIFY(f.doc.fileName.empty());
        QCOMPARE(f.doc.ballots.size(), 4u);
        QCOMPARE(statusText(f.w, 1), QString("未命名文档"));
    } else {
        QVERIFY(f.doc.candidates.empty());
        QCOMPARE(journalFiles().size(), 1);
    }
}

QTEST_MAIN(RecoveryTest)
#include "RecoveryTest.moc"
