/*
 * A Qt Test suite for a MainWindow built over a SurveySession, reaching each widget and action by
 * object name and the document through session.document(). Surveys come either from real files
 * written into a QTemporaryDir and opened through the scripted file prompt, or from the New and
 * cell-size dialogs, answered in turn by ModalAnswers. It repeats the start, command, layout,
 * colour, help, keyboard, about and error checks with a larger set of commands, menus and dialogs.
 * It adds checks that a reopened survey starts at its first cell and that only a clipped cell
 * shows a tooltip. main builds the TallyApplication that the error tests cast to.
 */
#include "MainWindow.h"

#include "BallotWindow.h"
#include "Errors.h"
#include "Gb.h"
#include "GridMetricsDialog.h"
#include "Guard.h"
#include "ModalAnswers.h"
#include "NewSurveyDialog.h"
#include "PasswordPrompt.h"
#include "PasswordsDialog.h"
#include "RecordingCanvas.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"
#include "Version.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// The same three candidates and two options used by openSurvey.
const std::vector<std::string> kCandidates = {gb("张三"), gb("李四"), gb("王五")};
const std::vector<std::string> kOptions = {gb("优秀"), gb("称职")};

// The grid is found by object name, so renaming that widget breaks every test here.
StringGrid* tallyGrid(const MainWindow& w)
{
    return child<StringGrid>(w, "tallyGrid");
}

// Dereferences the grid's model without a check. startsWithoutADocument verifies that the model is
// non-null.
TallyTable& tableOf(const MainWindow& w)
{
    return *tallyGrid(w)->model();
}

// Commands are looked up by object name rather than by caption, so changing a caption does not
// break the lookup.
QAction* action(const MainWindow& w, const char* name)
{
    return child<QAction>(w, name);
}

// The main window over its own document, answered by a script.
struct Fixture
{
    // dir, session, doc, prompter and answers are all declared before window, so they are
    // initialised before the window is built, and the window is destroyed before any of them.
    Fixture() : window(std::make_unique<MainWindow>(session, prompter)) {}

    // Writes a survey of three candidates and two options, 80 x 30 pixel cells, to path and
    // opens it. Without modify rights the file holds a modify password the user declines to
    // enter.
    void openSurvey(const QString& path, bool canModify)
    {
        SurveyDocument file;
        file.candidates = kCandidates;
        file.options = kOptions;
        resetDocument(file);
        // QFile::encodeName converts the path to the local 8-bit file name encoding that the saved
        // document stores.
        file.fileName = QFile::encodeName(path).toStdString();
        file.colWidth = 80;
        file.rowHeight = 30;
        if (!canModify)
            file.modifyPassword = "modify";
        saveSurveyFile(file);
        // The answers are queued in the order the open command asks: the file name first, then the
        // yes/no on the modify password.
        prompter.answerOpenFile(path);
        if (!canModify)
            prompter.answerYesNo(false);
        window->open();
        // QVERIFY returns only from this helper when it fails. The failure is still recorded, but
        // the calling test carries on.
        QVERIFY(prompter.finished());
    }
    // Uses survey.svy in the temporary folder, which the Fixture removes when it is destroyed.
    void openSurvey(bool canModify) { openSurvey(dir.filePath("survey.svy"), canModify); }

    // Defines the same survey with the New command and sets its cells to 80 x 30 pixels.
    void defineSurvey()
    {
        // ModalAnswers answers dialogs in the order they were pushed: the New dialog first, then
        // the cell-size dialog.
        answers.push([](QDialog& dialog) {
            ::defineSurvey(dialog, {"张三", "李四", "王五"}, {"优秀", "称职"});
        });
        answers.push([](QDialog& dialog) {
            child<LenientSpinBox>(dialog, "colWidthEdit")->setValue(80);
            child<LenientSpinBox>(dialog, "rowHeightEdit")->setValue(30);
            // Clicking OK applies the 80 x 30 pixel sizes to the defined survey.
            child<QPushButton>(dialog, "okButton")->click();
        });
        window->newSurvey();
        window->editGridMetrics();
        // Both queued answers must have been used by the two commands.
        QVERIFY(answers.finished());
    }

    // The temporary folder is declared first, so it is removed last, after the window and session
    // are gone.
    QTemporaryDir dir;
    SurveySession session{recoveryJournalFolder()};
    // A read-only view of the session's document, used to check what the commands left in it.
    const SurveyDocument& doc = session.document();
    ScriptedPrompter prompter;
    ModalAnswers answers;
    std::unique_ptr<MainWindow> window;
};

// Throws from its event handler, as a faulty command would.
class Thrower : public QObject
{
public:
    // Only QEvent::User throws. All other events take QObject's normal path.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw TallyError(gb("读取失败"));
        return QObject::event(event);
    }
};
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutADocument()
    {
        Fixture f;
        MainWindow& w = *f.window;
        QCOMPARE(w.windowTitle(), QString("Tallyvox"));
        QVERIFY(tallyGrid(w)->isHidden());
        QCOMPARE(statusText(w, 0), QString("就绪"));
        QCOMPARE(statusText(w, 1), QString());
        // With no document, every command that needs one is disabled.
        for (const char* off : {"saveAction", "saveAsAction", "ballotsAction", "exportAction",
                                "gridMetricsAction", "passwordsAction", "mergeAction",
                                "compareAction", "ballotSheetsAction", "scanAction"})
            QVERIFY2(!action(w, off)->isEnabled(), off);
        for (const char* on : {"newAction", "openAction", "helpAction", "exitAction", "aboutAction",
                               "helpMenuAction"})
            QVERIFY2(action(w, on)->isEnabled(), on);
        // Checked before tableOf, which dereferences the model.
        QVERIFY(tallyGrid(w)->model());
        const TallyTable& table = tableOf(w);
        QCOMPARE(table.cell(0, 0), gb("统计表"));
        QCOMPARE(table.colCount(), 2);
        QCOMPARE(table.rowCount(), 2);
        QVERIFY(!f.doc.modified);
        QVERIFY(tallyGrid(w)->options() & StringGrid::RowSelect);
        QVERIFY(!tallyGrid(w)->defaultDrawing());

        // The dialogs exist once each, created in this order.
        QStringList captions;
        // children() keeps creation order, so this list shows the order in which the twelve
        // dialogs were created. Children that are not dialogs are skipped.
        for (QObject* child : w.children())
            if (auto* dialog = qobject_cast<QDialog*>(child))
                captions << dialog->windowTitle();
        QCOMPARE(captions, (QStringList{"新建文档", "统计票数", "密码保护", "请输入密码",
                                        "单元格设置", "比对结果", "核对选票", "报告设置",
                                        "抽样复核", "分组汇总报告", "打印选票", "扫描录入"}));
        // findChild also searches below direct children, so a dialog made by another window object
        // would still be found.
        QVERIFY(w.findChild<NewSurveyDialog*>() && w.findChild<BallotWindow*>() &&
                w.findChild<PasswordsDialog*>() && w.findChild<PasswordPrompt*>() &&
                w.findChild<GridMetricsDialog*>());
    }

    void commandsHaveTheirCaptionsHintsImagesAndShortcuts()
    {
        Fixture f;
        MainWindow& w = *f.window;
        const struct
        {
            const char* action;
            const char* caption;
            const char* hint;
            const char* shortcut;
        } rows[] = {
            {"newAction", "新建(&N)...", "新建", "Ctrl+N"},
            {"openAction", "打开(&O)...", "打开", "Ctrl+O"},
            {"saveAction", "保存(&S)", "保存", "Ctrl+S"},
            {"ballotsAction", "计票(&V)...", "计票", "Ctrl+V"},
            {"exportAction", "导出(&E)...", "导出", "Ctrl+E"},
            {"helpAction", "帮助(&H)...", "帮助", "Ctrl+H"},
        };
        for (const auto& row : rows) {
            QAction* command = action(w, row.action);
            QCOMPARE(command->text(), QString(row.caption));
            QCOMPARE(command->toolTip(), QString(row.hint));
            QCOMPARE(command->shortcut(), QKeySequence(row.shortcut));
            // A null 16 x 16 pixmap means the command has no image.
            QVERIFY2(!command->icon().pixmap(16, 16).isNull(), row.caption);
        }
        // six buttons and two separators
        QCOMPARE(child<QToolBar>(w, "toolBar")->actions().size(), 8);

        QStringList menu;
        // Each top-level menu is listed followed by its items indented by two spaces, with
        // separators written as "-".
        for (QAction* top : child<QMenuBar>(w, "mainMenu")->actions()) {
            menu << top->text();
            for (QAction* item : top->menu()->actions())
                menu << "  " + (item->isSeparator() ? QString("-") : item->text());
        }
        QCOMPARE(menu, (QStringList{"文件(&F)",
                                    "  新建(&N)...",
                                    "  打开(&O)...",
                                    "  保存(&S)",
                                    "  另存为(&A)...",
                                    "  -",
                                    "  合并选票(&M)...",
                                    "  比对文件(&C)...",
                                    "  -",
                                    "  打印报告(&P)...",
                                    "  导出 PDF 报告...",
                                    "  分组汇总报告(&G)...",
                                    "  打印选票(&B)...",
                                    "  -",
                                    "  最近打开的文件",
                                    "  -",
                                    "  退出(&X)",
                                    "操作(&O)",
                                    "  计票(&V)...",
                                    "  扫描录入(&S)...",
                                    "  核对选票(&K)",
                                    "  抽样复核(&R)...",
                                    "  录入员差错率(&L)...",
                                    "  导出(&E)...",
                                    "设置(&S)",
                                    "  行高列宽(&H)...",
                                    "  密码保护(&P)...",
                                    "帮助(&H)",
                                    "  帮助(&H)",
                                    "  在程序中查看帮助",
                                    "  -",
                                    "  关于(&A)"}));
    }

    void theTableIsLaidOutAndFollowsModifyRights_data()
    {
        QTest::addColumn<bool>("canModify");
        QTest::addColumn<QString>("status");
        QTest::newRow("new survey, modify rights") << true << "未保存";
        QTest::newRow("opened read-only") << false << "只读";
    }
    void theTableIsLaidOutAndFollowsModifyRights()
    {
        QFETCH(bool, canModify);
        QFETCH(QString, status);
        Fixture f;
        MainWindow& w = *f.window;
        TallyTable& table = tableOf(w);
        table.resize(6, 6);
        table.setCell(1, 1, "7"); // a count from an earlier document
        // Modify rights come from defining a survey with New. Read-only comes from opening a file
        // whose modify password is declined.
        if (canModify)
            f.defineSurvey();
        else
            f.openSurvey(false);
        // Confirms that each route really produced the intended rights before the layout is
        // checked.
        QCOMPARE(f.doc.canModify, canModify);

        QVERIFY(!tallyGrid(w)->isHidden());
        // Columns are 1 heading plus 3 candidates = 4. Rows are 1 heading plus 2 options plus the
        // total row = 4.
        QCOMPARE(table.colCount(), 4);
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(table.defaultColWidth(), 80);
        QCOMPARE(table.defaultRowHeight(), 30);
        QCOMPARE(table.cell(0, 0), gb("统计表"));
        QCOMPARE(table.cell(1, 0), gb("优秀"));
        QCOMPARE(table.cell(3, 0), gb("合计"));
        QCOMPARE(table.cell(0, 3), gb("王五"));
        QCOMPARE(table.cell(1, 1), std::string());
        // Cell (1, 1) begins one 80-pixel column and one 30-pixel row in, and reaches 160 and 60.
        QCOMPARE(tallyGrid(w)->cellRect(1, 1), (PixelRect{80, 30, 160, 60}));
        // Saving, the settings commands, merging and scanning follow modify rights. The others
        // stay enabled for a read-only survey.
        for (const char* follows :
             {"saveAction", "gridMetricsAction", "passwordsAction", "mergeAction", "scanAction"})
            QCOMPARE(action(w, follows)->isEnabled(), canModify);
        for (const char* on : {"saveAsAction", "ballotsAction", "exportAction", "compareAction",
                               "ballotSheetsAction"})
            QVERIFY(action(w, on)->isEnabled());
        QCOMPARE(statusText(w, 0), status);
    }

    void aLongPathDoesNotWidenTheWindow()
    {
        Fixture f;
        f.window->show();
        // 300 characters of folder and file names, each name within the system's limit.
        const QString name(75, QChar(u'评'));
        // mkpath creates all three nested folders in one call.
        QVERIFY(QDir(f.dir.path()).mkpath(name + "/" + name + "/" + name));
        const QString path = f.dir.filePath(name + "/" + name + "/" + name + "/" + name + ".svy");
        f.openSurvey(path, true);
        // Status field 1 shows the whole path, which must not widen the window.
        QCOMPARE(statusText(*f.window, 1), path);
        QCoreApplication::processEvents(); // the layout is redone on a posted request
        // The layout's minimum width must stay within 587, and the window must keep exactly that
        // width.
        QVERIFY(f.window->layout()->minimumSize().width() <= 587);
        QCOMPARE(f.window->width(), 587);
    }

    // Headings on the light 3-D colour, counts on the window colour, line breaks in red, and
    // the selected row white on the highlight colour; every cell inside black lines.
    void cellsAreDrawnInTheirColours()
    {
        Fixture f;
        MainWindow& w = *f.window;
        w.resize(595, 415);
        w.show();
        // Opened with modify rights and 80 x 30 pixel cells before the counts are written.
        f.openSurvey(true);
        TallyTable& table = tableOf(w);
        table.setCell(0, 2, gb("李\r\n四"));
        table.setCell(1, 1, "1\r\n2"); // selected row
        table.setCell(1, 2, "3\r\n4");
        table.setCell(2, 2, "5");
        // The current row is 1, so the "1\r\n2" cell is drawn as selected.
        QCOMPARE(tallyGrid(w)->row(), 1);

        RecordingCanvas canvas;
        tallyGrid(w)->paintCells(canvas);
        struct Drawn
        {
            CanvasColor line, background, font;
        };
        // fills[0] is the whole view. The n-th text drawn takes its line colour from fills[1 + 2n]
        // and its background from fills[2 + 2n]; for example, n = 2 reads fills[5] and fills[6].
        // Returns nullopt if no drawn text matches.
        auto find = [&](const std::string& text) -> std::optional<Drawn> {
            // Each cell fills its lines, then its background, then draws its text.
            size_t fill = 1; // after the fill of the whole view
            for (const auto& drawn : canvas.texts) {
                if (drawn.Text == text)
                    return Drawn{canvas.fills[fill].color, canvas.fills[fill + 1].color,
                                 drawn.color};
                fill += 2;
            }
            return std::nullopt;
        };
        const struct
        {
            std::string text;
            CanvasColor background, font;
        } rows[] = {
            {gb("统计表"), k3DLightColor, kWindowTextColor},
            {gb("优秀"), k3DLightColor, kWindowTextColor},
            {gb("李\r\n四"), k3DLightColor, kRed},
            {"1\r\n2", kHighlightColor, kWhite},
            {"3\r\n4", kWindowColor, kRed},
            {"5", kWindowColor, kWindowTextColor},
        };
        for (const auto& row : rows) {
            const auto drawn = find(row.text);
            QVERIFY2(drawn, row.text.c_str());
            QCOMPARE(drawn->line, kBlack);
            QCOMPARE(drawn->background, row.background);
            QCOMPARE(drawn->font, row.font);
        }
    }

    void helpHandsTheShippedGuideToTheSystem()
    {
        Fixture f;
        QList<QUrl> opened;
        // The recording lambda stands in for the system URL opener, so no browser starts.
        f.window->setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        action(*f.window, "helpAction")->trigger();
        action(*f.window, "helpMenuAction")->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].isLocalFile());
        QVERIFY(opened[0].toLocalFile().endsWith("share/tallyvox/help/index.html"));
        // The guide handed over must exist on disk.
        QVERIFY2(QFileInfo::exists(opened[0].toLocalFile()), qPrintable(opened[0].toString()));
    }

    // Ctrl+letter reaches the command, and Alt with a menu's access key opens that menu.
    void shortcutsAndAccessKeysWork()
    {
        Fixture f;
        MainWindow& w = *f.window;
        QList<QUrl> opened;
        w.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        w.show();
        w.activateWindow();
        // Key clicks reach only the active window, so the test waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_H, Qt::ControlModifier);
        // Ctrl+H must have reached the help command and had its URL recorded.
        QCOMPARE(opened.size(), 1);

        QMenu* file = child<QMenu>(w, "fileMenu");
        QVERIFY(!file->isVisible());
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        // The menu popup may appear asynchronously, so the check is polled.
        QTRY_VERIFY(file->isVisible());
        // Closing the menu keeps the popup out of the tests that follow.
        file->close();
    }

    void aboutShowsOwnershipAndVersion()
    {
        Fixture f;
        f.prompter.expectInformation();
        action(*f.window, "aboutAction")->trigger();
        QVERIFY(f.prompter.finished());
        QCOMPARE(f.prompter.lastAsked().caption, QString("Tallyvox-测试版"));
        const QStringList lines = f.prompter.lastAsked().text.split('\n');
        // The about text is exactly two lines: ownership, then the version.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("版权"));
        QCOMPARE(lines[1], QString("版本 ") + kVersion);
    }

    void errorsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The text must quote the rejected value, as in 'x1'.
        QTest::newRow("conversion error") << 0 << "'x1' is not a valid integer value";
        QTest::newRow("GB18030 message") << 1 << "无法打开文件";
        QTest::newRow("standard library error") << 2 << "vector";
    }
    void errorsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        prompter.expectError();
        bool after = false;
        // runGuarded returns false when the lambda throws, after reporting through the prompter
        // with the caption Tallyvox.
        const bool ok = runGuarded(prompter, [&] {
            if (kind == 0)
                throw ConvertError("x1");
            if (kind == 1)
                throw FileError(gb("无法打开文件"));
            // at(1) on an empty vector throws std::out_of_range, so after stays false.
            std::vector<int>().at(1);
            after = true;
        });
        QVERIFY(!ok);
        QVERIFY(!after);
        QCOMPARE(prompter.lastAsked().caption, QString("Tallyvox"));
        QVERIFY2(prompter.lastAsked().text.contains(message),
                 qPrintable(prompter.lastAsked().text));
        // A lambda that does not throw makes runGuarded return true.
        QVERIFY(runGuarded(prompter, [] {}));
    }

    // The last safety net: an error escaping an event handler does not unwind through Qt.
    void theApplicationCatchesWhatEscapesAnEventHandler()
    {
        auto* app = dynamic_cast<TallyApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        ScriptedPrompter prompter;
        prompter.expectError();
        // The application's error reports go to this stack prompter until it is reset to nullptr
        // below, so no pointer to it outlives the test.
        app->setPrompter(&prompter);
        Thrower thrower;
        QEvent event(QEvent::User);
        // The application catches the exception, and sendEvent reports the event as not handled.
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        app->setPrompter(nullptr);
        QVERIFY(prompter.finished());
        QCOMPARE(prompter.lastAsked().text, QString("读取失败"));
    }

    // A handler that fails again while its error box is open (say, on every repaint) gets one
    // box, not a box inside a box.
    void anErrorWhileAnErrorBoxIsOpenOpensNoSecondBox()
    {
        auto* app = dynamic_cast<TallyApplication*>(QCoreApplication::instance());
        Thrower thrower;
        // Resends the failing event from inside error(), so a second throw happens while the first
        // box is open.
        struct Repainting : ScriptedPrompter
        {
            Thrower* source = nullptr;
            void error(const QString& text, const QString& caption) override
            {
                QEvent again(QEvent::User);
                QCoreApplication::sendEvent(source, &again);
                ScriptedPrompter::error(text, caption);
            }
        } prompter;
        prompter.source = &thrower;
        prompter.expectError();
        app->setPrompter(&prompter);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        app->setPrompter(nullptr);
        // Only the first error may be recorded.
        QCOMPARE(prompter.asked().size(), size_t(1));
    }

    void aSurveyShownStartsAtItsFirstCell()
    {
        Fixture f;
        MainWindow& w = *f.window;
        w.show();
        SurveyDocument file;
        // 60 candidates and 20 options make a grid far larger than the window, so it can scroll
        // both ways.
        for (int k = 1; k <= 60; ++k)
            file.candidates.push_back("c" + std::to_string(k));
        for (int k = 1; k <= 20; ++k)
            file.options.push_back("o" + std::to_string(k));
        resetDocument(file);
        const QString path = f.dir.filePath("long.svy");
        file.fileName = QFile::encodeName(path).toStdString();
        saveSurveyFile(file);

        // Opened once, scrolled to its end, then opened again.
        StringGrid& grid = *tallyGrid(w);
        // The second round checks that reopening discards the scroll position left by the first
        // round.
        for (int round = 0; round < 2; ++round) {
            f.prompter.answerOpenFile(path);
            w.open();
            // Row 1 and column 1 are the first cells after the heading row and column.
            QCOMPARE(grid.topRow(), 1);
            QCOMPARE(grid.leftCol(), 1);
            QCOMPARE(grid.row(), 1);
            // Rows are 0 for the heading, 1 to 20 for the options and 21 for the total, so (21,
            // 60) is the total under the last candidate. Moving there must scroll both ways.
            grid.setCurrentCell(21, 60);
            QVERIFY(grid.topRow() > 1 && grid.leftCol() > 1);
        }
    }

    // A text too wide for its cell, or lines too many for it, show whole as the tooltip.
    void onlyACutCellHasATooltip()
    {
        Fixture f;
        MainWindow& w = *f.window;
        w.show();
        f.openSurvey(true); // 80 x 30 pixel cells
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TallyTable& table = tableOf(w);
        const QString longName = QStringLiteral("欧阳长名字候选人第一位");
        table.setCell(0, 2, gb(longName.toStdString().c_str()));
        table.setCell(1, 3, "1\r\n2\r\n3\r\n4");
        table.setCell(2, 3, "<b>" + std::string(30, 'x') + "</b>");
        StringGrid& grid = *tallyGrid(w);
        // Sends a tooltip request to the centre of the cell. Its arguments go to cellRect in the
        // same order the table's setCell calls use here, so tipAt(0, 2) aims at the cell set by
        // setCell(0, 2, ...).
        const auto tipAt = [&](int col, int row) {
            const PixelRect r = grid.cellRect(col, row);
            const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(grid.viewport(), &help);
        };
        // A short heading, an option, an empty count and a short candidate all fit their 80 x 30
        // pixel cells.
        for (const QPoint fits : {QPoint(0, 1), QPoint(1, 0), QPoint(1, 1), QPoint(0, 3)}) {
            tipAt(fits.x(), fits.y());
            QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
        }
        // The long candidate name is too wide for 80 pixels, so the tooltip shows it in full.
        tipAt(0, 2);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), longName);
        tipAt(0, 1);
        // A request over a cell that fits hides the tooltip that is showing. The check is polled
        // because the hiding may be delayed.
        QTRY_VERIFY(!QToolTip::isVisible());
        tipAt(1, 3);
        // Four lines do not fit a 30-pixel row. The tooltip shows each \r\n as a plain line break.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("1\n2\n3\n4"));
        tipAt(2, 3); // shown as written, not as markup
        // Angle brackets come out escaped, so the text is not rendered as markup.
        QTRY_VERIFY(QToolTip::text().contains("&lt;b&gt;xxx"));
        // Hiding the tooltip keeps it from leaking into the next test.
        QToolTip::hideText();
    }

    void theWindowCanBeClosedWhileNothingIsUnsaved()
    {
        Fixture f;
        f.window->show();
        f.openSurvey(true);
        // A copy of the current document with one ballot, loaded back into the session before the
        // trigger.
        SurveyDocument stored = f.doc;
        stored.ballots = {"1-1-0-2"};
        f.session.load(std::move(stored));
        action(*f.window, "exitAction")->trigger();
        QVERIFY(!f.window->isVisible());
        // The test expects the ballots to be gone once the exit command has closed the window.
        QVERIFY(f.doc.ballots.empty());
        // Destroys the window explicitly while the session and prompter are still alive.
        f.window.reset();
    }
};

int main(int argc, char** argv)
{
    // The application must exist before any widget is made. The same argc and argv go to both, so
    // Qt and QTest each read their own options.
    TallyApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
