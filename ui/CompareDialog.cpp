/*
 * Lists the differences between this document's ballots and another file's, one row each, and lets
 * the operator open one. ask reloads the model, puts the current row near a given ballot, runs the
 * dialog modally and answers the ballot number picked; a double-click and the open button both go
 * through chooseRow, while closing answers nothing. The model keeps its own copies of the
 * candidates, options and ledger, so rows are drawn without the document.
 */
#include "CompareDialog.h"

#include "Charset.h"
#include "SheetCodes.h"
#include "SurveyDocument.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString fromGb(const std::string& text)
{
    return QString::fromStdString(gb18030ToUtf8(text));
}
} // namespace

// The differences as rows; texts are made only for the rows shown, so a long list costs little.
class DifferenceModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Copying between beginResetModel and endResetModel lets the table drop its old rows before
    // the new ones appear.
    void reset(const std::vector<BallotDifference>& differences, const SurveyDocument& doc)
    {
        beginResetModel();
        differences_ = differences;
        candidates_ = doc.candidates;
        options_ = doc.options;
        ledger_ = doc.ledger;
        endResetModel();
    }

    const BallotDifference& difference(int row) const
    {
        return differences_[static_cast<std::size_t>(row)];
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: a valid parent has no rows or columns.
        return parent.isValid() ? 0 : static_cast<int>(differences_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 4;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Only the ballot column is right-aligned; every other role but display is empty.
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const BallotDifference& d = difference(index.row());
        switch (index.column()) {
        case 0: {
            // The sheet's code, so the paper can be pulled: 12（K7Q2）.
            const std::optional<std::string> paper = paperOf(ledger_, d.ballot);
            if (!paper)
                return QString::number(d.ballot);
            return QStringLiteral("%1（%2）").arg(d.ballot).arg(QString::fromStdString(*paper));
        }
        case 1:
            // A difference with no candidate concerns the whole ballot.
            return d.candidate ? fromGb(candidates_[*d.candidate]) : QStringLiteral("（整张选票）");
        case 2:
            // Column 2, headed "本文档", asks differenceText with true; the last column, headed
            // "比对文件", asks with false.
            return fromGb(differenceText(d, true, options_));
        default:
            return fromGb(differenceText(d, false, options_));
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display headings are supplied here; the rest come from the base class.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const QString headings[] = {QStringLiteral("票号"), QStringLiteral("候选人"),
                                           QStringLiteral("本文档"), QStringLiteral("比对文件")};
        return headings[section];
    }

private:
    std::vector<BallotDifference> differences_;
    std::vector<std::string> candidates_;
    std::vector<std::string> options_;
    BallotLedger ledger_;
};

CompareDialog::CompareDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("比对结果"));
    resize(560, 380);

    summaryLabel_ = new QLabel(this);
    summaryLabel_->setObjectName("summaryLabel");
    summaryLabel_->setWordWrap(true);

    model_ = new DifferenceModel(this);
    differenceTable_ = new QTableView(this);
    differenceTable_->setObjectName("differenceTable");
    differenceTable_->setModel(model_);
    differenceTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    differenceTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    differenceTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    differenceTable_->verticalHeader()->hide();
    differenceTable_->horizontalHeader()->setStretchLastSection(true);
    differenceTable_->setColumnWidth(0, 60);
    differenceTable_->setColumnWidth(1, 130);
    differenceTable_->setColumnWidth(2, 150);
    connect(differenceTable_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { chooseRow(index.row()); });

    openButton_ = new QPushButton(QStringLiteral("打开该票(&O)"), this);
    openButton_->setObjectName("openBallotButton");
    openButton_->setDefault(true); // Enter in the list opens the ballot of the current row
    connect(openButton_, &QPushButton::clicked, this,
            [this] { chooseRow(differenceTable_->currentIndex().row()); });
    closeButton_ = new QPushButton(QStringLiteral("关闭"), this);
    closeButton_->setObjectName("closeButton");
    // Without auto-default, Enter stays with the open button even when the close button has focus.
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(openButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel_);
    layout->addWidget(differenceTable_, 1);
    layout->addLayout(buttons);
}

CompareDialog::~CompareDialog() = default;

std::optional<std::size_t> CompareDialog::ask(const std::vector<BallotDifference>& differences,
                                              const SurveyDocument& doc, const QString& otherName,
                                              std::size_t otherBallots, std::size_t nearBallot)
{
    model_->reset(differences, doc);
    summaryLabel_->setText(QStringLiteral("本文档 %1 票，“%2” %3 票，共 %4 处不同。"
                                          "双击一行打开该票，对照纸质选票改正。")
                               .arg(doc.ballots.size())
                               .arg(otherName)
                               .arg(otherBallots)
                               .arg(differences.size()));
    // The current row is the first difference at or after nearBallot: with ballots 3, 8, 12 and
    // nearBallot 9 it is row 2; when none qualifies, row 0.
    const auto near =
        std::find_if(differences.begin(), differences.end(),
                     [&](const BallotDifference& d) { return d.ballot >= nearBallot; });
    const int row = near == differences.end() ? 0 : static_cast<int>(near - differences.begin());
    // With no differences the index is invalid and no row becomes current.
    differenceTable_->setCurrentIndex(model_->index(row, 0));
    differenceTable_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    differenceTable_->setFocus();
    // Cleared so an earlier call's choice is not answered after "关闭" or Esc.
    chosen_.reset();
    exec();
    return chosen_;
}

void CompareDialog::chooseRow(int row)
{
    // The open button with no current row passes -1, which is ignored here.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The answer is the ballot number of that row, not the row itself.
    chosen_ = model_->difference(row).ballot;
    accept();
}
