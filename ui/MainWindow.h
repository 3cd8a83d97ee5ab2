#pragma once

#include "BallotChecking.h"
#include "BallotSheetNumbers.h"
#include "PasswordPrompt.h"
#include "Prompter.h"
#include "SurveySession.h"
#include "TallyTable.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>
#include <set>

class BallotSheetsDialog;
class BallotWindow;
class CheckSummaryDialog;
class CompareDialog;
class GridMetricsDialog;
class GroupReportDialog;
class HelpWindow;
class NewSurveyDialog;
class PasswordPrompt;
class PasswordsDialog;
class QAction;
class QLabel;
class QMenu;
class QSettings;
class RecentFiles;
class ReportPrinter;
class Rechecker;
class ScanSourcesDialog;
class StringGrid;
struct PixelRect;
struct SurveyDocument;

// What the status bar says of the document shown.
enum class DocumentState
{
    Ready,    // 就绪
    Unsaved,  // 未保存
    Saved,    // 已保存
    ReadOnly, // 只读
};

QString documentStateText(DocumentState state);

// Where the window program keeps its recovery journals: ~/.local/share/Tallyvox/recovery.
std::string recoveryJournalFolder();

// The main window: the menu, the tool bar, the table of results and the status bar. Every
// command runs guarded: an error it raises is shown in an error box and the window goes on.
// Commands ask the survey session for changes; the window follows what the session announces.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Hands an address to the system; false when the system has nothing to open it with.
    using UrlOpener = std::function<bool(const QUrl&)>;

    MainWindow(SurveySession& session, Prompter& prompter, QWidget* parent = nullptr);
    ~MainWindow() override;

    // How Help hands an address to the system (QDesktopServices by default).
    void setUrlOpener(UrlOpener opener);

    // Where the list of recent files is kept (the program's settings); without it the list is
    // not kept. The settings must outlive the window.
    void setSettings(QSettings* settings);

    // Opens a survey named on the command line: the steps of Open after its file dialog. Runs
    // guarded; a file that is no survey is refused and the window stays empty.
    void openFromCommandLine(const QString& path);

    // The address of the help guide that ships with the program.
    static QUrl helpPageUrl();

    // The commands of the menus and tool bar.
    void newSurvey();
    void open();
    void save();
    void saveAs();
    void editBallots();
    // Checks stored ballots by keying them a second time, from a number the user gives.
    void checkBallots();
    // A random recheck sized to the decision, keyed blind like a check.
    void recheckBallots();
    // Per clerk: ballots keyed, and the differences the checks found in them.
    void showClerkRates();
    void exportCsv();
    void printReport();
    void exportPdfReport();
    // The report of several voter groups' files, combined by their weights.
    void groupReport();
    void printBallotSheets();
    void editGridMetrics();
    void editPasswords();
    void showHelp();
    void showHelpInside();
    void about();
    // Several clerks, one result: appending the ballots of other keyings of the survey, and
    // comparing the document with another keying of the same stack.
    void mergeBallots();
    void compareFile();
    // Reads marked ballot sheets from scans; every doubt goes to the user, and the document
    // changes only when the user adds the ballots.
    void scanSheets();

    // Offers the journals that programs left behind with unsaved changes (a crash, a kill, a
    // power cut), one after another, until one is restored: true then. Runs at start and before
    // a document is opened.
    bool offerRecovery();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createBands();
    void createClientArea();
    void createStatusBar();
    QAction* makeAction(const QString& caption, const char* name, const QString& hint,
                        const QString& image, QKeySequence shortcut, void (MainWindow::*command)());

    // Runs a command; false when it raised an error (already shown).
    bool guarded(const std::function<void()>& command);

    // What the session announced: the table, the panels and the commands follow it.
    void surveyChanged(const SurveyChange& change);
    // Counts the table again when its ballots changed, unless the ballot window is open (it is
    // counted once that closes).
    void recount();
    // Lays the table out for the document's candidates, options and metrics, shows it and
    // enables the commands that depend on modify rights.
    void showTable();
    void drawTallyCell(int col, int row, const PixelRect& rect, bool selected);
    void showDocumentState(DocumentState state);
    void showDocumentPath(const QString& text);

    // Opens the file: the header check, the password step, the file check, then the reader.
    void openFile(const QString& path);
    void openRecent(const QString& path);
    void rememberFile();
    // What opening found wrong with the settings kept beside the survey, told once.
    void tellCompanionNote();
    void updateRecentMenu();

    // The save-changes step: true when the caller may go on (nothing to save, saved, or the user
    // chose not to save).
    bool maybeSave();
    // Saves a changed document without asking; an untitled one asks for a name first. False
    // when the user cancelled that.
    bool saveDocument();
    void updateCheckAction();
    // Someone else wrote the document's file since it was opened or saved here: the user
    // chooses another name, adding our new ballots to the newer file, or replacing it. False
    // when cancelled.
    bool resolveFileConflict(const FileConflict& conflict);
    // Restores a journal the user chose to restore: its password step, then, when its file was
    // saved again since, restoring as a new file or merging into the newer one. False when
    // nothing was restored (the journal stays).
    bool restoreJournal(RecoveryJournal::Recovered found);

    // Merging and comparing start their file dialog in the survey's folder the first time.
    void startOtherSurveysBesideThisOne();
    // Reads another survey file for merging (or else comparing) through the checks of Open;
    // false, having told the user why, when it is refused.
    bool readOtherSurvey(const QString& path, SurveyDocument& other,
                         OtherFilePasswordAsker::Purpose purpose);
    // Refuses, naming the file and the first name that differs, a survey whose names are not
    // the document's; true when they are the same.
    bool checkSameNames(const QString& path, const SurveyDocument& other);
    // Asks before merging files whose ballots look merged before: the same as another file's,
    // or all standing in order in the document already. False when the user said No.
    bool confirmRepeatedBallots(const QStringList& chosen,
                                const std::vector<SurveyDocument>& inputs);
    // The ballot window at that ballot (with the rows of the candidates in differing pointed
    // out), then the status and the recount its changes ask for.
    void editBallotAt(std::size_t position, const std::vector<int>& differing = {});
    // What a check did, with a line for each ballot that differed; a click on one opens it.
    void showCheckSummary(const BallotChecking::Summary& summary);
    // The sheet the ballot at position was read from, as far as is known.
    std::optional<int> sheetOf(std::size_t position) const;
    SurveySession& session_;
    Prompter& prompter_;
    UrlOpener openUrl_;
    TallyTable table_; // the model of tallyGrid_

    // The file dialogs; each starts with the name chosen in it last.
    FileDialogOptions saveDialogOptions_;
    FileDialogOptions openDialogOptions_;
    FileDialogOptions exportDialogOptions_;
    FileDialogOptions otherSurveyDialogOptions_; // merge and compare
    FileDialogOptions scanDialogOptions_;

    StringGrid* tallyGrid_;
    QLabel* stateLabel_;
    QLabel* pathLabel_;

    QAction* newAction_;
    QAction* openAction_;
    QAction* saveAction_;
    QAction* saveAsAction_;
    QAction* ballotSheetsAction_;
    QAction* ballotsAction_;
    QAction* checkAction_ = nullptr;
    QAction* recheckAction_ = nullptr;
    QAction* clerkRatesAction_ = nullptr;
    int nextCheck_ = 1; // where the next check of the document shown starts by default
    QAction* exportAction_;
    QAction* printReportAction_;
    QAction* exportPdfAction_;
    QAction* groupReportAction_;
    QMenu* recentMenu_ = nullptr;
    QAction* gridMetricsAction_;
    QAction* passwordsAction_;
    QAction* helpAction_;
    QAction* helpMenuAction_; // the help menu's entry for helpAction_
    QAction* helpInsideAction_;
    QAction* aboutAction_;
    QAction* exitAction_;
    QAction* mergeAction_;
    QAction* compareAction_;
    QAction* scanAction_;

    NewSurveyDialog* newSurveyDialog_;
    BallotWindow* ballotWindow_;
    PasswordsDialog* passwordsDialog_;
    PasswordPrompt* passwordPrompt_;
    GridMetricsDialog* gridMetricsDialog_;
    CompareDialog* compareDialog_;
    CheckSummaryDialog* checkSummaryDialog_;
    ReportPrinter* reportPrinter_;
    Rechecker* rechecker_;
    GroupReportDialog* groupReportDialog_;
    HelpWindow* helpWindow_ = nullptr;         // made when first needed
    std::unique_ptr<RecentFiles> recentFiles_; // nothing: the list is not kept
    BallotSheetsDialog* ballotSheetsDialog_;
    ScanSourcesDialog* scanSourcesDialog_;
    // The numbers of the sheets read from scans into the document shown, this session: the
    // document keeps no sheet numbers, so a stack read a second time is caught only here.
    std::set<int> scannedSheets_;
    // Who works at this window (GB18030), asked once per session: written into the ballots' trail.
    std::string clerk_;
    const std::string& clerk();
    // The sheet numbers of the ballots read from scans, for naming them in a check's summary.
    BallotSheetNumbers sheetNumbers_;
    SurveySession::Subscription subscription_;
};
