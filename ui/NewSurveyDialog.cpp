#include "NewSurveyDialog.h"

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

        for (int row = 0; row < rows; ++row)
            setItem(row, 0, new QTableWidgetItem);
        setCurrentCell(0, 0);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QTableWidget::focusInEvent(event);
        openEditor();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableWidget::currentChanged(current, previous);
        if (hasKeyboard())
            openEditor();
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableWidget::closeEditor(editor, hint);
        if (hasFocus())
            openEditor(); // Enter and Esc end an edit but leave the editor open
    }

private:
    bool hasKeyboard() const
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == this || isAncestorOf(focus));
    }

    void openEditor()
    {
        const QModelIndex index = currentIndex();
        if (index.isValid() && state() != EditingState)
            edit(index);
    }
};

} // namespace

NewSurveyDialog::NewSurveyDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompter_(prompter)
{
    setWindowTitle(QStringLiteral("新建文档"));
    setFixedSize(525, 337);

    auto* candidatesLabel = new QLabel(QStringLiteral("侯选人名单"), this);
    candidatesLabel->move(64, 24);
    candidateGrid_ = new NameGrid(200, this);
    candidateGrid_->setObjectName("candidateGrid");
    candidateGrid_->setGeometry(64, 40, 153, 225);

    auto* optionsLabel = new QLabel(QStringLiteral("调查项目"), this);
    optionsLabel->move(304, 24);
    optionGrid_ = new NameGrid(50, this);
    optionGrid_->setObjectName("optionGrid");
    optionGrid_->setGeometry(304, 40, 153, 225);

    createButton_ = new QPushButton(QStringLiteral("新建"), this);
    createButton_->setObjectName("createButton");
    createButton_->setGeometry(328, 288, 75, 25);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName("cancelButton");
    cancelButton_->setGeometry(416, 288, 75, 25);
    // Enter and Esc press neither button: Enter belongs to the cell being edited.
    for (QPushButton* button : {createButton_, cancelButton_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(candidateGrid_, optionGrid_);
    setTabOrder(optionGrid_, createButton_);
    setTabOrder(createButton_, cancelButton_);

    connect(createButton_, &QPushButton::clicked, this, &NewSurveyDialog::create);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<SurveyNames> NewSurveyDialog::ask()
{
    names_ = {};
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return names_;
}

std::vector<std::string> NewSurveyDialog::rawNames(const QTableWidget& grid)
{
    std::vector<std::string> names;
    names.reserve(grid.rowCount());
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QTableWidgetItem* cell = grid.item(row, 0);
        names.push_back(cell ? utf8ToGb18030(cell->text().toStdString()) : std::string());
    }
    return names;
}

void NewSurveyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        clearNames();
}

void NewSurveyDialog::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Esc does not close the dialog.
    if (!swallowUnboundKey(event, UnboundKeys::Escape))
        QDialog::keyPressEvent(event);
}

// Tab cycles through the two grids and the two buttons, never through the cells of a grid.
bool NewSurveyDialog::focusNextPrevChild(bool next)
{
    QWidget* const order[] = {candidateGrid_, optionGrid_, createButton_, cancelButton_};
    constexpr int count = 4;
    const QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (focus && (focus == order[i] || order[i]->isAncestorOf(focus)))
            at = i;
    const int target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    order[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void NewSurveyDialog::clearNames()
{
    for (QTableWidget* grid : {candidateGrid_, optionGrid_}) {
        for (int row = 0; row < grid->rowCount(); ++row)
            grid->item(row, 0)->setText(QString());
    }
    candidateGrid_->setFocus(Qt::OtherFocusReason);
}

void NewSurveyDialog::create()
{
    SurveyNames names{collectNames(rawNames(*candidateGrid_)),
                      collectNames(rawNames(*optionGrid_))};
    if (const auto problem = checkSurveyNames(names.candidates, names.options)) {
        prompter_.message(QString::fromStdString(gb18030ToUtf8(problem->message)));
        (problem->list == NameProblem::List::Candidates ? candidateGrid_ : optionGrid_)->setFocus();
        return;
    }
    names_ = std::move(names);
    accept();
}
