#pragma once

#include "Prompter.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// One voter group of a grouped report: its name, its survey file and its weight in percent.
struct GroupFile
{
    QString name;
    QString path;
    int weight = 0;
};

struct GroupReportRequest
{
    std::vector<GroupFile> groups;
    int minBallots = 0; // below this many valid ballots in any group, no group's figures show
};

// "分组汇总报告": the voter groups' survey files (one per group, each keyed, checked and scanned as
// usual), their names and weights, which must add up to 100 %, and the fewest valid ballots a
// group needs for its own figures to be shown.
class GroupReportDialog : public QDialog
{
    Q_OBJECT

public:
    GroupReportDialog(Prompter& prompter, QWidget* parent = nullptr);

    // The groups on "确定"; nothing when cancelled. Starts from the groups given last and the
    // minimum kept with the survey shown.
    std::optional<GroupReportRequest> ask(int minBallots);

private:
    void addFiles();
    void removeGroup();
    void updateTotal();
    GroupReportRequest request() const;

    Prompter& prompter_;
    FileDialogOptions fileOptions_;
    QTableWidget* table_;
    QSpinBox* minSpin_;
    QLabel* totalLabel_;
    QPushButton* okButton_;
};
