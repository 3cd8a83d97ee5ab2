#include "ScanReviewDialog.h"

#include "MarkDecision.h"
#include "ScanReview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The widest a row picture is shown.
constexpr int kPictureWidth = 860;

QImage toImage(const omr::GreyImage& grey)
{
    if (grey.empty())
        return {};
    QImage image(grey.width, grey.height, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height; ++y)
        std::copy_n(grey.pixels.data() + static_cast<size_t>(y) * grey.width, grey.width,
                    image.scanLine(y));
    return image;
}

QString pageText(const omr::PageRef& page)
{
    return QString("“%1”第 %2 页").arg(QString::fromStdString(page.file)).arg(page.index + 1);
}

} // namespace

ScanReviewDialog::ScanReviewDialog(QWidget* parent)
    : QDialog(parent), positionLabel_(new QLabel(this)), whereLabel_(new QLabel(this)),
      rowPicture_(new QLabel(this)), readingLabel_(new QLabel(this)),
      answerLabel_(new QLabel(this)), notAddedList_(new QListWidget(this)),
      previousButton_(new QPushButton("上一处", this)),
      nextButton_(new QPushButton("下一处", this)), addButton_(new QPushButton(this)),
      cancelButton_(new QPushButton("取消", this))
{
    setObjectName("scanReviewDialog");
    setWindowTitle("扫描录入：核对");
    positionLabel_->setObjectName("positionLabel");
    whereLabel_->setObjectName("whereLabel");
    rowPicture_->setObjectName("rowPicture");
    readingLabel_->setObjectName("readingLabel");
    answerLabel_->setObjectName("answerLabel");
    notAddedList_->setObjectName("notAddedList");
    previousButton_->setObjectName("previousButton");
    nextButton_->setObjectName("nextButton");
    addButton_->setObjectName("addButton");
    cancelButton_->setObjectName("cancelButton");
    for (QPushButton* button : {previousButton_, nextButton_, addButton_, cancelButton_}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus); // every key reaches the dialog
    }
    rowPicture_->setMinimumHeight(60);
    rowPicture_->setAlignment(Qt::AlignCenter);
    rowPicture_->setFrameShape(QFrame::Box);
    whereLabel_->setWordWrap(true);
    readingLabel_->setWordWrap(true);
    QFont big = answerLabel_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    answerLabel_->setFont(big);
    notAddedList_->setMaximumHeight(110);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(positionLabel_);
    layout->addWidget(whereLabel_);
    layout->addWidget(rowPicture_);
    layout->addWidget(readingLabel_);
    layout->addWidget(answerLabel_);
    layout->addWidget(new QLabel("按数字键选择投票项目，0 或空格为未选，回车到下一处。", this));
    layout->addWidget(new QLabel("不能添加的页面和选票：", this));
    layout->addWidget(notAddedList_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previousButton_);
    buttons->addWidget(nextButton_);
    buttons->addStretch();
    buttons->addWidget(addButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(previousButton_, &QPushButton::clicked, this, [this] { showItem(current_ - 1); });
    connect(nextButton_, &QPushButton::clicked, this, &ScanReviewDialog::next);
    connect(addButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::vector<std::vector<int>>>
ScanReviewDialog::ask(const omr::ScanOutcome& outcome,
                      const std::vector<omr::FileFailure>& failures, const QStringList& candidates,
                      const QStringList& options)
{
    options_ = options;
    items_.clear();
    notAddedList_->clear();
    addable_ = 0;
    for (const omr::FileFailure& failure : failures)
        notAddedList_->addItem(
            QString("“%1”：%2")
                .arg(QString::fromStdString(failure.file), QString::fromStdString(failure.reason)));
    for (const omr::PageReading& page : outcome.pages)
        if (page.refused)
            notAddedList_->addItem(
                QString("%1：%2").arg(pageText(page.source), QString::fromStdString(page.reason)));

    for (const omr::SheetNotAdded& sheet : omr::sheetsNotAdded(outcome)) {
        if (sheet.reason == omr::Doubt::MissingPage)
            notAddedList_->addItem(QString("选票 %1：缺页（第 %2 页没有扫描）")
                                       .arg(sheet.sheet)
                                       .arg(sheet.missingPage));
        else if (sheet.reason == omr::Doubt::AddedBefore)
            notAddedList_->addItem(
                QString("选票 %1：重复（这张选票已经读入过，不再添加）").arg(sheet.sheet));
        else
            notAddedList_->addItem(
                QString("选票 %1：重复（%2 页同号，都不添加）").arg(sheet.sheet).arg(sheet.copies));
    }
    addable_ = static_cast<int>(omr::addableSheets(outcome).size());
    for (const omr::ReviewLine& line : omr::reviewLines(outcome)) {
        if (!line.answerable)
            continue;
        const omr::PageReading& page = outcome.pages[line.pageIndex];
        const auto row = std::find_if(
            page.candidates.begin(), page.candidates.end(),
            [&](const omr::CandidateReading& r) { return r.candidate == line.candidate; });
        Item item;
        item.sheet = line.sheetIndex;
        item.candidate = line.candidate;
        item.reason = omr::doubtText(line.reason);
        const QString name = line.candidate < candidates.size()
                                 ? candidates[line.candidate]
                                 : QString::number(line.candidate + 1);
        item.where =
            QString("选票 %1，候选人“%2”（%3）").arg(line.sheet).arg(name, pageText(page.source));
        if (row != page.candidates.end()) {
            QStringList marked, unclear;
            for (size_t i = 0; i < row->options.size(); ++i) {
                if (row->states[i] == omr::BoxState::Marked)
                    marked << optionText(row->options[i]);
                else if (row->states[i] == omr::BoxState::Uncertain)
                    unclear << optionText(row->options[i]);
            }
            QString reading = "程序读到：";
            if (!marked.isEmpty())
                reading += "有标记 " + marked.join("、");
            if (!unclear.isEmpty())
                reading += QString(marked.isEmpty() ? "" : "；") + "看不清 " + unclear.join("、");
            item.reading = reading + "（" + item.reason + "）";
            item.picture = toImage(row->row);
        }
        items_.push_back(std::move(item));
    }
    for (QLabel* label : {positionLabel_, whereLabel_, readingLabel_, answerLabel_})
        label->setVisible(!items_.empty());
    rowPicture_->setVisible(!items_.empty());
    previousButton_->setVisible(!items_.empty());
    nextButton_->setVisible(!items_.empty());
    if (items_.empty())
        positionLabel_->clear();
    showItem(0);
    updateAddButton();
    if (exec() != QDialog::Accepted)
        return std::nullopt;

    std::vector<omr::ReviewAnswer> answers;
    for (const Item& item : items_)
        answers.push_back({item.sheet, item.candidate, item.answer});
    return omr::ballotsToAdd(outcome, answers);
}

QString ScanReviewDialog::optionText(int choice) const
{
    if (choice <= 0)
        return "未选";
    return choice <= options_.size() ? QString("%1 %2").arg(choice).arg(options_[choice - 1])
                                     : QString::number(choice);
}

void ScanReviewDialog::showItem(int index)
{
    if (items_.empty())
        return;
    current_ = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
    pending_ = 0;
    const Item& item = items_[current_];
    positionLabel_->setText(
        QString("第 %1 / %2 处疑问：%3").arg(current_ + 1).arg(items_.size()).arg(item.reason));
    whereLabel_->setText(item.where);
    if (item.picture.isNull()) {
        rowPicture_->setText("（没有图像）");
    } else {
        const QImage shown =
            item.picture.width() > kPictureWidth
                ? item.picture.scaledToWidth(kPictureWidth, Qt::SmoothTransformation)
                : item.picture;
        rowPicture_->setPixmap(QPixmap::fromImage(shown));
    }
    readingLabel_->setText(item.reading);
    answerLabel_->setText("您的选择：" +
                          (item.answer < 0 ? QString("（请按数字键）") : optionText(item.answer)));
    previousButton_->setEnabled(current_ > 0);
    nextButton_->setEnabled(current_ + 1 < static_cast<int>(items_.size()));
}

void ScanReviewDialog::answer(int digit)
{
    if (current_ < 0 || items_.empty())
        return;
    Item& item = items_[current_];
    int choice = digit;
    // Ten options or more: digits typed one after another make one number, as long as it names
    // an option.
    if (pending_ > 0 && pending_ * 10 + digit <= options_.size())
        choice = pending_ * 10 + digit;
    if (choice > options_.size())
        return;
    pending_ = options_.size() >= 10 ? choice : 0;
    item.answer = choice;
    answerLabel_->setText("您的选择：" + optionText(choice));
    updateAddButton();
}

void ScanReviewDialog::next()
{
    if (current_ >= 0 && current_ < static_cast<int>(items_.size()) && items_[current_].answer < 0)
        return;
    if (current_ + 1 < static_cast<int>(items_.size()))
        showItem(current_ + 1);
    else
        pending_ = 0;
}

void ScanReviewDialog::updateAddButton()
{
    const bool allAnswered =
        std::all_of(items_.begin(), items_.end(), [](const Item& i) { return i.answer >= 0; });
    addButton_->setText(QString("添加 %1 张选票").arg(addable_));
    addButton_->setEnabled(allAnswered);
}

void ScanReviewDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        answer(key - Qt::Key_0);
    } else if (key == Qt::Key_Space) {
        pending_ = 0;
        answer(0);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        next();
    } else if (key == Qt::Key_Escape) {
        reject();
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
