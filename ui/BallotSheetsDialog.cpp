#include "BallotSheetsDialog.h"

#include "SheetCode.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BallotSheetsDialog::BallotSheetsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印选票"));

    sheetCountEdit_ = new QSpinBox(this);
    sheetCountEdit_->setObjectName("sheetCountEdit");
    sheetCountEdit_->setRange(1, kMaxSheetCount);
    firstSheetEdit_ = new QSpinBox(this);
    firstSheetEdit_->setObjectName("firstSheetEdit");
    firstSheetEdit_->setRange(1, kMaxSheetNumber);
    titleEdit_ = new QLineEdit(this);
    titleEdit_->setObjectName("titleEdit");
    titleEdit_->setMinimumWidth(280);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("选票张数(&N)："), sheetCountEdit_);
    form->addRow(QStringLiteral("起始编号(&F)："), firstSheetEdit_);
    form->addRow(QStringLiteral("标题(&T)："), titleEdit_);

    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The last sheet's number must stay printable in the sheets' codes.
    connect(sheetCountEdit_, &QSpinBox::valueChanged, this,
            &BallotSheetsDialog::keepNumbersInRange);
    sheetCountEdit_->setFocus();
}

void BallotSheetsDialog::keepNumbersInRange()
{
    firstSheetEdit_->setMaximum(kMaxSheetNumber - sheetCountEdit_->value() + 1);
}

std::optional<BallotSheetsRequest> BallotSheetsDialog::ask(const QString& title)
{
    sheetCountEdit_->setValue(1);
    firstSheetEdit_->setValue(1);
    titleEdit_->setText(title);
    sheetCountEdit_->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // A spin box still being typed in holds its last good value until it is read this way.
    sheetCountEdit_->interpretText();
    firstSheetEdit_->interpretText();
    return BallotSheetsRequest{sheetCountEdit_->value(), firstSheetEdit_->value(),
                               titleEdit_->text().trimmed()};
}
