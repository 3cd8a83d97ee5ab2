/*
 * Drives a NewSurveyDialog the way a user would, using clicks on cells, input-method commits,
 * Enter, Tab, clipboard paste and the two buttons. It then reads the accepted lists from names()
 * and the questions recorded by a ScriptedPrompter. Qt Test runs init before and cleanup after
 * every test function and data row, so each case starts with a fresh prompter and an empty dialog
 * that is already shown. Widgets are fetched by object name through child<>, and the helpers build
 * on one another: clickRow opens a cell, type commits text to the focused widget, typeName joins
 * the two, and focusedGrid tells which grid holds focus. Names are compared as GB18030 bytes built
 * with gb, and messages as QStrings built with qs.
 */
#include "NewSurveyDialog.h"

#include "Charset.h"
#include "Errors.h"
#include "ModalAnswers.h"
#include "NameRules.h"
#include "ScriptedPrompter.h"
#include "SurveyDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Converts UTF-16 text to GB18030 bytes by way of UTF-8, matching the form names() returns. ASCII
// such as "C0" is unchanged, so some expected values are plain literals.
std::string gb(const QString& text)
{
    return utf8ToGb18030(text.toStdString());
}

// The reverse of gb: turns GB18030 message constants into QStrings for comparison with the
// prompter's recorded text.
QString qs(std::string_view gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

using Names = std::vector<std::string>;

} // namespace

// The dialog is driven as a user drives it: clicks on cells, text typed into the cell editor
// (Chinese arrives as committed input-method text), arrow keys, Tab and the two buttons.
class NewSurveyDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesAreCollectedInRowOrderTrimmed();
    void refusals_data();
    void refusals();
    void fullGridsAreAccepted();
    void tabMovesBetweenControlsAndKeepsText();
    void enterAndEscPressNoButton();
    void noToARepeatedNameGoesBackToItsRow_data();
    void noToARepeatedNameGoesBackToItsRow();
    void enterMovesToTheNextRow();
    void pastingAListFillsARowForEachName();
    void showingAgainStartsEmpty_data();
    void showingAgainStartsEmpty();

private:
    void show();
    void clickRow(QTableWidget* grid, int row);
    void type(const QString& text);
    void typeName(QTableWidget* grid, int row, const QString& text);
    void pressNew();
    QTableWidget* focusedGrid() const;

    // Holds the scripted answers. Each answerYesNo or expectMessage must be used by its case, or
    // cleanup fails it.
    ScriptedPrompter prompter_;
    std::unique_ptr<NewSurveyDialog> dialog_;
};

// A new prompter and dialog for every case, so no names or unused answers carry over.
void NewSurveyDialogTest::init()
{
    prompter_ = ScriptedPrompter();
    dialog_ = std::make_unique<NewSurveyDialog>(prompter_);
    show();
}

// Checks that every scripted answer was used, then destroys the dialog before the next init builds
// one.
void NewSurveyDialogTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    dialog_.reset();
}

// type and focusedGrid read QApplication::focusWidget, which only reports a widget in the active
// window, so the test waits for activation. A failure here returns only from show.
void NewSurveyDialogTest::show()
{
    dialog_->show();
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
}

// Rows such as 149 or 199 lie off-screen, so the cell is scrolled into view first, or the click
// would land outside the viewport.
void NewSurveyDialogTest::clickRow(QTableWidget* grid, int row)
{
    QTableWidgetItem* cell = grid->item(row, 0);
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
}

// Commits the text as a finished input-method string, so Chinese needs no key codes. It goes to
// whichever widget has focus, so a click, Enter or paste must have left an editor focused.
void NewSurveyDialogTest::type(const QString& text)
{
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor);
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(editor, &input);
}

void NewSurveyDialogTest::typeName(QTableWidget* grid, int row, const QString& text)
{
    clickRow(grid, row);
    type(text);
}

// The tests expect this click to accept the dialog when the names pass every check.
void NewSurveyDialogTest::pressNew()
{
    QTest::mouseClick(child<QPushButton>(*dialog_, "createButton"), Qt::LeftButton);
}

// Focus on a cell editor counts as focus on its grid, through isAncestorOf. Returns nullptr
// otherwise, so a comparison then fails instead of crashing.
QTableWidget* NewSurveyDialogTest::focusedGrid() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (QTableWidget* grid : {child<QTableWidget>(*dialog_, "candidateGrid"),
                               child<QTableWidget>(*dialog_, "optionGrid")})
        if (focus && (focus == grid || grid->isAncestorOf(focus)))
            return grid;
    return nullptr;
}

// Rows are filled out of order: collection follows row order, trims the outer blanks, and drops
// the blank row 20. The two rows holding the same name bring exactly one yes/no question with No
// as its default, and answering yes keeps both copies.
void NewSurveyDialogTest::namesAreCollectedInRowOrderTrimmed()
{
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 149, QStringLiteral("王五"));
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 2, QStringLiteral("  张三  "));
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 9, QStringLiteral("李 四"));
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 20, QStringLiteral("   "));
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 30, QStringLiteral("王五"));
    typeName(child<QTableWidget>(*dialog_, "optionGrid"), 4, QStringLiteral("同意"));
    typeName(child<QTableWidget>(*dialog_, "optionGrid"), 0, QStringLiteral("\t反对 "));
    prompter_.answerYesNo(true); // a repeated name is asked about and may stay
    pressNew();

    QCOMPARE(prompter_.asked().size(), size_t(1));
    // The question quotes the repeated name once, in its trimmed form.
    QCOMPARE(prompter_.lastAsked().text, QStringLiteral("名单中有重复的名称“王五”，仍要新建吗？"));
    QVERIFY(!prompter_.lastAsked().yesIsDefault);
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->names().candidates,
             (Names{gb(QStringLiteral("张三")), gb(QStringLiteral("李 四")),
                    gb(QStringLiteral("王五")), gb(QStringLiteral("王五"))}));
    QCOMPARE(dialog_->names().options,
             (Names{gb(QStringLiteral("反对")), gb(QStringLiteral("同意"))}));
}

// The row checked is where the second copy sits. In the candidates, " 甲" matches row 0 only after
// trimming, and the empty row 2 still counts toward its index of 3. In the options, the second "B"
// is row 3.
void NewSurveyDialogTest::noToARepeatedNameGoesBackToItsRow_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<bool>("inCandidates");
    QTest::addColumn<int>("row");

    QTest::newRow("in the candidates, trimmed")
        << QStringList{"甲", "乙", "", " 甲"} << QStringList{"A", "B"} << "甲" << true << 3;
    QTest::newRow("in the options")
        << QStringList{"甲", "乙"} << QStringList{"A", "B", "C", "B"} << "B" << false << 3;
}

// Answering No keeps the dialog open and puts focus on the repeated row so it can be changed at
// once.
void NewSurveyDialogTest::noToARepeatedNameGoesBackToItsRow()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, options);
    QFETCH(QString, repeated);
    QFETCH(bool, inCandidates);
    QFETCH(int, row);

    for (int k = 0; k < candidates.size(); ++k)
        typeName(child<QTableWidget>(*dialog_, "candidateGrid"), k, candidates[k]);
    for (int k = 0; k < options.size(); ++k)
        typeName(child<QTableWidget>(*dialog_, "optionGrid"), k, options[k]);
    prompter_.answerYesNo(false);
    pressNew();

    QCOMPARE(prompter_.lastAsked().text,
             QStringLiteral("名单中有重复的名称“%1”，仍要新建吗？").arg(repeated));
    QVERIFY(dialog_->isVisible());
    QTableWidget* grid =
        child<QTableWidget>(*dialog_, inCandidates ? "candidateGrid" : "optionGrid");
    QCOMPARE(focusedGrid(), grid);
    QCOMPARE(grid->currentRow(), row);

    // Changed there, the names go through without a question.
    type(QStringLiteral("丙"));
    // The typed text makes that row differ from its twin, so this press asks nothing more: the
    // count stays at 1 and only the one scripted answer is used.
    pressNew();
    QCOMPARE(prompter_.asked().size(), size_t(1));
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
}

// Return and keypad Enter both commit the cell and open the editor one row down, so after two
// names the current row is 2. On row 199, the last of 200, Return commits the text but stays on
// that row and leaves the dialog open.
void NewSurveyDialogTest::enterMovesToTheNextRow()
{
    auto* grid = child<QTableWidget>(*dialog_, "candidateGrid");
    typeName(grid, 0, QStringLiteral("甲"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    type(QStringLiteral("乙"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("甲"));
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("乙"));
    QCOMPARE(focusedGrid(), grid);
    QVERIFY(QApplication::focusWidget() != grid); // the editor is open on the next row

    // The last row keeps its cell.
    typeName(grid, 199, QStringLiteral("末"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The editor ends its edit from the event loop, so the row is checked only after pending
    // events run.
    QCoreApplication::processEvents();
    QCOMPARE(grid->currentRow(), 199);
    QCOMPARE(grid->item(199, 0)->text(), QStringLiteral("末"));
    QVERIFY(dialog_->isVisible());
}

// Pasting into an open editor spreads a multi-name clipboard over rows, starting at the current
// row. From row 3, which already held a name, the text is split at CRLF, LF and tab. Empty and
// blank-only pieces are skipped, four names fill rows 3 to 6 (overwriting row 3), and the current
// row moves to 7. A clipboard text with no separator is instead inserted into the editor's own
// text.
void NewSurveyDialogTest::pastingAListFillsARowForEachName()
{
    auto* candidates = child<QTableWidget>(*dialog_, "candidateGrid");
    typeName(candidates, 3, QStringLiteral("旧名"));
    QGuiApplication::clipboard()->setText(QStringLiteral("张三\r\n李四\t王五\n\n  \r\n赵六\r\n"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(candidates->currentRow(), 7);
    type(QStringLiteral("钱七"));
    QGuiApplication::clipboard()->setText(QStringLiteral("·孙"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); // into the text
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QStringList rows;
    for (int row = 3; row <= 8; ++row)
        rows << candidates->item(row, 0)->text();
    // Row 8 is empty: the last Return only moved the editor there.
    QCOMPARE(rows, (QStringList{"张三", "李四", "王五", "赵六", "钱七·孙", ""}));

    // Past the last row the rest is left out, and the user is told.
    auto* options = child<QTableWidget>(*dialog_, "optionGrid");
    // Row 48 leaves room for only two of the four names.
    clickRow(options, 48);
    QGuiApplication::clipboard()->setText(QStringLiteral("A\nB\nC\nD"));
    prompter_.expectMessage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    // The notice gives the row limit and the number dropped: 4 names minus the 2 free rows leaves
    // 2.
    QCOMPARE(prompter_.lastAsked().text,
             QStringLiteral("名单最多只有 50 行，后面的 2 个名称没有粘贴。"));
    QCOMPARE(options->item(48, 0)->text(), QStringLiteral("A"));
    QCOMPARE(options->item(49, 0)->text(), QStringLiteral("B"));
    // The current row stops on the last row instead of moving past it.
    QCOMPARE(options->currentRow(), 49);
    pressNew();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(dialog_->names().options, (Names{"A", "B"}));
    // The five candidates are the four pasted names plus the row 7 name with its pasted tail. None
    // repeat, so no question is asked.
    QCOMPARE(dialog_->names().candidates.size(), size_t(5));
}

// Each row names the expected message and the grid that should get focus back. The last row has an
// unsafe candidate and only one option, yet it expects the too-few-options message, so the option
// count is checked first. A whitespace-only name counts as no candidate.
void NewSurveyDialogTest::refusals_data()
{
    QTest::addColumn<QStringList>("candidates"); // rows from the top; "" leaves a row empty
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusOnCandidates");

    const QString noCandidates = qs(kNoCandidatesMessage);
    const QString tooFewOptions = qs(kTooFewOptionsMessage);
    QTest::newRow("nothing entered") << QStringList{} << QStringList{} << noCandidates << true;
    QTest::newRow("no candidate, one option")
        << QStringList{} << QStringList{"A"} << noCandidates << true;
    QTest::newRow("only blanks count as empty")
        << QStringList{"   "} << QStringList{"A", "B"} << noCandidates << true;
    QTest::newRow("one option") << QStringList{"X"} << QStringList{"", "A"} << tooFewOptions
                                << false;
    QTest::newRow("hyphen in a candidate")
        << QStringList{QStringLiteral("张-三")} << QStringList{"A", "B"}
        << qs(unsafeNameMessage(gb(QStringLiteral("张-三")))) << true;
    QTest::newRow("quote in an option")
        << QStringList{"X"} << QStringList{"A", "B's"} << qs(unsafeNameMessage("B's")) << false;
    QTest::newRow("short list before unsafe name")
        << QStringList{"X-Y"} << QStringList{"A"} << tooFewOptions << false;
}

// An empty string in the data still clicks its row, so a later entry lands below an empty row.
void NewSurveyDialogTest::refusals()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QFETCH(bool, focusOnCandidates);

    for (int row = 0; row < candidates.size(); ++row)
        typeName(child<QTableWidget>(*dialog_, "candidateGrid"), row, candidates[row]);
    for (int row = 0; row < options.size(); ++row)
        typeName(child<QTableWidget>(*dialog_, "optionGrid"), row, options[row]);
    // Scripts exactly one acknowledgement; cleanup fails the case if the refusal does not use it.
    prompter_.expectMessage();
    pressNew();

    QCOMPARE(prompter_.asked().size(), size_t(1));
    QCOMPARE(prompter_.lastAsked().text, message);
    QCOMPARE(prompter_.lastAsked().caption, QStringLiteral("Tallyvox"));
    // A refusal keeps the dialog open and moves focus to the grid the message is about.
    QVERIFY(dialog_->isVisible());
    QCOMPARE(focusedGrid(), focusOnCandidates ? child<QTableWidget>(*dialog_, "candidateGrid")
                                              : child<QTableWidget>(*dialog_, "optionGrid"));

    // Corrected, the same showing goes on to OK.
    for (int row = 0; row < 3; ++row)
        typeName(child<QTableWidget>(*dialog_, "candidateGrid"), row,
                 QStringLiteral("C%1").arg(row));
    for (int row = 0; row < 3; ++row)
        typeName(child<QTableWidget>(*dialog_, "optionGrid"), row, QStringLiteral("O%1").arg(row));
    // Rows 0 to 2 cover every row the data filled, so only C0, C1 and C2 remain as candidates.
    pressNew();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(dialog_->names().candidates, (Names{"C0", "C1", "C2"}));
}

// Names are numbered from 1, so row 0 holds C1 and row 199 holds C200; every row of both grids is
// collected.
void NewSurveyDialogTest::fullGridsAreAccepted()
{
    // Typed row after row, moving down with the arrow key as a user would.
    const auto fill = [this](QTableWidget* grid, const QString& prefix) {
        clickRow(grid, 0);
        for (int row = 0; row < grid->rowCount(); ++row) {
            type(prefix + QString::number(row + 1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
    };
    fill(child<QTableWidget>(*dialog_, "candidateGrid"), "C");
    fill(child<QTableWidget>(*dialog_, "optionGrid"), "O");
    QCOMPARE(child<QTableWidget>(*dialog_, "candidateGrid")->rowCount(), 200);
    QCOMPARE(child<QTableWidget>(*dialog_, "optionGrid")->rowCount(), 50);
    pressNew();

    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(dialog_->names().candidates.size(), size_t(200));
    QCOMPARE(dialog_->names().options.size(), size_t(50));
    QCOMPARE(dialog_->names().candidates.front(), std::string("C1"));
    QCOMPARE(dialog_->names().candidates.back(), std::string("C200"));
    QCOMPARE(dialog_->names().options.back(), std::string("O50"));
}

// Focus cycles through the candidate grid, the option grid, createButton and cancelButton, then
// back. Tab from an open editor keeps its text and leaves the grid instead of stepping to the next
// cell.
void NewSurveyDialogTest::tabMovesBetweenControlsAndKeepsText()
{
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 0, QStringLiteral("甲"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedGrid(), child<QTableWidget>(*dialog_, "optionGrid"));
    QCOMPARE(child<QTableWidget>(*dialog_, "candidateGrid")->item(0, 0)->text(),
             QStringLiteral("甲"));
    QCOMPARE(child<QTableWidget>(*dialog_, "candidateGrid")->currentRow(),
             0); // Tab did not move to another cell

    // This text lands in the option grid's row 0, the cell that holds focus after Tab entered it.
    type(QStringLiteral("A"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*dialog_, "createButton"));
    QCOMPARE(child<QTableWidget>(*dialog_, "optionGrid")->item(0, 0)->text(), QStringLiteral("A"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*dialog_, "cancelButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedGrid(), child<QTableWidget>(*dialog_, "candidateGrid"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*dialog_, "cancelButton"));
}

void NewSurveyDialogTest::enterAndEscPressNoButton()
{
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 0, QStringLiteral("甲"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Return here also moves the editor down a row, as enterMovesToTheNextRow shows, so Escape
        // cancels only that empty edit and row 0 keeps its text.
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents(); // the editor ends its edit from the event loop
        QVERIFY(dialog_->isVisible());
    }
    // The editor stays open, ready for the next name.
    QCOMPARE(focusedGrid(), child<QTableWidget>(*dialog_, "candidateGrid"));
    QVERIFY(QApplication::focusWidget() != child<QTableWidget>(*dialog_, "candidateGrid"));
    QCOMPARE(child<QTableWidget>(*dialog_, "candidateGrid")->item(0, 0)->text(),
             QStringLiteral("甲"));
    // On the buttons, Enter presses nothing either.
    child<QPushButton>(*dialog_, "createButton")->setFocus();
    // Return on the focused create button also leaves the dialog open.
    QTest::keyClick(child<QPushButton>(*dialog_, "createButton"), Qt::Key_Return);
    QVERIFY(dialog_->isVisible());
}

// Covers the three ways to hide the dialog: accept, cancel, and close while an edit is still open.
void NewSurveyDialogTest::showingAgainStartsEmpty_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("after OK") << "ok";
    QTest::newRow("after Cancel") << "cancel";
    QTest::newRow("closed while typing") << "close";
}

// close() yields Rejected, like Cancel. Once the dialog is shown again, every row must be empty,
// the vertical headers must still number the rows from 1, and the candidate header must be 50
// pixels wide.
void NewSurveyDialogTest::showingAgainStartsEmpty()
{
    QFETCH(QString, how);
    typeName(child<QTableWidget>(*dialog_, "candidateGrid"), 0, QStringLiteral("甲"));
    typeName(child<QTableWidget>(*dialog_, "optionGrid"), 0, QStringLiteral("A"));
    typeName(child<QTableWidget>(*dialog_, "optionGrid"), 1, QStringLiteral("B"));
    if (how == "ok")
        pressNew();
    else if (how == "cancel")
        QTest::mouseClick(child<QPushButton>(*dialog_, "cancelButton"), Qt::LeftButton);
    else
        dialog_->close(); // the close box, with the editor still open on "B"
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(how == "ok" ? QDialog::Accepted : QDialog::Rejected));

    show();
    QCOMPARE(focusedGrid(), child<QTableWidget>(*dialog_, "candidateGrid"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // ends any edit left open
    for (QTableWidget* grid : {child<QTableWidget>(*dialog_, "candidateGrid"),
                               child<QTableWidget>(*dialog_, "optionGrid")}) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // The row number is the failure message, so a leftover cell is easy to find.
            QVERIFY2(grid->item(row, 0)->text().isEmpty(), qPrintable(QString::number(row)));
            QCOMPARE(grid->model()->headerData(row, Qt::Vertical).toString(),
                     QString::number(row + 1));
        }
    }
    QCOMPARE(child<QTableWidget>(*dialog_, "candidateGrid")->verticalHeader()->width(), 50);
}

// Supplies main and creates the QApplication that widgets, focus and the clipboard need.
QTEST_MAIN(NewSurveyDialogTest)
#include "NewSurveyDialogTest.moc"
