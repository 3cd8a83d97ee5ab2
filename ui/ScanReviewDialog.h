#pragma once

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
// what the program read, answered with the keys of keyed entry (a digit chooses the option, 0 or
// Space no mark, Enter goes to the next). Lists the refused pages and the sheets that cannot be
// added (a page missing, a sheet read twice), and ends with "添加 N 张选票".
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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Item
    {
        int sheet = 0; // index into the outcome's sheets
        int candidate = 0;
        QString where;
        QString reason;
        QString reading;
        QImage picture;
        int answer = -1; // -1: not answered yet; 0: no mark
    };

    void showItem(int index);
    void answer(int digit);
    void next();
    void updateAddButton();
    QString optionText(int choice) const;

    QLabel* positionLabel_;
    QLabel* whereLabel_;
    QLabel* rowPicture_;
    QLabel* readingLabel_;
    QLabel* answerLabel_;
    QListWidget* notAddedList_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    QPushButton* addButton_;
    QPushButton* cancelButton_;

    QStringList options_;
    std::vector<Item> items_;
    int current_ = -1;
    int pending_ = 0; // digits typed so far for a survey of ten options or more
    int addable_ = 0; // sheets that become ballots
};
