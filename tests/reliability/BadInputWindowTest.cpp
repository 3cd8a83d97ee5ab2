// The bad inputs of the reliability table met through the main window: the error box the user
// sees, and that the survey already open (ballots, table, status bar, Modified) stays as it was.
#include "Charset.h"
#include "Des.h"
#include "DurableWrite.h"
#include "FileIo.h"
#include "Guard.h"
#include "Hostile.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "TallyTable.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The entries of a folder other than the lock of the survey the window has open there: what a
// failed save must not have left.
int entriesBesideItsLock(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().ends_with(".lock") ? 0 : 1;
    return count;
}

const QString kNotSurvey = QStringLiteral("非预期的文件格式！");

std::string gb(const char* utf8)
{
    return utf8ToGb18030(utf8);
}

Lines plainLines(const char* colWidth = "65", const char* rowHeight = "35")
{
    return {"#0KxDireVoruvudFile",
            "#1",
            "#2",
            std::string("#3") + colWidth,
            std::string("#4") + rowHeight,
            gb("#5-张三-李四-王五-赵六-钱七-孙八"),
            gb("#6-优秀-称职-不称职"),
            "#7",
            "#8",
            "#9",
            "1-1-2-0-3-1-2",
            "2-3-1-1-0-0-2"};
}

std::string handFile(const Lines& plain)
{
    std::string out;
    for (const auto& line : plain)
        out += encipherLine(line, "") + "\r\n";
    return out;
}

// The main window with a survey opened from disk and one ballot keyed in since.
struct Window
{
    Window() : current(dir / "current.svy")
    {
        writeBytes(current, handFile(plainLines()));
        open(current);
        keyInBallot({{2, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}});
        QCOMPARE(doc.ballots.back(), std::string("3-2-2-2-1-1-1"));
    }

    QAction* action(const char* name) const { return child<QAction>(w, name); }
    StringGrid* grid() const { return child<StringGrid>(w, "tallyGrid"); }
    const TallyTable& table() const { return *grid()->model(); }

    // Keys in one ballot in the ballot window: its marks as (option column, candidate row).
    void keyInBallot(const std::vector<QPoint>& marks)
    {
        answers.push([marks](QDialog& dialog) {
            auto* ballotGrid = child<StringGrid>(dialog, "ballotGrid");
            for (const QPoint& cell : marks) {
                const PixelRect r = ballotGrid->cellRect(cell.x(), cell.y());
                QTest::mouseClick(ballotGrid->viewport(), Qt::LeftButton, {},
                                  QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            }
            QTest::mouseClick(child<QPushButton>(dialog, "addButton"), Qt::LeftButton);
        });
        action("ballotsAction")->trigger();
        QVERIFY(answers.finished());
    }

    // Opens path through the Open command, not saving the changes when asked.
    void open(const std::string& path, bool refused = false)
    {
        if (doc.modified && doc.canModify)
            prompter.answerYesNoCancel(Answer::No);
        prompter.answerOpenFile(QString::fromStdString(path));
        if (refused)
            prompter.expectError();
        action("openAction")->trigger();
    }

    QString snapshot() const
    {
        QString s =
            QStringLiteral("modify=%1 modified=%2 file=%3 state=%4 path=%5 %6x%7 |")
                .arg(doc.canModify)
                .arg(doc.modified)
                .arg(QString::fromStdString(doc.fileName), statusText(w, 0), statusText(w, 1))
                .arg(doc.colWidth)
                .arg(doc.rowHeight);
        for (const auto& b : doc.ballots)
            s += QString::fromStdString(b) + ";";
        for (int r = 0; r < table().rowCount(); ++r)
            for (int c = 0; c < table().colCount(); ++c)
                s += "," + QString::fromStdString(gb18030ToUtf8(table().cell(c, r)));
        return s;
    }

    ScratchDir dir;
    std::string current;
    SurveySession session{recoveryJournalFolder()};
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    MainWindow w{session, prompter};
};

std::string randomBytes(std::size_t count)
{
    std::mt19937 random(1212);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

std::string flipped(std::string file, std::size_t line, std::size_t digit)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i)
        at = file.find("\r\n", at) + 2;
    at += digit;
    file[at] = file[at] == '0' ? '1' : '0';
    return file;
}

} // namespace

class BadInputWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedFilesKeepTheOpenSurvey_data();
    void refusedFilesKeepTheOpenSurvey();
    void fileErrorsReadRightUnderBothLocales_data();
    void fileErrorsReadRightUnderBothLocales();
    void runningOutOfMemoryIsToldAsSuch();
    void fullDiskKeepsTheSurveyUnsaved();
    void unreadableFileKeepsTheOpenSurvey();
    void saveWithoutPermissionKeepsTheSurveyUnsaved_data();
    void saveWithoutPermissionKeepsTheSurveyUnsaved();
    void metricsFarOutOfRangeStillDraw_data();
    void metricsFarOutOfRangeStillDraw();
};

void BadInputWindowTest::refusedFilesKeepTheOpenSurvey_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QByteArray>("tail"); // written at sparseSize, after the hole
    QTest::addColumn<QString>("message");

    const std::string good = handFile(plainLines());
    const auto row = [](const char* name, const std::string& bytes, qint64 sparse = 0,
                        const QString& message = kNotSurvey, const std::string& tail = {}) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << sparse
                            << QByteArray::fromStdString(tail) << message;
    };
    const QString cut = QStringLiteral("文件在一行的中间结束，可能已被截断，因此不能打开。");
    row("empty file", "");
    row("png image", "\x89PNG\r\n\x1A\n" + randomBytes(200));
    row("random bytes", randomBytes(64 * 1024));
    row("cut in a ballot line", good.substr(0, good.size() - 20), 0, cut);
    // The last ballot is two blocks; without its second it would read as a shorter ballot.
    row("cut at a block boundary", good.substr(0, good.size() - 18), 0, cut);
    Lines zeroEnded = plainLines();
    zeroEnded[5] = std::string("#5-A-B\0-", 8);
    zeroEnded.resize(10);
    row("name ending in a zero byte", handFile(zeroEnded), 0,
        QStringLiteral("文件中的候选人名称以零字节结尾，这样的文档无法保存，因此不能打开。"));
    // Line 3 starts, then 4 GiB of nothing, then the rest of the survey.
    const std::size_t line3 = good.find("\r\n", good.find("\r\n", good.find("\r\n") + 2) + 2) + 2;
    row("4 GiB hole inside a header line", good.substr(0, line3 + 16), qint64{4} << 30, kNotSurvey,
        good.substr(line3 + 16));
    row("flipped digit in a ballot line", flipped(good, 11, 3));
    row("flipped digit in a header line", flipped(good, 4, 7));
    row("flipped digit in a password line", flipped(good, 1, 0));
    row("6 GiB sparse file", "Disk image\r\n", qint64{6} << 30);
    Lines wide = plainLines();
    for (int i = 0; i < 3000; ++i)
        wide[5] += "-n" + std::to_string(i);
    row("names for a huge table", handFile(wide));
}

void BadInputWindowTest::refusedFilesKeepTheOpenSurvey()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QByteArray, tail);
    QFETCH(QString, message);

    Window f;
    const QString before = f.snapshot();
    const std::string path = f.dir / "picked.svy";
    writeBytes(path, bytes.toStdString());
    if (sparseSize > 0)
        QCOMPARE(::truncate(path.c_str(), sparseSize), 0);
    if (!tail.isEmpty()) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, tail.constData(), tail.size(), sparseSize), ssize_t(tail.size()));
        ::close(fd);
    }

    f.open(path, true);
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text, message);
    QCOMPARE(f.snapshot(), before);
    if (sparseSize == 0)
        QCOMPARE(QByteArray::fromStdString(readBytes(path)), bytes);
}

// A file error names the path and the system's reason, both readable, under C.UTF-8 and under
// zh_CN.UTF-8 (where the reason is Chinese UTF-8 text); the locale_setup test makes the locale.
void BadInputWindowTest::fileErrorsReadRightUnderBothLocales_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8");
    QTest::newRow("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8");
}

void BadInputWindowTest::fileErrorsReadRightUnderBothLocales()
{
    QFETCH(QByteArray, locale);
    Window f;
    const QString before = f.snapshot();
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP("zh_CN.UTF-8 is not generated here (localedef needs root)");
    const QString reason = QString::fromUtf8(std::strerror(ENOENT));
    const std::string path = f.dir / "不存在的文件.svy";
    f.open(path, true);
    std::setlocale(LC_ALL, saved.c_str());
    QVERIFY(f.prompter.finished());
    QCOMPARE(
        f.prompter.lastAsked().text,
        QStringLiteral("Cannot open file \"%1\". %2").arg(QString::fromStdString(path), reason));
    if (locale.startsWith("zh_CN") && reason != QStringLiteral("没有那个文件或目录"))
        qWarning("the system's messages are not translated (libc-l10n missing): %s",
                 qPrintable(reason));
    QCOMPARE(f.snapshot(), before);
}

// Running out of memory in a command reads "内存不足", not a damaged document.
void BadInputWindowTest::runningOutOfMemoryIsToldAsSuch()
{
    ScriptedPrompter prompter;
    prompter.expectError();
    QVERIFY(!runGuarded(prompter, [] { throw std::bad_alloc(); }));
    QCOMPARE(prompter.lastAsked().text, QStringLiteral("内存不足"));
}

// The disk fills up while the survey is saved: the error box names the file and the reason, the
// old file keeps every byte, and the survey stays open and unsaved. A small tmpfs where the tests
// may mount one; otherwise the safe writer's injected fault fails the same way.
void BadInputWindowTest::fullDiskKeepsTheSurveyUnsaved()
{
    Window f;
    const fs::path folder = f.dir.path() / "small disk";
    SmallDisk disk(folder, 64 * 1024);
    const std::string path = (folder / "survey.svy").string();
    const std::string old = handFile(plainLines());
    writeBytes(path, old);
    f.open(path);
    // One ballot keyed in, the rest of a survey too big for the disk added behind it.
    f.keyInBallot({{1, 1}, {2, 2}, {3, 3}, {1, 5}, {2, 6}}); // 3-1-2-3-0-1-2
    SurveyDocument big = f.doc;
    for (int i = 4; i <= 20000; ++i)
        big.ballots.push_back(std::to_string(i) + "-1-2-3-0-1-2");
    f.session.load(std::move(big));
    QCOMPARE(f.doc.ballots.at(2), std::string("3-1-2-3-0-1-2"));
    if (!disk.mounted())
        DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{32 * 1024, ENOSPC});
    const QString before = f.snapshot();

    f.prompter.expectError();
    f.action("saveAction")->trigger();
    DurableWriteTesting::setWriteFault(std::nullopt);
    QVERIFY(f.prompter.finished());
    const QString told = f.prompter.lastAsked().text;
    QVERIFY2(told.contains(QString::fromStdString(path)) &&
                 told.contains("No space left on device"),
             qPrintable(told));
    QCOMPARE(f.snapshot(), before);
    QVERIFY(f.doc.modified);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(entriesBesideItsLock(folder), 1);
}

// Root passes every permission check, so the permission rows run in a second ctest entry that
// starts this program as the user "nobody" (see CMakeLists.txt).
#define SKIP_UNLESS_UNPRIVILEGED()                                                                 \
    if (::geteuid() == 0)                                                                          \
        QSKIP("needs an unprivileged user: reliability_window_test_unprivileged runs it");

void BadInputWindowTest::unreadableFileKeepsTheOpenSurvey()
{
    SKIP_UNLESS_UNPRIVILEGED();
    Window f;
    const QString before = f.snapshot();
    const std::string path = f.dir / "locked.svy";
    writeBytes(path, handFile(plainLines()));
    QVERIFY(::chmod(path.c_str(), 0) == 0);

    f.open(path, true);
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text,
             QString::fromStdString("Cannot open file \"" + path + "\". Permission denied"));
    QCOMPARE(f.snapshot(), before);
}

void BadInputWindowTest::saveWithoutPermissionKeepsTheSurveyUnsaved_data()
{
    QTest::addColumn<bool>("folderLocked");
    QTest::newRow("into a folder without write permission") << true;
    QTest::newRow("over a read-only file") << false;
}

// Save fails: the error box names the file and the reason, the old file keeps every byte and
// nothing is left beside it, and the survey stays open and unsaved.
void BadInputWindowTest::saveWithoutPermissionKeepsTheSurveyUnsaved()
{
    SKIP_UNLESS_UNPRIVILEGED();
    QFETCH(bool, folderLocked);
    Window f;
    const std::string old = readBytes(f.current);
    if (folderLocked)
        QVERIFY(::chmod(f.dir.path().c_str(), 0555) == 0);
    else
        QVERIFY(::chmod(f.current.c_str(), 0444) == 0);
    const QString before = f.snapshot();

    f.prompter.expectError();
    f.action("saveAction")->trigger();
    ::chmod(f.dir.path().c_str(), 0755);
    QVERIFY(f.prompter.finished());
    QCOMPARE(f.prompter.lastAsked().text,
             QString::fromStdString("Cannot create file \"" + f.current + "\". Permission denied"));
    QCOMPARE(f.snapshot(), before);
    QVERIFY(f.doc.modified);
    QCOMPARE(readBytes(f.current), old);
    QCOMPARE(entriesBesideItsLock(f.dir.path()), 1);
}

// Metrics lines hold any whole number; the program's own dialog keeps them to 40..200 and
// 18..100, but a hand-made file may not. The table must still open and draw.
void BadInputWindowTest::metricsFarOutOfRangeStillDraw_data()
{
    QTest::addColumn<QString>("colWidth");
    QTest::addColumn<QString>("rowHeight");
    QTest::newRow("largest") << "2147483647"
                             << "2147483647";
    QTest::newRow("smallest") << "-2147483648"
                              << "-2147483648";
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("huge and negative") << "1000000000"
                                       << "-5";
}

void BadInputWindowTest::metricsFarOutOfRangeStillDraw()
{
    QFETCH(QString, colWidth);
    QFETCH(QString, rowHeight);

    Window f;
    const std::string path = f.dir / "metrics.svy";
    writeBytes(path, handFile(plainLines(colWidth.toLatin1().constData(),
                                         rowHeight.toLatin1().constData())));
    f.open(path);
    QVERIFY(f.prompter.finished());
    QCOMPARE(QString::number(f.doc.colWidth), colWidth);
    f.w.resize(600, 400);
    f.w.show();
    QVERIFY(!f.w.grab().isNull());
    QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, {}, QPoint(80, 60));
    QTest::keyClick(f.grid(), Qt::Key_End);
    QTest::keyClick(f.grid(), Qt::Key_PageDown);
    QVERIFY(!f.w.grab().isNull());

    // The ballot window lays its grid out from the same metrics and draws it the same way.
    bool shown = false;
    f.answers.push([&](QDialog& dialog) { shown = !dialog.grab().isNull(); });
    f.action("ballotsAction")->trigger();
    QVERIFY(shown);
    QCOMPARE(f.doc.ballots.size(), std::size_t(2));
}

QTEST_MAIN(BadInputWindowTest)
#include "BadInputWindowTest.moc"
