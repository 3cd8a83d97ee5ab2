#pragma once

#include <QDialog>
#include <QSpinBox>

class QPushButton;

// A spin edit that reads what was typed the forgiving way: text that is no whole number reads
// as the minimum, and a number outside the limits is brought to the nearer limit.
class TSpinEdit : public QSpinBox
{
public:
    explicit TSpinEdit(int minimum, int maximum, int maxLength, QWidget* parent = nullptr);

    // The value the current text stands for, within the limits.
    int Value() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};

// "单元格设置": column width and row height of the table. The main window fills it and reads it.
class TSetGridFrm : public QDialog
{
public:
    explicit TSetGridFrm(QWidget* parent = nullptr);

    TSpinEdit* SE1; // column width, 40..200
    TSpinEdit* SE2; // row height, 18..100
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
};
