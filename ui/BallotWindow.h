#pragma once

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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Lays the grid out for the document's survey and shows the new ballot.
    void prepareBallot();
    void drawBallotCell(int col, int row, const PixelRect& rect, bool selected);
    void toggleMark(int col, int row);
    void addBallot();
    void deleteBallot();
    void showPrevious();
    void showNext();
    void goToBallot();
    void showBallot();
    void storeBallot();

    int ballotCount() const;
    void clearMarks();
    // Runs a handler so that an error it raises is shown and the window stays usable.
    void guarded(const std::function<void()>& handler);

    Prompter& prompter_;
    SurveyDocument& doc_;
    TallyTable cells_; // the ballot shown: headings plus "√" marks
    std::int32_t currentPosition_ = 1;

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
