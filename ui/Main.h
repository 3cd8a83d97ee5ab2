#pragma once

#include "ComVar.h"
#include "Prompter.h"
#include "TallyTable.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>

class QAction;
class QDialog;
class QLabel;
class QMenuBar;
class QToolBar;
class Prompter;
class StringGrid;
class TNewDocumentFrm;
class TSetGridFrm;
class TSetPwdFrm;
class TUserPwdFrm;
class TVoteFrm;
struct TRect;

// The dialogs the main window's commands show; created after it, once, at start-up.
struct TForms
{
    TNewDocumentFrm* NewDocumentFrm = nullptr;
    TVoteFrm* VoteFrm = nullptr;
    TSetPwdFrm* SetPwdFrm = nullptr;
    TUserPwdFrm* UserPwdFrm = nullptr;
    TSetGridFrm* SetGridFrm = nullptr;
};

// The main window: the menu, the tool bar, the table of results and the status bar. Every
// command runs guarded: an error it raises is shown in an error box and the window goes on.
class TMainFrm : public QMainWindow
{
public:
    explicit TMainFrm(Prompter& prompter, TSurveyDocument& doc = SurveyDocument,
                      QWidget* parent = nullptr);
    ~TMainFrm() override;

    void SetForms(const TForms& forms) { Forms = forms; }

    // Lays the table out for the document's candidates, options and metrics, shows it and
    // sets the commands that depend on modify rights.
    void SetUpTable();

    // Status bar panel 0 (document state) and 1 (document path).
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // Runs a command; false when it raised an error (already shown).
    bool Guarded(const std::function<void()>& command);

    // The address of the help guide that ships with the program.
    static QUrl HelpPageUrl();
    // How Help hands an address to the system; tests put their own here.
    std::function<void(const QUrl&)> OpenUrl;

    TSurveyDocument& Doc;
    Prompter& Prompt;
    TForms Forms;

    // The file dialogs: the document save and open dialogs and the export dialog. Each starts
    // with the name chosen in it last.
    FileDialogOptions SD1;
    FileDialogOptions OD1;
    FileDialogOptions SD2;

    // How the dialogs and the password prompt are shown modally; tests answer them here
    // without a blocking event loop.
    std::function<int(QDialog&)> ShowModal;
    std::function<void(TUserPwdFrm&)> ShowPasswordPrompt;

    TallyTable Table; // the model of SG1; the document's Table points here
    StringGrid* SG1 = nullptr;

    QAction* ActNew = nullptr;
    QAction* ActOpen = nullptr;
    QAction* ActSave = nullptr;
    QAction* ActVote = nullptr;
    QAction* ActExp = nullptr;
    QAction* ActHelp = nullptr;
    QAction* N_SaveAs = nullptr;
    QAction* N9 = nullptr;     // 退出
    QAction* NSet1 = nullptr;  // 行高列宽
    QAction* NSet2 = nullptr;  // 密码保护
    QAction* N_Help = nullptr; // 帮助, the help menu's entry for ActHelp
    QAction* A1 = nullptr;     // 关于

    QToolBar* MenuBand = nullptr; // band 1: the main menu as captioned buttons
    QMenuBar* MainMenu = nullptr;
    QToolBar* ToolBar1 = nullptr; // band 2: the image buttons
    QLabel* SB1Panel[2] = {};

    // Command handlers.
    void ActNewExecute();
    void ActOpenExecute();
    void ActSaveExecute();
    void N_SaveAsClick();
    void ActVoteExecute();
    void ActExpExecute();
    void NSet1Click();
    void NSet2Click();
    void ActHelpExecute();
    void A1Click();
    void N9Click();

    // The save-changes step: true when the caller may go on (nothing to save, saved, or the
    // user chose not to save).
    bool SaveChanges(bool ask);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose(bool& canClose);
    void SG1DrawCell(int col, int row, const TRect& rect, bool selected);
    void CreateActions();
    void CreateBands();
    void CreateClientArea();
    void CreateStatusBar();
    QAction* MakeAction(const QString& caption, const QString& hint, const QString& image,
                        QKeySequence shortcut, void (TMainFrm::*handler)());
};
