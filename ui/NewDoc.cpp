/*
 * Defines a new survey in a fixed-size dialog with two one-column name grids, 200 rows for
 * candidates and 50 for options, plus two buttons. Each grid keeps a cell editor open on its
 * current cell while it has the keyboard. The delegate makes Tab commit the edit and leave the
 * grid, and focusNextPrevChild then moves focus among the four controls only. Every show the
 * program itself makes empties both grids; clicking 新建 refills the document's Candidates and
 * Options from the grids and accepts only when CheckSurveyNames reports no problem.
 */
#include "NewDoc.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "NameRules.h"
#include "Prompter.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

// The vertical header uses this as both minimum and default section size, with resizing fixed, so
// every row stays this tall.
constexpr int kRowHeight = 20;
constexpr int kNumberColWidth = 50;
constexpr int kNameColWidth = 80;

// Tab in a cell editor keeps what was typed and leaves the grid for the next control, where a
// plain item delegate would move on to the next cell.
class NameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // Committing writes the typed text into the item before focus leaves; skipping the
                // base filter here means no close-with-next-item hint is sent, so the current cell
                // does not move.
                if (auto* editor = qobject_cast<QWidget*>(object))
                    emit commitData(editor);
                return false; // the editor passes Tab on to the dialog's focus chain
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// One name per row. The row numbers are the fixed column on the left; the cell editor is open
// on the current cell whenever the grid has the keyboard.
class NameGrid : public QTableWidget
{
public:
    NameGrid(int rows, QWidget* parent) : QTableWidget(rows, 1, parent)
    {
        setItemDelegate(new NameDelegate(this));
        // Without this the table itself would take Tab to step between cells instead of leaving
        // for the next control.
        setTabKeyNavigation(false);
        setEditTriggers(AllEditTriggers);
        setSelectionMode(ContiguousSelection);
        setWordWrap(false);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

        horizontalHeader()->hide();
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        setColumnWidth(0, kNameColWidth);

        QHeaderView* numbers = verticalHeader();
        numbers->setSectionResizeMode(QHeaderView::Fixed);
        numbers->setMinimumSectionSize(kRowHeight);
        numbers->setDefaultSectionSize(kRowHeight);
        numbers->setDefaultAlignment(Qt::AlignCenter);
        numbers->setFixedWidth(kNumberColWidth);
        numbers->setSectionsClickable(false);

        // Every row gets an item up front, so FormActivate can call setText on item(row, 0)
        // without a null check.
        for (int row = 0; row < rows; ++row)
            setItem(row, 0, new QTableWidgetItem);
        setCurrentCell(0, 0);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QTableWidget::focusInEvent(event);
        OpenEditor();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableWidget::currentChanged(current, previous);
        // currentChanged also fires when the cell is set from code, as in the constructor, while
        // another widget has focus; the editor opens only when the keyboard is in this grid.
        if (HasKeyboard())
            OpenEditor();
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableWidget::closeEditor(editor, hint);
        if (hasFocus())
            OpenEditor(); // Enter and Esc end an edit but leave the editor open
    }

private:
    bool HasKeyboard() const
    {
        const QWidget* focus = QApplication::focusWidget();
        // The open editor is a child of the grid, so focus inside it still counts as the grid
        // having the keyboard.
        return focus && (focus == this || isAncestorOf(focus));
    }

    void OpenEditor()
    {
        const QModelIndex index = currentIndex();
        // Calling edit while an editor is already open is skipped, so focus and cell changes never
        // stack editors.
        if (index.isValid() && state() != EditingState)
            edit(index);
    }
};

} // namespace

TNewDocumentFrm::TNewDocumentFrm(Prompter& prompter, QWidget* parent, TSurveyDocument& doc)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompter_(prompter), doc_(doc)
{
    setWindowTitle(QStringLiteral("新建文档"));
    setFixedSize(525, 337);

    Label4 = new QLabel(QStringLiteral("侯选人名单"), this);
    Label4->move(64, 24);
    SG1 = new NameGrid(200, this);
    SG1->setGeometry(64, 40, 153, 225);

    L1 = new QLabel(QStringLiteral("调查项目"), this);
    L1->move(304, 24);
    SG2 = new NameGrid(50, this);
    SG2->setGeometry(304, 40, 153, 225);

    NBtn = new QPushButton(QStringLiteral("新建"), this);
    NBtn->setGeometry(328, 288, 75, 25);
    Button3 = new QPushButton(QStringLiteral("取消"), this);
    Button3->setGeometry(416, 288, 75, 25);
    // Enter and Esc press neither button: Enter belongs to the cell being edited.
    for (QPushButton* button : {NBtn, Button3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(SG1, SG2);
    setTabOrder(SG2, NBtn);
    setTabOrder(NBtn, Button3);

    connect(NBtn, &QPushButton::clicked, this, &TNewDocumentFrm::NBtnClick);
    connect(Button3, &QPushButton::clicked, this, &TNewDocumentFrm::Button3Click);
}

std::vector<std::string> TNewDocumentFrm::RawNames(const QTableWidget& grid)
{
    std::vector<std::string> names;
    names.reserve(grid.rowCount());
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QTableWidgetItem* cell = grid.item(row, 0);
        // A row without an item still yields an empty string, so the result always has one entry
        // per row.
        names.push_back(cell ? Utf8ToGb18030(cell->text().toStdString()) : std::string());
    }
    return names;
}

void TNewDocumentFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows the window system makes, such as restoring a minimized window, are spontaneous and
    // keep what was typed; only a show from code clears the grids.
    if (!event->spontaneous())
        FormActivate();
}

void TNewDocumentFrm::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Esc does not close the dialog.
    if (!SwallowUnboundKey(event, UnboundKeys::Escape))
        QDialog::keyPressEvent(event);
}

// Tab cycles through the two grids and the two buttons, never through the cells of a grid.
bool TNewDocumentFrm::focusNextPrevChild(bool next)
{
    QWidget* const order[] = {SG1, SG2, NBtn, Button3};
    constexpr int count = 4;
    const QWidget* focus = QApplication::focusWidget();
    // at stays -1 when focus is outside all four controls, and then focus goes to SG1.
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (focus && (focus == order[i] || order[i]->isAncestorOf(focus)))
            at = i;
    // With focus on Button3 (at 3), Tab gives (3 + 1) % 4 = 0, SG1; with focus on SG1, Shift+Tab
    // gives (0 + 3) % 4 = 3, Button3.
    const int target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    order[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Returning true tells Qt the focus move was done here.
    return true;
}

void TNewDocumentFrm::FormActivate()
{
    for (QTableWidget* grid : {SG1, SG2}) {
        for (int row = 0; row < grid->rowCount(); ++row)
            grid->item(row, 0)->setText(QString());
    }
    SG1->setFocus(Qt::OtherFocusReason);
}

void TNewDocumentFrm::NBtnClick()
{
    // Both lists are assigned before the check, so a refused click still leaves the document
    // holding the collected names.
    doc_.Candidates = CollectNames(RawNames(*SG1));
    doc_.Options = CollectNames(RawNames(*SG2));

    if (const auto problem = CheckSurveyNames(doc_.Candidates, doc_.Options)) {
        prompter_.Message(QString::fromStdString(Gb18030ToUtf8(problem->message)));
        (problem->list == NameProblem::List::Candidates ? SG1 : SG2)->setFocus();
        return;
    }
    accept();
}

void TNewDocumentFrm::Button3Click()
{
    reject();
}
