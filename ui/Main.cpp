/*
 * The main window of the tally program: a menu band and a tool bar built from one set of QActions,
 * a grey panel holding the owner-drawn tally grid, and a status bar of two panels (state and file
 * path). It works on a document held by reference and owns the grid's model Table, which it
 * registers in the document on creation and removes on destruction. Every action runs through
 * Guarded, so an exception ends only that command, shown in an error box. New, open, close and
 * both saves go through SaveChanges, which asks about unsaved changes and picks a file name when
 * there is none. Dialogs run through function members set in the constructor.
 */
#include "Main.h"

#include "Charset.h"
#include "FileOp.h"
#include "Guard.h"
#include "NewDoc.h"
#include "PasswordStep.h"
#include "Prompter.h"
#include "SetGrid.h"
#include "SetPwd.h"
#include "StringGrid.h"
#include "UserPwd.h"
#include "Vote.h"
#include "uStrGridOp.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kAboutCaption = QStringLiteral("Tallyvox-测试版");
const QString kAboutText = QStringLiteral("Tallyvox 的版权归其开发者所有，保留一切权利。");
const QString kUnexpectedFormat = QStringLiteral("非预期的文件格式！");

// Paths are kept as the bytes the system takes; the window shows them decoded.
QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The inverse of PathText, used on chosen file names before they are kept in Doc.FileName.
std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
} // namespace

TMainFrm::TMainFrm(Prompter& prompter, TSurveyDocument& doc, QWidget* parent)
    : QMainWindow(parent), Doc(doc), Prompt(prompter)
{
    setWindowTitle(kAppTitle);
    setContextMenuPolicy(Qt::PreventContextMenu); // the bands cannot be hidden
    // 595 x 415 outside, with the usual frame and title bar, as the ballot window reckons it.
    resize(587, 381);
    // The ways to open an address, run a dialog and show the password prompt, set before any
    // action can run.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ShowModal = [](QDialog& dialog) { return dialog.exec(); };
    ShowPasswordPrompt = [](TUserPwdFrm& prompt) { prompt.exec(); };
    // Survey save and open choosers start alike; each remembers its own last file chosen. SD2 is
    // the CSV export chooser.
    SD1 = {QStringLiteral("问卷调查统计文件（*.SVY）|*.svy"), QStringLiteral("svy"), {}};
    OD1 = SD1;
    SD2 = {QStringLiteral("逗号分隔（*.CSV）|*.csv"), QStringLiteral("csv"), {}};
    // Actions first, as the bands add them; the client area before FormCreate, which prepares SG1.
    CreateActions();
    CreateBands();
    CreateClientArea();
    CreateStatusBar();
    FormCreate();
}

TMainFrm::~TMainFrm()
{
    // The table dies with the window; the document must not keep pointing at it.
    if (Doc.Table == &Table)
        Doc.Table = nullptr;
}

QAction* TMainFrm::MakeAction(const QString& caption, const QString& hint, const QString& image,
                              QKeySequence shortcut, void (TMainFrm::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setToolTip(hint);
    // Menu-only actions pass no image and get no icon.
    if (!image.isEmpty())
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(image)));
    action->setShortcut(shortcut);
    // A failing handler shows an error box and leaves the window open.
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

void TMainFrm::CreateActions()
{
    ActNew =
        MakeAction("新建(&N)...", "新建", "new", QKeySequence("Ctrl+N"), &TMainFrm::ActNewExecute);
    ActOpen = MakeAction("打开(&O)...", "打开", "open", QKeySequence("Ctrl+O"),
                         &TMainFrm::ActOpenExecute);
    ActSave =
        MakeAction("保存(&S)", "保存", "save", QKeySequence("Ctrl+S"), &TMainFrm::ActSaveExecute);
    ActVote = MakeAction("计票(&V)...", "计票", "vote", QKeySequence("Ctrl+V"),
                         &TMainFrm::ActVoteExecute);
    ActExp = MakeAction("导出(&E)...", "导出", "export", QKeySequence("Ctrl+E"),
                        &TMainFrm::ActExpExecute);
    ActHelp = MakeAction("帮助(&H)...", "帮助", "help", QKeySequence("Ctrl+H"),
                         &TMainFrm::ActHelpExecute);
    N_SaveAs = MakeAction("另存为(&A)...", {}, {}, {}, &TMainFrm::N_SaveAsClick);
    N9 = MakeAction("退出(&X)", {}, {}, {}, &TMainFrm::N9Click);
    NSet1 = MakeAction("行高列宽(&H)...", {}, {}, {}, &TMainFrm::NSet1Click);
    NSet2 = MakeAction("密码保护(&P)...", {}, {}, {}, &TMainFrm::NSet2Click);
    N_Help = MakeAction("帮助(&H)", {}, {}, {}, &TMainFrm::ActHelpExecute);
    A1 = MakeAction("关于(&A)", {}, {}, {}, &TMainFrm::A1Click);
    // These stay off until SetUpTable shows a document.
    for (QAction* action : {ActSave, ActVote, ActExp, N_SaveAs, NSet1, NSet2})
        action->setEnabled(false);
    // Shortcuts work whichever band shows the action.
    addActions({ActNew, ActOpen, ActSave, ActVote, ActExp, ActHelp});
}

void TMainFrm::CreateBands()
{
    MenuBand = new QToolBar(this);
    MenuBand->setObjectName("MenuBand");
    MenuBand->setMovable(false);
    MenuBand->setFloatable(false);
    MenuBand->setMinimumHeight(20);
    MainMenu = new QMenuBar(MenuBand);
    // Kept inside the window even on desktops that have a global menu bar.
    MainMenu->setNativeMenuBar(false);
    // Captioned buttons 55 wide, as a flat tool bar shows them.
    MainMenu->setStyleSheet(
        "QMenuBar { background: transparent; border: none; }"
        "QMenuBar::item { min-width: 47px; padding: 2px 4px; background: transparent; }"
        "QMenuBar::item:selected { background: palette(highlight); color: "
        "palette(highlighted-text); }");

    QMenu* file = MainMenu->addMenu("文件(&F)");
    file->addActions({ActNew, ActOpen, ActSave, N_SaveAs});
    file->addSeparator();
    file->addAction(N9);
    MainMenu->addMenu("操作(&O)")->addActions({ActVote, ActExp});
    MainMenu->addMenu("设置(&S)")->addActions({NSet1, NSet2});
    QMenu* help = MainMenu->addMenu("帮助(&H)");
    help->addAction(N_Help);
    help->addSeparator();
    help->addAction(A1);
    MenuBand->addWidget(MainMenu);
    addToolBar(Qt::TopToolBarArea, MenuBand);
    // The break puts the icon tool bar on its own row below the menu band.
    addToolBarBreak(Qt::TopToolBarArea);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setMinimumHeight(22);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addActions({ActNew, ActOpen, ActSave});
    ToolBar1->addSeparator();
    ToolBar1->addActions({ActVote, ActExp});
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActHelp);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
}

void TMainFrm::CreateClientArea()
{
    auto* panel = new QFrame(this);
    panel->setObjectName("ClientPanel");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    panel->setPalette(grey);

    SG1 = new StringGrid(panel);
    SG1->setObjectName("SG1");
    SG1->SetFixedColor(cl3DLight);
    // A click selects and highlights the whole row.
    SG1->SetOptions(SG1->Options() | StringGrid::goRowSelect);
    SG1->SetModel(&Table);
    SG1->OnDrawCell = [this](int col, int row, const TRect& rect, bool selected) {
        SG1DrawCell(col, row, rect, selected);
    };
    // Hidden until SetUpTable lays out a document.
    SG1->hide();

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(SG1);
    setCentralWidget(panel);
}

void TMainFrm::CreateStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName("SB1");
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        SB1Panel[i] = new QLabel(bar);
        SB1Panel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // Panel 0 shows the state ("就绪", "未保存", "已保存", "只读"), panel 1 the file's path or name.
    SB1Panel[0]->setFixedWidth(100);
    SB1Panel[0]->setAlignment(Qt::AlignCenter);
    SB1Panel[0]->setText("就绪");
    // A long path is cut off at the window's edge instead of widening the window.
    SB1Panel[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(SB1Panel[0]);
    bar->addWidget(SB1Panel[1], 1);
    // 19 pixels fit a 12-pixel font; a taller fallback font gets the room its panels need
    // (the bar keeps 3 pixels above them and 2 below).
    bar->setMinimumHeight(std::max(19, SB1Panel[0]->sizeHint().height() + 5));
    setStatusBar(bar);
}

// Empties the document, marks it unmodified and points it at this window's table; the corner cell
// gets kCornerText.
void TMainFrm::FormCreate()
{
    PrepareGrid(*SG1);
    Table.SetCell(0, 0, std::string(kCornerText));
    Doc.Modified = false;
    Doc.FileName.clear();
    Doc.Ballots.clear();
    Doc.Candidates.clear();
    Doc.Options.clear();
    Doc.Table = &Table;
}

QString TMainFrm::StatusText(int panel) const
{
    // panel must be 0 or 1, the two labels made in CreateStatusBar.
    return SB1Panel[panel]->text();
}

void TMainFrm::SetStatusText(int panel, const QString& text)
{
    SB1Panel[panel]->setText(text);
}

bool TMainFrm::Guarded(const std::function<void()>& command)
{
    return RunGuarded(Prompt, command);
}

// Fixed cells take the fixed colour; a cell holding CR LF is drawn red; a selected cell is white
// on the highlight colour whatever it held. Lines are one black pixel and text is centred both
// ways.
void TMainFrm::SG1DrawCell(int col, int row, const TRect& rect, bool selected)
{
    TColor fontColor = SG1->FontColor();
    TColor background =
        (col < SG1->FixedCols() || row < SG1->FixedRows()) ? SG1->FixedColor() : SG1->Color();
    if (SG1->Cells(col, row).find("\r\n") != std::string::npos)
        fontColor = clRed;
    if (selected) {
        fontColor = clWhite;
        background = clHighlight;
    }
    DrawCellText(*SG1, col, row, rect, 1, clBlack, background, fontColor, SG1->FontSize(),
                 SG1->FontStyle(), DT_CENTER, DT_VCENTER);
}

void TMainFrm::SetUpTable()
{
    LayOutTallyTable(Table, Doc.Candidates, Doc.Options, Doc.ColWidth, Doc.RowHeight);
    SG1->Refresh();
    SG1->show();
    // Save and both settings need modify rights; Save As, counting and export only need a document
    // shown. "只读" is the only state this sets; otherwise panel 0 keeps what the caller left.
    for (QAction* action : {ActSave, NSet1, NSet2})
        action->setEnabled(Doc.CanModify);
    for (QAction* action : {N_SaveAs, ActVote, ActExp})
        action->setEnabled(true);
    if (!Doc.CanModify)
        SetStatusText(0, "只读");
}

QUrl TMainFrm::HelpPageUrl()
{
    // Installed as PREFIX/share/tallyvox/help beside PREFIX/bin; the build tree mirrors that.
    const QDir bin(QCoreApplication::applicationDirPath());
    // With the program in /usr/bin this gives /usr/share/tallyvox/help/index.html.
    return QUrl::fromLocalFile(
        QFileInfo(bin.filePath("../share/tallyvox/help/index.html")).absoluteFilePath());
}

void TMainFrm::ActHelpExecute()
{
    OpenUrl(HelpPageUrl());
}

void TMainFrm::A1Click()
{
    Prompt.Information(kAboutCaption, kAboutText);
}

void TMainFrm::N9Click()
{
    close();
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // An error while saving keeps the window, and the unsaved document, open.
    if (!Guarded([&] { FormClose(canClose); }))
        canClose = false;
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// The lists are emptied only once SaveChanges has let the window close.
void TMainFrm::FormClose(bool& canClose)
{
    canClose = SaveChanges(true);
    if (!canClose)
        return;
    Doc.Ballots.clear();
    Doc.Candidates.clear();
    Doc.Options.clear();
}

// Answers true when nothing needs saving, when the user answers No, or after a save; false on
// Cancel or when the file chooser is dismissed. With ask false, as for Save and Save As, no
// question is asked.
bool TMainFrm::SaveChanges(bool ask)
{
    // A read-only document is never saved or asked about here.
    if (!Doc.Modified || !Doc.CanModify)
        return true;
    if (ask) {
        const QString name =
            Doc.FileName.empty() ? QStringLiteral("未命名") : PathText(Doc.FileName);
        const Answer answer =
            Prompt.AskYesNoCancel(QStringLiteral("文档 ") + name +
                                  QStringLiteral(" 的内容已经改变。\r\n想要保存文档吗？"));
        if (answer == Answer::Cancel)
            return false;
        if (answer == Answer::No)
            return true;
    }
    if (Doc.FileName.empty()) {
        const std::optional<QString> chosen = Prompt.SaveFileName(SD1);
        if (!chosen)
            return false;
        // The chosen name is kept so the next save chooser starts from it.
        SD1.FileName = *chosen;
        Doc.FileName = PathBytes(*chosen);
    }
    // Should writing throw, Modified stays set and the status panels are unchanged; Guarded
    // reports the error.
    SaveSurveyFile(Doc);
    Doc.Modified = false;
    SetStatusText(0, QStringLiteral("已保存"));
    SetStatusText(1, PathText(Doc.FileName));
    return true;
}

void TMainFrm::ActNewExecute()
{
    if (!SaveChanges(true))
        return;
    // On OK the dialog has refilled Candidates and Options.
    if (ShowModal(*Forms.NewDocumentFrm) != QDialog::Accepted)
        return;
    // Reached only on OK; a cancelled dialog leaves the shown document as it was.
    ResetDocument(Doc);
    SetUpTable();
    SetStatusText(0, QStringLiteral("未保存"));
    SetStatusText(1, QStringLiteral("未命名文档"));
}

void TMainFrm::ActOpenExecute()
{
    if (!SaveChanges(true))
        return;
    const std::optional<QString> chosen = Prompt.OpenFileName(OD1);
    if (!chosen)
        return;
    OD1.FileName = *chosen;
    const std::string path = PathBytes(*chosen);

    // Nothing of the shown document changes until the file has passed every check.
    std::string openPassword;
    std::string modifyPassword;
    // The passwords stored in the file are read first; a file that cannot yield them is not a
    // survey file.
    if (!ReadFilePasswords(path, openPassword, modifyPassword))
        return Prompt.Error(kUnexpectedFormat);
    TWindowPasswordAsker asker(Prompt, *Forms.UserPwdFrm);
    asker.ShowPrompt = ShowPasswordPrompt;
    // Decides whether to go on and whether the user gets modify rights; asking goes through the
    // user-password window.
    const PasswordStepResult step = RunPasswordStep(openPassword, modifyPassword, asker);
    if (!step.GoOn)
        return;
    if (!VerifySurveyFile(path, openPassword, modifyPassword))
        return Prompt.Error(kUnexpectedFormat);
    // The reader leaves the document alone when it fails, so the rights are taken over after it.
    LoadSurveyFile(path, openPassword, modifyPassword, Doc);
    Doc.CanModify = step.ModifyRights;
    SetUpTable(); // shows "只读" without modify rights
    // With modify rights the document is just as it stands in its file; the panel would
    // otherwise keep whatever the previous document showed, "只读" included.
    if (Doc.CanModify)
        SetStatusText(0, QStringLiteral("已保存"));
    // Before counting, which a damaged ballot can stop: the panel names the document shown.
    SetStatusText(1, PathText(Doc.FileName));
    CountBallots(Doc);
    // Redrawn after counting so the grid shows the new counts.
    SG1->Refresh();
}

void TMainFrm::ActSaveExecute()
{
    // Saves without asking; a new document still goes through the file chooser.
    SaveChanges(false);
}

void TMainFrm::N_SaveAsClick()
{
    const std::string fileName = Doc.FileName;
    const bool modified = Doc.Modified;
    const bool canModify = Doc.CanModify;
    // Made to look new, the document goes through the save dialog; a read-only one is written as
    // a copy and stays read-only.
    Doc.FileName.clear();
    Doc.Modified = true;
    Doc.CanModify = true;
    bool saved = false;
    // The rights are put back on every path, including when saving throws.
    try {
        saved = SaveChanges(false);
    } catch (...) {
        Doc.CanModify = canModify;
        throw;
    }
    // Cancelled: the old name and modified flag come back. Saved: the document now carries the new
    // name and is unmodified.
    if (!saved) {
        Doc.FileName = fileName;
        Doc.Modified = modified;
    }
    Doc.CanModify = canModify;
}

void TMainFrm::ActVoteExecute()
{
    ShowModal(*Forms.VoteFrm);
    if (Doc.Modified)
        SetStatusText(0, QStringLiteral("未保存"));
    // The vote dialog flags stale counts; they are counted again and the grid redrawn.
    if (Doc.TallyStale) {
        CountBallots(Doc);
        SG1->Refresh(); // the grid shows the new counts
    }
}

void TMainFrm::ActExpExecute()
{
    const std::optional<QString> chosen = Prompt.SaveFileName(SD2);
    if (!chosen)
        return;
    SD2.FileName = *chosen;
    // The grid is written as shown, counts included.
    ExportGridToCsv(*SG1, PathBytes(*chosen));
}

void TMainFrm::NSet1Click()
{
    TSetGridFrm& frm = *Forms.SetGridFrm;
    frm.SE1->setValue(Doc.ColWidth);
    frm.SE2->setValue(Doc.RowHeight);
    if (ShowModal(frm) != QDialog::Accepted)
        return;
    // Marked modified on OK even when the values were left unchanged.
    Doc.Modified = true;
    Doc.ColWidth = frm.SE1->Value();
    Doc.RowHeight = frm.SE2->Value();
    Table.SetDefaultColWidth(Doc.ColWidth);
    Table.SetDefaultRowHeight(Doc.RowHeight);
    SG1->Refresh();
    SetStatusText(0, QStringLiteral("未保存"));
}

void TMainFrm::NSet2Click()
{
    TSetPwdFrm& frm = *Forms.SetPwdFrm;
    // The dialog's messages reach the user through this window's prompter.
    frm.Tell = [this](const QString& message) { Prompt.Message(message); };
    if (ShowModal(frm) != QDialog::Accepted)
        return;
    // On OK both passwords are replaced and take effect with the next save.
    Doc.OpenPassword = frm.OpenPassword();
    Doc.ModifyPassword = frm.ModifyPassword();
    Doc.Modified = true;
    SetStatusText(0, QStringLiteral("未保存"));
}
