#include "MainWindow.h"

#include "BallotLedger.h"
#include "BallotSheet.h"
#include "BallotSheetsDialog.h"
#include "BallotSheetsPreview.h"
#include "BallotTrail.h"
#include "BallotWindow.h"
#include "Charset.h"
#include "CheckSummaryDialog.h"
#include "CompareDialog.h"
#include "Counting.h"
#include "Csv.h"
#include "GridMetricsDialog.h"
#include "GridPainting.h"
#include "GroupReportDialog.h"
#include "Guard.h"
#include "HelpWindow.h"
#include "NewSurveyDialog.h"
#include "PasswordPrompt.h"
#include "PasswordStep.h"
#include "PasswordsDialog.h"
#include "RecentFiles.h"
#include "Rechecker.h"
#include "ReportPrinter.h"
#include "ScanLedger.h"
#include "ScanProgressDialog.h"
#include "ScanReview.h"
#include "ScanReviewDialog.h"
#include "ScanSourcesDialog.h"
#include "SheetCodes.h"
#include "StringGrid.h"
#include "SurveyCompare.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveyFolder.h"
#include "SurveyMerge.h"
#include "SurveyOpening.h"
#include "SurveySheets.h"
#include "TallyReport.h"
#include "TallyWorkbook.h"
#include "Version.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
const QString kAboutCaption = QStringLiteral("Tallyvox-测试版");
const QString kAboutOwner = QStringLiteral("Tallyvox 的版权归其开发者所有，保留一切权利。");

QString fromGb(const std::string& text)
{
    return QString::fromStdString(gb18030ToUtf8(text));
}

// Paths are kept as the bytes the system takes; the window shows them decoded.
QString pathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string pathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString unexpectedFormatText()
{
    return QString::fromStdString(gb18030ToUtf8(kUnexpectedFormatMessage));
}

} // namespace

// Recovery journals live in the user's data folder, never beside the user's files:
// ~/.local/share/Tallyvox/recovery, named without the organization so that journals kept by
// earlier versions are still found.
std::string recoveryJournalFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? std::string()
                          : pathBytes(QDir(data).filePath(QStringLiteral("Tallyvox/recovery")));
}

QString documentStateText(DocumentState state)
{
    switch (state) {
    case DocumentState::Ready:
        return QStringLiteral("就绪");
    case DocumentState::Unsaved:
        return QStringLiteral("未保存");
    case DocumentState::Saved:
        return QStringLiteral("已保存");
    case DocumentState::ReadOnly:
        return QStringLiteral("只读");
    }
    return {};
}

MainWindow::MainWindow(SurveySession& session, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), session_(session), prompter_(prompter),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setWindowTitle(kAppTitle);
    setContextMenuPolicy(Qt::PreventContextMenu); // the bands cannot be hidden
    // 595 x 415 outside, with the usual frame and title bar, as the ballot window reckons it.
    resize(587, 381);
    saveDialogOptions_ = {
        QStringLiteral("问卷调查统计文件（*.SVY）|*.svy"), QStringLiteral("svy"), {}};
    openDialogOptions_ = saveDialogOptions_;
    // The first filter writes byte for byte what the export always wrote.
    exportDialogOptions_ = {QStringLiteral("逗号分隔（*.CSV），GB18030（GBK）|*.csv|"
                                           "逗号分隔（*.CSV），UTF-8（带 BOM）|*.csv|"
                                           "Excel 工作簿（*.XLSX）|*.xlsx"),
                            QStringLiteral("csv"),
                            {}};
    otherSurveyDialogOptions_ = saveDialogOptions_;
    scanDialogOptions_ = {
        QStringLiteral(
            "扫描的选票（*.png *.jpg *.tif *.pdf）|*.png *.jpg *.jpeg *.tif *.tiff *.pdf"),
        {},
        {}};
    createActions();
    createBands();
    createClientArea();
    createStatusBar();
    checkAction_->setEnabled(false);

    // The dialogs belong to the window and die with it; they are made once, in this order.
    newSurveyDialog_ = new NewSurveyDialog(prompter_, this);
    ballotWindow_ = new BallotWindow(prompter_, session_, this);
    passwordsDialog_ = new PasswordsDialog(prompter_, this);
    passwordPrompt_ = new PasswordPrompt(this);
    gridMetricsDialog_ = new GridMetricsDialog(this);
    compareDialog_ = new CompareDialog(this);
    checkSummaryDialog_ = new CheckSummaryDialog(this);
    reportPrinter_ = new ReportPrinter(prompter_, this);
    rechecker_ = new Rechecker(prompter_, this);
    groupReportDialog_ = new GroupReportDialog(prompter_, this);
    ballotSheetsDialog_ = new BallotSheetsDialog(this);
    scanSourcesDialog_ = new ScanSourcesDialog(prompter_, scanDialogOptions_, this);
    subscription_ = session_.listen([this](const SurveyChange& change) { surveyChanged(change); });
}

MainWindow::~MainWindow()
{
    // The program ends only once the window has closed, saved or with the user's leave not to
    // save, so the journal goes with it. A crash, a kill or a power cut never gets here.
    subscription_.reset();
    session_.discardJournal();
}

void MainWindow::setUrlOpener(UrlOpener opener)
{
    openUrl_ = std::move(opener);
}

void MainWindow::setSettings(QSettings* settings)
{
    recentFiles_ = settings ? std::make_unique<RecentFiles>(*settings) : nullptr;
    updateRecentMenu();
}

QAction* MainWindow::makeAction(const QString& caption, const char* name, const QString& hint,
                                const QString& image, QKeySequence shortcut,
                                void (MainWindow::*command)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    if (!image.isEmpty())
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(image)));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this,
            [this, command] { guarded([this, command] { (this->*command)(); }); });
    return action;
}

void MainWindow::createActions()
{
    newAction_ = makeAction("新建(&N)...", "newAction", "新建", "new", QKeySequence("Ctrl+N"),
                            &MainWindow::newSurvey);
    openAction_ = makeAction("打开(&O)...", "openAction", "打开", "open", QKeySequence("Ctrl+O"),
                             &MainWindow::open);
    saveAction_ = makeAction("保存(&S)", "saveAction", "保存", "save", QKeySequence("Ctrl+S"),
                             &MainWindow::save);
    ballotsAction_ = makeAction("计票(&V)...", "ballotsAction", "计票", "vote",
                                QKeySequence("Ctrl+V"), &MainWindow::editBallots);
    scanAction_ = makeAction("扫描录入(&S)...", "scanAction", {}, {}, {}, &MainWindow::scanSheets);
    checkAction_ =
        makeAction("核对选票(&K)", "checkAction", "核对选票", {}, {}, &MainWindow::checkBallots);
    recheckAction_ = makeAction("抽样复核(&R)...", "recheckAction", "抽样复核", {}, {},
                                &MainWindow::recheckBallots);
    clerkRatesAction_ = makeAction("录入员差错率(&L)...", "clerkRatesAction", {}, {}, {},
                                   &MainWindow::showClerkRates);
    exportAction_ = makeAction("导出(&E)...", "exportAction", "导出", "export",
                               QKeySequence("Ctrl+E"), &MainWindow::exportCsv);
    helpAction_ = makeAction("帮助(&H)...", "helpAction", "帮助", "help", QKeySequence("Ctrl+H"),
                             &MainWindow::showHelp);
    saveAsAction_ = makeAction("另存为(&A)...", "saveAsAction", {}, {}, {}, &MainWindow::saveAs);
    ballotSheetsAction_ = makeAction("打印选票(&B)...", "ballotSheetsAction", {}, {}, {},
                                     &MainWindow::printBallotSheets);
    gridMetricsAction_ = makeAction("行高列宽(&H)...", "gridMetricsAction", {}, {}, {},
                                    &MainWindow::editGridMetrics);
    passwordsAction_ =
        makeAction("密码保护(&P)...", "passwordsAction", {}, {}, {}, &MainWindow::editPasswords);
    helpMenuAction_ = makeAction("帮助(&H)", "helpMenuAction", {}, {}, {}, &MainWindow::showHelp);
    helpInsideAction_ = makeAction("在程序中查看帮助", "helpInsideAction", {}, {},
                                   QKeySequence(Qt::Key_F1), &MainWindow::showHelpInside);
    printReportAction_ = makeAction("打印报告(&P)...", "printReportAction", "打印报告", {},
                                    QKeySequence("Ctrl+P"), &MainWindow::printReport);
    exportPdfAction_ = makeAction("导出 PDF 报告...", "exportPdfAction", "导出 PDF 报告", {}, {},
                                  &MainWindow::exportPdfReport);
    groupReportAction_ = makeAction("分组汇总报告(&G)...", "groupReportAction", {}, {}, {},
                                    &MainWindow::groupReport);
    aboutAction_ = makeAction("关于(&A)", "aboutAction", {}, {}, {}, &MainWindow::about);
    mergeAction_ =
        makeAction("合并选票(&M)...", "mergeAction", {}, {}, {}, &MainWindow::mergeBallots);
    compareAction_ =
        makeAction("比对文件(&C)...", "compareAction", {}, {}, {}, &MainWindow::compareFile);
    exitAction_ = new QAction("退出(&X)", this);
    exitAction_->setObjectName("exitAction");
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);
    for (QAction* action :
         {saveAction_, ballotsAction_, checkAction_, recheckAction_, clerkRatesAction_,
          exportAction_, saveAsAction_, gridMetricsAction_, passwordsAction_, mergeAction_,
          compareAction_, printReportAction_, exportPdfAction_, ballotSheetsAction_, scanAction_})
        action->setEnabled(false);
    // Shortcuts work whichever band shows the action.
    addActions({newAction_, openAction_, saveAction_, ballotsAction_, exportAction_, helpAction_,
                helpInsideAction_, printReportAction_});
}

void MainWindow::createBands()
{
    auto* menuBand = new QToolBar(this);
    menuBand->setObjectName("menuBand");
    menuBand->setMovable(false);
    menuBand->setFloatable(false);
    menuBand->setMinimumHeight(20);
    auto* menuBar = new QMenuBar(menuBand);
    menuBar->setObjectName("mainMenu");
    menuBar->setNativeMenuBar(false);
    // Captioned buttons 55 wide, as a flat tool bar shows them.
    menuBar->setStyleSheet(
        "QMenuBar { background: transparent; border: none; }"
        "QMenuBar::item { min-width: 47px; padding: 2px 4px; background: transparent; }"
        "QMenuBar::item:selected { background: palette(highlight); color: "
        "palette(highlighted-text); }");

    QMenu* file = menuBar->addMenu("文件(&F)");
    file->setObjectName("fileMenu");
    file->addActions({newAction_, openAction_, saveAction_, saveAsAction_});
    file->addSeparator();
    file->addActions({mergeAction_, compareAction_});
    file->addSeparator();
    file->addActions(
        {printReportAction_, exportPdfAction_, groupReportAction_, ballotSheetsAction_});
    file->addSeparator();
    recentMenu_ = file->addMenu("最近打开的文件");
    recentMenu_->setObjectName("recentMenu");
    updateRecentMenu();
    file->addSeparator();
    file->addAction(exitAction_);
    QMenu* operations = menuBar->addMenu("操作(&O)");
    operations->setObjectName("operationsMenu");
    operations->addActions({ballotsAction_, scanAction_, checkAction_, recheckAction_,
                            clerkRatesAction_, exportAction_});
    QMenu* settings = menuBar->addMenu("设置(&S)");
    settings->setObjectName("settingsMenu");
    settings->addActions({gridMetricsAction_, passwordsAction_});
    QMenu* help = menuBar->addMenu("帮助(&H)");
    help->setObjectName("helpMenu");
    help->addAction(helpMenuAction_);
    help->addAction(helpInsideAction_);
    help->addSeparator();
    help->addAction(aboutAction_);
    menuBand->addWidget(menuBar);
    addToolBar(Qt::TopToolBarArea, menuBand);
    addToolBarBreak(Qt::TopToolBarArea);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName("toolBar");
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setMinimumHeight(22);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->addActions({newAction_, openAction_, saveAction_});
    toolBar->addSeparator();
    toolBar->addActions({ballotsAction_, exportAction_});
    toolBar->addSeparator();
    toolBar->addAction(helpAction_);
    addToolBar(Qt::TopToolBarArea, toolBar);
}

void MainWindow::createClientArea()
{
    auto* panel = new QFrame(this);
    panel->setObjectName("clientPanel");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    panel->setPalette(grey);

    tallyGrid_ = new StringGrid(panel);
    tallyGrid_->setObjectName("tallyGrid");
    tallyGrid_->setFixedColor(k3DLightColor);
    tallyGrid_->setOptions(tallyGrid_->options() | StringGrid::RowSelect);
    tallyGrid_->setModel(&table_);
    connect(tallyGrid_, &StringGrid::drawingCell, this, &MainWindow::drawTallyCell);
    tallyGrid_->hide();
    prepareGrid(*tallyGrid_);
    table_.setCell(0, 0, std::string(kCornerText));

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(tallyGrid_);
    setCentralWidget(panel);
}

void MainWindow::createStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName("statusBar");
    bar->setSizeGripEnabled(false);
    stateLabel_ = new QLabel(bar);
    stateLabel_->setObjectName("stateLabel");
    pathLabel_ = new QLabel(bar);
    pathLabel_->setObjectName("pathLabel");
    for (QLabel* label : {stateLabel_, pathLabel_})
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stateLabel_->setFixedWidth(100);
    stateLabel_->setAlignment(Qt::AlignCenter);
    showDocumentState(DocumentState::Ready);
    // A long path is cut off at the window's edge instead of widening the window.
    pathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(stateLabel_);
    bar->addWidget(pathLabel_, 1);
    // 19 pixels fit a 12-pixel font; a taller fallback font gets the room its panels need
    // (the bar keeps 3 pixels above them and 2 below).
    bar->setMinimumHeight(std::max(19, stateLabel_->sizeHint().height() + 5));
    setStatusBar(bar);
}

void MainWindow::surveyChanged(const SurveyChange& change)
{
    sheetNumbers_.follow(change);
    const SurveyDocument& doc = session_.document();
    switch (change.kind) {
    case SurveyChangeKind::Closed:
        return;
    case SurveyChangeKind::Created:
    case SurveyChangeKind::Opened:
    case SurveyChangeKind::Restored:
        nextCheck_ = 1;
        // Exports of another document are offered beside it, named after it.
        exportDialogOptions_.fileName.clear();
        reportPrinter_->forgetFileName();
        showTable(); // shows "只读" without modify rights
        if (doc.canModify)
            showDocumentState(doc.modified ? DocumentState::Unsaved : DocumentState::Saved);
        // Before counting, which a damaged ballot can stop: the panel names the document shown.
        showDocumentPath(doc.fileName.empty() ? QStringLiteral("未命名文档")
                                              : pathText(doc.fileName));
        if (change.kind == SurveyChangeKind::Opened)
            rememberFile();
        if (change.kind != SurveyChangeKind::Created) {
            countBallots(doc, table_);
            session_.markCounted();
            tallyGrid_->refresh();
        }
        return;
    case SurveyChangeKind::Saved:
        showDocumentState(DocumentState::Saved);
        showDocumentPath(pathText(doc.fileName));
        rememberFile();
        return;
    case SurveyChangeKind::GridMetricsChanged:
        table_.setDefaultColWidth(doc.colWidth);
        table_.setDefaultRowHeight(doc.rowHeight);
        tallyGrid_->refresh();
        showDocumentState(DocumentState::Unsaved);
        return;
    case SurveyChangeKind::PasswordsChanged:
        showDocumentState(DocumentState::Unsaved);
        return;
    case SurveyChangeKind::ReportSettingsChanged:
        return;
    case SurveyChangeKind::BallotAdded:
    case SurveyChangeKind::BallotReplaced:
    case SurveyChangeKind::BallotDeleted:
    case SurveyChangeKind::BallotsAppended:
        showDocumentState(DocumentState::Unsaved);
        updateCheckAction();
        recount();
        return;
    }
}

void MainWindow::recount()
{
    if (!session_.tallyStale() || ballotWindow_->isVisible())
        return;
    countBallots(session_.document(), table_);
    session_.markCounted();
    tallyGrid_->refresh(); // the grid shows the new counts
}

void MainWindow::showDocumentState(DocumentState state)
{
    stateLabel_->setText(documentStateText(state));
}

void MainWindow::showDocumentPath(const QString& text)
{
    pathLabel_->setText(text);
}

bool MainWindow::guarded(const std::function<void()>& command)
{
    return runGuarded(prompter_, command);
}

void MainWindow::drawTallyCell(int col, int row, const PixelRect& rect, bool selected)
{
    CanvasColor fontColor = tallyGrid_->fontColor();
    CanvasColor background = (col < tallyGrid_->fixedCols() || row < tallyGrid_->fixedRows())
                                 ? tallyGrid_->fixedColor()
                                 : tallyGrid_->color();
    if (tallyGrid_->cells(col, row).find("\r\n") != std::string::npos)
        fontColor = kRed;
    if (selected) {
        fontColor = kWhite;
        background = kHighlightColor;
    }
    drawCellText(*tallyGrid_, col, row, rect, 1, kBlack, background, fontColor,
                 tallyGrid_->fontSize(), tallyGrid_->fontStyle(), kAlignHCenter, kAlignVCenter);
}

void MainWindow::showTable()
{
    const SurveyDocument& doc = session_.document();
    scannedSheets_.clear(); // another document: the sheets read into the last one are not its
    layOutTallyTable(table_, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    tallyGrid_->refresh();
    // A survey shown starts at its first row and column, wherever the last one was scrolled.
    tallyGrid_->setCurrentCell(1, 1);
    tallyGrid_->setLeftCol(1);
    tallyGrid_->setTopRow(1);
    tallyGrid_->show();
    for (QAction* action :
         {saveAction_, gridMetricsAction_, passwordsAction_, mergeAction_, scanAction_})
        action->setEnabled(doc.canModify);
    for (QAction* action : {saveAsAction_, ballotsAction_, exportAction_, compareAction_,
                            printReportAction_, exportPdfAction_, ballotSheetsAction_})
        action->setEnabled(true);
    updateCheckAction();
    if (!doc.canModify)
        showDocumentState(DocumentState::ReadOnly);
}

QUrl MainWindow::helpPageUrl()
{
    // Installed as PREFIX/share/tallyvox/help beside PREFIX/bin; the build tree mirrors that.
    const QDir bin(QCoreApplication::applicationDirPath());
    return QUrl::fromLocalFile(
        QFileInfo(bin.filePath("../share/tallyvox/help/index.html")).absoluteFilePath());
}

void MainWindow::showHelp()
{
    // Without a browser (or a launcher to find one) the guide opens in the program's own window.
    if (!openUrl_(helpPageUrl()))
        showHelpInside();
}

void MainWindow::showHelpInside()
{
    if (!helpWindow_) {
        helpWindow_ = new HelpWindow(this);
        helpWindow_->setObjectName("helpWindow");
    }
    helpWindow_->showPage(helpPageUrl());
}

void MainWindow::about()
{
    // The owner's line, then the version, so that a user can say which one runs.
    prompter_.information(kAboutCaption,
                          kAboutOwner + QStringLiteral("\n版本 ") + QString::fromLatin1(kVersion));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    // An error while saving keeps the window, and the unsaved document, open.
    guarded([&] { canClose = maybeSave(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    session_.close(); // saved, or closed without saving
    event->accept();
}

bool MainWindow::maybeSave()
{
    const SurveyDocument& doc = session_.document();
    // A read-only document is never saved or asked about here.
    if (!doc.modified || !doc.canModify)
        return true;
    const QString name = doc.fileName.empty() ? QStringLiteral("未命名") : pathText(doc.fileName);
    const Answer answer = prompter_.askYesNoCancel(
        QStringLiteral("文档 ") + name + QStringLiteral(" 的内容已经改变。\r\n想要保存文档吗？"));
    if (answer == Answer::Cancel)
        return false;
    if (answer == Answer::No)
        return true;
    return saveDocument();
}

bool MainWindow::saveDocument()
{
    const SurveyDocument& doc = session_.document();
    if (!doc.modified || !doc.canModify)
        return true;
    std::string path = doc.fileName;
    if (path.empty()) {
        const std::optional<QString> chosen = prompter_.saveFileName(saveDialogOptions_);
        if (!chosen)
            return false;
        saveDialogOptions_.fileName = *chosen;
        path = pathBytes(*chosen);
    } else if (const std::optional<FileConflict> conflict = session_.fileConflict()) {
        return resolveFileConflict(*conflict);
    }
    session_.save(path);
    return true;
}

bool MainWindow::resolveFileConflict(const FileConflict& conflict)
{
    const SurveyDocument& doc = session_.document();
    QString text = QStringLiteral("文件“%1”在本文档打开或上次保存之后已被改动（可能是另一位录入员"
                                  "或另一个程序保存了它），它现在有 %2 票。")
                       .arg(pathText(doc.fileName))
                       .arg(conflict.newerBallots);
    QStringList choices{QStringLiteral("另存为(&A)...")};
    if (conflict.addable) {
        text += QStringLiteral("\r\n可以把本文档此后新加的 %1 票加入较新的文件。")
                    .arg(*conflict.addable);
        choices << QStringLiteral("加入较新的文件(&J)");
    } else {
        text += QStringLiteral("\r\n较新的文件中原有的选票已改动，或它的密码或名称与本文档不同，"
                               "不能只把新加的选票加入其中。");
    }
    text += QStringLiteral("\r\n覆盖它的话，较新的文件中另加的选票将会丢失。");
    choices << QStringLiteral("覆盖(&R)") << QStringLiteral("取消");
    const std::optional<int> chosen = prompter_.choose(text, choices);
    if (!chosen || *chosen == choices.size() - 1)
        return false;
    if (*chosen == 0) {
        const std::optional<QString> name = prompter_.saveFileName(saveDialogOptions_);
        if (!name)
            return false;
        saveDialogOptions_.fileName = *name;
        session_.saveAs(pathBytes(*name));
        return true;
    }
    if (conflict.addable && *chosen == 1) {
        session_.saveAddingToNewerFile();
        prompter_.message(QStringLiteral("已把本文档新加的 %1 票加入较新的文件并保存，现有 %2 票。")
                              .arg(*conflict.addable)
                              .arg(session_.ballotCount()));
        return true;
    }
    session_.save(doc.fileName);
    return true;
}

void MainWindow::newSurvey()
{
    if (!maybeSave())
        return;
    std::optional<SurveyNames> names = newSurveyDialog_->ask();
    if (!names)
        return;
    session_.newSurvey(std::move(names->candidates), std::move(names->options));
}

void MainWindow::open()
{
    if (!maybeSave())
        return;
    if (offerRecovery())
        return;
    const std::optional<QString> chosen = prompter_.openFileName(openDialogOptions_);
    if (!chosen)
        return;
    openFile(*chosen);
}

void MainWindow::openFromCommandLine(const QString& path)
{
    guarded([&] {
        if (maybeSave())
            openFile(path);
    });
}

void MainWindow::openRecent(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        if (recentFiles_)
            recentFiles_->remove(path);
        updateRecentMenu();
        prompter_.message(QStringLiteral("文件“%1”已不存在，已从最近打开的文件中删去。").arg(path));
        return;
    }
    if (!maybeSave())
        return;
    openFile(path);
}

void MainWindow::openFile(const QString& chosen)
{
    openDialogOptions_.fileName = chosen;
    const std::string path = pathBytes(chosen);
    if (const std::optional<LockHolder> holder = SurveySession::heldElsewhere(path)) {
        const QString question =
            QStringLiteral("文件“%1”已在另一个正在运行的 Tallyvox 中打开（主机 %2，进程 %3）。"
                           "\r\n两处都修改并保存的话，保存时会提示文件已被改动。\r\n仍要打开吗？")
                .arg(chosen, QString::fromStdString(holder->host))
                .arg(holder->processId);
        if (!prompter_.askYesNo(question, false))
            return;
    }
    // Nothing of the shown document changes until the file has passed every check.
    WindowPasswordAsker asker(prompter_, *passwordPrompt_);
    if (session_.open(path, asker) == OpeningOutcome::NotSurvey)
        prompter_.error(unexpectedFormatText());
    tellCompanionNote();
}

void MainWindow::tellCompanionNote()
{
    const std::string note = session_.takeCompanionNote();
    if (!note.empty())
        prompter_.message(QString::fromStdString(gb18030ToUtf8(note)));
}

void MainWindow::rememberFile()
{
    const std::string& fileName = session_.document().fileName;
    if (!recentFiles_ || fileName.empty())
        return;
    recentFiles_->add(pathText(fileName));
    updateRecentMenu();
}

void MainWindow::updateRecentMenu()
{
    if (!recentMenu_)
        return;
    recentMenu_->clear();
    const QStringList files = recentFiles_ ? recentFiles_->files() : QStringList();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QAction* action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QString(file).replace('&', "&&")));
        action->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        connect(action, &QAction::triggered, this,
                [this, file] { guarded([this, file] { openRecent(file); }); });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

void MainWindow::save()
{
    saveDocument();
}

void MainWindow::saveAs()
{
    // Goes through the save dialog as a new document would; a read-only document is written as a
    // copy and stays read-only. A write that fails leaves the document as it was.
    const std::optional<QString> chosen = prompter_.saveFileName(saveDialogOptions_);
    if (!chosen)
        return;
    saveDialogOptions_.fileName = *chosen;
    session_.saveAs(pathBytes(*chosen));
}

const std::string& MainWindow::clerk()
{
    if (clerk_.empty()) {
        const QString user = QString::fromStdString(gb18030ToUtf8(systemUserName()));
        const std::optional<QString> name =
            prompter_.askText(QStringLiteral("录入员"),
                              QStringLiteral("您的姓名（记入经手的每张选票的记录）："), user);
        const QString chosen = name && !name->trimmed().isEmpty() ? name->trimmed() : user;
        clerk_ =
            utf8ToGb18030((chosen.isEmpty() ? QStringLiteral("未署名") : chosen).toStdString());
        ballotWindow_->setClerk(clerk_);
    }
    return clerk_;
}

void MainWindow::editBallots()
{
    if (session_.canModify()) // a read-only survey is only looked at: nobody to write down
        clerk();
    ballotWindow_->exec();
    recount();
}

void MainWindow::checkBallots()
{
    const int count = static_cast<int>(session_.ballotCount());
    if (!session_.canModify() || count == 0)
        return;
    clerk();
    bool ok = false;
    const int first = QInputDialog::getInt(this, QStringLiteral("核对选票"),
                                           QStringLiteral("从第几张选票开始核对："),
                                           std::clamp(nextCheck_, 1, count), 1, count, 1, &ok);
    if (!ok)
        return;
    const BallotWindow::CheckSummary summary = ballotWindow_->check(first);
    recount();
    if (summary.checked == 0) {
        prompter_.information(QStringLiteral("核对选票"), QStringLiteral("没有核对任何选票。"));
        return;
    }
    nextCheck_ = summary.lastChecked + 1;
    showCheckSummary(summary);
}

void MainWindow::recheckBallots()
{
    if (!session_.canModify() || session_.ballotCount() == 0)
        return;
    const std::optional<BallotChecking::Summary> summary =
        rechecker_->run(session_, *ballotWindow_, clerk());
    recount();
    if (summary && !summary->differed.empty())
        showCheckSummary(*summary);
}

void MainWindow::showClerkRates()
{
    const std::vector<ClerkRate> rates = clerkRates(session_.ledger(), session_.ballotCount());
    QStringList lines;
    for (const ClerkRate& rate : rates) {
        QString line = QStringLiteral("%1：录入 %2 张").arg(fromGb(rate.clerk)).arg(rate.keyed);
        if (rate.rowsChecked == 0)
            line += QStringLiteral("，还没有被核对过");
        else
            line += QStringLiteral("，被核对 %1 张（%2 行），不一致 %3 行，每千行 %4 处差错")
                        .arg(rate.checkedBallots)
                        .arg(rate.rowsChecked)
                        .arg(rate.rowsDiffering)
                        .arg(rate.perThousandRows(), 0, 'f', 1);
        lines << line;
    }
    if (lines.isEmpty())
        lines << QStringLiteral("还没有录入员的记录。");
    prompter_.information(QStringLiteral("录入员差错率"), lines.join(QLatin1Char('\n')));
}

void MainWindow::showCheckSummary(const BallotChecking::Summary& summary)
{
    const QString text = fromGb(BallotChecking::summaryText(summary));
    QStringList lines;
    for (const BallotChecking::Differed& differed : summary.differed)
        lines << fromGb(
            BallotChecking::differedText(differed, session_.document().candidates,
                                         sheetOf(static_cast<std::size_t>(differed.position))));
    // A click opens the ballot with its differing rows pointed out; the list comes back after.
    int current = 0;
    while (const std::optional<int> chosen = checkSummaryDialog_->ask(text, lines, current)) {
        const BallotChecking::Differed& differed = summary.differed[std::size_t(*chosen)];
        editBallotAt(static_cast<std::size_t>(differed.position), differed.candidates);
        current = *chosen;
    }
}

std::optional<int> MainWindow::sheetOf(std::size_t position) const
{
    // The ledger names the sheets of every run; this run's numbers stand in where it has none.
    if (const std::optional<int> sheet = sheetOfBallot(session_.ledger(), position))
        return sheet;
    return sheetNumbers_.sheetOf(position);
}

void MainWindow::updateCheckAction()
{
    checkAction_->setEnabled(session_.canModify() && session_.ballotCount() > 0);
    recheckAction_->setEnabled(checkAction_->isEnabled());
    clerkRatesAction_->setEnabled(session_.ballotCount() > 0);
}

void MainWindow::editBallotAt(std::size_t position, const std::vector<int>& differing)
{
    ballotWindow_->execAt(
        static_cast<int>(std::min<std::size_t>(position, std::numeric_limits<int>::max())),
        differing);
    recount();
}

void MainWindow::exportCsv()
{
    // The first time for a document, a CSV named after it, beside it.
    if (exportDialogOptions_.fileName.isEmpty())
        exportDialogOptions_.fileName =
            fileBesideSurvey(session_.document(), QStringLiteral("csv"));
    const std::optional<SaveChoice> chosen = prompter_.saveFileChoice(exportDialogOptions_);
    if (!chosen)
        return;
    exportDialogOptions_.fileName = chosen->path;
    exportDialogOptions_.filterIndex = chosen->filterIndex;
    const std::string path = pathBytes(chosen->path);
    // The name decides the format; for CSV the filter chosen decides the encoding. A workbook
    // carries the report's figures under the settings kept with the survey; a CSV is the table.
    if (QFileInfo(chosen->path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) ==
        0) {
        writeTallyWorkbook(ReportPrinter::reportOf(session_.document(), session_.reportSettings()),
                           path);
        return;
    }
    writeCsvFile(table_, path,
                 chosen->filterIndex == 1 ? CsvEncoding::Utf8WithBom : CsvEncoding::Gb18030);
}

void MainWindow::printReport()
{
    reportPrinter_->preview(session_);
}

void MainWindow::exportPdfReport()
{
    reportPrinter_->exportPdf(session_);
}

void MainWindow::groupReport()
{
    const std::optional<GroupReportRequest> request =
        groupReportDialog_->ask(session_.reportSettings().minGroupBallots);
    if (!request)
        return;
    // Every file is read and checked before anything is counted; one refused file stops it.
    std::vector<SurveyDocument> files(request->groups.size());
    std::vector<GroupBallots> groups;
    for (std::size_t g = 0; g < files.size(); ++g) {
        const GroupFile& group = request->groups[g];
        if (!readOtherSurvey(group.path, files[g], OtherFilePasswordAsker::Purpose::Report))
            return;
        if (g > 0) {
            if (const auto mismatch = findNameMismatch(files[0], files[g])) {
                const std::string first =
                    utf8ToGb18030("“" + request->groups[0].path.toStdString() + "”");
                prompter_.error(QString::fromStdString(gb18030ToUtf8(nameMismatchMessage(
                    *mismatch, utf8ToGb18030(group.path.toStdString()), first))));
                return;
            }
        }
        groups.push_back(
            {utf8ToGb18030(group.name.toStdString()), group.weight,
             readReportBallots(files[g].ballots, static_cast<int>(files[g].candidates.size()))});
    }
    reportPrinter_->previewGroups(session_, files[0], groups, request->minBallots);
}

void MainWindow::printBallotSheets()
{
    // The sheets' codes are kept beside the survey's file, under its modify rights.
    if (!session_.canModify()) {
        prompter_.error(QStringLiteral("打印选票需要修改权限：请用修改权限密码打开本调查。"));
        return;
    }
    if (session_.modified() || session_.document().fileName.empty()) {
        if (!prompter_.askYesNo(QStringLiteral("打印选票前要先保存调查（选票的编号随调查保存）。"
                                               "\r\n现在保存吗？")) ||
            !saveDocument() || session_.modified())
            return;
    }
    // The title the sheets carry unless the user changes it: the document's name.
    const SurveyDocument& doc = session_.document();
    const QString name = doc.fileName.empty()
                             ? QStringLiteral("未命名文档")
                             : QFileInfo(pathText(doc.fileName)).completeBaseName();
    const std::optional<BallotSheetsRequest> request = ballotSheetsDialog_->ask(name);
    if (!request)
        return;
    // Pages are counted before any code is drawn.
    const int pageCount = BallotSheetPainter(doc.candidates, doc.options, {}).pageCount();
    // A sheet of many pages is said before anything is drawn; a run over the page limit is
    // asked about with No the default.
    const long long pages = static_cast<long long>(pageCount) * request->sheetCount;
    const QString count = QStringLiteral("每张选票要印 %1 页，%2 张共 %3 页。")
                              .arg(pageCount)
                              .arg(request->sheetCount)
                              .arg(pages);
    if (pages > kDefaultMaxSheetPages) {
        if (!prompter_.askYesNo(count + QStringLiteral("\r\n超过了 %1 页，确实要印这么多吗？")
                                            .arg(kDefaultMaxSheetPages),
                                false))
            return;
    } else if (pageCount > 1 && !prompter_.askYesNo(count + QStringLiteral("继续吗？"))) {
        return;
    }
    // The codes are kept before anything is drawn: a code that reaches paper is never drawn
    // again, even when this run is cancelled.
    const PrintRun run = startPrintRun(session_, static_cast<std::size_t>(request->sheetCount));
    BallotSheetPainter sheets(doc.candidates, doc.options, request->title, run);
    const PrintToFileFolder folder(doc); // printing to a PDF file starts beside the survey
    previewBallotSheets(this, sheets, *request);
}

void MainWindow::editGridMetrics()
{
    const SurveyDocument& doc = session_.document();
    const std::optional<GridMetrics> metrics =
        gridMetricsDialog_->ask({doc.colWidth, doc.rowHeight});
    if (metrics)
        session_.setGridMetrics(metrics->colWidth, metrics->rowHeight);
}

void MainWindow::editPasswords()
{
    std::optional<Passwords> passwords = passwordsDialog_->ask();
    if (passwords)
        session_.setPasswords(std::move(passwords->open), std::move(passwords->modify));
}

bool MainWindow::offerRecovery()
{
    bool restored = false;
    guarded([&] {
        for (const std::string& path : RecoveryJournal::leftBehind(session_.journalFolder())) {
            std::optional<RecoveryJournal::Recovered> found;
            try {
                found = RecoveryJournal::reopen(path);
            } catch (const JournalDamaged& damaged) {
                prompter_.error(
                    QStringLiteral(
                        "上次未保存的选票无法恢复：恢复文件已损坏。\r\n已将它改名保留为：") +
                    pathText(damaged.keptAs()));
                continue;
            } catch (const FileError& error) {
                // One journal that cannot be read does not hide the others.
                prompter_.error(QStringLiteral("上次未保存的选票无法恢复：\r\n") +
                                errorMessage(error));
                continue;
            }
            if (!found)
                continue; // a running program is writing it
            const JournalDocument& journaled = found->document;
            const QString name = journaled.fileName.empty() ? QStringLiteral("未命名")
                                                            : pathText(journaled.fileName);
            // Of a survey with passwords nothing is shown before its password was given.
            const bool hasPasswords =
                !journaled.openPassword.empty() || !journaled.modifyPassword.empty();
            const QString question =
                hasPasswords
                    ? QStringLiteral("文档 %1\r\n发现上次未保存的选票，是否恢复？").arg(name)
                    : QStringLiteral("文档 %1\r\n发现上次未保存的选票（共 %2 票），是否恢复？")
                          .arg(name)
                          .arg(journaled.ballots.size());
            if (prompter_.askYesNo(question)) {
                restored = restoreJournal(std::move(*found));
                if (restored) {
                    tellCompanionNote();
                    return;
                }
                continue; // left as it was: refused by its password, or not now
            }
            if (prompter_.askYesNo(QStringLiteral("不恢复的话，这些选票将被丢弃，无法找回。\r\n"
                                                  "确定要丢弃吗？"),
                                   false))
                found->journal->remove();
        }
    });
    return restored;
}

bool MainWindow::restoreJournal(RecoveryJournal::Recovered found)
{
    const JournalDocument& journaled = found.document;
    // The password step of Open: the open password shows the survey read-only, the modify
    // password gives the right to change it. A journal restored without that right is left as
    // it is, for a later restore with the modify password.
    WindowPasswordAsker asker(prompter_, *passwordPrompt_);
    const PasswordStepResult step =
        runPasswordStep(journaled.openPassword, journaled.modifyPassword, asker);
    if (!step.goOn)
        return false;
    if (!step.modifyRights) {
        session_.restoreReadOnly(std::move(found.document));
        return true;
    }

    // The file saved again after the journal began (by another clerk, a scan, a merge): saving
    // the journal's document over it would lose what the newer file has.
    SurveyDocument journaledDoc;
    restoreDocument(journaled, journaledDoc);
    const std::optional<FileConflict> conflict = findFileConflict(journaledDoc);
    if (!conflict) {
        session_.restore(std::move(found));
        return true;
    }
    QString text =
        QStringLiteral("文件“%1”在这些选票录入之后又被保存过（可能是另一位录入员、扫描或合并），"
                       "它现在有 %2 票。直接恢复后保存的话会覆盖它。")
            .arg(pathText(journaled.fileName))
            .arg(conflict->newerBallots);
    QStringList choices{QStringLiteral("恢复为新文件(&N)")};
    if (conflict->addable) {
        text += QStringLiteral("\r\n可以把恢复的 %1 张新选票合并到较新的文件中。")
                    .arg(*conflict->addable);
        choices << QStringLiteral("合并到较新的文件(&M)");
    } else {
        text += QStringLiteral("\r\n较新的文件中原有的选票已改动，或它的密码或名称与这些选票"
                               "不同，只能恢复为新文件。");
    }
    choices << QStringLiteral("取消");
    const std::optional<int> chosen = prompter_.choose(text, choices);
    if (!chosen || *chosen == choices.size() - 1)
        return false; // the journal stays, to be offered again
    if (*chosen == 0) {
        session_.restore(std::move(found), SurveySession::RestoreAs::NewFile);
        return true;
    }
    session_.restore(std::move(found));
    session_.saveAddingToNewerFile();
    prompter_.message(QStringLiteral("已把恢复的 %1 张新选票合并到较新的文件并保存，现有 %2 票。")
                          .arg(*conflict->addable)
                          .arg(session_.ballotCount()));
    return true;
}

void MainWindow::startOtherSurveysBesideThisOne()
{
    // The other clerks' files usually lie beside the survey: the first time, the dialog starts
    // there.
    const QString folder = surveyFolder(session_.document());
    if (otherSurveyDialogOptions_.fileName.isEmpty() && !folder.isEmpty())
        otherSurveyDialogOptions_.fileName = folder + QLatin1Char('/');
}

bool MainWindow::readOtherSurvey(const QString& path, SurveyDocument& other,
                                 OtherFilePasswordAsker::Purpose purpose)
{
    OtherFilePasswordAsker asker(prompter_, *passwordPrompt_, path, purpose);
    const OpeningOutcome outcome = openSurveyFile(pathBytes(path), asker, other);
    // Several files may be chosen at once, so the refusal names the one refused.
    if (outcome == OpeningOutcome::NotSurvey)
        prompter_.error(unexpectedFormatText() + QStringLiteral("\n") + path);
    if (outcome != OpeningOutcome::Opened)
        return false;
    // Its ballots bring the facts kept for them (their sheets); one that cannot be used is said.
    const std::string note = readKeptLedger(other);
    if (!note.empty())
        prompter_.message(path + QStringLiteral("\n") +
                          QString::fromStdString(gb18030ToUtf8(note)));
    return true;
}

bool MainWindow::checkSameNames(const QString& path, const SurveyDocument& other)
{
    const std::optional<NameMismatch> mismatch = findNameMismatch(session_.document(), other);
    if (!mismatch)
        return true;
    const std::string message =
        nameMismatchMessage(*mismatch, utf8ToGb18030(path.toStdString()), utf8ToGb18030("本文档"));
    prompter_.error(QString::fromStdString(gb18030ToUtf8(message)));
    return false;
}

void MainWindow::mergeBallots()
{
    if (!session_.canModify())
        return;
    startOtherSurveysBesideThisOne();
    const QStringList chosen = prompter_.openFileNames(otherSurveyDialogOptions_);
    if (chosen.isEmpty())
        return;
    otherSurveyDialogOptions_.fileName = chosen.constLast();

    // The document's own file, or one file chosen twice (or through a link), would count its
    // ballots twice: refused, naming both.
    const std::string& own = session_.document().fileName;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (!own.empty() && sameFile(pathBytes(chosen[i]), own)) {
            prompter_.error(
                QStringLiteral("文件“%1”就是本文档，不能合并到本文档中。").arg(chosen[i]));
            return;
        }
        for (qsizetype j = 0; j < i; ++j) {
            if (sameFile(pathBytes(chosen[i]), pathBytes(chosen[j]))) {
                prompter_.error(QStringLiteral("文件“%1”与“%2”是同一个文件，不能合并两次。")
                                    .arg(chosen[i], chosen[j]));
                return;
            }
        }
    }

    // Every file is read and checked before anything is merged: one refused file merges none.
    std::vector<SurveyDocument> inputs(static_cast<std::size_t>(chosen.size()));
    std::vector<const SurveyDocument*> pointers;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        SurveyDocument& input = inputs[static_cast<std::size_t>(i)];
        if (!readOtherSurvey(chosen[i], input, OtherFilePasswordAsker::Purpose::Merge) ||
            !checkSameNames(chosen[i], input))
            return;
        pointers.push_back(&input);
    }
    // A sheet read into two of them (or into this document and one of them) would be counted
    // twice: refused, naming both files.
    std::vector<const BallotLedger*> ledgers{&session_.ledger()};
    for (const SurveyDocument& input : inputs)
        ledgers.push_back(&input.ledger);
    if (const std::optional<RepeatedSheet> repeated = findRepeatedSheet(ledgers)) {
        const auto label = [&](std::size_t i) {
            return i == 0 ? QStringLiteral("本文档")
                          : QStringLiteral("文件“%1”").arg(chosen[static_cast<qsizetype>(i - 1)]);
        };
        prompter_.error(QStringLiteral("%1和%2中都有编号为 %3 的选票，同一张选票不能计两次，"
                                       "没有合并。")
                            .arg(label(repeated->first), label(repeated->second),
                                 QString::fromStdString(repeated->code)));
        return;
    }
    if (!confirmRepeatedBallots(chosen, inputs))
        return;
    // Every ballot merged says which file it came from, in its trail.
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        SurveyDocument& input = inputs[static_cast<std::size_t>(i)];
        const TrailEvent merged{TrailEvent::Action::Merged, now, clerk(),
                                utf8ToGb18030(chosen[i].toStdString())};
        for (std::size_t position = 1; position <= input.ballots.size(); ++position)
            input.ledger.set(position, withTrailEvent(input.ledger, position, merged));
    }
    // The report comes after counting, which a damaged ballot can stop with its own message.
    if (session_.merge(pointers))
        return; // cannot happen: the names were checked file by file above

    QString report = QStringLiteral("已合并的选票：");
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        report += QStringLiteral("\n%1：%2 票")
                      .arg(chosen[i])
                      .arg(inputs[static_cast<std::size_t>(i)].ballots.size());
    }
    report += QStringLiteral("\n本文档现有 %1 票。").arg(session_.ballotCount());
    // The document keeps its passwords; ballots of a protected file merged into a document
    // without any are said to have lost theirs.
    const SurveyDocument& doc = session_.document();
    if (doc.openPassword.empty() && doc.modifyPassword.empty()) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].openPassword.empty() || !inputs[i].modifyPassword.empty()) {
                report += QStringLiteral("\n注意：文件“%1”设有密码，本文档却没有密码，合并来的"
                                         "选票在本文档中不受密码保护；可用“密码保护”为本文档设置"
                                         "密码。")
                              .arg(chosen[static_cast<qsizetype>(i)]);
                break;
            }
        }
    }
    prompter_.message(report);
}

bool MainWindow::confirmRepeatedBallots(const QStringList& chosen,
                                        const std::vector<SurveyDocument>& inputs)
{
    // Two clerks may key the same stack, so ballots seen before are a question, not a refusal.
    std::vector<std::string> before = session_.ballots();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<std::string>& ballots = inputs[i].ballots;
        const QString name = chosen[static_cast<qsizetype>(i)];
        QString doubt;
        for (std::size_t j = 0; j < i && doubt.isEmpty(); ++j) {
            if (sameBallots(inputs[j].ballots, ballots))
                doubt = QStringLiteral("文件“%1”的选票与“%2”的完全相同（%3 票），可能是同一个"
                                       "文件的副本。")
                            .arg(name, chosen[static_cast<qsizetype>(j)])
                            .arg(ballots.size());
        }
        if (doubt.isEmpty() && ballotsAlreadyIn(before, ballots))
            doubt = QStringLiteral("文件“%1”的 %2 张选票已全部按顺序出现在本文档中，可能已经"
                                   "合并过。")
                        .arg(name)
                        .arg(ballots.size());
        if (!doubt.isEmpty() &&
            !prompter_.askYesNo(doubt + QStringLiteral("\r\n合并的话，这些选票将被再计一次。"
                                                       "仍要合并吗？"),
                                false))
            return false;
        before.insert(before.end(), ballots.begin(), ballots.end());
    }
    return true;
}

void MainWindow::scanSheets()
{
    if (!session_.canModify())
        return;
    const std::optional<QStringList> chosen = scanSourcesDialog_->ask();
    if (!chosen || chosen->isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& path : *chosen)
        paths.push_back(pathBytes(path));
    const omr::PageList list = omr::listPages(paths);
    const SurveyDocument& doc = session_.document();
    const omr::SurveySheets survey = omr::surveySheetsOf(session_);

    ScanProgressDialog progress(this);
    std::optional<omr::ScanOutcome> outcome = progress.run(list.pages, survey);
    if (!outcome)
        return;
    // Sheets read into this survey before (kept in its ledger, or numbered ones read in this
    // run) are told as repeated instead of counted twice.
    omr::refuseSheetsInLedger(*outcome, session_, scannedSheets_);
    QStringList candidates;
    QStringList options;
    for (const std::string& name : doc.candidates)
        candidates << QString::fromStdString(gb18030ToUtf8(name));
    for (const std::string& name : doc.options)
        options << QString::fromStdString(gb18030ToUtf8(name));
    ScanReviewDialog review(this);
    QStringList notes;
    for (const std::string& note : omr::scanNotes(*outcome, survey))
        notes << QString::fromStdString(note);
    review.setNotes(notes);
    const auto ballots = review.ask(*outcome, list.failures, candidates, options);
    if (!ballots || ballots->empty())
        return;
    // Only now, on this thread, does the document change; the scanned ballots go into the
    // recovery journal at once, whole, as merged ones do.
    const std::vector<int> sheets = omr::addableSheets(*outcome);
    for (const int sheet : sheets)
        scannedSheets_.insert(sheet);
    const std::size_t first = session_.ballotCount() + 1;
    // Each ballot keeps its sheet (code, scan file, page, the file's hash) and a trail event
    // saying it was read from that scan.
    std::vector<BallotFacts> facts = omr::scannedSheetFacts(*outcome, review.addedSheets());
    std::vector<bool> answered; // sheets with doubts the clerk answered in the review
    for (const int sheet : review.addedSheets())
        answered.push_back(!outcome->sheets.at(static_cast<std::size_t>(sheet)).isSure());
    addReadEvents(
        facts, ballots->size(), session_.ledger(), first, clerk(),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
        answered);
    session_.appendBallots(*ballots, facts);
    // Every sheet that could be added was: the ballots are those sheets, in ascending number.
    if (ballots->size() == sheets.size())
        sheetNumbers_.appended(first, sheets);
}

void MainWindow::compareFile()
{
    startOtherSurveysBesideThisOne();
    const std::optional<QString> chosen = prompter_.openFileName(otherSurveyDialogOptions_);
    if (!chosen)
        return;
    otherSurveyDialogOptions_.fileName = *chosen;
    SurveyDocument other;
    if (!readOtherSurvey(*chosen, other, OtherFilePasswordAsker::Purpose::Compare) ||
        !checkSameNames(*chosen, other))
        return;

    // After each correction the list is made again, so it always shows what still differs.
    std::size_t nearBallot = 1;
    for (;;) {
        const SurveyDocument& doc = session_.document();
        const std::vector<BallotDifference> differences = compareBallots(doc, other);
        if (differences.empty()) {
            prompter_.message(QStringLiteral("两份文件一致（%1 票）。").arg(doc.ballots.size()));
            return;
        }
        const std::optional<std::size_t> ballot = compareDialog_->ask(
            differences, doc, QFileInfo(*chosen).fileName(), other.ballots.size(), nearBallot);
        if (!ballot)
            return;
        // A ballot only the other file has is keyed in as the new ballot; on a ballot both have,
        // the rows that differ are pointed out.
        editBallotAt(std::min(*ballot, session_.ballotCount() + 1),
                     candidatesDifferingOn(differences, *ballot));
        nearBallot = *ballot;
    }
}
