/*
 * Asks for a ballot print run as a sheet count and a title, with a note telling users to shuffle
 * the stack. The constructor builds the widgets once, and each call to ask resets them and runs
 * the dialog modally, so one instance can be reused. A cancelled dialog gives nothing; an accepted
 * one gives the spin box value and the trimmed title.
 */
#include "BallotSheetsDialog.h"

#include "SheetCode.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BallotSheetsDialog::BallotSheetsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印选票"));

    sheetCountEdit_ = new QSpinBox(this);
    sheetCountEdit_->setObjectName("sheetCountEdit");
    // QSpinBox clamps anything typed or stepped to 1..kMaxSheetCount, so ask never returns a count
    // outside this range.
    sheetCountEdit_->setRange(1, kMaxSheetCount);
    titleEdit_ = new QLineEdit(this);
    titleEdit_->setObjectName("titleEdit");
    titleEdit_->setMinimumWidth(280);

    auto* form = new QFormLayout;
    // The "&N" and "&T" mnemonics let Alt+N and Alt+T move focus to the field each row labels.
    form->addRow(QStringLiteral("选票张数(&N)："), sheetCountEdit_);
    form->addRow(QStringLiteral("标题(&T)："), titleEdit_);
    auto* shuffleNote =
        new QLabel(QStringLiteral("每张选票印有随机编号，文件中的选票也是随机排列的。\n"
                                  "发出前请把整叠选票打乱；收回后扫描前也请再打乱一次，\n"
                                  "这样谁也无法从编号或顺序认出投票人。"),
                   this);
    shuffleNote->setObjectName("shuffleNote");

    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    // With autoDefault off, focusing Cancel does not make it the default, so Enter still accepts
    // through OK.
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(shuffleNote);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    sheetCountEdit_->setFocus();
}

std::optional<BallotSheetsRequest> BallotSheetsDialog::ask(const QString& title)
{
    sheetCountEdit_->setValue(1);
    titleEdit_->setText(title);
    // Selecting the preset 1 means the first digit typed replaces it instead of being appended.
    sheetCountEdit_->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // A spin box still being typed in holds its last good value until it is read this way.
    sheetCountEdit_->interpretText();
    // Trimming drops surrounding whitespace, so a title of only spaces comes back empty.
    return BallotSheetsRequest{sheetCountEdit_->value(), titleEdit_->text().trimmed()};
}
