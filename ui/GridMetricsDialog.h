#pragma once

#include <QDialog>
#include <QSpinBox>

#include <optional>

class QPushButton;

// A spin box that reads what was typed the forgiving way: text that is no whole number reads
// as the minimum, and a number outside the limits is brought to the nearer limit.
class LenientSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    LenientSpinBox(int minimum, int maximum, int maxLength, QWidget* parent = nullptr);

    // The value the current text stands for, within the limits.
    int typedValue() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};

// The column width and row height of the tally table, in pixels.
struct GridMetrics
{
    int colWidth = 0;
    int rowHeight = 0;
};

// "单元格设置": column width (40..200) and row height (18..100) of the table.
class GridMetricsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GridMetricsDialog(QWidget* parent = nullptr);

    // Shows the dialog over the current metrics; the metrics typed, or nothing when cancelled.
    std::optional<GridMetrics> ask(GridMetrics current);

private:
    LenientSpinBox* colWidthEdit_;
    LenientSpinBox* rowHeightEdit_;
};
