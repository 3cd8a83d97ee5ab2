/*
 * A dialog for keying paper ballots into a survey session one at a time, and for checking stored
 * ballots by keying them a second time. The grid model cells_ has a header row and column, then
 * one row per candidate and one column per option. Digit keys go through keying_ and applyStep,
 * clicks go through toggleMark, and shownChoices reads the marks back as one option number per
 * candidate, 0 for none. currentPosition_ runs from 1 to ballotCount()+1, the last being a new
 * ballot: addBallot appends there, storeBallot replaces the ballot shown, and showBallot redraws
 * marks from the stored record. While checking_ is set, keep and adopt replace the keying buttons,
 * Enter compares instead of storing, and runCheck holds the modal loop until the check is
 * finished.
 */
#include "BallotWindow.h"

#include "BallotRecord.h"
#include "Charset.h"
#include "DialogKeys.h"
#include "Errors.h"
#include "Fields.h"
#include "GridPainting.h"
#include "Guard.h"
#include "PageSource.h"
#include "Prompter.h"
#include "ScanLedger.h"
#include "SheetCodes.h"
#include "StringGrid.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// "√" in GB18030: the mark of a chosen option.
constexpr std::string_view kMarkText = "\xA1\xCC";

constexpr int kBevel = 2;             // a raised inner and a lowered outer bevel
constexpr QSize kFirstSize(501, 340); // inside; 509 x 374 with the usual frame and title bar
// The frame and title bar, until the window has been shown once and knows its own.
constexpr QSize kFrameAllowance(8, 34);
constexpr int kButtonPanelHeight = 41; // buttonPanel_
constexpr int kStatusHeight = 19;
constexpr int kClosePanelWidth = 83; // closePanel_
// Shared by the button band, the close panel and the panel behind the confirm button.
const QColor kPanelColor(166, 202, 240);
const QColor kDisabledCaptionColor(64, 80, 112);       // on kPanelColor, a contrast of 4.7 to 1
constexpr CanvasColor kCursorColor = rgb(255, 128, 0); // the band round the keyed row
constexpr CanvasColor kCursorNameColor = rgb(255, 240, 160); // its candidate's name cell
// Thickness in pixels of each side of the cursor band; the bar below the last row is twice this.
constexpr int kCursorLine = 2;
constexpr CanvasColor kDifferingColor = rgb(255, 255, 150); // checking: rows that differ

// "○" in GB18030: where the stored ballot has its mark, while checking shows both versions.
constexpr std::string_view kStoredMarkText = "\xA1\xF0";

// Asked by enterPressed before adding a ballot with no marks, with No as the default.
const QString kBlankBallotQuestion = QStringLiteral("这张选票没有任何标记，确实要添加吗？");
const QString kUnsavedQuestion = QStringLiteral("这张选票的标记还没有保存，要保存吗？");

// Where the size the user gave the window is kept.
const QString kSizeKey = QStringLiteral("ballotWindow/size");

// A fresh settings object on each call; the one built in rememberSize writes its value when it is
// destroyed.
QSettings programSettings()
{
    return QSettings(QStringLiteral("Tallyvox"), QStringLiteral("Tallyvox"));
}

// The digit of a number key, main keyboard or number pad; -1 for any other key.
int digitOf(const QKeyEvent& event)
{
    // Keypad and Shift are masked out, so number-pad digits and shifted layouts still count;
    // Ctrl+3 leaves Ctrl in others and yields -1, letting the shortcut pass.
    const Qt::KeyboardModifiers others =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (others != Qt::NoModifier || event.key() < Qt::Key_0 || event.key() > Qt::Key_9)
        return -1;
    return event.key() - Qt::Key_0;
}

// A panel with the two one-pixel bevels of the window's panels: lowered outside, raised
// inside.
class BevelPanel : public QWidget
{
public:
    BevelPanel(QWidget* parent, bool bevelled, const QColor& color = QColor())
        : QWidget(parent), bevelled_(bevelled)
    {
        // The default colour is invalid, so the panel keeps its parent's palette and is not
        // filled; unbevelled panels are still filled, as the confirm and close panels are.
        if (color.isValid()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, color);
            setPalette(pal);
            setAutoFillBackground(true);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!bevelled_)
            return;
        QPainter painter(this);
        const QPalette& pal = palette();
        // The inner frame sits one pixel in, so the border is kBevel pixels deep, which is why the
        // grid is placed at (kBevel, kBevel).
        const QRect outer = rect();
        drawFrame(painter, outer, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        drawFrame(painter, outer.adjusted(1, 1, -1, -1), pal.color(QPalette::Light),
                  pal.color(QPalette::Dark));
    }

private:
    // Lines run along the rectangle's own edges, top and left in one colour, bottom and right in
    // the other.
    static void drawFrame(QPainter& painter, const QRect& r, const QColor& topLeft,
                          const QColor& bottomRight)
    {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }

    bool bevelled_;
};

// "跳至第        票": the blanks leave room for the edit box that lies over the label. Blanks
// are narrower than half a Chinese character in many fonts, so the text after them is placed
// where a 12-pixel SimSun puts it, 84 pixels in, clear of the box.
class GapLabel : public QLabel
{
public:
    // Sizing here gives the label the width from sizeHint below, not from its text with blanks.
    GapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { adjustSize(); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Width is the fixed tail offset plus the tail's own width and one pixel, so the tail is
        // never clipped.
        return {kTailLeft + metrics.horizontalAdvance(tail()) + 1, QLabel::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // The head is the text up to the first blank and the tail the text after the last one; the
        // blanks themselves are never drawn.
        const QString head = text().left(text().indexOf(QLatin1Char(' ')));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, head);
        painter.drawText(rect().adjusted(kTailLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         tail());
    }

private:
    static constexpr int kTailLeft = 84;

    QString tail() const { return text().mid(text().lastIndexOf(QLatin1Char(' ')) + 1); }
};

// Local time to the minute, the stamp every trail event written here carries.
std::string trailNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

QPushButton* makeButton(const QString& text, const char* name, QWidget* parent, int left, int top)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Every button made here is 65 by 25 unless resized after.
    button->setGeometry(left, top, 65, 25);
    button->setAutoDefault(false); // Enter in the grid or the go-to box presses nothing
    return button;
}

} // namespace

BallotWindow::BallotWindow(Prompter& prompter, SurveySession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      prompter_(prompter), session_(session)
{
    setWindowTitle(QStringLiteral("统计票数"));
    resize(kFirstSize);
    setSizeGripEnabled(false);

    // The grid panel takes all the height above the button band; resizeEvent sets it and the grid
    // inside its bevels.
    gridPanel_ = new BevelPanel(this, true);
    ballotGrid_ = new StringGrid(gridPanel_);
    ballotGrid_->setObjectName("ballotGrid");
    ballotGrid_->move(kBevel, kBevel);
    ballotGrid_->setModel(&cells_);
    ballotGrid_->setFrameShape(QFrame::NoFrame);
    ballotGrid_->setFontColor(kRed);
    // Sits over the grid's corner cell; prepareBallot sizes it to that cell once the grid is laid
    // out.
    confirmPanel_ = new BevelPanel(gridPanel_, false, kPanelColor);
    confirmPanel_->move(3, 3);
    confirmButton_ = new QToolButton(confirmPanel_);
    confirmButton_->setObjectName("confirmButton");
    confirmButton_->setText(QStringLiteral("确定"));
    confirmButton_->setAutoRaise(true);
    confirmButton_->move(0, 0);
    // Enabled by markChanged once a stored ballot's marks change, and disabled whenever a ballot
    // is shown or stored.
    confirmButton_->setEnabled(false);
    confirmButton_->setFocusPolicy(Qt::NoFocus);
    // Greyed out in the usual way, the caption all but vanishes on the blue panel: it stays dark
    // enough to read, and black once it can be pressed.
    QPalette readable = confirmButton_->palette();
    // Both roles are set because a tool button may draw its caption with either.
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText})
        readable.setColor(QPalette::Disabled, role, kDisabledCaptionColor);
    confirmButton_->setPalette(readable);

    // The band holds the keying controls and, at the same spots, the checking controls;
    // showCheckMode shows one set.
    buttonPanel_ = new BevelPanel(this, true, kPanelColor);
    addButton_ = makeButton(QStringLiteral("添加"), "addButton", buttonPanel_, 8, 8);
    deleteButton_ = makeButton(QStringLiteral("删除"), "deleteButton", buttonPanel_, 72, 8);
    previousButton_ = makeButton(QStringLiteral("上一票"), "previousButton", buttonPanel_, 152, 8);
    nextButton_ = makeButton(QStringLiteral("下一票"), "nextButton", buttonPanel_, 216, 8);
    nextButton_->setEnabled(false);
    // A click on a button of the band leaves the keys with the ballot; Tab still reaches them.
    for (QPushButton* button : {addButton_, deleteButton_, previousButton_, nextButton_})
        button->setFocusPolicy(Qt::TabFocus);
    // The go-to box at x 328 lies over the label's run of blanks, which starts after its head.
    auto* goToLabel = new GapLabel(QStringLiteral("跳至第        票"), buttonPanel_);
    goToLabel->setObjectName("goToLabel");
    goToLabel->move(288, 16);
    goToLabel_ = goToLabel;
    goToEdit_ = new QLineEdit(buttonPanel_);
    goToEdit_->setObjectName("goToEdit");
    goToEdit_->setGeometry(328, 12, 41, 20);
    QPalette navy = goToEdit_->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    goToEdit_->setPalette(navy);
    goToButton_ = new QToolButton(buttonPanel_);
    goToButton_->setObjectName("goToButton");
    goToButton_->setText(QStringLiteral("Go"));
    goToButton_->setGeometry(384, 11, 23, 22);
    goToButton_->setFocusPolicy(Qt::NoFocus);
    // Checking puts its own two buttons and a legend where the buttons of keying in are.
    keepButton_ = makeButton(QStringLiteral("保留原录入"), "keepButton", buttonPanel_, 8, 8);
    keepButton_->resize(95, 25);
    adoptButton_ = makeButton(QStringLiteral("采用本次录入"), "adoptButton", buttonPanel_, 106, 8);
    adoptButton_->resize(95, 25);
    legend_ = new QLabel(QStringLiteral("√ 本次录入　○ 原录入"), buttonPanel_);
    legend_->setObjectName("checkLegend");
    legend_->move(212, 14);
    legend_->adjustSize();
    for (QWidget* widget : std::initializer_list<QWidget*>{keepButton_, adoptButton_, legend_})
        widget->hide();
    // Kept at the band's right edge by resizeEvent.
    closePanel_ = new BevelPanel(buttonPanel_, false, kPanelColor);
    closeButton_ = makeButton(QStringLiteral("关闭"), "closeButton", closePanel_, 9, 6);
    closeButton_->setFocusPolicy(Qt::TabFocus);

    // The dialog has no layout: resizeEvent places the status bar, the band and the grid panel.
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(true);
    status_ = new QLabel(statusBar_);
    status_->setObjectName("statusLabel");
    statusBar_->addWidget(status_, 1);
    trailButton_ = new QToolButton(statusBar_);
    trailButton_->setObjectName("trailButton");
    trailButton_->setText(QStringLiteral("选票记录"));
    trailButton_->setFocusPolicy(Qt::NoFocus);
    trailButton_->setAutoRaise(true);
    // Two pixels less than the bar so the button fits inside it.
    trailButton_->setFixedHeight(kStatusHeight - 2);
    statusBar_->addPermanentWidget(trailButton_);
    connect(trailButton_, &QToolButton::clicked, this,
            [this] { guarded([this] { showTrail(); }); });
    viewScanButton_ = new QToolButton(statusBar_);
    viewScanButton_->setObjectName("viewScanButton");
    viewScanButton_->setText(QStringLiteral("查看扫描"));
    viewScanButton_->setAutoRaise(true);
    viewScanButton_->setFocusPolicy(Qt::NoFocus);
    viewScanButton_->setFixedHeight(kStatusHeight - 2);
    // showCounts shows it only for a stored ballot that names a scanned sheet, and never while
    // checking.
    viewScanButton_->hide();
    statusBar_->addPermanentWidget(viewScanButton_);
    connect(viewScanButton_, &QToolButton::clicked, this, &BallotWindow::viewScan);

    // Tab runs from the grid through the band to the go-to box and the close button; keep and
    // adopt are not in this chain.
    setTabOrder(ballotGrid_, addButton_);
    setTabOrder(addButton_, deleteButton_);
    setTabOrder(deleteButton_, previousButton_);
    setTabOrder(previousButton_, nextButton_);
    setTabOrder(nextButton_, goToEdit_);
    setTabOrder(goToEdit_, closeButton_);

    connect(confirmButton_, &QToolButton::clicked, this,
            [this] { guarded([this] { storeBallot(); }); });
    connect(addButton_, &QPushButton::clicked, this, [this] { guarded([this] { addBallot(); }); });
    connect(deleteButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { deleteBallot(); }); });
    connect(previousButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { showPrevious(); }); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { guarded([this] { showNext(); }); });
    connect(goToButton_, &QToolButton::clicked, this,
            [this] { guarded([this] { goToBallot(); }); });
    connect(goToEdit_, &QLineEdit::returnPressed, this,
            [this] { guarded([this] { goToBallot(); }); });
    // Goes through the reject override below, which asks about unsaved marks first.
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(keepButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { keepStored(); }); });
    connect(adoptButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { adoptKeyed(); }); });

    prepareGrid(*ballotGrid_);
    // A press marks the cell under the pointer and nothing moves under it.
    ballotGrid_->setOptions(ballotGrid_->options() | StringGrid::KeepViewOnPress);
    // Lets keyOnGrid see every key press before the grid does.
    ballotGrid_->installEventFilter(this);
    connect(ballotGrid_, &StringGrid::drawingCell, this, &BallotWindow::drawBallotCell);
    // The clicked candidate becomes the keyed one, row - 1 since row 0 is the header; the bool* is
    // not used.
    connect(ballotGrid_, &StringGrid::selectingCell, this, [this](int col, int row, bool*) {
        if (moving_)
            return; // the selection passes over cells without marking them
        toggleMark(col, row);
        keying_.moveTo(row - 1);
    });
    // Keeps the count and position in the status bar current after any change to the survey while
    // the window shows.
    subscription_ = session_.listen([this](const SurveyChange&) {
        if (isVisible())
            showCounts();
    });
}

QString BallotWindow::statusText() const
{
    return status_->text();
}

// The start position and differing rows hold only for this one exec: prepareBallot opens at
// position, clipped to the new ballot, so execAt(7, {2}) with 4 ballots opens at 5; resetting them
// makes the next exec open at the new ballot.
int BallotWindow::execAt(int position, const std::vector<int>& differing)
{
    startPosition_ = position;
    startDiffering_ = differing;
    const int result = exec();
    startPosition_ = 0;
    startDiffering_.clear();
    return result;
}

void BallotWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring after minimising, and
    // must not wipe the ballot being keyed.
    if (event->spontaneous())
        return;
    // The ballot is prepared before sizing, because openingSize needs the grid's content size for
    // this survey.
    guarded([this] { prepareBallot(); });
    resize(openingSize());
    // Recorded so rememberSize can tell a size the user set from the one the window opened at.
    openedSize_ = size();
    centreOnScreen(*this);
}

void BallotWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        rememberSize();
}

QSize BallotWindow::openingSize() const
{
    // A kept size is used as is; otherwise the window fits the whole grid, at least kFirstSize.
    QSize wanted = programSettings().value(kSizeKey).toSize();
    if (wanted.isEmpty()) { // none kept, or one that no window can take
        const QSize grid = ballotGrid_->contentSize();
        // Example: a grid of 600 by 500 gives 604 by 564, that is 500 + 4 + 41 + 19 high.
        wanted = QSize(grid.width() + 2 * kBevel,
                       grid.height() + 2 * kBevel + kButtonPanelHeight + kStatusHeight)
                     .expandedTo(kFirstSize);
    }
    const QScreen* shownOn = screen();
    if (!shownOn)
        return wanted;
    // Before the first show the frame is unknown and the difference is empty, so the fixed
    // allowance stands in.
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty())
        frame = kFrameAllowance;
    // The window never opens larger than the screen's free area less its frame.
    return wanted.boundedTo(shownOn->availableGeometry().size() - frame);
}

void BallotWindow::rememberSize()
{
    // Only a size the user gave it: a window that opened large for a long ballot keeps asking
    // for the size of each survey's ballot.
    if (size() == openedSize_ || isMaximized() || isMinimized() || isFullScreen())
        return;
    programSettings().setValue(kSizeKey, size());
}

void BallotWindow::reject()
{
    // Stays false if keepOrDropMarks throws, so a failure keeps the window open.
    bool goOn = false;
    guarded([this, &goOn] { goOn = keepOrDropMarks(); });
    if (goOn)
        QDialog::reject();
    else
        backToKeying(); // staying at the marks: the keys go on marking them
}

bool BallotWindow::eventFilter(QObject* watched, QEvent* event)
{
    // moving_ is set while keyOnGrid resends a navigation key to the grid; sendEvent passes this
    // filter again, and the check lets that key through to the grid unhandled.
    if (watched == ballotGrid_ && event->type() == QEvent::KeyPress && !moving_) {
        bool handled = false;
        guarded([&] { handled = keyOnGrid(static_cast<QKeyEvent*>(event)); });
        // Returning true keeps the key from the grid; false lets the grid handle it.
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

// Handles digits, Space, Backspace, Enter and navigation keys itself; any other key returns false
// and reaches the grid.
bool BallotWindow::keyOnGrid(QKeyEvent* event)
{
    const int key = event->key();
    if (const int digit = digitOf(*event); digit >= 0) {
        applyStep(keying_.typeDigit(digit));
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        applyStep(keying_.skip());
        return true;
    case Qt::Key_Backspace:
        // back gives the candidate it returned to, if any; that row, candidate + 1 in the grid, is
        // cleared of its mark.
        if (const auto candidate = keying_.back())
            for (int col = 1; col < cells_.colCount(); ++col)
                cells_.setCell(col, *candidate + 1, std::string());
        markChanged();
        followCursor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterPressed();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The grid moves its current cell as usual, but no mark changes on the way.
        const int before = keying_.cursor();
        const int candidates = cells_.rowCount() - 1;
        // The grid's current cell is still on the last row then, so it must not move; with 5
        // candidates, Up from 5 goes to 4, grid row 5.
        if (key == Qt::Key_Up && before >= candidates) {
            keying_.moveTo(candidates - 1); // from below the last row back onto it
            followCursor();
            return true;
        }
        moving_ = true;
        // Marks stay put because selectingCell returns early while moving_ is set.
        QCoreApplication::sendEvent(ballotGrid_, event);
        moving_ = false;
        // Left and Right change only the column; the keyed candidate stays.
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            return true;
        // The grid cannot move past its last row, so Down there moves the cursor below it: with 5
        // candidates, Down from 4 gives 5.
        if (key == Qt::Key_Down && before >= candidates - 1)
            keying_.moveTo(candidates); // below the last row, waiting for Enter
        else
            keying_.moveTo(ballotGrid_->row() - 1);
        ballotGrid_->viewport()->update();
        return true;
    }
    default:
        return false;
    }
}

void BallotWindow::applyStep(const BallotKeying::Step& step)
{
    // A refused step only beeps; a marked step clears the row first so it holds one mark at most,
    // and option 0 leaves it blank. Every step moves the grid to the cursor.
    if (step.outcome == BallotKeying::Outcome::Refused) {
        refuse();
    } else if (step.outcome == BallotKeying::Outcome::Marked) {
        const int row = step.candidate + 1;
        for (int col = 1; col < cells_.colCount(); ++col)
            cells_.setCell(col, row, std::string());
        if (step.option > 0)
            cells_.setCell(step.option, row, std::string(kMarkText));
        markChanged();
    }
    followCursor();
}

void BallotWindow::enterPressed()
{
    // While checking, Enter compares or adopts and never stores or adds here.
    if (checking_) {
        checkEntered();
        return;
    }
    if (!session_.canModify())
        return;
    // A stored ballot is stored again; storeBallot reports whether its record changed.
    if (currentPosition_ <= ballotCount()) {
        storeBallot();
        return;
    }
    const std::vector<std::int32_t> choices = shownChoices();
    // An empty survey gives no choices and so counts as blank.
    const bool blank = std::all_of(choices.begin(), choices.end(), [](auto c) { return c == 0; });
    if (blank && !prompter_.askYesNo(kBlankBallotQuestion, false))
        return;
    addBallot();
}

void BallotWindow::refuse()
{
    QApplication::beep();
    // Beeps and lets listeners react to the refused key.
    emit keyRefused();
}

void BallotWindow::followCursor()
{
    const int candidates = cells_.rowCount() - 1;
    if (candidates < 1)
        return;
    // The cursor is clamped to the last candidate, since it may sit one past it; the grid row is
    // cursor + 1 and the column stays as it was.
    ballotGrid_->setCurrentCell(ballotGrid_->col(), std::min(keying_.cursor(), candidates - 1) + 1);
    ballotGrid_->viewport()->update();
}

// True when the caller may leave the ballot shown: Yes stores or adds its marks, No drops them;
// Cancel gives false.
bool BallotWindow::keepOrDropMarks()
{
    if (!hasUnsavedMarks())
        return true;
    switch (prompter_.askYesNoCancel(kUnsavedQuestion)) {
    case Answer::Yes:
        // Adding moves currentPosition_ on to the next new ballot, so showPrevious then lands on
        // the ballot just added.
        if (currentPosition_ > ballotCount())
            addBallot();
        else
            storeBallot();
        return true;
    case Answer::No:
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

bool BallotWindow::hasUnsavedMarks() const
{
    // A ballot keyed for checking is stored only by Enter or the two buttons.
    if (checking_ || !session_.canModify() || cells_.rowCount() < 2)
        return false;
    const std::vector<std::int32_t> shown = shownChoices();
    if (currentPosition_ > ballotCount())
        return std::any_of(shown.begin(), shown.end(), [](auto c) { return c != 0; });
    // The confirm button is enabled only once a mark changed since the ballot was shown, which is
    // cheaper than parsing the record.
    if (!confirmButton_->isEnabled())
        return false;
    try {
        const std::vector<std::int32_t> stored =
            parseBallotRecord(session_.ballots()[currentPosition_ - 1], cells_.rowCount() - 1);
        return !differingCandidates(shown, stored).empty();
    } catch (const std::exception&) {
        return true; // a damaged record shown without marks: any mark set is a change
    }
}

std::vector<std::int32_t> BallotWindow::shownChoices() const
{
    std::vector<std::int32_t> choices;
    // Per candidate, the first option column holding any text, counted from 1, or 0 for none: a
    // mark in column 3 gives 3.
    for (int row = 1; row < cells_.rowCount(); ++row) {
        std::int32_t choice = 0;
        for (int col = 1; col < cells_.colCount() && choice == 0; ++col)
            if (!cells_.cell(col, row).empty())
                choice = col;
        choices.push_back(choice);
    }
    return choices;
}

void BallotWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc would close the window and drop the marks of a ballot being keyed in.
    if (!swallowUnboundKey(event, UnboundKeys::Escape))
        QDialog::keyPressEvent(event);
}

void BallotWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Bottom to top: status bar, button band, grid panel. For 501 by 340 the band starts at y 280,
    // the grid is 497 by 276, and the close panel lies at x 416, 83 by 37.
    const int w = width();
    const int h = height();
    statusBar_->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
    buttonPanel_->setGeometry(0, h - kStatusHeight - kButtonPanelHeight, w, kButtonPanelHeight);
    closePanel_->setGeometry(w - kBevel - kClosePanelWidth, kBevel, kClosePanelWidth,
                             kButtonPanelHeight - 2 * kBevel);
    gridPanel_->setGeometry(0, 0, w, std::max(0, h - kStatusHeight - kButtonPanelHeight));
    ballotGrid_->resize(std::max(0, gridPanel_->width() - 2 * kBevel),
                        std::max(0, gridPanel_->height() - 2 * kBevel));
}

void BallotWindow::prepareBallot()
{
    // The survey's table without its total column.
    cells_.setCell(0, 0, std::string(kCornerText));
    const SurveyDocument& doc = session_.document();
    // Rebuilt from the document on each show, so changes made to the survey between opens are
    // seen.
    layOutTallyTable(cells_, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    cells_.setColCount(cells_.colCount() - 1);
    ballotGrid_->refresh();
    // The button covers the corner cell inside its one-pixel lines, as the grid draws it (a
    // document's metrics may lie far outside what the grid draws).
    confirmPanel_->resize(ballotGrid_->colWidths(0) - 1, ballotGrid_->rowHeights(0) - 1);
    confirmButton_->resize(confirmPanel_->width() - 1, confirmPanel_->height() - 1);
    confirmPanel_->raise();

    // A check sets currentPosition_ itself in runCheck; otherwise keying opens at the new ballot,
    // or at an earlier start position.
    if (!checking_) {
        currentPosition_ = ballotCount() + 1;
        if (startPosition_ > 0)
            currentPosition_ = std::min(startPosition_, currentPosition_);
    }
    showCheckMode();
    confirmButton_->setEnabled(false);
    ballotGrid_->setFocus(Qt::OtherFocusReason);
    showBallot();
}

void BallotWindow::drawBallotCell(int col, int row, const PixelRect& rect, bool selected)
{
    // Later rules win: a cell whose text holds a line break is red, a selected cell white with red
    // text, and header text navy.
    const bool fixed = col < ballotGrid_->fixedCols() || row < ballotGrid_->fixedRows();
    CanvasColor background = fixed ? ballotGrid_->fixedColor() : ballotGrid_->color();
    CanvasColor text = ballotGrid_->fontColor();
    if (ballotGrid_->cells(col, row).find("\r\n") != std::string::npos)
        text = kRed;
    if (selected) {
        background = kWhite;
        text = kRed;
    }
    if (fixed)
        text = kNavy;
    const int cursorRow = keying_.cursor() + 1;
    const std::vector<int>& differingRows = differing();
    const bool differs = row >= 1 && std::find(differingRows.begin(), differingRows.end(),
                                               row - 1) != differingRows.end();
    // Differing rows are tinted on option cells only, and not under the selection.
    if (differs && !fixed && !selected)
        background = kDifferingColor;
    // The cursor row's name cell is tinted even though it is a header cell.
    if (col == 0 && row == cursorRow)
        background = kCursorNameColor;
    drawCellText(*ballotGrid_, col, row, rect, 1, kBlack, background, text, ballotGrid_->fontSize(),
                 ballotGrid_->fontStyle(), kAlignHCenter, kAlignVCenter);
    // While checking, a differing row also shows where the stored ballot has its mark, drawn over
    // the cell just painted.
    if (differs && checking_ && col >= 1 && std::size_t(row - 1) < checking_->stored().size() &&
        checking_->stored()[row - 1] == col) {
        Canvas& canvas = ballotGrid_->canvas();
        canvas.setFontColor(kNavy);
        canvas.drawText(std::string(kStoredMarkText),
                        {rect.left + 2, rect.top + 2, rect.right - 1, rect.bottom - 1},
                        kAlignHCenter | kAlignVCenter | kSingleLine);
    }
    drawCursor(col, row, rect);
}

// The keying cursor: a band round the candidate's whole row, its name cell tinted, a held
// first digit written at the right of the name; below the last row, a bar under it.
void BallotWindow::drawCursor(int col, int row, const PixelRect& rect)
{
    // Past the last candidate only a bar is drawn, along the bottom of each cell of the last row.
    const int candidates = cells_.rowCount() - 1;
    const int cursorRow = keying_.cursor() + 1;
    Canvas& canvas = ballotGrid_->canvas();
    canvas.setBrushColor(kCursorColor);
    if (cursorRow > candidates) {
        if (row == candidates && candidates > 0)
            canvas.fillRect({rect.left, rect.bottom - 2 * kCursorLine, rect.right, rect.bottom});
        return;
    }
    if (row != cursorRow)
        return;
    canvas.fillRect({rect.left, rect.top, rect.right, rect.top + kCursorLine});
    canvas.fillRect({rect.left, rect.bottom - kCursorLine, rect.right, rect.bottom});
    // The band's sides are drawn only in the first and last columns, so the whole row reads as one
    // box.
    if (col == 0)
        canvas.fillRect({rect.left, rect.top, rect.left + kCursorLine, rect.bottom});
    if (col == cells_.colCount() - 1)
        canvas.fillRect({rect.right - kCursorLine, rect.top, rect.right, rect.bottom});
    if (col == 0 && keying_.heldDigit()) {
        canvas.setFontColor(kRed);
        // A held digit such as 1 shows as "1_" at the right of the name cell.
        canvas.drawText(std::to_string(*keying_.heldDigit()) + "_",
                        {rect.left + 2, rect.top, rect.right - 4, rect.bottom},
                        kAlignRight | kAlignVCenter | kSingleLine);
    }
}

// Selecting an option cell moves the row's mark there, or clears the row when the cell was
// the marked one. Marks change on screen only; "添加" and "确定" store them.
void BallotWindow::toggleMark(int col, int row)
{
    // Header cells and cells outside the table change nothing.
    if (col < 1 || row < 1 || col >= cells_.colCount() || row >= cells_.rowCount())
        return;
    const bool wasEmpty = cells_.cell(col, row).empty();
    for (int c = 1; c < cells_.colCount(); ++c)
        cells_.setCell(c, row, std::string());
    if (wasEmpty)
        cells_.setCell(col, row, std::string(kMarkText));
    markChanged();
}

void BallotWindow::markChanged()
{
    // The checker gets the corrected marks, so its differing rows follow what is on screen.
    if (checking_) {
        checking_->keyedChanged(shownChoices()); // corrections while both versions show
        ballotGrid_->viewport()->update();
        return;
    }
    // On a new ballot the confirm button stays off: adding stores it.
    if (currentPosition_ <= ballotCount() && session_.canModify())
        confirmButton_->setEnabled(true);
    ballotGrid_->viewport()->update();
}

void BallotWindow::addBallot()
{
    // Only the new ballot at the end can be added, and only when the session may be changed.
    if (!session_.canModify() || currentPosition_ != ballotCount() + 1)
        return;
    confirmButton_->setEnabled(false);
    // A journal that cannot be written is shown; the ballot is kept and the window moves on.
    guarded([this] {
        session_.addBallot(shownChoices(),
                           trailEvent(ballotCount() + 1, TrailEvent::Action::Keyed));
    });
    // Taken from the count after the add, so the window shows the next new ballot when the add
    // went through.
    currentPosition_ = ballotCount() + 1;
    showBallot();
}

void BallotWindow::deleteBallot()
{
    if (!session_.canModify() || currentPosition_ < 1 || currentPosition_ > ballotCount())
        return;
    const QString question =
        QStringLiteral("你确实要删除编号为[%1]的选票吗？").arg(currentPosition_);
    if (prompter_.askYesNo(question)) {
        guarded([this] {
            // The ballot takes its trail along: its deletion is kept for the whole survey.
            const auto position = static_cast<std::size_t>(currentPosition_);
            // The deletion event names the position and the ballot's record, as "#3 " followed by
            // the record.
            TrailEvent gone{TrailEvent::Action::Deleted, trailNow(), clerk_,
                            "#" + std::to_string(position) + " " +
                                session_.ballots()[position - 1]};
            std::string deleted = session_.keptValue(std::string(kDeletedKey)).value_or("");
            // Deletions accumulate in one kept value, joined by semicolons, one entry per
            // deletion.
            deleted += (deleted.empty() ? "" : ";") + encodeTrail({gone});
            session_.deleteBallot(position);
            session_.setKeptValues({{std::string(kDeletedKey), deleted}});
        });
        showBallot();
    }
    // Runs whether or not the user confirmed, so the keys return to the grid.
    backToKeying();
}

void BallotWindow::showPrevious()
{
    // Nothing moves when the user cancels the question about unsaved marks.
    if (currentPosition_ > 1 && keepOrDropMarks()) {
        --currentPosition_;
        showBallot();
    }
    backToKeying();
}

void BallotWindow::showNext()
{
    // Only from a stored ballot: the new ballot at the end has no next one.
    if (currentPosition_ <= ballotCount() && keepOrDropMarks()) {
        ++currentPosition_;
        showBallot();
    }
    backToKeying();
}

void BallotWindow::goToBallot()
{
    const auto position = tryStrToInt(goToEdit_->text().toStdString());
    // Positions 1 to count + 1 are accepted, the last being the new ballot; anything else, or text
    // that is no number, beeps.
    if (!position || *position < 1 || *position > ballotCount() + 1) {
        refuse();
    } else if (keepOrDropMarks()) {
        // Storing the new ballot's marks moves the new position one on.
        currentPosition_ = std::min(*position, ballotCount() + 1);
        showBallot();
    }
    backToKeying();
}

void BallotWindow::backToKeying()
{
    // The number typed stays selected, so typing into the field again replaces it.
    goToEdit_->selectAll();
    if (isVisible())
        ballotGrid_->setFocus(Qt::OtherFocusReason);
}

void BallotWindow::showCounts()
{
    const int count = ballotCount();
    // A position past the count is the new ballot being keyed.
    QString text = QStringLiteral(" 已添加 %1 票，当前位置：%2").arg(count).arg(currentPosition_);
    // A ballot read from a scan names its sheet, so the paper can be pulled.
    const std::optional<std::string> paper =
        currentPosition_ <= count
            ? paperOf(session_.ledger(), static_cast<std::size_t>(currentPosition_))
            : std::nullopt;
    if (paper)
        text += QStringLiteral("，选票编号 %1").arg(QString::fromStdString(*paper));
    status_->setText(text);
    viewScanButton_->setVisible(paper.has_value() && !checking_);
    if (checking_) {
        // The keying buttons are also hidden while checking; disabling them keeps Enter and clicks
        // from reaching them.
        for (QPushButton* button : {addButton_, deleteButton_, previousButton_, nextButton_})
            button->setEnabled(false);
        return;
    }
    // Add only on the new ballot and delete only on a stored one, both only when the session may
    // be changed.
    addButton_->setEnabled(session_.canModify() && currentPosition_ > count);
    deleteButton_->setEnabled(session_.canModify() && currentPosition_ <= count);
    previousButton_->setEnabled(currentPosition_ > 1);
    nextButton_->setEnabled(currentPosition_ <= count);
}

void BallotWindow::viewScan()
{
    const std::optional<std::string> fact =
        session_.ledger().fact(static_cast<std::size_t>(currentPosition_), kSheetFact);
    const std::optional<SheetFact> sheet = fact ? parseSheetFact(*fact) : std::nullopt;
    if (!sheet)
        return;
    const std::optional<std::string> file = omr::findScanFile(*fact, session_.document().fileName);
    if (!file) {
        prompter_.message(
            QStringLiteral("找不到选票 %1 的扫描文件“%2”（也按内容在调查所在的"
                           "文件夹中找过）。")
                .arg(QString::fromStdString(sheet->label), QString::fromStdString(sheet->file)));
        return;
    }
    QImage picture;
    try {
        omr::PageLoader loader;
        // The fact counts pages from 1 and the loader from 0.
        const cv::Mat grey = loader.load({*file, sheet->page - 1});
        // The image wraps the matrix's pixels, so copy() gives it its own before the matrix goes
        // out of scope.
        picture = QImage(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step),
                         QImage::Format_Grayscale8)
                      .copy();
    } catch (const std::exception& e) {
        prompter_.message(QStringLiteral("选票 %1 的扫描文件“%2”读不出来：%3")
                              .arg(QString::fromStdString(sheet->label),
                                   QString::fromStdString(*file), QString::fromUtf8(e.what())));
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName("scanPageDialog");
    dialog.setWindowTitle(QStringLiteral("选票 %1 的扫描（%2 第 %3 页）")
                              .arg(QString::fromStdString(sheet->label),
                                   QFileInfo(QString::fromStdString(*file)).fileName())
                              .arg(sheet->page));
    auto* area = new QScrollArea(&dialog);
    auto* label = new QLabel(area);
    label->setObjectName("scanPicture");
    // The page at the screen's height, at most; scrolled when it is larger.
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The page is shown at most four fifths of the screen high and is never enlarged; the dialog
    // takes at most nine tenths of the screen.
    const int height = std::min(picture.height(), screen.height() * 4 / 5);
    label->setPixmap(QPixmap::fromImage(picture.scaledToHeight(height, Qt::SmoothTransformation)));
    area->setWidget(label);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(area);
    dialog.resize(std::min(label->sizeHint().width() + 40, screen.width() * 9 / 10),
                  std::min(height + 40, screen.height() * 9 / 10));
    dialog.exec();
}

void BallotWindow::showBallot()
{
    confirmButton_->setEnabled(false);
    const int count = ballotCount();
    showCounts();
    // Marks are cleared before the record is parsed, so a record that fails to parse leaves the
    // ballot blank on screen.
    clearMarks();
    // Every ballot is keyed from its first candidate, with the grid back at its first cell.
    keying_.reset(cells_.rowCount() - 1, cells_.colCount() - 1);
    ballotGrid_->setCurrentCell(1, 1);
    ballotGrid_->setLeftCol(1);
    ballotGrid_->setTopRow(1);
    ballotGrid_->setFocus(Qt::OtherFocusReason);
    ballotGrid_->viewport()->update();
    if (checking_) {
        // The second keying is blind: the stored marks stay hidden until Enter compares.
        keepButton_->setEnabled(false);
        adoptButton_->setEnabled(false);
        return;
    }
    if (currentPosition_ > count)
        return;

    const int candidates = cells_.rowCount() - 1;
    // Opened at rows that differ: keying starts at the first of them.
    const std::vector<int>& differs = differing();
    // The differing rows of the start position apply only there; see differing().
    if (!differs.empty() && differs.front() < candidates) {
        keying_.moveTo(differs.front());
        followCursor();
    }
    const int options = cells_.colCount() - 1;
    const std::vector<std::int32_t> choices =
        parseBallotRecord(session_.ballots()[currentPosition_ - 1], candidates);
    for (int k = 1; k <= candidates; ++k) {
        const std::int32_t option = choices[k - 1];
        // Options outside the grid's columns, and 0, leave the row blank.
        if (option >= 1 && option <= options)
            cells_.setCell(option, k, std::string(kMarkText));
    }
}

// Returns whether the stored record changed; a trail event is written only when replaceBallot
// reports true.
bool BallotWindow::storeBallot()
{
    confirmButton_->setEnabled(false);
    if (!session_.canModify() || currentPosition_ < 1 || currentPosition_ > ballotCount())
        return false;
    const std::string before = session_.ballots()[currentPosition_ - 1];
    // A journal that cannot be written is shown; the marks are kept and the window goes on.
    const auto position = static_cast<std::size_t>(currentPosition_);
    guarded([&] {
        if (session_.replaceBallot(position, shownChoices()))
            session_.setBallotFacts(position,
                                    trailEvent(currentPosition_, TrailEvent::Action::Corrected));
    });
    // Compared as records, so storing unchanged marks gives false.
    return session_.ballots()[currentPosition_ - 1] != before;
}

int BallotWindow::ballotCount() const
{
    return static_cast<int>(session_.ballotCount());
}

const std::vector<int>& BallotWindow::differing() const
{
    // An empty vector that lives on, so a reference can be returned when nothing differs.
    static const std::vector<int> none;
    if (checking_)
        return checking_->differing();
    return currentPosition_ == startPosition_ ? startDiffering_ : none;
}

void BallotWindow::clearMarks()
{
    for (int row = 1; row < cells_.rowCount(); ++row)
        for (int col = 1; col < cells_.colCount(); ++col)
            cells_.setCell(col, row, std::string());
}

void BallotWindow::guarded(const std::function<void()>& handler)
{
    // Every handler run from a click or key goes through here, so the prompter reports what it
    // throws.
    runGuarded(prompter_, handler);
}

BallotWindow::CheckSummary BallotWindow::check(int firstPosition)
{
    // Checks positions from firstPosition to the present ballot count.
    checking_.emplace(firstPosition, ballotCount());
    checkTitle_ = QStringLiteral("核对选票");
    return runCheck();
}

BallotWindow::CheckSummary BallotWindow::recheck(const std::vector<int>& positions)
{
    // Any position out of range drops the whole recheck, and the window is never opened.
    for (const int position : positions)
        if (position < 1 || position > ballotCount())
            return {};
    checking_.emplace(positions);
    checkTitle_ = QStringLiteral("抽样复核");
    // Nothing to check, for example an empty list: the window is not opened.
    if (checking_->finished()) {
        checking_.reset();
        return {};
    }
    return runCheck();
}

BallotWindow::CheckSummary BallotWindow::runCheck()
{
    // prepareBallot leaves this position alone while checking_ is set.
    currentPosition_ = checking_->position();
    exec();
    // The summary is taken before checking_ is cleared, and showCheckMode restores the keying look
    // for the next open.
    const CheckSummary summary = checking_->summary();
    checking_.reset();
    showCheckMode();
    return summary;
}

BallotFacts BallotWindow::trailEvent(int position, TrailEvent::Action action, std::int64_t rows,
                                     std::int64_t differing) const
{
    // The event's note is left empty; rows and differing carry the check's counts.
    return withTrailEvent(session_.ledger(), static_cast<std::size_t>(position),
                          TrailEvent{action, trailNow(), clerk_, {}, rows, differing});
}

void BallotWindow::recordCheck(int position, std::size_t differing)
{
    // rows is the candidate count, the number of rows each check covers.
    const auto rows = static_cast<std::int64_t>(session_.document().candidates.size());
    guarded([&] {
        session_.setBallotFacts(static_cast<std::size_t>(position),
                                trailEvent(position,
                                           checkTitle_ == QStringLiteral("抽样复核")
                                               ? TrailEvent::Action::Rechecked
                                               : TrailEvent::Action::Checked,
                                           rows, static_cast<std::int64_t>(differing)));
    });
}

void BallotWindow::showTrail()
{
    if (currentPosition_ < 1 || currentPosition_ > ballotCount())
        return;
    QStringList lines;
    // Trail texts are GB18030 and are converted to UTF-8 for display.
    for (const TrailEvent& event :
         trailOf(session_.ledger(), static_cast<std::size_t>(currentPosition_)))
        lines << QString::fromStdString(gb18030ToUtf8(trailEventText(event)));
    if (lines.isEmpty())
        lines << QStringLiteral("这张选票没有记录（在记录选票经手人之前录入）。");
    prompter_.information(QStringLiteral("选票记录"),
                          QStringLiteral("第 %1 张选票：\n").arg(currentPosition_) +
                              lines.join(QLatin1Char('\n')));
}

void BallotWindow::showCheckMode()
{
    // The window title, the two button sets, the legend and the confirm panel all follow the check
    // mode.
    const bool on = checking();
    setWindowTitle(on ? checkTitle_ : QStringLiteral("统计票数"));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{addButton_, deleteButton_, previousButton_, nextButton_,
                                         goToLabel_, goToEdit_, goToButton_})
        widget->setVisible(!on);
    for (QWidget* widget : std::initializer_list<QWidget*>{keepButton_, adoptButton_, legend_})
        widget->setVisible(on);
    confirmPanel_->setVisible(!on);
}

void BallotWindow::checkEntered()
{
    if (currentPosition_ < 1 || currentPosition_ > ballotCount())
        return;
    // The second Enter, with both versions showing, adopts what is on screen.
    if (checking_->resolving()) {
        // Both versions show: Enter takes the marks on screen, corrected or not.
        adoptKeyed();
        return;
    }
    const BallotChecking::Verdict verdict =
        checking_->compare(shownChoices(), session_.ballots()[currentPosition_ - 1]);
    if (verdict == BallotChecking::Verdict::Agreed) {
        // A ballot keyed alike is recorded with no differing rows and the check moves on.
        recordCheck(currentPosition_, 0);
        showNextToCheck();
        return;
    }
    refuse();
    keepButton_->setEnabled(true);
    adoptButton_->setEnabled(true);
    const std::vector<int>& differs = checking_->differing();
    // Keying resumes at the first differing row so corrections start there, or at the first
    // candidate if the list is empty.
    keying_.moveTo(differs.empty() ? 0 : differs.front());
    followCursor();
}

void BallotWindow::keepStored()
{
    if (!checking_ || !checking_->resolving())
        return;
    checking_->keepStored();
    // The differences counted are those of the summary's last entry, added by keepStored just
    // above.
    recordCheck(currentPosition_, checking_->summary().differed.back().candidates.size());
    showNextToCheck();
}

void BallotWindow::adoptKeyed()
{
    if (!checking_ || !checking_->resolving())
        return;
    // The check goes into the trail before the correction it led to.
    const int position = currentPosition_;
    // Counted before storing, which changes what the checker holds.
    const std::size_t differing = checking_->differedWhenCompared().size();
    recordCheck(position, differing);
    checking_->adopted(storeBallot());
    showNextToCheck();
}

void BallotWindow::showNextToCheck()
{
    if (checking_->finished()) {
        // The base reject skips the unsaved-marks question, since checking stores only through
        // Enter or the two buttons, and ends the exec in runCheck.
        QDialog::reject(); // the last ballot is checked
        return;
    }
    currentPosition_ = checking_->position();
    showBallot();
}
