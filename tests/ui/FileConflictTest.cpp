// Two copies of the program on one survey, through the main window: the warning at open when
// another running copy holds the file, and the question at Save when the file was written by
// someone else since it was opened here. The other copy is played by a session of the test.

#include "MainWindow.h"
#include "ModalAnswers.h"
#include "PasswordStep.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveyLock.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <unistd.h>

namespace {

std::string pathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

class NoPasswords : public PasswordAsker
{
public:
    std::string askPassword() override { return {}; }
    bool askWhetherToEnterModifyPassword() override { return false; }
    void tell(const std::string&) override {}
};

std::vector<std::string> fileBallots(const QString& path)
{
    NoPasswords asker;
    SurveySession reader;
    if (reader.open(pathBytes(path), asker) != OpeningOutcome::Opened)
        return {"<not a survey>"};
    return reader.ballots();
}

struct Fixture
{
    Fixture()
    {
        SurveyDocument doc;
        doc.candidates = {"A", "B"};
        doc.options = {"x", "y"};
        resetDocument(doc);
        doc.fileName = pathBytes(survey);
        doc.ballots = {"1-1-2", "2-2-1"};
        saveSurveyFile(doc);
    }

    QAction* action(const char* name) const { return child<QAction>(w, name); }

    // Open, with the questions the script is to expect after the file dialog.
    void open(const std::function<void()>& thenExpect = {})
    {
        prompter.answerOpenFile(survey);
        if (thenExpect)
            thenExpect();
        action("openAction")->trigger();
    }

    // Keys ballots in the ballot window, each a mark in the first option of one candidate row.
    void keyBallots(const std::vector<int>& rows)
    {
        answers.push([rows](QDialog& window) {
            auto* grid = child<StringGrid>(window, "ballotGrid");
            for (const int row : rows) {
                const PixelRect r = grid->cellRect(1, row);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                QTest::mouseClick(child<QPushButton>(window, "addButton"), Qt::LeftButton);
            }
            QTest::mouseClick(child<QPushButton>(window, "closeButton"), Qt::LeftButton);
        });
        action("ballotsAction")->trigger();
    }

    // The other clerk's copy: opens the file, changes it and saves.
    void otherCopySaves(const std::function<void(SurveySession&)>& change)
    {
        NoPasswords asker;
        SurveySession other;
        QCOMPARE(other.open(pathBytes(survey), asker), OpeningOutcome::Opened);
        change(other);
        other.save(pathBytes(survey));
    }

    QTemporaryDir dir;
    QString survey = QDir(dir.path()).filePath(QStringLiteral("选票.svy"));
    SurveySession session;
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    MainWindow w{session, prompter};
};

} // namespace

class FileConflictTest : public QObject
{
    Q_OBJECT

private slots:
    void saveOverAFileChangedElsewhereAsks_data();
    void saveOverAFileChangedElsewhereAsks();
    void aBallotChangedElsewhereCannotBeJoined();
    void openWarnsOfAnotherRunningCopy();
};

// The other copy added one ballot and saved; this one added two. Every answer: another name
// keeps the newer file; joining adds our two to it; replacing writes ours; cancel writes nothing.
void FileConflictTest::saveOverAFileChangedElsewhereAsks_data()
{
    QTest::addColumn<std::optional<int>>("choice");
    QTest::addColumn<std::vector<std::string>>("fileAfter");
    QTest::addColumn<bool>("modifiedAfter");
    const std::vector<std::string> newer = {"1-1-2", "2-2-1", "3-2-2"};
    QTest::newRow("another name") << std::optional<int>(0) << newer << false;
    QTest::newRow("join") << std::optional<int>(1)
                          << std::vector<std::string>{"1-1-2", "2-2-1", "3-2-2", "4-1-0", "5-0-1"}
                          << false;
    QTest::newRow("replace") << std::optional<int>(2)
                             << std::vector<std::string>{"1-1-2", "2-2-1", "3-1-0", "4-0-1"}
                             << false;
    QTest::newRow("cancel") << std::optional<int>(3) << newer << true;
    QTest::newRow("escape") << std::optional<int>() << newer << true;
}

void FileConflictTest::saveOverAFileChangedElsewhereAsks()
{
    QFETCH(std::optional<int>, choice);
    QFETCH(std::vector<std::string>, fileAfter);
    QFETCH(bool, modifiedAfter);
    Fixture f;
    f.open();
    f.keyBallots({1, 2});
    f.otherCopySaves([](SurveySession& other) { other.addBallot({2, 2}); });

    f.prompter.answerChoice(choice);
    const QString elsewhere = QDir(f.dir.path()).filePath("另存.svy");
    if (choice == 0)
        f.prompter.answerSaveFile(elsewhere);
    if (choice == 1)
        f.prompter.expectMessage();
    f.action("saveAction")->trigger();
    const ScriptedPrompter::Question& asked = f.prompter.asked()[1];
    QCOMPARE(asked.text, QStringLiteral("文件“%1”在本文档打开或上次保存之后已被改动（可能是另一位"
                                        "录入员或另一个程序保存了它），它现在有 3 票。\r\n可以把本"
                                        "文档此后新加的 2 票加入较新的文件。\r\n覆盖它的话，较新的"
                                        "文件中另加的选票将会丢失。")
                             .arg(f.survey));
    QCOMPARE(asked.choices,
             (QStringList{"另存为(&A)...", "加入较新的文件(&J)", "覆盖(&R)", "取消"}));
    if (choice == 1)
        QCOMPARE(f.prompter.lastAsked().text,
                 QStringLiteral("已把本文档新加的 2 票加入较新的文件并保存，现有 5 票。"));
    QCOMPARE(fileBallots(f.survey), fileAfter);
    QCOMPARE(f.doc.modified, modifiedAfter);
    if (choice == 0) {
        QCOMPARE(fileBallots(elsewhere),
                 (std::vector<std::string>{"1-1-2", "2-2-1", "3-1-0", "4-0-1"}));
        QCOMPARE(f.doc.fileName, pathBytes(elsewhere));
    }
    QVERIFY(f.prompter.finished());
    QVERIFY(f.answers.finished());
}

// When the other copy changed a ballot both had, joining is not offered: the question says why.
void FileConflictTest::aBallotChangedElsewhereCannotBeJoined()
{
    Fixture f;
    f.open();
    f.keyBallots({1});
    f.otherCopySaves([](SurveySession& other) { other.replaceBallot(1, {2, 2}); });
    f.prompter.answerChoice(1); // 覆盖
    f.action("saveAction")->trigger();
    const ScriptedPrompter::Question& asked = f.prompter.lastAsked();
    QVERIFY(asked.text.contains("较新的文件中原有的选票已改动，或它的密码或名称与本文档不同，"
                                "不能只把新加的选票加入其中。"));
    QCOMPARE(asked.choices, (QStringList{"另存为(&A)...", "覆盖(&R)", "取消"}));
    QCOMPARE(fileBallots(f.survey), (std::vector<std::string>{"1-1-2", "2-2-1", "3-1-0"}));
    QVERIFY(f.prompter.finished());
}

// A survey another running copy holds (here the test's parent process, on this host) is
// warned about before it opens; No leaves it unopened, Yes opens it without taking the lock.
void FileConflictTest::openWarnsOfAnotherRunningCopy()
{
    Fixture f;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string lock = SurveyLock::lockPath(pathBytes(f.survey));
    std::ofstream(lock) << ::getppid() << '\n' << host << '\n';
    const QString question =
        QStringLiteral("文件“%1”已在另一个正在运行的 Tallyvox 中打开（主机 %2，进程 %3）。\r\n两处"
                       "都修改并保存的话，保存时会提示文件已被改动。\r\n仍要打开吗？")
            .arg(f.survey, QString::fromLatin1(host))
            .arg(::getppid());

    f.open([&] { f.prompter.answerYesNo(false); });
    QCOMPARE(f.prompter.lastAsked().text, question);
    QVERIFY(!f.prompter.lastAsked().yesIsDefault);
    QVERIFY(f.doc.candidates.empty());

    f.open([&] { f.prompter.answerYesNo(true); });
    QCOMPARE(f.doc.ballots.size(), 2u);
    f.w.close();
    QVERIFY2(QFile::exists(QString::fromStdString(lock)), "the other copy's lock stays");

    // A survey nobody else holds is locked by the window while open, and freed when closed.
    QFile::remove(QString::fromStdString(lock));
    f.open();
    QVERIFY(QFile::exists(QString::fromStdString(lock)));
    f.w.close();
    QVERIFY(!QFile::exists(QString::fromStdString(lock)));
    QVERIFY(f.prompter.finished());
}

QTEST_MAIN(FileConflictTest)
#include "FileConflictTest.moc"
