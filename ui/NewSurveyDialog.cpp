#include "NewSurveyDialog.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "Fields.h"
#include "NameRules.h"
#include "Prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kRowHeight = 20;
constexpr int kNumberColWidth = 50;
constexpr int kNameColWidth = 80;

class NameGrid;

// In a cell editor: Tab keeps what was typed and leaves the grid for the next control, where a
// plain item delegate would move on to the next cell; Enter keeps it and goes to the next
// row; pasting several names fills a row with each.
class NameDelegate : public QStyledItemDelegate
{
public:
    explicit NameDelegate(NameGrid& grid);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    NameGrid& grid_;
};

// One name per row. The row numbers are the fixed column on the left; the cell editor is open
// on the current cell whenever the grid has the keyboard.
class NameGrid : public QTableWidget
{
public:
    NameGrid(int rows, Prompter& prompter, QWidget* parent)
        : QTableWidget(rows, 1, parent), prompter_(prompter)
    {
        setItemDelegate(new NameDelegate(*this));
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

    // Several names on the clipboard, one per line or separated by tabs, go into the rows from
    // the current one down, blank ones skipped; the cell after the last is current. False for a
    // single name, which the editor pastes into its text.
    bool pasteNames()
    {
        const QString text = QGuiApplication::clipboard()->text();
        static const QRegularExpression separators(QStringLiteral("[\r\n\t]"));
        if (!text.contains(separators))
            return false;
        QStringList names;
        for (const QString& piece : text.split(separators, Qt::SkipEmptyParts))
            if (!piece.trimmed().isEmpty())
                names << piece.trimmed();
        const int first = std::max(0, currentRow());
        const int placed = std::min<int>(names.size(), rowCount() - first);
        // The open editor takes the new text of its cell as the model changes.
        for (int k = 0; k < placed; ++k)
            item(first + k, 0)->setText(names[k]);
        setCurrentCell(std::min(first + placed, rowCount() - 1), 0);
        if (placed < names.size())
            prompter_.message(QStringLiteral("名单最多只有 %1 行，后面的 %2 个名称没有粘贴。")
                                  .arg(rowCount())
                                  .arg(names.size() - placed));
        return true;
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
        // Enter: the name is kept and the next row (if any) takes the next name.
        const bool nextRow = hint == QAbstractItemDelegate::EditNextItem;
        const int row = currentRow();
        QTableWidget::closeEditor(editor, nextRow ? QAbstractItemDelegate::NoHint : hint);
        if (nextRow && row + 1 < rowCount())
            setCurrentCell(row + 1, 0);
        if (hasFocus())
            openEditor(); // Esc ends an edit but leaves the editor open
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

    Prompter& prompter_;
};

NameDelegate::NameDelegate(NameGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

bool NameDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (event->type() != QEvent::KeyPress || !editor)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    switch (keyEvent->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        emit commitData(editor);
        return false; // the editor passes Tab on to the dialog's focus chain
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        return true;
    default:
        if (keyEvent->matches(QKeySequence::Paste) && grid_.pasteNames())
            return true;
        return QStyledItemDelegate::eventFilter(object, event);
    }
}

} // namespace

NewSurveyDialog::NewSurveyDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompter_(prompter)
{
    setWindowTitle(QStringLiteral("新建文档"));
    setFixedSize(525, 337);

    // 侯 as the label has always been worded; every other text says 候选人.
    auto* candidatesLabel = new QLabel(QStringLiteral("侯选人名单"), this);
    candidatesLabel->move(64, 24);
    candidateGrid_ = new NameGrid(int(kMaxCandidates), prompter_, this);
    candidateGrid_->setObjectName("candidateGrid");
    candidateGrid_->setGeometry(64, 40, 153, 225);

    auto* optionsLabel = new QLabel(QStringLiteral("调查项目"), this);
    optionsLabel->move(304, 24);
    optionGrid_ = new NameGrid(int(kMaxOptions), prompter_, this);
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
    // Two people of one name may stand, so a repeated name is asked about, not refused.
    for (QTableWidget* grid : {candidateGrid_, optionGrid_}) {
        const std::vector<std::string> rows = rawNames(*grid);
        const std::optional<std::size_t> repeated = findRepeatedName(rows);
        if (!repeated)
            continue;
        const QString name = QString::fromStdString(gb18030ToUtf8(trim(rows[*repeated])));
        if (!prompter_.askYesNo(QStringLiteral("名单中有重复的名称“%1”，仍要新建吗？").arg(name),
                                false)) {
            grid->setFocus();
            grid->setCurrentCell(int(*repeated), 0);
            return;
        }
    }
    names_ = std::move(names);
    accept();
}
