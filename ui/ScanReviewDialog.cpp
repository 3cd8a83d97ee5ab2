/*
 * Lets the user settle the doubts a scan left before its ballots are added. ask turns the
 * outcome's answerable review lines into Items, each with a location, a description of what was
 * read and a picture. It also lists the pages and sheets that cannot be added. The user answers
 * item by item with digit keys, box clicks, Space and Delete, moving with the arrows or Enter.
 * Every answer refreshes the answer label and the add button, which is enabled only once all items
 * are answered. On acceptance the answers go to omr::sheetsToAdd and omr::ballotsToAdd, which make
 * the ballots returned.
 */
#include "ScanReviewDialog.h"

#include "MarkDecision.h"
#include "ScanReview.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The widest and tallest a picture is shown: the picture's place keeps its size from one doubt to
// the next, a row's picture or a whole sheet's.
constexpr int kPictureWidth = 860;
constexpr int kPictureHeight = 300;
// A click this far outside a box (picture pixels: 6 a millimetre) still answers for it.
constexpr int kClickSlack = 6;

// This hint is shown for a row doubt; kBlankHint replaces it for a sheet with no mark, and an
// empty review gets its own hint in ask.
const QString kRowHint =
    QStringLiteral("按数字键选择投票项目（或点图中的方格），0 或空格为未选，回车到下一处；"
                   "全部答完后按回车添加。");
const QString kBlankHint = QStringLiteral(
    "这张选票没有任何标记：按 0 或空格作为空白票添加，按 Delete 不添加；回车到下一处。");

// QImage pads each scan line to a multiple of four bytes, so the grey rows are copied one at a
// time rather than as one block; a width of 861, for example, has a stride of 864.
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

// "K7Q2" for a coded sheet, "12" for a numbered one.
QString sheetText(int sheet)
{
    return QString::fromStdString(omr::sheetName(sheet));
}

// The page index is zero-based, so index 0 is shown as page 1.
QString pageText(const omr::PageRef& page)
{
    return QString("“%1”第 %2 页").arg(QString::fromStdString(page.file)).arg(page.index + 1);
}

QString stateText(omr::BoxState state)
{
    switch (state) {
    case omr::BoxState::Empty:
        return "空白";
    case omr::BoxState::Marked:
        return "有标记";
    case omr::BoxState::Uncertain:
        return "看不清";
    case omr::BoxState::Scribbled:
        return "涂改";
    }
    return {};
}

} // namespace

ScanReviewDialog::ScanReviewDialog(QWidget* parent)
    : QDialog(parent), positionLabel_(new QLabel(this)), whereLabel_(new QLabel(this)),
      rowPicture_(new QLabel(this)), readingLabel_(new QLabel(this)),
      answerLabel_(new QLabel(this)), hintLabel_(new QLabel(this)),
      notAddedList_(new QListWidget(this)), previousButton_(new QPushButton("上一处", this)),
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
    hintLabel_->setObjectName("hintLabel");
    notAddedList_->setObjectName("notAddedList");
    previousButton_->setObjectName("previousButton");
    nextButton_->setObjectName("nextButton");
    addButton_->setObjectName("addButton");
    cancelButton_->setObjectName("cancelButton");
    // The dialog itself holds the focus, so every key reaches it from the first: the buttons
    // and the list (scrolled with the mouse) take none.
    setFocusPolicy(Qt::StrongFocus);
    for (QPushButton* button : {previousButton_, nextButton_, addButton_, cancelButton_}) {
        // With autoDefault off, no button becomes the default, so Enter reaches keyPressEvent
        // instead of pressing a button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    notAddedList_->setFocusPolicy(Qt::NoFocus);
    // The picture's place keeps a fixed height and a minimum width that include the frame, so the
    // layout does not jump as pictures of different sizes are shown.
    rowPicture_->setFixedHeight(kPictureHeight + 2 * rowPicture_->frameWidth());
    rowPicture_->setMinimumWidth(kPictureWidth + 2 * rowPicture_->frameWidth());
    rowPicture_->setAlignment(Qt::AlignCenter);
    rowPicture_->setFrameShape(QFrame::Box);
    rowPicture_->setCursor(Qt::PointingHandCursor);
    // Clicks on the picture are caught in eventFilter and mapped onto the boxes of the row.
    rowPicture_->installEventFilter(this);
    whereLabel_->setWordWrap(true);
    readingLabel_->setWordWrap(true);
    hintLabel_->setWordWrap(true);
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
    layout->addWidget(hintLabel_);
    layout->addWidget(new QLabel("不能添加的页面和选票：", this));
    layout->addWidget(notAddedList_);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previousButton_);
    buttons->addWidget(nextButton_);
    buttons->addStretch();
    buttons->addWidget(addButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(previousButton_, &QPushButton::clicked, this, [this] { showItem(current_ - 1); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { showItem(current_ + 1); });
    connect(addButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::vector<std::vector<int>>>
ScanReviewDialog::ask(const omr::ScanOutcome& outcome,
                      const std::vector<omr::FileFailure>& failures, const QStringList& candidates,
                      const QStringList& options)
{
    // outcome_ points at the caller's outcome only while the dialog runs; addedCount reads it, and
    // it is cleared after exec returns.
    outcome_ = &outcome;
    options_ = options;
    items_.clear();
    addedSheets_.clear();
    notAddedList_->clear();
    // The exchange drains the notes, so each note is listed in one review only.
    for (const QString& note : std::exchange(notes_, {}))
        notAddedList_->addItem(note);
    for (const omr::FileFailure& failure : failures)
        notAddedList_->addItem(
            QString("“%1”：%2")
                .arg(QString::fromStdString(failure.file), QString::fromStdString(failure.reason)));
    for (const omr::PageReading& page : outcome.pages)
        if (page.refused)
            notAddedList_->addItem(
                QString("%1：%2").arg(pageText(page.source), QString::fromStdString(page.reason)));

    // A missing page names the page that was not scanned, and AddedBefore marks a sheet read
    // earlier; any other reason is listed as same-numbered pages with their copy count.
    for (const omr::SheetNotAdded& sheet : omr::sheetsNotAdded(outcome)) {
        if (sheet.reason == omr::Doubt::MissingPage)
            notAddedList_->addItem(QString("选票 %1：缺页（第 %2 页没有扫描）")
                                       .arg(sheetText(sheet.sheet))
                                       .arg(sheet.missingPage));
        else if (sheet.reason == omr::Doubt::AddedBefore)
            notAddedList_->addItem(QString("选票 %1：重复（这张选票已经读入过，不再添加）")
                                       .arg(sheetText(sheet.sheet)));
        else
            notAddedList_->addItem(QString("选票 %1：重复（%2 页同号，都不添加）")
                                       .arg(sheetText(sheet.sheet))
                                       .arg(sheet.copies));
    }
    for (const omr::ReviewLine& line : omr::reviewLines(outcome)) {
        // Only answerable lines become items to step through.
        if (!line.answerable)
            continue;
        const omr::PageReading& page = outcome.pages[line.pageIndex];
        Item item;
        item.sheet = line.sheetIndex;
        item.candidate = line.candidate;
        item.reason = omr::doubtText(line.reason);
        // A negative candidate marks a whole sheet read as blank; such an item takes no digit but
        // 0 and can be left out with Delete.
        if (line.candidate < 0) {
            // A sheet with no mark at all: its first page's table.
            item.where = QString("选票 %1（%2）").arg(sheetText(line.sheet), pageText(page.source));
            item.reading = "程序读到：每一行都没有标记（" + item.reason + "）";
            item.picture = toImage(page.table);
            items_.push_back(std::move(item));
            continue;
        }
        const auto row = std::find_if(
            page.candidates.begin(), page.candidates.end(),
            [&](const omr::CandidateReading& r) { return r.candidate == line.candidate; });
        // A candidate beyond the names given falls back to its one-based number; for example,
        // candidate 7 with five names shows as 8.
        const QString name = line.candidate < candidates.size()
                                 ? candidates[line.candidate]
                                 : QString::number(line.candidate + 1);
        item.where = QString("选票 %1，候选人“%2”（%3）")
                         .arg(sheetText(line.sheet), name, pageText(page.source));
        // When the row is not among the page's readings, the item keeps no picture or boxes, so it
        // shows no image and clicks on it do nothing.
        if (row != page.candidates.end()) {
            // What was read of each box: its state, how much of it is covered in ink and, where
            // there is ink, how dark the ink is (of black).
            QStringList boxes;
            // Only indices present in both options and states are listed; a missing score reads as
            // 0, and ink strength is added only for boxes not read as empty.
            for (size_t i = 0; i < row->options.size() && i < row->states.size(); ++i) {
                const double darkness = i < row->scores.size() ? row->scores[i] : 0;
                QString read = QString("%1：%2（%3")
                                   .arg(optionText(row->options[i]), stateText(row->states[i]))
                                   .arg(darkness, 0, 'f', 2);
                if (row->states[i] != omr::BoxState::Empty && i < row->measures.size())
                    read +=
                        QString("，墨色 %1")
                            .arg(omr::inkStrength(row->measures[i], page.thresholds), 0, 'f', 2);
                boxes << read + "）";
            }
            item.reading = "程序读到：" + boxes.join("；") + "（" + item.reason + "）";
            // boxes and options stay parallel, with box i belonging to option options[i];
            // clickPicture relies on this pairing.
            item.picture = toImage(row->row);
            item.boxes = row->boxesInRow;
            item.options = row->options;
        }
        items_.push_back(std::move(item));
    }
    // With no items, only the position line, the hint, the list and the add and cancel buttons
    // remain visible.
    for (QLabel* label : {whereLabel_, readingLabel_, answerLabel_})
        label->setVisible(!items_.empty());
    rowPicture_->setVisible(!items_.empty());
    previousButton_->setVisible(!items_.empty());
    nextButton_->setVisible(!items_.empty());
    hintLabel_->setText(items_.empty() ? QStringLiteral("按回车添加，按 Esc 取消。") : kRowHint);
    // current_ is set to -1 first; with no items, showItem returns early and leaves it there, so
    // answer and updateAnswer see no current item.
    current_ = -1;
    showItem(0);
    updateAddButton();
    setFocus();
    fitToReasons();
    const bool accepted = exec() == QDialog::Accepted;
    outcome_ = nullptr;
    if (!accepted)
        return std::nullopt;

    std::vector<omr::ReviewAnswer> answers;
    for (const Item& item : items_)
        if (item.answer)
            answers.push_back({item.sheet, item.candidate, *item.answer});
    // addedSheets_ keeps the sheets these same answers add, alongside the ballots returned.
    addedSheets_ = omr::sheetsToAdd(outcome, answers);
    return omr::ballotsToAdd(outcome, answers);
}

QString ScanReviewDialog::optionText(int choice) const
{
    // 0 means no mark; a choice beyond the known options is shown as its bare number.
    if (choice <= 0)
        return "未选";
    return choice <= options_.size() ? QString("%1 %2").arg(choice).arg(options_[choice - 1])
                                     : QString::number(choice);
}

void ScanReviewDialog::showItem(int index)
{
    if (items_.empty()) {
        positionLabel_->setText(
            QString("没有需要核对的疑问。按回车添加 %1 张选票。").arg(addedCount()));
        return;
    }
    // The index is clamped, so Left on the first item and Right on the last stay put; with 5
    // items, -1 gives 0 and 5 gives 4.
    current_ = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
    // A new item starts a new number, so digits typed for the previous item do not carry over.
    pending_ = 0;
    const Item& item = items_[current_];
    positionLabel_->setText(
        QString("第 %1 / %2 处疑问：%3").arg(current_ + 1).arg(items_.size()).arg(item.reason));
    whereLabel_->setText(item.where);
    shownScale_ = 1;
    if (item.picture.isNull()) {
        rowPicture_->setText("（没有图像）");
    } else {
        QImage shown = item.picture;
        if (shown.width() > kPictureWidth || shown.height() > kPictureHeight)
            shown = shown.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        // This is the ratio of shown to stored width, which clickPicture uses to map a click back
        // to picture pixels; a 1720 by 300 row scaled to fit 860 by 300 gets 0.5.
        shownScale_ = static_cast<double>(shown.width()) / item.picture.width();
        rowPicture_->setPixmap(QPixmap::fromImage(shown));
    }
    readingLabel_->setText(item.reading);
    hintLabel_->setText(item.candidate < 0 ? kBlankHint : kRowHint);
    updateAnswer();
    previousButton_->setEnabled(current_ > 0);
    nextButton_->setEnabled(current_ + 1 < static_cast<int>(items_.size()));
}

void ScanReviewDialog::updateAnswer()
{
    if (current_ < 0 || items_.empty())
        return;
    const Item& item = items_[current_];
    QString text;
    if (!item.answer)
        text = item.candidate < 0 ? "（请按 0、空格或 Delete）" : "（请按数字键）";
    else if (item.candidate < 0)
        text = *item.answer == omr::kLeaveSheetOut ? "不添加" : "作为空白票添加";
    else
        text = optionText(*item.answer);
    answerLabel_->setText("您的选择：" + text);
}

void ScanReviewDialog::answer(int digit)
{
    if (current_ < 0 || items_.empty())
        return;
    Item& item = items_[current_];
    if (item.candidate < 0) {
        // A blank sheet takes only "no mark": added as it is.
        if (digit == 0) {
            item.answer = 0;
            updateAnswer();
            updateAddButton();
        }
        return;
    }
    int choice = digit;
    // Ten options or more: digits typed one after another make one number, as long as it names
    // an option.
    if (pending_ > 0 && pending_ * 10 + digit <= options_.size())
        choice = pending_ * 10 + digit;
    // With 12 options: 1 gives 1 and pending 1, then 2 gives 12, then 3 gives 3, since 123 names
    // no option. With 4 options, a 7 is ignored.
    if (choice > options_.size())
        return;
    // Below ten options no digit can extend a choice, so pending_ stays 0 and each key stands
    // alone.
    pending_ = options_.size() >= 10 ? choice : 0;
    item.answer = choice;
    updateAnswer();
    updateAddButton();
}

void ScanReviewDialog::leaveOut()
{
    // Only a blank sheet can be left out; Delete on a row is ignored.
    if (current_ < 0 || items_.empty() || items_[current_].candidate >= 0)
        return;
    items_[current_].answer = omr::kLeaveSheetOut;
    updateAnswer();
    updateAddButton();
}

// The next doubt still to answer after the current one, round to the first.
void ScanReviewDialog::next()
{
    const int n = static_cast<int>(items_.size());
    // The steps wrap past the end: with 5 items and current 3, it checks 4, 0, 1, 2, 3. When every
    // item is answered, nothing moves.
    for (int step = 1; step <= n; ++step) {
        const int i = (current_ + step) % n;
        if (!items_[i].answer) {
            showItem(i);
            return;
        }
    }
}

void ScanReviewDialog::enter()
{
    // Enter adds the ballots once every doubt is answered; otherwise it jumps to the next open
    // doubt.
    if (allAnswered())
        accept();
    else
        next();
}

void ScanReviewDialog::clickPicture(QPoint at)
{
    if (current_ < 0 || items_.empty())
        return;
    const Item& item = items_[current_];
    const QPixmap shown = rowPicture_->pixmap();
    // When the label shows text instead of a picture, it has no pixmap, so the click has no
    // effect.
    if (shown.isNull() || shownScale_ <= 0)
        return;
    // The picture is centred in the label.
    const QRect area = rowPicture_->contentsRect();
    const QPoint origin(area.x() + (area.width() - shown.width()) / 2,
                        area.y() + (area.height() - shown.height()) / 2);
    // Label coordinates are shifted to the picture's corner and divided by the scale. A 430-wide
    // picture in an 860-wide area starts at 215, so a click at 315 with scale 0.5 lands at picture
    // x 200.
    const double x = (at.x() - origin.x()) / shownScale_;
    const double y = (at.y() - origin.y()) / shownScale_;
    for (size_t i = 0; i < item.boxes.size() && i < item.options.size(); ++i) {
        const omr::PixelRect& b = item.boxes[i];
        // The first box whose rectangle, widened by kClickSlack on each side, holds the point
        // wins; pending_ is cleared so the click gives that option on its own.
        if (x >= b.x - kClickSlack && x <= b.x + b.width + kClickSlack && y >= b.y - kClickSlack &&
            y <= b.y + b.height + kClickSlack) {
            pending_ = 0;
            answer(item.options[i]);
            return;
        }
    }
}

bool ScanReviewDialog::allAnswered() const
{
    // This is also true when there are no items, which lets an empty review be added at once.
    return std::all_of(items_.begin(), items_.end(), [](const Item& i) { return i.answer; });
}

// The ballots the answers so far make, counting every sheet whose doubts are still open.
void ScanReviewDialog::fitToReasons()
{
    // Wide enough for the longest reason a page or a sheet was not added, and tall enough for a
    // few of them, within the screen.
    const QFontMetrics metrics(notAddedList_->font());
    int widest = 0;
    for (int i = 0; i < notAddedList_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(notAddedList_->item(i)->text()));
    // The list gets room for one to six rows, each the font height plus 4, and a maximum height
    // never below 110 or the minimum.
    const int rows = std::min(notAddedList_->count(), 6);
    notAddedList_->setMinimumHeight(std::max(rows, 1) * (metrics.height() + 4) +
                                    2 * notAddedList_->frameWidth());
    notAddedList_->setMaximumHeight(std::max(110, notAddedList_->minimumHeight()));
    // The size is at least 720 by 480 and the longest reason plus 80, then cut to nine tenths of
    // the available screen.
    QSize wanted = sizeHint().expandedTo(QSize(widest + 80, 0)).expandedTo(QSize(720, 480));
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() * 9 / 10);
    resize(wanted);
}

int ScanReviewDialog::addedCount() const
{
    if (!outcome_)
        return 0;
    int leftOut = 0;
    for (const Item& item : items_)
        leftOut += item.candidate < 0 && item.answer == omr::kLeaveSheetOut;
    // Every addable sheet counts except the blank sheets answered with Delete; an answer to a row
    // never changes the count.
    return static_cast<int>(omr::addableSheets(*outcome_).size()) - leftOut;
}

void ScanReviewDialog::updateAddButton()
{
    addButton_->setText(QString("添加 %1 张选票").arg(addedCount()));
    addButton_->setEnabled(allAnswered());
}

bool ScanReviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left press on the picture is consumed; other buttons and events reach the label as
    // usual.
    if (watched == rowPicture_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            clickPicture(mouse->position().toPoint());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ScanReviewDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // With ten options or more, 1 then 0 gives option 10.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        answer(key - Qt::Key_0);
    } else if (key == Qt::Key_Space) {
        // Space always means no mark: clearing pending_ first stops the 0 from joining a longer
        // number.
        pending_ = 0;
        answer(0);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        leaveOut();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        enter();
    } else if (key == Qt::Key_Left || key == Qt::Key_PageUp) {
        showItem(current_ - 1);
    } else if (key == Qt::Key_Right || key == Qt::Key_PageDown) {
        showItem(current_ + 1);
    } else if (key == Qt::Key_Escape) {
        // Esc goes through reject, which closes the dialog so ask returns nothing.
        reject();
    } else {
        // Keys not handled here go to QDialog; the handled ones are accepted below so they stop at
        // the dialog.
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
