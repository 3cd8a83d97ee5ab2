#include "ComVar.h"
#include "Gb.h"
#include "Guard.h"
#include "Main.h"
#include "ScriptedPrompter.h"
#include "Startup.h"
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
    Fixture() : window(CreateWindows(prompter, doc)) {}
    void LayOut(bool canModify)
    {
        doc.CanModify = canModify;
        doc.Candidates = {Gb("张三"), Gb("李四"), Gb("王五")};
        doc.Options = {Gb("优秀"), Gb("称职")};
        doc.ColWidth = 80;
        doc.RowHeight = 30;
        window->SetUpTable();
    }

    TSurveyDocument doc;
    ScriptedPrompter prompter;
    std::unique_ptr<TMainFrm> window;
};

// Throws from its event handler, as a faulty command would.
class Thrower : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw Exception(Gb("读取失败"));
        return QObject::event(event);
    }
};
} // namespace

class MainFrmTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutADocument()
    {
        Fixture f;
        TMainFrm& w = *f.window;
        QCOMPARE(w.windowTitle(), QString("Tallyvox"));
        QVERIFY(w.SG1->isHidden());
        QCOMPARE(w.StatusText(0), QString("就绪"));
        QCOMPARE(w.StatusText(1), QString());
        for (QAction* off : {w.ActSave, w.N_SaveAs, w.ActVote, w.ActExp, w.NSet1, w.NSet2})
            QVERIFY2(!off->isEnabled(), qPrintable(off->text()));
        for (QAction* on : {w.ActNew, w.ActOpen, w.ActHelp, w.N9, w.A1, w.N_Help})
            QVERIFY2(on->isEnabled(), qPrintable(on->text()));
        QCOMPARE(w.Table.Cell(0, 0), Gb("统计表"));
        QCOMPARE(w.Table.ColCount(), 2);
        QCOMPARE(w.Table.RowCount(), 2);
        QCOMPARE(f.doc.Table, &w.Table);
        QVERIFY(!f.doc.Modified);
        QVERIFY(w.SG1->Options() & StringGrid::goRowSelect);
        QVERIFY(!w.SG1->DefaultDrawing());

        // The dialogs exist once each, created in this order.
        QStringList captions;
        for (QObject* child : w.children())
            if (auto* dialog = qobject_cast<QDialog*>(child))
                captions << dialog->windowTitle();
        QCOMPARE(captions,
                 (QStringList{"新建文档", "统计票数", "密码保护", "请输入密码", "单元格设置"}));
        QVERIFY(w.Forms.NewDocumentFrm && w.Forms.VoteFrm && w.Forms.SetPwdFrm &&
                w.Forms.UserPwdFrm && w.Forms.SetGridFrm);
    }

    void commandsHaveTheirCaptionsHintsImagesAndShortcuts()
    {
        Fixture f;
        TMainFrm& w = *f.window;
        const struct
        {
            QAction* action;
            const char* caption;
            const char* hint;
            const char* shortcut;
        } rows[] = {
            {w.ActNew, "新建(&N)...", "新建", "Ctrl+N"},
            {w.ActOpen, "打开(&O)...", "打开", "Ctrl+O"},
            {w.ActSave, "保存(&S)", "保存", "Ctrl+S"},
            {w.ActVote, "计票(&V)...", "计票", "Ctrl+V"},
            {w.ActExp, "导出(&E)...", "导出", "Ctrl+E"},
            {w.ActHelp, "帮助(&H)...", "帮助", "Ctrl+H"},
        };
        for (const auto& row : rows) {
            QCOMPARE(row.action->text(), QString(row.caption));
            QCOMPARE(row.action->toolTip(), QString(row.hint));
            QCOMPARE(row.action->shortcut(), QKeySequence(row.shortcut));
            QVERIFY2(!row.action->icon().pixmap(16, 16).isNull(), row.caption);
        }
        QCOMPARE(w.ToolBar1->actions().size(), 8); // six buttons and two separators

        QStringList menu;
        for (QAction* top : w.MainMenu->actions()) {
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
        TMainFrm& w = *f.window;
        w.Table.Resize(6, 6);
        w.Table.SetCell(1, 1, "7"); // a count from an earlier document
        w.SetStatusText(0, "未保存");
        f.LayOut(canModify);

        QVERIFY(!w.SG1->isHidden());
        QCOMPARE(w.Table.ColCount(), 4);
        QCOMPARE(w.Table.RowCount(), 4);
        QCOMPARE(w.Table.DefaultColWidth(), 80);
        QCOMPARE(w.Table.DefaultRowHeight(), 30);
        QCOMPARE(w.Table.Cell(0, 0), Gb("统计表"));
        QCOMPARE(w.Table.Cell(1, 0), Gb("优秀"));
        QCOMPARE(w.Table.Cell(3, 0), Gb("合计"));
        QCOMPARE(w.Table.Cell(0, 3), Gb("王五"));
        QCOMPARE(w.Table.Cell(1, 1), std::string());
        QCOMPARE(w.SG1->CellRect(1, 1), (TRect{80, 30, 160, 60}));
        for (QAction* follows : {w.ActSave, w.NSet1, w.NSet2})
            QCOMPARE(follows->isEnabled(), canModify);
        for (QAction* on : {w.N_SaveAs, w.ActVote, w.ActExp})
            QVERIFY(on->isEnabled());
        QCOMPARE(w.StatusText(0), status);
    }

    void aLongPathDoesNotWidenTheWindow()
    {
        Fixture f;
        f.window->show();
        f.window->SetStatusText(1, QString("/home/user/") + QString(300, QChar(u'评')) + ".svy");
        QCoreApplication::processEvents(); // the layout is redone on a posted request
        QVERIFY(f.window->layout()->minimumSize().width() <= 587);
        QCOMPARE(f.window->width(), 587);
    }

    // Headings on the light 3-D colour, counts on the window colour, line breaks in red, and
    // the selected row white on the highlight colour; every cell inside black lines.
    void cellsAreDrawnInTheirColours()
    {
        Fixture f;
        TMainFrm& w = *f.window;
        w.resize(595, 415);
        w.show();
        f.LayOut(true);
        w.Table.SetCell(0, 2, Gb("李\r\n四"));
        w.Table.SetCell(1, 1, "1\r\n2"); // selected row
        w.Table.SetCell(1, 2, "3\r\n4");
        w.Table.SetCell(2, 2, "5");
        QCOMPARE(w.SG1->Row(), 1);

        RecordingCanvas canvas;
        w.SG1->PaintCells(canvas);
        struct Drawn
        {
            TColor line, background, font;
        };
        auto find = [&](const std::string& text) -> std::optional<Drawn> {
            // Each cell fills its lines, then its background, then draws its text.
            size_t fill = 1; // after the fill of the whole view
            for (const auto& drawn : canvas.texts) {
                if (drawn.Text == text)
                    return Drawn{canvas.fills[fill].Color, canvas.fills[fill + 1].Color,
                                 drawn.Color};
                fill += 2;
            }
            return std::nullopt;
        };
        const struct
        {
            std::string text;
            TColor background, font;
        } rows[] = {
            {Gb("统计表"), cl3DLight, clWindowText},
            {Gb("优秀"), cl3DLight, clWindowText},
            {Gb("李\r\n四"), cl3DLight, clRed},
            {"1\r\n2", clHighlight, clWhite},
            {"3\r\n4", clWindow, clRed},
            {"5", clWindow, clWindowText},
        };
        for (const auto& row : rows) {
            const auto drawn = find(row.text);
            QVERIFY2(drawn, row.text.c_str());
            QCOMPARE(drawn->line, clBlack);
            QCOMPARE(drawn->background, row.background);
            QCOMPARE(drawn->font, row.font);
        }
    }

    void helpHandsTheShippedGuideToTheSystem()
    {
        Fixture f;
        QList<QUrl> opened;
        f.window->OpenUrl = [&](const QUrl& url) { opened << url; };
        f.window->ActHelp->trigger();
        f.window->N_Help->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].isLocalFile());
        QVERIFY(opened[0].toLocalFile().endsWith("share/tallyvox/help/index.html"));
        QVERIFY2(QFileInfo::exists(opened[0].toLocalFile()), qPrintable(opened[0].toString()));
    }

    // Ctrl+letter reaches the command, and Alt with a menu's access key opens that menu.
    void shortcutsAndAccessKeysWork()
    {
        Fixture f;
        TMainFrm& w = *f.window;
        QList<QUrl> opened;
        w.OpenUrl = [&](const QUrl& url) { opened << url; };
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(opened.size(), 1);

        QMenu* file = w.MainMenu->actions().at(0)->menu();
        QVERIFY(!file->isVisible());
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        file->close();
    }

    void aboutShowsOneLineOfOwnership()
    {
        Fixture f;
        f.prompter.ExpectInformation();
        f.window->A1->trigger();
        QVERIFY(f.prompter.Finished());
        QCOMPARE(f.prompter.LastAsked().caption, QString("Tallyvox-测试版"));
        QVERIFY(!f.prompter.LastAsked().text.isEmpty());
        QVERIFY(!f.prompter.LastAsked().text.contains('\n'));
    }

    void errorsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("conversion error") << 0 << "'x1' is not a valid integer value";
        QTest::newRow("GB18030 message") << 1 << "无法打开文件";
        QTest::newRow("standard library error") << 2 << "vector";
    }
    void errorsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        prompter.ExpectError();
        bool after = false;
        const bool ok = RunGuarded(prompter, [&] {
            if (kind == 0)
                throw EConvertError("x1");
            if (kind == 1)
                throw EFileError(Gb("无法打开文件"));
            std::vector<int>().at(1);
            after = true;
        });
        QVERIFY(!ok);
        QVERIFY(!after);
        QCOMPARE(prompter.LastAsked().caption, QString("Tallyvox"));
        QVERIFY2(prompter.LastAsked().text.contains(message),
                 qPrintable(prompter.LastAsked().text));
        QVERIFY(RunGuarded(prompter, [] {}));
    }

    // The last safety net: an error escaping an event handler does not unwind through Qt.
    void theApplicationCatchesWhatEscapesAnEventHandler()
    {
        auto* app = dynamic_cast<TallyApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        ScriptedPrompter prompter;
        prompter.ExpectError();
        app->SetPrompter(&prompter);
        Thrower thrower;
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        app->SetPrompter(nullptr);
        QVERIFY(prompter.Finished());
        QCOMPARE(prompter.LastAsked().text, QString("读取失败"));
    }

    // A handler that fails again while its error box is open (say, on every repaint) gets one
    // box, not a box inside a box.
    void anErrorWhileAnErrorBoxIsOpenOpensNoSecondBox()
    {
        auto* app = dynamic_cast<TallyApplication*>(QCoreApplication::instance());
        Thrower thrower;
        struct Repainting : ScriptedPrompter
        {
            Thrower* source = nullptr;
            void Error(const QString& text, const QString& caption) override
            {
                QEvent again(QEvent::User);
                QCoreApplication::sendEvent(source, &again);
                ScriptedPrompter::Error(text, caption);
            }
        } prompter;
        prompter.source = &thrower;
        prompter.ExpectError();
        app->SetPrompter(&prompter);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        app->SetPrompter(nullptr);
        QCOMPARE(prompter.Asked().size(), size_t(1));
    }

    void theWindowCanBeClosedWhileNothingIsUnsaved()
    {
        Fixture f;
        f.window->show();
        f.LayOut(true);
        f.doc.Ballots = {"1-1-0-2"};
        f.window->N9->trigger();
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.doc.Ballots.empty());
        f.window.reset();
        QCOMPARE(f.doc.Table, nullptr); // no pointer into a window that is gone
    }
};

int main(int argc, char** argv)
{
    TallyApplication app(argc, argv);
    MainFrmTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrmTest.moc"
