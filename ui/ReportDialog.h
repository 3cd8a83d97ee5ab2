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
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

// The settings of the printed report: its title, the order of the candidates, a weight per
// option for the score and rank, a quota rule, and the ballot figures of the session; on a
// second page what the meeting decides by: rates, options left out of the denominators, rules
// that flag (common ones offered as presets, none applied unless chosen), an honour list by quota
// of people, attendance and quorum.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportDialog(QWidget* parent = nullptr);

    // Shows the dialog for a survey: its options (GB18030), the number of its candidates and the
    // title to start with. Asked again for the same survey and title, it starts from the
    // answers given last. The settings on "确定", nothing when cancelled.
    // A survey asked about for the first time starts from the settings kept with it.
    std::optional<ReportSettings> ask(const std::vector<std::string>& options, int candidateCount,
                                      const QString& title, const ReportSettings& kept = {});

    void accept() override;

    // The weights the dialog offers first: 1, 0.8, 0.6... down by 0.2, and 0 for the last
    // option (1, 0.8, 0.6, 0 for four).
    static std::vector<double> defaultWeights(std::size_t optionCount);

private:
    QWidget* makeDecisionPage(QWidget* parent);
    void setUp(const std::vector<std::string>& options, int candidateCount, const QString& title);
    void updateSortChoices();
    void updateQuotaShare();
    void applySettings(const ReportSettings& kept);
    void addPreset();
    // The settings as entered; nothing, with the reason shown, when a line does not read.
    std::optional<ReportSettings> settings();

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

    QComboBox* presetCombo_;
    QPlainTextEdit* ratesEdit_;
    QListWidget* excludeList_;
    QPlainTextEdit* rulesEdit_;
    QLineEdit* honoursEdit_;
    QLineEdit* decidedEdit_;
    QLineEdit* expectedEdit_;
    QLineEdit* presentEdit_;
    QLineEdit* quorumEdit_;
    QLabel* problemLabel_;
    std::optional<ReportSettings> accepted_;
};
