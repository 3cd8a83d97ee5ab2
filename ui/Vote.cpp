/*
 * Keys in and browses the survey's ballots on a grid. The heading row lists the options and the
 * heading column lists the candidates; each candidate row holds at most one mark. currentPosition_
 * runs from 1 to the ballot count plus one, and the last value is a blank ballot not yet added.
 * ShowBallot turns the stored record at the position into marks. StoreBallot turns the marks back
 * into a record and flags the document only when the record changed. Every non-spontaneous show
 * reloads the headings from the document's table. Button handlers run through Guarded.
 */
#include "Vote.h"

#include "BallotRecord.h"
#include "DialogKeys.h"
#include "Fields.h"
#include "Guard.h"
#include "Prompter.h"
#include "StringGrid.h"
#include "uStrGridOp.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>

#include <vector>

namespace {

// "√" in GB18030: the mark of a chosen option.
constexpr std::string_view kMarkText = "\xA1\xCC";

// The grid sits inside Panel1 offset by these two bevel pixels, and resizeEvent shrinks it by
// twice this on each axis.
constexpr int kBevel = 2;              // a raised inner and a lowered outer bevel
constexpr int kButtonPanelHeight = 41; // Panel2
constexpr int kStatusHeight = 19;
constexpr int kClosePanelWidth = 83; // Panel3
const QColor kSkyBlue(166, 202, 240);

// A panel with the two one-pixel bevels of the window's panels: lowered outside, raised
// inside.
class BevelPanel : public QWidget
{
public:
    // An invalid colour leaves the parent's background showing; a valid one fills the panel before
    // any bevel is drawn.
    BevelPanel(QWidget* parent, bool bevelled, const QColor& color = QColor())
        : QWidget(parent), bevelled_(bevelled)
    {
        if (color.isValid()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, color);
            setPalette(pal);
            setAutoFillBackground(true);
        }
    }

protected:
    // The outer frame is dark at top-left and light at bottom-right, which looks lowered; the
    // inner frame, one pixel in, swaps them and looks raised. Panels without bevels draw nothing
    // here.
    void paintEvent(QPaintEvent*) override
    {
        if (!bevelled_)
            return;
        QPainter painter(this);
        const QPalette& pal = palette();
        const QRect outer = rect();
        DrawFrame(painter, outer, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        DrawFrame(painter, outer.adjusted(1, 1, -1, -1), pal.color(QPalette::Light),
                  pal.color(QPalette::Dark));
    }

private:
    // The top and left edges take the first colour and the bottom and right edges the second, all
    // along the rectangle's own edge pixels.
    static void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft,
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
    GapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { adjustSize(); }

    // The width reaches the end of the tail drawn at kTailLeft; for example, a tail 12 pixels wide
    // gives 84 + 12 + 1 = 97.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {kTailLeft + metrics.horizontalAdvance(Tail()) + 1, QLabel::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // The head stops at the first blank and the tail starts after the last blank, so the run
        // of blanks is never drawn and the edit box covers that gap.
        const QString head = text().left(text().indexOf(QLatin1Char(' ')));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, head);
        painter.drawText(rect().adjusted(kTailLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         Tail());
    }

private:
    static constexpr int kTailLeft = 84;

    QString Tail() const { return text().mid(text().lastIndexOf(QLatin1Char(' ')) + 1); }
};

// Every button made here is 65 by 25 pixels.
QPushButton* MakeButton(const QString& text, QWidget* parent, int left, int top)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(left, top, 65, 25);
    button->setAutoDefault(false); // Enter in the grid or the go-to box presses nothing
    return button;
}

} // namespace

// The constructor builds the widgets, and resizeEvent places the panels. Every click handler
// except Close runs through Guarded, so an exception reaches the Prompter instead of the event
// loop. FormCreate then hooks the grid's drawing and selection.
TVoteFrm::TVoteFrm(Prompter& prompter, QWidget* parent, TSurveyDocument& doc)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      prompter_(prompter), doc_(doc)
{
    setWindowTitle(QStringLiteral("统计票数"));
    // 509 x 374 outside, with the usual frame and title bar.
    resize(501, 340);
    setSizeGripEnabled(false);

    Panel1 = new BevelPanel(this, true);
    SG1 = new StringGrid(Panel1);
    SG1->move(kBevel, kBevel);
    SG1->SetModel(&cells_);
    SG1->setFrameShape(QFrame::NoFrame);
    SG1->SetFontColor(clRed);
    // Pan_Save covers the grid's corner cell; its size comes from the column and row metrics in
    // FormActivate.
    Pan_Save = new BevelPanel(Panel1, false, kSkyBlue);
    Pan_Save->move(3, 3);
    SB_Save = new QToolButton(Pan_Save);
    SB_Save->setText(QStringLiteral("确定"));
    SB_Save->setAutoRaise(true);
    SB_Save->move(0, 0);
    // SB_Save stays disabled until a mark changes on a stored ballot. With no focus of its own,
    // clicking it leaves keyboard focus in the grid.
    SB_Save->setEnabled(false);
    SB_Save->setFocusPolicy(Qt::NoFocus);

    Panel2 = new BevelPanel(this, true, kSkyBlue);
    BtnAdd = MakeButton(QStringLiteral("添加"), Panel2, 8, 8);
    BtnDel = MakeButton(QStringLiteral("删除"), Panel2, 72, 8);
    BtnPrev = MakeButton(QStringLiteral("上一票"), Panel2, 152, 8);
    BtnNext = MakeButton(QStringLiteral("下一票"), Panel2, 216, 8);
    BtnNext->setEnabled(false);
    // The label starts at 288 and the edit box at 328, so the box lies over the label's run of
    // blanks.
    Label1 = new GapLabel(QStringLiteral("跳至第        票"), Panel2);
    Label1->move(288, 16);
    EdPg = new QLineEdit(Panel2);
    EdPg->setGeometry(328, 12, 41, 20);
    QPalette navy = EdPg->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    EdPg->setPalette(navy);
    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setText(QStringLiteral("Go"));
    SpeedButton1->setGeometry(384, 11, 23, 22);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    Panel3 = new BevelPanel(Panel2, false, kSkyBlue);
    BtnClose = MakeButton(QStringLiteral("关闭"), Panel3, 9, 6);

    SB1 = new QStatusBar(this);
    SB1->setSizeGripEnabled(true);
    status_ = new QLabel(SB1);
    SB1->addWidget(status_, 1);

    // SB_Save and SpeedButton1 take no focus, so they are left out of the tab chain.
    setTabOrder(SG1, BtnAdd);
    setTabOrder(BtnAdd, BtnDel);
    setTabOrder(BtnDel, BtnPrev);
    setTabOrder(BtnPrev, BtnNext);
    setTabOrder(BtnNext, EdPg);
    setTabOrder(EdPg, BtnClose);

    connect(SB_Save, &QToolButton::clicked, this, [this] { Guarded([this] { SB_SaveClick(); }); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { BtnAddClick(); }); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { Guarded([this] { BtnDelClick(); }); });
    connect(BtnPrev, &QPushButton::clicked, this, [this] { Guarded([this] { BtnPrevClick(); }); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { Guarded([this] { BtnNextClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButton1Click(); }); });
    connect(BtnClose, &QPushButton::clicked, this, &TVoteFrm::BtnCloseClick);

    FormCreate();
}

QString TVoteFrm::StatusText() const
{
    return status_->text();
}

void TVoteFrm::FormCreate()
{
    PrepareGrid(*SG1);
    SG1->OnDrawCell = [this](int col, int row, const TRect& rect, bool selected) {
        SG1DrawCell(col, row, rect, selected);
    };
    SG1->OnSelectCell = [this](int col, int row) { return SG1SelectCell(col, row); };
}

void TVoteFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from minimized, neither recentres the window nor
    // reloads it, so marks being keyed in survive.
    if (event->spontaneous())
        return;
    // Adding the offset between the two centres to pos() moves the frame's centre onto the centre
    // of the screen's available area.
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - frameGeometry().center() + pos());
    Guarded([this] { FormActivate(); });
}

void TVoteFrm::keyPressEvent(QKeyEvent* event)
{
    // Esc would close the window and drop the marks of a ballot being keyed in.
    if (!SwallowUnboundKey(event, UnboundKeys::Escape))
        QDialog::keyPressEvent(event);
}

// Widgets are stacked from the bottom up. For a height of 340, the status bar starts at 321,
// Panel2 at 280, and Panel1 takes the top 280 pixels, with the grid 4 pixels smaller on each axis.
// The max calls keep sizes from going negative in a tiny window.
void TVoteFrm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    SB1->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
    Panel2->setGeometry(0, h - kStatusHeight - kButtonPanelHeight, w, kButtonPanelHeight);
    // Panel3 hugs Panel2's right bevel: at width 501 it starts at 501 − 2 − 83 = 416, 2 pixels
    // down, and is 37 pixels high.
    Panel3->setGeometry(w - kBevel - kClosePanelWidth, kBevel, kClosePanelWidth,
                        kButtonPanelHeight - 2 * kBevel);
    Panel1->setGeometry(0, 0, w, std::max(0, h - kStatusHeight - kButtonPanelHeight));
    SG1->resize(std::max(0, Panel1->width() - 2 * kBevel),
                std::max(0, Panel1->height() - 2 * kBevel));
}

// Without a table the grid keeps whatever it showed last.
void TVoteFrm::FormActivate()
{
    const TallyTable* table = doc_.Table;
    if (!table)
        return;

    cells_.SetDefaultColWidth(table->DefaultColWidth());
    cells_.SetDefaultRowHeight(table->DefaultRowHeight());
    // The button covers the corner cell inside its one-pixel lines, as the grid draws it (a
    // document's metrics may lie far outside what the grid draws).
    Pan_Save->resize(SG1->ColWidths(0) - 1, SG1->RowHeights(0) - 1);
    SB_Save->resize(Pan_Save->width() - 1, Pan_Save->height() - 1);
    Pan_Save->raise();

    // The table's total column is left out.
    cells_.Resize(table->ColCount() - 1, table->RowCount());
    // Only the headings are copied; the option cells are cleared by ShowBallot.
    for (int col = 0; col < cells_.ColCount(); ++col)
        cells_.SetCell(col, 0, table->Cell(col, 0));
    for (int row = 1; row < cells_.RowCount(); ++row)
        cells_.SetCell(0, row, table->Cell(0, row));
    SG1->Refresh();

    // Opening starts at the blank ballot after the last stored one and clears TallyStale; later
    // changes set it again.
    currentPosition_ = BallotCount() + 1;
    SB_Save->setEnabled(false);
    doc_.TallyStale = false;
    SG1->setFocus(Qt::OtherFocusReason);
    ShowBallot();
}

// The rules apply in order. Text with a line break is red. A selected cell gets a white background
// and red text. Heading cells always get navy text, overriding both.
void TVoteFrm::SG1DrawCell(int col, int row, const TRect& rect, bool selected)
{
    const bool fixed = col < SG1->FixedCols() || row < SG1->FixedRows();
    TColor background = fixed ? SG1->FixedColor() : SG1->Color();
    TColor text = SG1->FontColor();
    if (SG1->Cells(col, row).find("\r\n") != std::string::npos)
        text = clRed;
    if (selected) {
        background = clWhite;
        text = clRed;
    }
    if (fixed)
        text = clNavy;
    DrawCellText(*SG1, col, row, rect, 1, clBlack, background, text, SG1->FontSize(),
                 SG1->FontStyle(), DT_CENTER, DT_VCENTER);
}

// Selecting an option cell moves the row's mark there, or clears the row when the cell was
// the marked one. Marks change on screen only; "添加" and "确定" store them.
bool TVoteFrm::SG1SelectCell(int col, int row)
{
    if (col < 1 || row < 1 || col >= cells_.ColCount() || row >= cells_.RowCount())
        return true;
    const bool wasEmpty = cells_.Cell(col, row).empty();
    for (int c = 1; c < cells_.ColCount(); ++c)
        cells_.SetCell(c, row, std::string());
    // When the cell was already marked, the row stays cleared, so a second selection removes the
    // mark.
    if (wasEmpty)
        cells_.SetCell(col, row, std::string(kMarkText));
    // On the blank new ballot the marks wait for "添加"; only a stored ballot enables "确定".
    if (currentPosition_ <= BallotCount() && doc_.CanModify)
        SB_Save->setEnabled(true);
    SG1->viewport()->update();
    return true;
}

// The empty record is appended first because StoreBallot writes only to a position within the
// list. With 3 ballots at position 4, the list grows to 4, index 3 gets the marks, and the
// position moves to the blank fifth.
void TVoteFrm::BtnAddClick()
{
    if (!doc_.CanModify || currentPosition_ != BallotCount() + 1)
        return;
    doc_.Ballots.emplace_back();
    StoreBallot();
    ++currentPosition_;
    ShowBallot();
}

void TVoteFrm::SB_SaveClick()
{
    StoreBallot();
}

void TVoteFrm::BtnDelClick()
{
    if (!doc_.CanModify || currentPosition_ < 1 || currentPosition_ > BallotCount())
        return;
    const QString question =
        QStringLiteral("你确实要删除编号为[%1]的选票吗？").arg(currentPosition_);
    if (!prompter_.AskYesNo(question))
        return;
    // The position stays put, so the next ballot slides into it. Deleting the last ballot leaves
    // the position on the blank new one.
    doc_.Ballots.erase(doc_.Ballots.begin() + (currentPosition_ - 1));
    // The list has changed whatever showing the next ballot does.
    doc_.Modified = true;
    doc_.TallyStale = true;
    ShowBallot();
}

void TVoteFrm::BtnPrevClick()
{
    if (currentPosition_ <= 1)
        return;
    --currentPosition_;
    ShowBallot();
}

void TVoteFrm::BtnNextClick()
{
    // Next can reach the blank position one past the last ballot, which BtnAdd needs.
    if (currentPosition_ > BallotCount())
        return;
    ++currentPosition_;
    ShowBallot();
}

void TVoteFrm::SpeedButton1Click()
{
    // Text that is not a whole number, or a number outside 1 to count + 1, is ignored without a
    // message.
    const auto position = TryStrToInt(EdPg->text().toStdString());
    if (!position || *position < 1 || *position > BallotCount() + 1)
        return;
    currentPosition_ = *position;
    ShowBallot();
}

void TVoteFrm::BtnCloseClick()
{
    reject();
}

// Marks are always cleared first, so the blank position shows an empty grid. The buttons follow
// the position: at count + 1 only Add and Prev, when the document can be modified and the position
// is past 1, stay enabled.
void TVoteFrm::ShowBallot()
{
    SB_Save->setEnabled(false);
    const int count = BallotCount();
    BtnAdd->setEnabled(doc_.CanModify && currentPosition_ > count);
    BtnDel->setEnabled(doc_.CanModify && currentPosition_ <= count);
    BtnPrev->setEnabled(currentPosition_ > 1);
    BtnNext->setEnabled(currentPosition_ <= count);
    status_->setText(
        QStringLiteral(" 已添加 %1 票，当前位置：%2").arg(count).arg(currentPosition_));
    ClearMarks();
    SG1->viewport()->update();
    if (currentPosition_ > count)
        return;

    const int candidates = cells_.RowCount() - 1;
    const int options = cells_.ColCount() - 1;
    // The result is indexed once per candidate, so ParseBallotRecord must return at least that
    // many entries; a 0 or out-of-range option shows no mark.
    const std::vector<std::int32_t> choices =
        ParseBallotRecord(doc_.Ballots[currentPosition_ - 1], candidates);
    for (int k = 1; k <= candidates; ++k) {
        const std::int32_t option = choices[k - 1];
        if (option >= 1 && option <= options)
            cells_.SetCell(option, k, std::string(kMarkText));
    }
}

void TVoteFrm::StoreBallot()
{
    SB_Save->setEnabled(false);
    if (!doc_.CanModify || currentPosition_ < 1 || currentPosition_ > BallotCount())
        return;

    // Each row yields the 1-based column of its first mark, or 0 when unmarked. A row holding
    // [empty, mark, empty] gives 2.
    std::vector<std::int32_t> choices;
    for (int row = 1; row < cells_.RowCount(); ++row) {
        std::int32_t choice = 0;
        for (int col = 1; col < cells_.ColCount() && choice == 0; ++col)
            if (!cells_.Cell(col, row).empty())
                choice = col;
        choices.push_back(choice);
    }
    // The record carries currentPosition_ as its number.
    const std::string record = FormatBallotRecord(currentPosition_, choices);
    std::string& stored = doc_.Ballots[currentPosition_ - 1];
    // An unchanged record leaves Modified and TallyStale alone, so pressing "确定" without changes
    // marks nothing dirty.
    if (record != stored) {
        stored = record;
        doc_.Modified = true;
        doc_.TallyStale = true;
    }
}

int TVoteFrm::BallotCount() const
{
    return static_cast<int>(doc_.Ballots.size());
}

// Only option cells are cleared; the headings stay.
void TVoteFrm::ClearMarks()
{
    for (int row = 1; row < cells_.RowCount(); ++row)
        for (int col = 1; col < cells_.ColCount(); ++col)
            cells_.SetCell(col, row, std::string());
}

// RunGuarded gets the Prompter, so a failing handler is reported in the same window that asks the
// questions.
void TVoteFrm::Guarded(const std::function<void()>& handler)
{
    RunGuarded(prompter_, handler);
}
