/*
 * Collects the groups of a grouped report in an editable three-column table (name, file, weight)
 * and a spin box for the fewest ballots a group needs. Rows come from the file chooser and go by
 * the current row. Each edit, add or remove recomputes the weight total by reading the table back
 * through request(), and the OK button stays disabled until the rows pass updateTotal's checks.
 * ask() seeds the minimum, runs the dialog modally and answers the table as read on accept. The
 * rows outlive each call, so the next ask starts from them.
 */
#include "GroupReportDialog.h"

#include "TallyReport.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indices of the group table, in the order the header labels are given.
enum Column
{
    kName,
    kFile,
    kWeight,
};

} // namespace

// The chooser options start with the survey filter and suffix; addFiles stores the last file
// picked in them, so the prompter gets it back on the next call.
GroupReportDialog::GroupReportDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      prompter_(prompter), fileOptions_{QStringLiteral("问卷调查统计文件（*.SVY）|*.svy"),
                                        QStringLiteral("svy"),
                                        {}}
{
    setObjectName("groupReportDialog");
    setWindowTitle(QStringLiteral("分组汇总报告"));
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName("groupTable");
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("组名"), QStringLiteral("调查文件"), QStringLiteral("权重（%）")});
    table_->horizontalHeader()->setSectionResizeMode(kFile, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any edit of a name or weight recomputes the total and the OK button's state.
    connect(table_, &QTableWidget::cellChanged, this, &GroupReportDialog::updateTotal);

    auto* add = new QPushButton(QStringLiteral("添加文件..."), this);
    add->setObjectName("addGroupsButton");
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setObjectName("removeGroupButton");
    // Neither table button becomes a default button, so Enter does not add files or remove a row.
    for (QPushButton* button : {add, remove})
        button->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &GroupReportDialog::addFiles);
    connect(remove, &QPushButton::clicked, this, &GroupReportDialog::removeGroup);

    minSpin_ = new QSpinBox(this);
    minSpin_->setObjectName("minBallotsSpin");
    minSpin_->setRange(0, 1000000);
    // Only a starting value: ask() sets the minimum again before each showing.
    minSpin_->setValue(kDefaultMinGroupBallots);
    totalLabel_ = new QLabel(this);
    totalLabel_->setObjectName("weightTotalLabel");

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    okButton_->setObjectName("okButton");
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(add);
    tableButtons->addWidget(remove);
    tableButtons->addStretch();
    tableButtons->addWidget(totalLabel_);
    auto* minimum = new QHBoxLayout;
    minimum->addWidget(new QLabel(QStringLiteral("各组至少有"), this));
    minimum->addWidget(minSpin_);
    minimum->addWidget(new QLabel(
        QStringLiteral("张有效票才单独列出该组的数字（否则只列合计，免得暴露少数人的投票）"),
        this));
    minimum->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("每组一个调查文件，候选人和投票项目必须相同；权重之和须为 100%。"), this));
    layout->addWidget(table_);
    layout->addLayout(tableButtons);
    layout->addLayout(minimum);
    layout->addWidget(buttons);
    resize(640, 360);
    // With no rows yet the total reads 0% and OK starts disabled.
    updateTotal();
}

void GroupReportDialog::addFiles()
{
    const QStringList chosen = prompter_.openFileNames(fileOptions_);
    if (chosen.isEmpty())
        return;
    fileOptions_.fileName = chosen.constLast();
    for (const QString& path : chosen) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, kName, new QTableWidgetItem(QFileInfo(path).completeBaseName()));
        auto* file = new QTableWidgetItem(path);
        // The path is fixed once added; another file means removing the row and adding it again.
        file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, kFile, file);
        // A new group weighs 0, so adding one leaves the total unchanged.
        table_->setItem(row, kWeight, new QTableWidgetItem(QStringLiteral("0")));
    }
    updateTotal();
}

void GroupReportDialog::removeGroup()
{
    // currentRow() is -1 when no row is current, and nothing is removed then.
    const int row = table_->currentRow();
    if (row >= 0)
        table_->removeRow(row);
    updateTotal();
}

// Reads every row with its text trimmed; a missing item reads as empty text. A weight that is no
// whole number, such as "" or "12.5", becomes -1 so updateTotal can tell it from a typed 0.
GroupReportRequest GroupReportDialog::request() const
{
    GroupReportRequest request;
    request.minBallots = minSpin_->value();
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto cell = [&](int col) {
            const QTableWidgetItem* item = table_->item(row, col);
            return item ? item->text().trimmed() : QString();
        };
        bool ok = false;
        const int weight = cell(kWeight).toInt(&ok);
        request.groups.push_back({cell(kName), cell(kFile), ok ? weight : -1});
    }
    return request;
}

// OK is enabled only when there is at least one row, every name is non-empty, every weight parsed
// as a whole number of 0 or more, and the weights add up to exactly 100. A negative or unreadable
// weight adds 0 to the total shown: rows of 60, "abc" and 40 show 100% but keep OK disabled.
void GroupReportDialog::updateTotal()
{
    const GroupReportRequest groups = request();
    int total = 0;
    bool named = !groups.groups.empty();
    for (const GroupFile& group : groups.groups) {
        named = named && !group.name.isEmpty() && group.weight >= 0;
        total += std::max(group.weight, 0);
    }
    totalLabel_->setText(QStringLiteral("权重合计：%1%").arg(total));
    okButton_->setEnabled(named && total == 100);
}

std::optional<GroupReportRequest> GroupReportDialog::ask(int minBallots)
{
    minSpin_->setValue(minBallots);
    // The rows kept from the previous call may already pass the checks, so the button is set again
    // before the dialog shows.
    updateTotal();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return request();
}
