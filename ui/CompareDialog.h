#pragma once

#include "SurveyCompare.h"

#include <QDialog>

#include <optional>
#include <vector>

class DifferenceModel;
class QLabel;
class QPushButton;
class QTableView;
struct SurveyDocument;

// "比对结果": every difference between the document shown and another keying of the same stack,
// one row each: the ballot, the candidate, the mark in this document and the mark in the other
// file. A double-click (or Enter, or the open button) on a row closes the dialog and answers
// that row's ballot, which the caller opens for correcting.
class CompareDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CompareDialog(QWidget* parent = nullptr);
    ~CompareDialog() override;

    // Lists the differences of doc against the other file, named otherName and holding
    // otherBallots ballots, and selects the first row of ballot nearBallot or of a later one.
    // Answers the ballot (1-based) chosen, or nothing when the dialog was closed.
    std::optional<std::size_t> ask(const std::vector<BallotDifference>& differences,
                                   const SurveyDocument& doc, const QString& otherName,
                                   std::size_t otherBallots, std::size_t nearBallot = 1);

private:
    void chooseRow(int row);

    DifferenceModel* model_;
    QLabel* summaryLabel_;
    QTableView* differenceTable_;
    QPushButton* openButton_;
    QPushButton* closeButton_;
    std::optional<std::size_t> chosen_;
};
