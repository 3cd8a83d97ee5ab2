#include "ReportDialog.h"

#include "Charset.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr int kSurveyOrder = -1;
constexpr int kScoreOrder = -2;

QString text(const std::string& gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

QLineEdit* figureEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
    edit->setPlaceholderText(QStringLiteral("可不填"));
    edit->setMaximumWidth(90);
    return edit;
}

std::optional<std::int64_t> figure(const QLineEdit& edit)
{
    bool ok = false;
    const qlonglong value = edit.text().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("报告设置"));

    titleEdit_ = new QLineEdit(this);
    titleEdit_->setObjectName("titleEdit");
    sortCombo_ = new QComboBox(this);
    sortCombo_->setObjectName("sortCombo");

    weightsGroup_ = new QGroupBox(QStringLiteral("计算综合得分和名次（各投票项目的权重）"), this);
    weightsGroup_->setObjectName("weightsGroup");
    weightsGroup_->setCheckable(true);
    weightsGroup_->setChecked(false);
    auto* scroll = new QScrollArea(weightsGroup_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(160);
    weightsPanel_ = new QWidget(scroll);
    scroll->setWidget(weightsPanel_);
    auto* weightsLayout = new QVBoxLayout(weightsGroup_);
    weightsLayout->addWidget(scroll);
    connect(weightsGroup_, &QGroupBox::toggled, this, &ReportDialog::updateSortChoices);

    quotaGroup_ = new QGroupBox(QStringLiteral("限额（超出限额的选票为废票）"), this);
    quotaGroup_->setObjectName("quotaGroup");
    quotaGroup_->setCheckable(true);
    quotaGroup_->setChecked(false);
    quotaOptionCombo_ = new QComboBox(quotaGroup_);
    quotaOptionCombo_->setObjectName("quotaOptionCombo");
    quotaSpin_ = new QSpinBox(quotaGroup_);
    quotaSpin_->setObjectName("quotaSpin");
    quotaShareLabel_ = new QLabel(quotaGroup_);
    quotaShareLabel_->setObjectName("quotaShareLabel");
    auto* quotaLayout = new QHBoxLayout(quotaGroup_);
    quotaLayout->addWidget(new QLabel(QStringLiteral("每张选票中"), quotaGroup_));
    quotaLayout->addWidget(quotaOptionCombo_);
    quotaLayout->addWidget(new QLabel(QStringLiteral("最多"), quotaGroup_));
    quotaLayout->addWidget(quotaSpin_);
    quotaLayout->addWidget(new QLabel(QStringLiteral("人"), quotaGroup_));
    quotaLayout->addWidget(quotaShareLabel_);
    quotaLayout->addStretch();
    connect(quotaSpin_, &QSpinBox::valueChanged, this, &ReportDialog::updateQuotaShare);

    issuedEdit_ = figureEdit("issuedEdit", this);
    returnedEdit_ = figureEdit("returnedEdit", this);
    auto* figures = new QHBoxLayout;
    figures->addWidget(new QLabel(QStringLiteral("发出票数"), this));
    figures->addWidget(issuedEdit_);
    figures->addSpacing(16);
    figures->addWidget(new QLabel(QStringLiteral("收回票数"), this));
    figures->addWidget(returnedEdit_);
    figures->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("标题"), titleEdit_);
    form->addRow(QStringLiteral("排序"), sortCombo_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(weightsGroup_);
    layout->addWidget(quotaGroup_);
    layout->addLayout(figures);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

std::vector<double> ReportDialog::defaultWeights(std::size_t optionCount)
{
    std::vector<double> weights;
    for (std::size_t j = 0; j < optionCount; ++j) {
        const double stepped = static_cast<double>(10 - 2 * static_cast<int>(j)) / 10;
        weights.push_back(j + 1 == optionCount || stepped < 0 ? 0.0 : stepped);
    }
    return weights;
}

void ReportDialog::setUp(const std::vector<std::string>& options, int candidateCount,
                         const QString& title)
{
    options_ = options;
    candidateCount_ = candidateCount;
    defaultTitle_ = title;
    titleEdit_->setText(title);

    delete weightsPanel_->layout();
    for (QWidget* child : weightsPanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    weightEdits_.clear();
    auto* grid = new QGridLayout(weightsPanel_);
    const std::vector<double> weights = defaultWeights(options.size());
    constexpr int kPairsPerRow = 3;
    for (std::size_t j = 0; j < options.size(); ++j) {
        const int row = static_cast<int>(j) / kPairsPerRow;
        const int col = static_cast<int>(j) % kPairsPerRow * 2;
        auto* label = new QLabel(text(options[j]), weightsPanel_);
        auto* edit = new QDoubleSpinBox(weightsPanel_);
        edit->setObjectName(QStringLiteral("weight%1").arg(j + 1));
        edit->setRange(-kMaxWeight, kMaxWeight);
        edit->setDecimals(2);
        edit->setSingleStep(0.1);
        edit->setValue(weights[j]);
        label->setBuddy(edit);
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
        weightEdits_.push_back(edit);
    }
    weightsGroup_->setChecked(false);

    quotaOptionCombo_->clear();
    for (const std::string& option : options)
        quotaOptionCombo_->addItem(text(option));
    quotaSpin_->setRange(0, std::max(candidateCount, 0));
    // Evaluations commonly allow "优秀" for at most 30 % of the candidates.
    quotaSpin_->setValue(std::max(candidateCount * 3 / 10, 0));
    quotaGroup_->setChecked(false);
    updateQuotaShare();

    issuedEdit_->clear();
    returnedEdit_->clear();
    sortCombo_->clear();
    updateSortChoices();
    sortCombo_->setCurrentIndex(0);
}

void ReportDialog::updateSortChoices()
{
    const QVariant current = sortCombo_->currentData();
    sortCombo_->clear();
    sortCombo_->addItem(QStringLiteral("按名单顺序"), kSurveyOrder);
    for (std::size_t j = 0; j < options_.size(); ++j) {
        sortCombo_->addItem(QStringLiteral("按“%1”票数从高到低").arg(text(options_[j])),
                            static_cast<int>(j));
    }
    if (weightsGroup_->isChecked())
        sortCombo_->addItem(QStringLiteral("按综合得分从高到低"), kScoreOrder);
    const int index = sortCombo_->findData(current);
    sortCombo_->setCurrentIndex(index < 0 ? 0 : index);
}

void ReportDialog::updateQuotaShare()
{
    if (candidateCount_ <= 0) {
        quotaShareLabel_->clear();
        return;
    }
    const double share = 100.0 * quotaSpin_->value() / candidateCount_;
    quotaShareLabel_->setText(
        QStringLiteral("（%1 名候选人的 %2%）").arg(candidateCount_).arg(share, 0, 'f', 1));
}

ReportSettings ReportDialog::settings() const
{
    ReportSettings settings;
    const QString title = titleEdit_->text().trimmed();
    settings.title = utf8ToGb18030((title.isEmpty() ? defaultTitle_ : title).toStdString());
    const int order = sortCombo_->currentData().toInt();
    if (order == kScoreOrder)
        settings.sort = ReportSort{ReportSort::By::Score, 0};
    else if (order >= 0)
        settings.sort = ReportSort{ReportSort::By::Option, order};
    if (weightsGroup_->isChecked()) {
        for (const QDoubleSpinBox* edit : weightEdits_)
            settings.weights.push_back(edit->value());
    }
    if (quotaGroup_->isChecked() && quotaOptionCombo_->currentIndex() >= 0)
        settings.quotas.push_back({quotaOptionCombo_->currentIndex(), quotaSpin_->value()});
    settings.issued = figure(*issuedEdit_);
    settings.returned = figure(*returnedEdit_);
    return settings;
}

std::optional<ReportSettings> ReportDialog::ask(const std::vector<std::string>& options,
                                                int candidateCount, const QString& title)
{
    if (options != options_ || candidateCount != candidateCount_ || title != defaultTitle_)
        setUp(options, candidateCount, title);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return settings();
}
