#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;

// "核对选票": what a check did, and below it the ballots that differed from their first keying,
// one line each. A click on a line closes the dialog and answers that line, whose ballot the
// caller opens; "确定" or Esc answers nothing.
class CheckSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CheckSummaryDialog(QWidget* parent = nullptr);

    // Shows summary and the lines with the line current selected (0-based). Answers the index
    // of the line clicked, or nothing when the dialog was closed.
    std::optional<int> ask(const QString& summary, const QStringList& lines, int current = 0);

private:
    void choose(QListWidgetItem* item);

    QLabel* summaryLabel_;
    QLabel* listLabel_;
    QListWidget* differedList_;
    std::optional<int> chosen_;
};
