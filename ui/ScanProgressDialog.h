#pragma once

#include "ScanJob.h"

#include <QDialog>

#include <atomic>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// Reads scanned pages on every core while it shows how far the reading is: pages read, sheets
// and doubts so far. The window stays responsive; Cancel (or Esc) stops the reading after the
// pages in hand.
class ScanProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScanProgressDialog(QWidget* parent = nullptr);

    // The outcome of reading every page, or nothing when the user cancelled.
    std::optional<omr::ScanOutcome> run(const std::vector<omr::PageRef>& pages,
                                        const omr::SurveySheets& survey);

    void reject() override;

private:
    void showProgress(const omr::ScanProgress& progress);

    QLabel* pagesLabel_;
    QLabel* sheetsLabel_;
    QLabel* doubtsLabel_;
    QProgressBar* progressBar_;
    QPushButton* cancelButton_;
    std::atomic<bool> cancel_{false};
    bool finished_ = false;
};
