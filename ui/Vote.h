#pragma once

#include "ComVar.h"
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
struct TRect;

// The window in which ballots are keyed in, corrected, browsed and deleted, one ballot at a
// time: candidates down the grid, options across it, at most one "√" per candidate. It changes
// the document's ballot list and sets Modified and TallyStale; it never counts.
class TVoteFrm : public QDialog
{
public:
    explicit TVoteFrm(Prompter& prompter, QWidget* parent = nullptr,
                      TSurveyDocument& doc = SurveyDocument);

    // 1-based position of the ballot shown; the ballot count + 1 is the empty new ballot.
    std::int32_t CurrentPosition() const { return currentPosition_; }
    QString StatusText() const;

    QWidget* Panel1 = nullptr;
    StringGrid* SG1 = nullptr;
    QWidget* Pan_Save = nullptr;
    QToolButton* SB_Save = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnDel = nullptr;
    QPushButton* BtnPrev = nullptr;
    QPushButton* BtnNext = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EdPg = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* BtnClose = nullptr;
    QStatusBar* SB1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void SG1DrawCell(int col, int row, const TRect& rect, bool selected);
    bool SG1SelectCell(int col, int row);
    void BtnAddClick();
    void SB_SaveClick();
    void BtnDelClick();
    void BtnPrevClick();
    void BtnNextClick();
    void SpeedButton1Click();
    void BtnCloseClick();
    void ShowBallot();
    void StoreBallot();

    int BallotCount() const;
    void ClearMarks();
    // Runs a handler so that an error it raises is shown and the window stays usable.
    void Guarded(const std::function<void()>& handler);

    Prompter& prompter_;
    TSurveyDocument& doc_;
    TallyTable cells_; // the ballot shown: headings plus "√" marks
    QLabel* status_ = nullptr;
    std::int32_t currentPosition_ = 1;
};
