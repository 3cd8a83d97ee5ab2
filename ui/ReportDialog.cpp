/*
 * Builds the report-settings dialog. The basic tab holds title, sort, weights, quota and the
 * issued and returned counts. The decision tab holds presets, rates, excluded options, rules,
 * honours, decided outcomes and attendance with quorum. ask rebuilds the widgets with setUp and
 * fills them from the kept settings only when the options, candidate count or default title differ
 * from the last call; otherwise the user's last entries stay. accept runs settings(), which parses
 * every field into a ReportSettings. At the first unreadable entry it shows the reason in red,
 * focuses that field and keeps the dialog open.
 */
#include "ReportDialog.h"

#include "Charset.h"
#include "DecisionMargin.h"
#include "ReportRules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Item data for the sort choices that are not an option column. They are negative so they never
// collide with option indices, which start at 0.
constexpr int kSurveyOrder = -1;
constexpr int kScoreOrder = -2;
constexpr int kStrokeOrder = -3;

// Turns GB18030 bytes from the report code into a QString by way of UTF-8.
QString text(const std::string& gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

// Line edit for a count: at most nine digits, and empty means not given. The validator is parented
// to the edit, so it is deleted with it.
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

// Empty text fails toLongLong and gives nothing. Nine digits stay far inside the range of a 64-bit
// integer.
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
    // Unchecked means no weights, so there is no combined score and no score sort.
    weightsGroup_->setCheckable(true);
    weightsGroup_->setChecked(false);
    auto* scroll = new QScrollArea(weightsGroup_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area caps the height so a long option list does not stretch the dialog.
    scroll->setMaximumHeight(160);
    weightsPanel_ = new QWidget(scroll);
    scroll->setWidget(weightsPanel_);
    auto* weightsLayout = new QVBoxLayout(weightsGroup_);
    weightsLayout->addWidget(scroll);
    // Checking or unchecking the weights adds or removes the score entry in the sort choices.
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
    // Keeps the percentage label in step with the quota.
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

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("reportTabs");
    auto* basic = new QWidget(tabs);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("标题"), titleEdit_);
    form->addRow(QStringLiteral("排序"), sortCombo_);
    auto* basicLayout = new QVBoxLayout(basic);
    basicLayout->addLayout(form);
    basicLayout->addWidget(weightsGroup_);
    basicLayout->addWidget(quotaGroup_);
    basicLayout->addLayout(figures);
    basicLayout->addStretch();
    tabs->addTab(basic, QStringLiteral("基本设置"));
    tabs->addTab(makeDecisionPage(tabs), QStringLiteral("比率与结论"));

    problemLabel_ = new QLabel(this);
    problemLabel_->setObjectName("problemLabel");
    problemLabel_->setWordWrap(true);
    // Red and empty until settings() refuses an entry.
    problemLabel_->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(problemLabel_);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

QWidget* ReportDialog::makeDecisionPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    presetCombo_ = new QComboBox(page);
    presetCombo_->setObjectName("presetCombo");
    auto* presetButton = new QPushButton(QStringLiteral("采用"), page);
    presetButton->setObjectName("presetButton");
    // Not auto-default, so pressing Enter on this page still triggers OK, which is the default
    // button.
    presetButton->setAutoDefault(false);
    connect(presetButton, &QPushButton::clicked, this, &ReportDialog::addPreset);
    auto* presets = new QHBoxLayout;
    presets->addWidget(presetCombo_, 1);
    presets->addWidget(presetButton);

    ratesEdit_ = new QPlainTextEdit(page);
    ratesEdit_->setObjectName("ratesEdit");
    ratesEdit_->setPlaceholderText(QStringLiteral("每行一个，如：称职以上率=优秀+称职"));
    excludeList_ = new QListWidget(page);
    excludeList_->setObjectName("excludeList");
    excludeList_->setFlow(QListView::LeftToRight);
    excludeList_->setWrapping(true);
    rulesEdit_ = new QPlainTextEdit(page);
    rulesEdit_->setObjectName("rulesEdit");
    rulesEdit_->setPlaceholderText(QStringLiteral("每行一条，如：称职以上率<2/3:不称职"));
    honoursEdit_ = new QLineEdit(page);
    honoursEdit_->setObjectName("honoursEdit");
    honoursEdit_->setPlaceholderText(
        QStringLiteral("如：优秀:前3:综合得分 或 优秀:前15%:称职以上率"));
    // Caps the three list-like fields so the page stays compact.
    for (QWidget* edit : std::initializer_list<QWidget*>{ratesEdit_, excludeList_, rulesEdit_})
        edit->setMaximumHeight(64);
    decidedEdit_ = new QLineEdit(page);
    decidedEdit_->setObjectName("decidedEdit");
    decidedEdit_->setPlaceholderText(QStringLiteral("如：前3名，不称职，名单（报告写出结论裕度）"));

    expectedEdit_ = figureEdit("expectedEdit", page);
    presentEdit_ = figureEdit("presentEdit", page);
    quorumEdit_ = new QLineEdit(page);
    quorumEdit_->setObjectName("quorumEdit");
    quorumEdit_->setPlaceholderText(QStringLiteral("如 2/3，可不填"));
    quorumEdit_->setMaximumWidth(110);
    auto* attendance = new QHBoxLayout;
    attendance->addWidget(new QLabel(QStringLiteral("应到人数"), page));
    attendance->addWidget(expectedEdit_);
    attendance->addWidget(new QLabel(QStringLiteral("实到人数"), page));
    attendance->addWidget(presentEdit_);
    attendance->addWidget(new QLabel(QStringLiteral("参评率至少"), page));
    attendance->addWidget(quorumEdit_);
    attendance->addStretch();

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("常用规则"), presets);
    form->addRow(QStringLiteral("比率"), ratesEdit_);
    form->addRow(QStringLiteral("不计入分母"), excludeList_);
    form->addRow(QStringLiteral("结论规则"), rulesEdit_);
    form->addRow(QStringLiteral("按名额评定"), honoursEdit_);
    form->addRow(QStringLiteral("作为结论"), decidedEdit_);
    form->addRow(attendance);
    return page;
}

// Weights step down by 0.2 from 1.0 by option index; the last option and any negative step get 0.
// Four options give 1.0, 0.8, 0.6, 0.0. Seven give 1.0, 0.8, 0.6, 0.4, 0.2, 0.0, 0.0. A single
// option gives 0.
std::vector<double> ReportDialog::defaultWeights(std::size_t optionCount)
{
    std::vector<double> weights;
    for (std::size_t j = 0; j < optionCount; ++j) {
        // Worked out in integers and then divided, so no error builds up from subtracting 0.2
        // again and again.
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

    // A widget can have only one layout, so the old grid and the panel's direct children (labels
    // and spin boxes) are deleted before a fresh grid is made.
    delete weightsPanel_->layout();
    for (QWidget* child : weightsPanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    weightEdits_.clear();
    auto* grid = new QGridLayout(weightsPanel_);
    const std::vector<double> weights = defaultWeights(options.size());
    // Three label and spin-box pairs per row. Option j goes to row j/3 at columns 2*(j%3) and the
    // one after. For example, j = 4 sits in row 1, columns 2 and 3.
    constexpr int kPairsPerRow = 3;
    for (std::size_t j = 0; j < options.size(); ++j) {
        const int row = static_cast<int>(j) / kPairsPerRow;
        const int col = static_cast<int>(j) % kPairsPerRow * 2;
        auto* label = new QLabel(text(options[j]), weightsPanel_);
        auto* edit = new QDoubleSpinBox(weightsPanel_);
        edit->setObjectName(QStringLiteral("weight%1").arg(j + 1));
        // Weights may also be negative, down to -kMaxWeight.
        edit->setRange(-kMaxWeight, kMaxWeight);
        edit->setDecimals(2);
        edit->setSingleStep(0.1);
        edit->setValue(weights[j]);
        label->setBuddy(edit);
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
        weightEdits_.push_back(edit);
    }
    // Any new option set starts with weights off; applySettings may turn them on again.
    weightsGroup_->setChecked(false);

    quotaOptionCombo_->clear();
    for (const std::string& option : options)
        quotaOptionCombo_->addItem(text(option));
    // A negative candidate count gives the range 0 to 0.
    quotaSpin_->setRange(0, std::max(candidateCount, 0));
    // Evaluations commonly allow "优秀" for at most 30 % of the candidates.
    quotaSpin_->setValue(std::max(candidateCount * 3 / 10, 0));
    quotaGroup_->setChecked(false);
    updateQuotaShare();

    issuedEdit_->clear();
    returnedEdit_->clear();
    // Emptied so that updateSortChoices finds no current choice, and the list then starts at its
    // first entry.
    sortCombo_->clear();
    updateSortChoices();
    sortCombo_->setCurrentIndex(0);

    presetCombo_->clear();
    // The presets depend on the option names. When there are none, the combo is disabled.
    for (const ReportPreset& preset : reportPresets(options))
        presetCombo_->addItem(text(preset.name));
    presetCombo_->setEnabled(presetCombo_->count() > 0);
    ratesEdit_->clear();
    rulesEdit_->clear();
    honoursEdit_->clear();
    excludeList_->clear();
    // One checkable item per option, in option order, so item j stands for option j in settings()
    // and applySettings.
    for (const std::string& option : options) {
        auto* item = new QListWidgetItem(text(option), excludeList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    expectedEdit_->clear();
    presentEdit_->clear();
    quorumEdit_->clear();
    problemLabel_->clear();
}

void ReportDialog::addPreset()
{
    const std::vector<ReportPreset> presets = reportPresets(options_);
    const int index = presetCombo_->currentIndex();
    // Does nothing for an empty combo (index -1) or an index beyond the current presets.
    if (index < 0 || static_cast<std::size_t>(index) >= presets.size())
        return;
    // Adds only lines not already present in the text, so adopting the same preset twice adds
    // nothing. The check compares whole lines without trimming.
    const auto append = [](QPlainTextEdit* edit, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (!edit->toPlainText().split('\n').contains(text(line)))
                edit->appendPlainText(text(line));
        }
    };
    append(ratesEdit_, presets[static_cast<std::size_t>(index)].rates);
    append(rulesEdit_, presets[static_cast<std::size_t>(index)].rules);
}

void ReportDialog::applySettings(const ReportSettings& kept)
{
    // An empty kept title leaves the default set by setUp.
    if (!kept.title.empty())
        titleEdit_->setText(text(kept.title));
    // Weights are applied only when their count matches the current options; otherwise the group
    // stays off with the default weights.
    if (!kept.weights.empty() && kept.weights.size() == weightEdits_.size()) {
        weightsGroup_->setChecked(true);
        for (std::size_t j = 0; j < kept.weights.size(); ++j)
            weightEdits_[j]->setValue(kept.weights[j]);
    }
    if (!kept.quotas.empty()) {
        quotaGroup_->setChecked(true);
        // Only the first kept quota is shown, because the dialog edits just one.
        quotaOptionCombo_->setCurrentIndex(kept.quotas.front().option);
        quotaSpin_->setValue(kept.quotas.front().maxCandidates);
    }
    const auto number = [](QLineEdit* edit, const std::optional<std::int64_t>& value) {
        edit->setText(value ? QString::number(*value) : QString());
    };
    number(issuedEdit_, kept.issued);
    number(returnedEdit_, kept.returned);
    // The sort choices are rebuilt after the weights group may have been checked, so a kept score
    // sort can be found.
    updateSortChoices();
    if (kept.sort) {
        const int data = kept.sort->by == ReportSort::By::Score     ? kScoreOrder
                         : kept.sort->by == ReportSort::By::Strokes ? kStrokeOrder
                                                                    : kept.sort->option;
        // A kept sort that is no longer offered falls back to the first entry, list order.
        sortCombo_->setCurrentIndex(std::max(0, sortCombo_->findData(data)));
    }
    QStringList rates;
    for (const RateDefinition& rate : kept.rates)
        rates << text(rateText(rate, options_));
    ratesEdit_->setPlainText(rates.join('\n'));
    QStringList rules;
    for (const FlagRule& rule : kept.rules)
        rules << text(ruleText(rule, options_, kept.rates));
    rulesEdit_->setPlainText(rules.join('\n'));
    honoursEdit_->setText(kept.honours ? text(honoursText(*kept.honours, options_, kept.rates))
                                       : QString());
    for (int j = 0; j < excludeList_->count(); ++j) {
        // Option j is checked when its index is among the kept exclusions.
        const bool out =
            std::find(kept.excluded.begin(), kept.excluded.end(), j) != kept.excluded.end();
        excludeList_->item(j)->setCheckState(out ? Qt::Checked : Qt::Unchecked);
    }
    QStringList decided;
    for (const DecidedOutcome& outcome : kept.decided)
        decided << text(decidedOutcomeLabel(outcome));
    decidedEdit_->setText(decided.join(QStringLiteral("，")));
    number(expectedEdit_, kept.expected);
    number(presentEdit_, kept.present);
    quorumEdit_->setText(kept.quorum ? text(thresholdText(*kept.quorum)) : QString());
}

void ReportDialog::updateSortChoices()
{
    // The current choice is remembered by its data and restored after the rebuild. If it is gone,
    // for example the score sort once weights are off, the first entry is chosen.
    const QVariant current = sortCombo_->currentData();
    sortCombo_->clear();
    sortCombo_->addItem(QStringLiteral("按名单顺序"), kSurveyOrder);
    for (std::size_t j = 0; j < options_.size(); ++j) {
        // Option j stores j as data, so settings() can use it directly as the option index.
        sortCombo_->addItem(QStringLiteral("按“%1”票数从高到低").arg(text(options_[j])),
                            static_cast<int>(j));
    }
    if (weightsGroup_->isChecked())
        sortCombo_->addItem(QStringLiteral("按综合得分从高到低"), kScoreOrder);
    sortCombo_->addItem(QStringLiteral("按姓氏笔画"), kStrokeOrder);
    const int index = sortCombo_->findData(current);
    sortCombo_->setCurrentIndex(index < 0 ? 0 : index);
}

void ReportDialog::updateQuotaShare()
{
    // Without candidates no share is shown, which also avoids dividing by zero.
    if (candidateCount_ <= 0) {
        quotaShareLabel_->clear();
        return;
    }
    // For example, 3 of 10 candidates show "（10 名候选人的 30.0%）".
    const double share = 100.0 * quotaSpin_->value() / candidateCount_;
    quotaShareLabel_->setText(
        QStringLiteral("（%1 名候选人的 %2%）").arg(candidateCount_).arg(share, 0, 'f', 1));
}

std::optional<ReportSettings> ReportDialog::settings()
{
    ReportSettings settings;
    const QString title = titleEdit_->text().trimmed();
    // An empty title falls back to the one passed to setUp and is stored in GB18030.
    settings.title = utf8ToGb18030((title.isEmpty() ? defaultTitle_ : title).toStdString());
    // kSurveyOrder matches none of the branches below, so list order leaves settings.sort unset.
    const int order = sortCombo_->currentData().toInt();
    if (order == kScoreOrder)
        settings.sort = ReportSort{ReportSort::By::Score, 0};
    else if (order == kStrokeOrder)
        settings.sort = ReportSort{ReportSort::By::Strokes, 0};
    else if (order >= 0)
        settings.sort = ReportSort{ReportSort::By::Option, order};
    if (weightsGroup_->isChecked()) {
        for (const QDoubleSpinBox* edit : weightEdits_)
            settings.weights.push_back(edit->value());
    }
    // An empty option combo (index -1) stores no quota.
    if (quotaGroup_->isChecked() && quotaOptionCombo_->currentIndex() >= 0)
        settings.quotas.push_back({quotaOptionCombo_->currentIndex(), quotaSpin_->value()});
    settings.issued = figure(*issuedEdit_);
    settings.returned = figure(*returnedEdit_);

    // What the meeting decides by: every line must read, or the dialog says which does not.
    const auto refuse = [this](const QString& problem, QWidget* where) {
        problemLabel_->setText(problem);
        where->setFocus();
        return std::nullopt;
    };
    // Rates come first because rules and honours may name them and are parsed against
    // settings.rates. Each non-empty line is trimmed and parsed, and the first failure stops
    // everything.
    for (const QString& line : ratesEdit_->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        const auto rate = parseRate(utf8ToGb18030(line.trimmed().toStdString()), options_);
        if (!rate)
            return refuse(
                QStringLiteral("比率“%1”看不懂：应写成 名称=投票项目+投票项目。").arg(line),
                ratesEdit_);
        settings.rates.push_back(*rate);
    }
    // Stored as option indices, which line up with the excluded items by position.
    for (int j = 0; j < excludeList_->count(); ++j)
        if (excludeList_->item(j)->checkState() == Qt::Checked)
            settings.excluded.push_back(j);
    // A figure of kind Score passes only when weights are set; every other kind passes.
    const auto scored = [&](const FigureRef& figure) {
        return figure.kind != FigureRef::Kind::Score || !settings.weights.empty();
    };
    for (const QString& line : rulesEdit_->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        const auto rule =
            parseRule(utf8ToGb18030(line.trimmed().toStdString()), options_, settings.rates);
        if (!rule || !scored(rule->figure))
            return refuse(
                QStringLiteral("规则“%1”看不懂：应写成 "
                               "比率或项目<阈值:结论，比率须先在上面定义，综合得分须先设权重。")
                    .arg(line),
                rulesEdit_);
        settings.rules.push_back(*rule);
    }
    // Honours are optional; an empty field leaves them unset.
    if (const QString list = honoursEdit_->text().trimmed(); !list.isEmpty()) {
        settings.honours =
            parseHonours(utf8ToGb18030(list.toStdString()), options_, settings.rates);
        if (!settings.honours || !scored(settings.honours->figure))
            return refuse(
                QStringLiteral("按名额评定“%1”看不懂：应写成 名称:前K:依据，如 优秀:前3:综合得分。")
                    .arg(list),
                honoursEdit_);
    }
    // Attendance counts are taken as typed, with no check against each other.
    settings.expected = figure(*expectedEdit_);
    settings.present = figure(*presentEdit_);
    if (const QString quorum = quorumEdit_->text().trimmed(); !quorum.isEmpty()) {
        settings.quorum = parseThreshold(utf8ToGb18030(quorum.toStdString()));
        if (!settings.quorum)
            return refuse(
                QStringLiteral("参评率“%1”看不懂：应写成 2/3、66.7% 或 0.5。").arg(quorum),
                quorumEdit_);
    }
    // Splits at ASCII or full-width commas, the enumeration comma and either semicolon. For
    // example, "前3名，不称职；名单" gives three items.
    static const QRegularExpression separators(QStringLiteral("[,，、；;]"));
    for (const QString& item : decidedEdit_->text().split(separators, Qt::SkipEmptyParts)) {
        const auto outcome = parseDecidedOutcome(utf8ToGb18030(item.trimmed().toStdString()));
        if (!outcome)
            return refuse(QStringLiteral("作为结论的“%1”看不懂：可写 前3名、规则的结论（如 "
                                         "不称职）或 名单，用逗号隔开。")
                              .arg(item.trimmed()),
                          decidedEdit_);
        // Checked against the settings built so far, which is why decided outcomes are parsed
        // last.
        if (const auto problem = decidedOutcomeProblem(settings, *outcome))
            return refuse(
                QStringLiteral("作为结论的“%1”：%2。").arg(item.trimmed(), text(*problem)),
                decidedEdit_);
        // A repeated outcome is stored once, in the order of its first mention.
        if (std::find(settings.decided.begin(), settings.decided.end(), *outcome) ==
            settings.decided.end())
            settings.decided.push_back(*outcome);
    }
    // Success clears a message left by an earlier refusal.
    problemLabel_->clear();
    return settings;
}

// Overrides accept so that OK or Enter closes the dialog only when settings() succeeds; the parsed
// result is kept for ask.
void ReportDialog::accept()
{
    accepted_ = settings();
    if (accepted_)
        QDialog::accept();
}

std::optional<ReportSettings> ReportDialog::ask(const std::vector<std::string>& options,
                                                int candidateCount, const QString& title,
                                                const ReportSettings& kept)
{
    // With the same inputs as last time, whatever the user typed stays, even after a cancel. Kept
    // settings are applied only when the dialog is rebuilt.
    if (options != options_ || candidateCount != candidateCount_ || title != defaultTitle_) {
        setUp(options, candidateCount, title);
        applySettings(kept);
    }
    // Reset so that a cancel after an earlier accept returns nothing.
    accepted_.reset();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return accepted_;
}
