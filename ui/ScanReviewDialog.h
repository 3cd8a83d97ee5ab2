#pragma once

#include "GreyImage.h"
#include "PageSource.h"
#include "ScanJob.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

// Puts every doubt of a scan to a person: each doubtful row with its picture from the scan and
// what the program read of each box, answered with the keys of keyed entry (a digit chooses the
// option, 0 or Space no mark, Enter goes to the next doubt left, and adds once none is left) or
// with a click on a box in the picture. A sheet with no mark at all is shown whole: 0 or Space
// adds it as a ballot with no mark, Delete leaves it out. Lists the refused pages and the sheets
// that cannot be added (a page missing, a sheet read twice), and ends with "添加 N 张选票".
class ScanReviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScanReviewDialog(QWidget* parent = nullptr);

    // The ballots to add, one choice per candidate, in ascending sheet number; nothing when the
    // user cancelled. Names are as shown (Unicode).
    std::optional<std::vector<std::vector<int>>> ask(const omr::ScanOutcome& outcome,
                                                     const std::vector<omr::FileFailure>& failures,
                                                     const QStringList& candidates,
                                                     const QStringList& options);

    // Notes shown with the sheets not added at the next ask (a sheet scanned twice and added
    // once, a survey told by its names alone).
    void setNotes(const QStringList& notes) { notes_ = notes; }
    // The sheets (indices into the outcome's sheets) of the ballots the last ask handed back,
    // in the same order.
    const std::vector<int>& addedSheets() const { return addedSheets_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList notes_;
    std::vector<int> addedSheets_;

    struct Item
    {
        int sheet = 0;     // index into the outcome's sheets
        int candidate = 0; // -1: a sheet with no mark at all
        QString where;
        QString reason;
        QString reading;
        QImage picture;
        std::vector<omr::PixelRect> boxes; // in the picture, one per option of the row
        std::vector<int> options;
        std::optional<int> answer; // 0: no mark (a blank sheet: add it); -1: leave it out
    };

    void showItem(int index);
    void answer(int choice);
    void leaveOut();
    void next();
    void enter();
    void clickPicture(QPoint at);
    void updateAnswer();
    void updateAddButton();
    // Opens wide enough for the longest reason and tall enough for a few of them.
    void fitToReasons();
    bool allAnswered() const;
    int addedCount() const;
    QString optionText(int choice) const;

    QLabel* positionLabel_;
    QLabel* whereLabel_;
    QLabel* rowPicture_;
    QLabel* readingLabel_;
    QLabel* answerLabel_;
    QLabel* hintLabel_;
    QListWidget* notAddedList_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    QPushButton* addButton_;
    QPushButton* cancelButton_;

    QStringList options_;
    std::vector<Item> items_;
    const omr::ScanOutcome* outcome_ = nullptr;
    double shownScale_ = 1; // of the picture on screen to the picture
    int current_ = -1;
    int pending_ = 0; // digits typed so far for a survey of ten options or more
};
