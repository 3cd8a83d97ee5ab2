/*
 * Builds a reusable summary dialog: ask fills the text and the list of differing ballots, runs it
 * modally and returns the row the operator picked. A pick goes through choose, which records the
 * row and accepts; "确定" or Esc close without a row, so the answer stays empty.
 */
#include "CheckSummaryDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CheckSummaryDialog::CheckSummaryDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("核对选票"));
    summaryLabel_ = new QLabel(this);
    summaryLabel_->setObjectName("summaryLabel");
    summaryLabel_->setWordWrap(true);
    listLabel_ = new QLabel(QStringLiteral("与原录入不一致的选票（点击一行打开该票）："), this);
    differedList_ = new QListWidget(this);
    differedList_->setObjectName("differedList");
    // The lines read as links: a click opens the ballot.
    differedList_->setCursor(Qt::PointingHandCursor);
    differedList_->setWordWrap(true);
    differedList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both a click and an activation of a line pick it.
    connect(differedList_, &QListWidget::itemClicked, this, &CheckSummaryDialog::choose);
    connect(differedList_, &QListWidget::itemActivated, this, &CheckSummaryDialog::choose);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("okButton");
    ok->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel_);
    layout->addWidget(listLabel_);
    layout->addWidget(differedList_, 1);
    layout->addWidget(buttons);
}

std::optional<int> CheckSummaryDialog::ask(const QString& summary, const QStringList& lines,
                                           int current)
{
    summaryLabel_->setText(summary);
    differedList_->clear();
    differedList_->addItems(lines);
    // With no differing ballots the list and its heading are hidden and the dialog opens smaller.
    for (QWidget* widget : std::initializer_list<QWidget*>{listLabel_, differedList_})
        widget->setVisible(!lines.isEmpty());
    if (!lines.isEmpty()) {
        // The requested row is clamped onto the list: current 5 with three lines selects row 2, a
        // negative one row 0.
        differedList_->setCurrentRow(std::clamp(current, 0, int(lines.size()) - 1));
        differedList_->setFocus();
    }
    resize(lines.isEmpty() ? QSize(420, 120) : QSize(460, 320));
    // Cleared so a choice from an earlier call is not answered again.
    chosen_.reset();
    exec();
    return chosen_;
}

void CheckSummaryDialog::choose(QListWidgetItem* item)
{
    if (!item)
        return;
    chosen_ = differedList_->row(item);
    accept();
}
