#pragma once

#include "TallyReport.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The settings of the printed report: its title, the order of the candidates, a weight per
// option for the score and rank, a quota rule, and the ballot figures of the session.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportDialog(QWidget* parent = nullptr);

    // Shows the dialog for a survey: its options (GB18030), the number of its candidates and the
    // title to start with. Asked again for the same survey and title, it starts from the
    // answers given last. The settings on "确定", nothing when cancelled.
    std::optional<ReportSettings> ask(const std::vector<std::string>& options, int candidateCount,
                                      const QString& title);

    // The weights the dialog offers first: 1, 0.8, 0.6... down by 0.2, and 0 for the last
    // option (1, 0.8, 0.6, 0 for four).
    static std::vector<double> defaultWeights(std::size_t optionCount);

private:
    void setUp(const std::vector<std::string>& options, int candidateCount, const QString& title);
    void updateSortChoices();
    void updateQuotaShare();
    ReportSettings settings() const;

    std::vector<std::string> options_;
    int candidateCount_ = 0;
    QString defaultTitle_;

    QLineEdit* titleEdit_;
    QComboBox* sortCombo_;
    QGroupBox* weightsGroup_;
    QWidget* weightsPanel_;
    std::vector<QDoubleSpinBox*> weightEdits_;
    QGroupBox* quotaGroup_;
    QComboBox* quotaOptionCombo_;
    QSpinBox* quotaSpin_;
    QLabel* quotaShareLabel_;
    QLineEdit* issuedEdit_;
    QLineEdit* returnedEdit_;
};
