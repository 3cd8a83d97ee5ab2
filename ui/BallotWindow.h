#pragma once

#include "BallotKeying.h"
#include "Canvas.h"
#include "TallyTable.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class StringGrid;
struct SurveyDocument;

// The window in which ballots are keyed in, corrected, browsed and deleted, one ballot at a
// time: candidates down the grid, options across it, at most one "√" per candidate. It changes
// the document's ballot list and sets modified and tallyStale; it never counts.
class BallotWindow : public QDialog
{
    Q_OBJECT

public:
    BallotWindow(Prompter& prompter, SurveyDocument& doc, QWidget* parent = nullptr);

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

public slots:
    void reject() override;

signals:
    // A key was refused (the window beeps).
    void keyRefused();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays the grid out for the document's survey and shows the new ballot.
    void prepareBallot();
    void drawBallotCell(int col, int row, const PixelRect& rect, bool selected);
    void toggleMark(int col, int row);
    // A mark changed on screen: "确定" lights at a stored ballot, the grid repaints.
    void markChanged();
    void addBallot();
    void deleteBallot();
    void showPrevious();
    void showNext();
    void goToBallot();
    void showBallot();
    void storeBallot();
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

    int ballotCount() const;
    void clearMarks();
    // Runs a handler so that an error it raises is shown and the window stays usable.
    void guarded(const std::function<void()>& handler);

    Prompter& prompter_;
    SurveyDocument& doc_;
    TallyTable cells_; // the ballot shown: headings plus "√" marks
    std::int32_t currentPosition_ = 1;
    BallotKeying keying_;
    bool moving_ = false; // a navigation key is moving the grid's current cell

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
    QWidget* closePanel_;
    QPushButton* closeButton_;
    QStatusBar* statusBar_;
    QLabel* status_;
};
