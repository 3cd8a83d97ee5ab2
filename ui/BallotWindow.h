#pragma once

#include "BallotChecking.h"
#include "BallotKeying.h"
#include "BallotTrail.h"
#include "Canvas.h"
#include "SurveySession.h"
#include "TallyTable.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class Prompter;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class StringGrid;

// The window in which ballots are keyed in, corrected, browsed and deleted, one ballot at a
// time: candidates down the grid, options across it, at most one "√" per candidate. It asks the
// survey session for each change of the ballots and follows what the session announces; it never
// counts.
class BallotWindow : public QDialog
{
    Q_OBJECT

public:
    BallotWindow(Prompter& prompter, SurveySession& session, QWidget* parent = nullptr);

    // Shows the window modally at the ballot at position (1-based; beyond the last ballot, the
    // new ballot) instead of at the new ballot. Answers as exec() does. The rows of the
    // candidates (0-based) in differing are tinted whenever that ballot shows, and keying starts
    // at the first of them: the rows a comparison or a check found different.
    int execAt(int position, const std::vector<int>& differing = {});

    // 1-based position of the ballot shown; the ballot count + 1 is the empty new ballot.
    std::int32_t currentPosition() const { return currentPosition_; }
    QString statusText() const;
    // The keying cursor: the 0-based candidate the next number marks, the candidate count when
    // it waits below the last row for Enter.
    int keyingCursor() const { return keying_.cursor(); }
    const BallotKeying& keying() const { return keying_; }

    // Asks before marks keyed and not stored are dropped: true when the caller may go on (the
    // marks were stored or given up), false to stay.
    bool keepOrDropMarks();

    using CheckSummary = BallotChecking::Summary;

    // Checks the stored ballots from firstPosition on by keying them a second time, blind:
    // a ballot keyed the same counts as checked and the next one comes; a different one shows
    // both versions until the operator keeps one or corrects it. Runs until "关闭" or the end
    // of the ballots.
    CheckSummary check(int firstPosition);
    // Checks the ballots a recheck drew, in the order drawn, as check does ("抽样复核").
    CheckSummary recheck(const std::vector<int>& positions);
    // Who keys, checks and corrects ballots here (GB18030): written into the ballots' trail.
    void setClerk(std::string clerk) { clerk_ = std::move(clerk); }
    bool checking() const { return checking_.has_value(); }
    // The candidates (0-based) whose rows are tinted: while checking shows both versions of a
    // ballot, those whose keyed mark differs from the stored one (none while a ballot is keyed
    // blind); else those given to execAt, while their ballot shows.
    const std::vector<int>& differing() const;

public slots:
    void reject() override;

signals:
    // A key was refused (the window beeps).
    void keyRefused();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the page the current ballot was read from, when its scan file is still to be had.
    void viewScan();
    // Lays the grid out for the document's survey and shows the new ballot.
    void prepareBallot();
    // The size the window opens with: the one the user gave it last, else the size that shows
    // the whole ballot (never below the first size); either way it fits the screen.
    QSize openingSize() const;
    // Keeps a size the user gave the window for the next time it opens.
    void rememberSize();
    void drawBallotCell(int col, int row, const PixelRect& rect, bool selected);
    void toggleMark(int col, int row);
    // A mark changed on screen: "确定" lights at a stored ballot, the grid repaints.
    void markChanged();
    void addBallot();
    void deleteBallot();
    void showPrevious();
    void showNext();
    void goToBallot();
    // After every browse command, whatever it did (refused a number, stayed at a question), the
    // keys go to the ballot again, never to "跳至第" or a button.
    void backToKeying();
    void showBallot();
    // The counts and the buttons that depend on them.
    void showCounts();
    // Stores the marks shown as the ballot shown; false when it held them already.
    bool storeBallot();
    // Handles a key pressed on the grid; false for keys the grid handles itself.
    bool keyOnGrid(QKeyEvent* event);
    void applyStep(const BallotKeying::Step& step);
    void enterPressed();
    void refuse();
    // Puts the grid's current cell on the keying cursor's row, scrolling it into view.
    void followCursor();
    void drawCursor(int col, int row, const PixelRect& rect);
    // The options marked on screen, one per candidate (0 for none).
    std::vector<std::int32_t> shownChoices() const;
    bool hasUnsavedMarks() const;
    // Checking: Enter compares the keyed ballot with the stored one, or, while they differ,
    // stores the keyed (corrected) marks.
    void checkEntered();
    void keepStored();
    void adoptKeyed();
    // After a ballot was checked: the next one, or the window closes after the last one.
    void showNextToCheck();
    void showCheckMode();

    int ballotCount() const;
    void clearMarks();
    // Runs a handler so that an error it raises is shown and the window stays usable.
    void guarded(const std::function<void()>& handler);

    Prompter& prompter_;
    SurveySession& session_;
    SurveySession::Subscription subscription_;
    TallyTable cells_; // the ballot shown: headings plus "√" marks
    std::int32_t currentPosition_ = 1;
    BallotKeying keying_;
    bool moving_ = false; // a navigation key is moving the grid's current cell
    std::optional<BallotChecking> checking_;
    QString checkTitle_; // "核对选票" or "抽样复核"
    std::string clerk_;
    QToolButton* trailButton_;
    // The ballot's trail gets an event of this clerk, now.
    BallotFacts trailEvent(int position, TrailEvent::Action action, std::int64_t rows = 0,
                           std::int64_t differing = 0) const;
    // A ballot keyed again was compared: its check goes into its trail.
    void recordCheck(int position, std::size_t differing);
    void showTrail();
    CheckSummary runCheck();
    int startPosition_ = 0;           // where the window opens; 0 for the new ballot
    std::vector<int> startDiffering_; // the rows execAt tints at startPosition_
    QSize openedSize_;                // the size it opened with, to tell a size the user gave it

    QWidget* gridPanel_;
    StringGrid* ballotGrid_;
    QWidget* confirmPanel_;
    QToolButton* confirmButton_;
    QWidget* buttonPanel_;
    QPushButton* addButton_;
    QPushButton* deleteButton_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    QLineEdit* goToEdit_;
    QToolButton* goToButton_;
    QLabel* goToLabel_;
    QPushButton* keepButton_;
    QPushButton* adoptButton_;
    QLabel* legend_;
    QWidget* closePanel_;
    QPushButton* closeButton_;
    QStatusBar* statusBar_;
    QLabel* status_;
    QToolButton* viewScanButton_; // "查看扫描": the page picture of a ballot read from a scan
};
