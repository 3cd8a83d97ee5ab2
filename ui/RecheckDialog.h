#pragma once

#include "RecheckPlan.h"
#include "TallyReport.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class Prompter;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// What a recheck is planned from: the survey's title, the margin of its decision and the
// ballots read, and what the last recheck kept with the survey came to (a line, or empty).
struct RecheckRequest
{
    QString title;
    DecisionMargin margin;
    std::int64_t ballots = 0;
    QString decided; // the decided outcomes, as the settings show them
    QString lastRecheck;
    std::vector<std::string> sheetCodes; // by position, empty where none
};

// "抽样复核": the margin of the decision, the confidence, the seed (typed, or drawn from the
// system's random source), the size of the sample and the pull list, which can be printed or
// written as a PDF. "开始复核" hands back the plan, whose ballots are then keyed again blind.
class RecheckDialog : public QDialog
{
    Q_OBJECT

public:
    RecheckDialog(Prompter& prompter, QWidget* parent = nullptr);

    std::optional<RecheckPlan> ask(const RecheckRequest& request);

private:
    void drawSeed();
    void replan();
    void printList();
    void exportList();
    bool hasPlan() const { return plan_.has_value(); }

    Prompter& prompter_;
    RecheckRequest request_;
    std::optional<RecheckPlan> plan_;
    bool seedDrawn_ = false;
    QLabel* decisionLabel_;
    QDoubleSpinBox* confidenceSpin_;
    QLineEdit* seedEdit_;
    QPushButton* drawButton_;
    QPlainTextEdit* planText_;
    QListWidget* pullList_;
    QPushButton* printButton_;
    QPushButton* pdfButton_;
    QPushButton* startButton_;
    QString pdfName_;
};
