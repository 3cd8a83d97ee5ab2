#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QSpinBox;

// What to print: sheetCount sheets of a print run under a title.
struct BallotSheetsRequest
{
    int sheetCount = 1;
    QString title;
};

// "打印选票": the number of ballot sheets (1..10,000) and the title printed on every page; it says
// that the sheets carry random codes and that the stack is to be shuffled before handing it out.
class BallotSheetsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BallotSheetsDialog(QWidget* parent = nullptr);

    // Shows the dialog with one sheet under the given title; what was asked for, or
    // nothing when cancelled.
    std::optional<BallotSheetsRequest> ask(const QString& title);

private:
    QSpinBox* sheetCountEdit_;
    QLineEdit* titleEdit_;
};
