#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QSpinBox;

// What to print: sheets firstSheet .. firstSheet + sheetCount - 1 under a title.
struct BallotSheetsRequest
{
    int sheetCount = 1;
    int firstSheet = 1;
    QString title;
};

// "打印选票": the number of ballot sheets (1..10,000), the number of the first (from 1) and the
// title printed on every page.
class BallotSheetsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BallotSheetsDialog(QWidget* parent = nullptr);

    // Shows the dialog with one sheet numbered 1 under the given title; what was asked for, or
    // nothing when cancelled.
    std::optional<BallotSheetsRequest> ask(const QString& title);

private:
    void keepNumbersInRange();

    QSpinBox* sheetCountEdit_;
    QSpinBox* firstSheetEdit_;
    QLineEdit* titleEdit_;
};
