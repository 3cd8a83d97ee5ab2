/*
 * A Qt Test suite that drives a MainWindow built by createWindows over a SurveyDocument, with a
 * ScriptedPrompter answering each message box. Every slot builds its own Fixture, so no window or
 * document state carries from one test into the next. The tests cover the empty start, the
 * captions, shortcuts and menus of the commands, the table laid out under each kind of modify
 * rights, the width of the status bar, cell colours recorded on a RecordingCanvas, the help URL,
 * keyboard access, the about box, error handling through runGuarded and TallyApplication, and
 * closing. main builds the TallyApplication before running the slots, because the error tests cast
 * QCoreApplication::instance() to it.
 */
#include "RecordingCanvas.h"
#include "Errors.h"
#include "SurveyDocument.h"
#include "Gb.h"
#include "Guard.h"
#include "MainWindow.h"
#include "ScriptedPrompter.h"
#include "ModalAnswers.h"
#include "StringGrid.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace {
// The main window over its own document, answered by a script.
struct Fixture
{
    // Members are initialised in declaration order, so doc and prompter exist before createWindows
    // receives them. In reverse order the window is destroyed first, before the document it points
    // into.
    Fixture() : window(createWindows(prompter, doc)) {}
    // Gives the document three candidates and two options with 80 x 30 pixel cells, then lets the
    // window build its table from them.
    void layOut(bool canModify)
    {
        doc.canModify = canModify;
        doc.candidates = {gb("张三"), gb("李四"), gb("王五")};
        doc.options = {gb("优秀"), gb("称职")};
        doc.colWidth = 80;
        doc.rowHeight = 30;
        window->setUpTable();
    }

    SurveyDocument doc;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

// Throws from its event handler, as a faulty command would.
class Thrower : public QObject
{
public:
    // Only QEvent::User throws. Every other event goes to QObject, so Qt's own events to this
    // object are still handled normally.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw TallyError(gb("读取失败"));
        return QObject::event(event);
    }
};
} // namespace

// QTest::qExec runs each private slot in declaration order, and runs a slot once per row of its
// _data slot.
class MainFrmTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutADocument()
    {
        Fixture f;
        MainWindow& w = *f.window;
        QCOMPARE(w.windowTitle(), QString("Tallyvox"));
        QVERIFY(w.SG1->isHidden());
        QCOMPARE(w.statusText(0), QString("就绪"));
        QCOMPARE(w.statusText(1), QString());
        // The action's text is the failure message, so a failing check names the command.
        for (QAction* off : {w.actSave, w.N_SaveAs, w.actVote, w.actExp, w.NSet1, w.NSet2})
            QVERIFY2(!off->isEnabled(), qPrintable(off->text()));
        for (QAction* on : {w.actNew, w.actOpen, w.actHelp, w.N9, w.A1, w.N_Help})
            QVERIFY2(on->isEnabled(), qPrintable(on->text()));
        // With no document the table still holds a 2 x 2 placeholder, with its heading in cell (0,
        // 0).
        QCOMPARE(w.table.cell(0, 0), gb("统计表"));
        QCOMPARE(w.table.colCount(), 2);
        QCOMPARE(w.table.rowCount(), 2);
        // The document points at the window's table. The last test checks that this pointer is
        // cleared once the window is destroyed.
        QCOMPARE(f.doc.table, &w.table);
        QVERIFY(!f.doc.modified);
        QVERIFY(w.SG1->options() & StringGrid::RowSelect);
        QVERIFY(!w.SG1->defaultDrawing());

        // The dialogs exist once each, created in this order.
        QStringList captions;
        // children() lists objects in creation order, so the captions show the order in which the
        // dialogs were made. qobject_cast yields null for children that are not dialogs, and those
        // are skipped.
        for (QObject* child : w.children())
            if (auto* dialog = qobject_cast<QDialog*>(child))
                captions << dialog->windowTitle();
        QCOMPARE(captions,
                 (QStringList{"新建文档", "统计票数", "密码保护", "请输入密码", "单元格设置"}));
        QVERIFY(w.forms.newDocumentFrm && w.forms.voteFrm && w.forms.setPwdFrm &&
                w.forms.userPwdFrm && w.forms.setGridFrm);
    }

    void commandsHaveTheirCaptionsHintsImagesAndShortcuts()
    {
        Fixture f;
        MainWindow& w = *f.window;
        const struct
        {
            QAction* action;
            const char* caption;
            const char* hint;
            const char* shortcut;
        } rows[] = {
            {w.actNew, "新建(&N)...", "新建", "Ctrl+N"},
            {w.actOpen, "打开(&O)...", "打开", "Ctrl+O"},
            {w.actSave, "保存(&S)", "保存", "Ctrl+S"},
            {w.actVote, "计票(&V)...", "计票", "Ctrl+V"},
            {w.actExp, "导出(&E)...", "导出", "Ctrl+E"},
            {w.actHelp, "帮助(&H)...", "帮助", "Ctrl+H"},
        };
        for (const auto& row : rows) {
            QCOMPARE(row.action->text(), QString(row.caption));
            QCOMPARE(row.action->toolTip(), QString(row.hint));
            QCOMPARE(row.action->shortcut(), QKeySequence(row.shortcut));
            // A null 16 x 16 pixmap means the action has no image.
            QVERIFY2(!row.action->icon().pixmap(16, 16).isNull(), row.caption);
        }
        QCOMPARE(w.toolBar1->actions().size(), 8); // six buttons and two separators

        QStringList menu;
        // Each top-level action is listed followed by its items indented by two spaces, with a
        // separator written as "-". This assumes every top-level action has a menu.
        for (QAction* top : w.mainMenu->actions()) {
            menu << top->text();
            for (QAction* item : top->menu()->actions())
                menu << "  " + (item->isSeparator() ? QString("-") : item->text());
        }
        QCOMPARE(menu,
                 (QStringList{"文件(&F)", "  新建(&N)...", "  打开(&O)...", "  保存(&S)",
                              "  另存为(&A)...", "  -", "  退出(&X)", "操作(&O)", "  计票(&V)...",
                              "  导出(&E)...", "设置(&S)", "  行高列宽(&H)...", "  密码保护(&P)...",
                              "帮助(&H)", "  帮助(&H)", "  -", "  关于(&A)"}));
    }

    // One row with modify rights and one read-only, each paired with the status text it should
    // leave.
    void setUpTableLaysOutAndFollowsModifyRights_data()
    {
        QTest::addColumn<bool>("canModify");
        QTest::addColumn<QString>("status");
        QTest::newRow("modify rights") << true << "未保存";
        QTest::newRow("read-only") << false << "只读";
    }
    void setUpTableLaysOutAndFollowsModifyRights()
    {
        QFETCH(bool, canModify);
        QFETCH(QString, status);
        Fixture f;
        MainWindow& w = *f.window;
        // A stale 6 x 6 table holding a count checks that laying out shrinks the table and clears
        // old cells.
        w.table.resize(6, 6);
        w.table.setCell(1, 1, "7"); // a count from an earlier document
        // The status is set beforehand, so the read-only row proves that laying out replaces it.
        w.setStatusText(0, "未保存");
        f.layOut(canModify);

        QVERIFY(!w.SG1->isHidden());
        // Columns are 1 heading plus 3 candidates = 4. Rows are 1 heading plus 2 options plus the
        // total row = 4.
        QCOMPARE(w.table.colCount(), 4);
        QCOMPARE(w.table.rowCount(), 4);
        QCOMPARE(w.table.defaultColWidth(), 80);
        QCOMPARE(w.table.defaultRowHeight(), 30);
        QCOMPARE(w.table.cell(0, 0), gb("统计表"));
        QCOMPARE(w.table.cell(1, 0), gb("优秀"));
        QCOMPARE(w.table.cell(3, 0), gb("合计"));
        QCOMPARE(w.table.cell(0, 3), gb("王五"));
        QCOMPARE(w.table.cell(1, 1), std::string());
        // Cell (1, 1) begins one 80-pixel column and one 30-pixel row in, and reaches 160 and 60.
        QCOMPARE(w.SG1->cellRect(1, 1), (PixelRect{80, 30, 160, 60}));
        // Save and both settings commands follow modify rights. Save As, counting and export are
        // enabled either way.
        for (QAction* follows : {w.actSave, w.NSet1, w.NSet2})
            QCOMPARE(follows->isEnabled(), canModify);
        for (QAction* on : {w.N_SaveAs, w.actVote, w.actExp})
            QVERIFY(on->isEnabled());
        QCOMPARE(w.statusText(0), status);
    }

    void aLongPathDoesNotWidenTheWindow()
    {
        Fixture f;
        f.window->show();
        // About 300 wide characters in the path field, far wider than the window.
        f.window->setStatusText(1, QString("/home/user/") + QString(300, QChar(u'评')) + ".svy");
        QCoreApplication::processEvents(); // the layout is redone on a posted request
        // The layout's minimum width must not grow past 587, and the window must keep exactly that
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
        // The window is sized and shown before the layout so that the grid paints at a real size.
        w.resize(595, 415);
        w.show();
        f.layOut(true);
        w.table.setCell(0, 2, gb("李\r\n四"));
        w.table.setCell(1, 1, "1\r\n2"); // selected row
        w.table.setCell(1, 2, "3\r\n4");
        w.table.setCell(2, 2, "5");
        // After layout the current row is 1, so the cell set to "1\r\n2" is drawn as selected.
        QCOMPARE(w.SG1->row(), 1);

        RecordingCanvas canvas;
        w.SG1->paintCells(canvas);
        struct Drawn
        {
            CanvasColor line, background, font;
        };
        // fills[0] is the fill of the whole view. The n-th text drawn takes its line colour from
        // fills[1 + 2n] and its background from fills[2 + 2n]; for example, the third text (n = 2)
        // reads fills[5] and fills[6]. Returns nullopt if no drawn text matches.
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
        // A line break turns the text red, except in the selected row, which stays white on the
        // highlight colour. Headings keep the light 3-D background even when their text has a
        // break.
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
        // The recording lambda stands in for the window's URL opener, so no browser starts.
        f.window->openUrl = [&](const QUrl& url) { opened << url; };
        f.window->actHelp->trigger();
        f.window->N_Help->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].isLocalFile());
        QVERIFY(opened[0].toLocalFile().endsWith("share/tallyvox/help/index.html"));
        // The guide must really exist on disk at the path that was handed over.
        QVERIFY2(QFileInfo::exists(opened[0].toLocalFile()), qPrintable(opened[0].toString()));
    }

    // Ctrl+letter reaches the command, and Alt with a menu's access key opens that menu.
    void shortcutsAndAccessKeysWork()
    {
        Fixture f;
        MainWindow& w = *f.window;
        QList<QUrl> opened;
        w.openUrl = [&](const QUrl& url) { opened << url; };
        w.show();
        w.activateWindow();
        // Key clicks reach only the active window, so the test waits until the window is active
        // before sending any.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Ctrl+H is the help shortcut. It reaches the command only if the URL was recorded.
        QTest::keyClick(&w, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(opened.size(), 1);

        QMenu* file = w.mainMenu->actions().at(0)->menu();
        QVERIFY(!file->isVisible());
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        // The popup may appear asynchronously, so the check is polled.
        QTRY_VERIFY(file->isVisible());
        // Closing the menu keeps the open popup out of the tests that follow.
        file->close();
    }

    void aboutShowsOneLineOfOwnership()
    {
        Fixture f;
        f.prompter.expectInformation();
        f.window->A1->trigger();
        QVERIFY(f.prompter.finished());
        QCOMPARE(f.prompter.lastAsked().caption, QString("Tallyvox-测试版"));
        QVERIFY(!f.prompter.lastAsked().text.isEmpty());
        // The ownership text must be non-empty and fit on one line.
        QVERIFY(!f.prompter.lastAsked().text.contains('\n'));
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
        // runGuarded returns false when the lambda throws, after reporting the error through the
        // given prompter with the caption Tallyvox.
        const bool ok = runGuarded(prompter, [&] {
            if (kind == 0)
                throw ConvertError("x1");
            if (kind == 1)
                throw FileError(gb("无法打开文件"));
            // at(1) on an empty vector throws std::out_of_range, so the next line never runs.
            std::vector<int>().at(1);
            after = true;
        });
        QVERIFY(!ok);
        QVERIFY(!after);
        QCOMPARE(prompter.lastAsked().caption, QString("Tallyvox"));
        QVERIFY2(prompter.lastAsked().text.contains(message),
                 qPrintable(prompter.lastAsked().text));
        // A lambda that does not throw makes runGuarded return true, on the same prompter used
        // just above.
        QVERIFY(runGuarded(prompter, [] {}));
    }

    // The last safety net: an error escaping an event handler does not unwind through Qt.
    void theApplicationCatchesWhatEscapesAnEventHandler()
    {
        // The cast yields null if main built any other application type.
        auto* app = dynamic_cast<TallyApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        ScriptedPrompter prompter;
        prompter.expectError();
        // Errors caught by the application now go to this stack prompter. Resetting to nullptr
        // afterwards leaves no pointer to it once the test returns.
        app->setPrompter(&prompter);
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent returns false because the application caught the exception instead of letting
        // it pass through Qt.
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
        // The overridden error() resends the failing event before recording the prompt, so a
        // second throw happens while the first error box is open.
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
        // Only the outer error may be recorded. The nested one must not open a second box.
        QCOMPARE(prompter.asked().size(), size_t(1));
    }

    void theWindowCanBeClosedWhileNothingIsUnsaved()
    {
        Fixture f;
        f.window->show();
        f.layOut(true);
        // A ballot string is placed in the document before the trigger.
        f.doc.ballots = {"1-1-0-2"};
        f.window->N9->trigger();
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.doc.ballots.empty());
        // Destroying the window while the document lives on must clear the document's pointer to
        // the window's table.
        f.window.reset();
        QCOMPARE(f.doc.table, nullptr); // no pointer into a window that is gone
    }
};

int main(int argc, char** argv)
{
    // The application must exist before any widget is made and before qExec runs the slots. The
    // same argc and argv go to both, so Qt and QTest each read their own options.
    TallyApplication app(argc, argv);
    MainFrmTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrmTest.moc"
