/*
 * Drives a NewSurveyDialog the way a user would, then checks what lands in a SurveyDocument and
 * what the ScriptedPrompter was asked. Qt Test runs init before and cleanup after each test
 * function and each data row, so every case gets a fresh document, a fresh prompter and a newly
 * shown dialog. The helpers build on one another: clickRow opens a cell, type commits text to
 * whatever has focus, typeName joins the two, and focusedGrid reports which grid holds focus.
 * Names are compared as GB18030 byte strings built with gb. Prompt texts are compared as QStrings
 * built with qs.
 */
#include "NewSurveyDialog.h"

#include "Charset.h"
#include "Errors.h"
#include "SurveyDocument.h"
#include "NameRules.h"
#include "ScriptedPrompter.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Converts UTF-16 text to GB18030 bytes by way of UTF-8, the form in which the document's name
// lists are compared. ASCII text such as "C0" comes out unchanged, which is why some expected
// values are plain literals.
std::string gb(const QString& text)
{
    return utf8ToGb18030(text.toStdString());
}

// The reverse of gb: turns GB18030 message constants into QStrings so they can be compared with
// the text the prompter recorded.
QString qs(std::string_view gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

using Names = std::vector<std::string>;

} // namespace

// The dialog is driven as a user drives it: clicks on cells, text typed into the cell editor
// (Chinese arrives as committed input-method text), arrow keys, Tab and the two buttons.
class NewDocTest : public QObject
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
    void showingAgainStartsEmpty_data();
    void showingAgainStartsEmpty();

private:
    void show();
    void clickRow(QTableWidget* grid, int row);
    void type(const QString& text);
    void typeName(QTableWidget* grid, int row, const QString& text);
    void pressNew();
    QTableWidget* focusedGrid() const;

    // Filled with the collected names when the dialog is accepted; init replaces it with a fresh
    // value for every case.
    SurveyDocument doc_;
    ScriptedPrompter prompter_;
    std::unique_ptr<NewSurveyDialog> dialog_;
};

// The dialog is built only after doc_ and prompter_ are reset, because it is constructed from
// both; names and scripted answers therefore never carry over between cases.
void NewDocTest::init()
{
    doc_ = SurveyDocument();
    prompter_ = ScriptedPrompter();
    dialog_ = std::make_unique<NewSurveyDialog>(prompter_, nullptr, doc_);
    show();
}

// Fails the case if any scripted answer was left unused. It then destroys the dialog before the
// next init builds a new one.
void NewDocTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    dialog_.reset();
}

// Waiting for activation matters because type and focusedGrid read QApplication::focusWidget,
// which only reports a widget in the active window. A failing QVERIFY here returns only from show,
// so the calling test carries on.
void NewDocTest::show()
{
    dialog_->show();
    dialog_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
}

// Rows such as 149 lie below the visible area, so the cell is scrolled into view first; otherwise
// its visual rect would fall outside the viewport and the click would miss. Only column 0 is ever
// used.
void NewDocTest::clickRow(QTableWidget* grid, int row)
{
    QTableWidgetItem* cell = grid->item(row, 0);
    grid->scrollToItem(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
}

// The text is sent as a committed input-method string, so Chinese arrives as a finished
// composition without any key codes. It goes to the focused widget, so the preceding click or key
// must have left the cell's editor focused.
void NewDocTest::type(const QString& text)
{
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor);
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(editor, &input);
}

void NewDocTest::typeName(QTableWidget* grid, int row, const QString& text)
{
    clickRow(grid, row);
    type(text);
}

// The tests expect this click to accept the dialog when the names pass its checks, and to leave it
// open otherwise.
void NewDocTest::pressNew()
{
    QTest::mouseClick(dialog_->NBtn, Qt::LeftButton);
}

// Focus on a grid's cell editor counts as focus on that grid, through isAncestorOf. Returns
// nullptr when focus is anywhere else, so a grid comparison then fails instead of crashing.
QTableWidget* NewDocTest::focusedGrid() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (QTableWidget* grid : {dialog_->SG1, dialog_->SG2})
        if (focus && (focus == grid || grid->isAncestorOf(focus)))
            return grid;
    return nullptr;
}

// Rows are filled out of order to show that collection follows row order, not typing order. Worked
// case: SG1 rows 2, 9, 20, 30 and 149 are filled. The blank row 20 is dropped, row 2 loses its
// outer spaces, row 9 keeps its inner space, and both copies of the repeated name stay. In SG2,
// row 0 loses its tab and trailing space and comes before row 4.
void NewDocTest::namesAreCollectedInRowOrderTrimmed()
{
    typeName(dialog_->SG1, 149, QStringLiteral("王五"));
    typeName(dialog_->SG1, 2, QStringLiteral("  张三  "));
    typeName(dialog_->SG1, 9, QStringLiteral("李 四"));
    typeName(dialog_->SG1, 20, QStringLiteral("   "));
    typeName(dialog_->SG1, 30, QStringLiteral("王五"));
    typeName(dialog_->SG2, 4, QStringLiteral("同意"));
    typeName(dialog_->SG2, 0, QStringLiteral("\t反对 "));
    pressNew();

    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(doc_.candidates, (Names{gb(QStringLiteral("张三")), gb(QStringLiteral("李 四")),
                                     gb(QStringLiteral("王五")), gb(QStringLiteral("王五"))}));
    QCOMPARE(doc_.options, (Names{gb(QStringLiteral("反对")), gb(QStringLiteral("同意"))}));
    // No prompt was shown at all, so here a repeated name passes without a question.
    QVERIFY(prompter_.asked().empty());
}

// Each row names the expected message and the grid that should get focus back. The last row has an
// unsafe candidate and also only one option, yet it expects the too-few-options message, so the
// option count is checked before candidates are checked for unsafe names.
void NewDocTest::refusals_data()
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
void NewDocTest::refusals()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QFETCH(bool, focusOnCandidates);

    for (int row = 0; row < candidates.size(); ++row)
        typeName(dialog_->SG1, row, candidates[row]);
    for (int row = 0; row < options.size(); ++row)
        typeName(dialog_->SG2, row, options[row]);
    // Scripts exactly one acknowledgement; cleanup fails the case if the refusal never uses it.
    prompter_.expectMessage();
    pressNew();

    QCOMPARE(prompter_.asked().size(), size_t(1));
    QCOMPARE(prompter_.lastAsked().text, message);
    QCOMPARE(prompter_.lastAsked().caption, QStringLiteral("Tallyvox"));
    // A refusal keeps the dialog open and moves focus to the grid the message is about.
    QVERIFY(dialog_->isVisible());
    QCOMPARE(focusedGrid(), focusOnCandidates ? dialog_->SG1 : dialog_->SG2);

    // Corrected, the same showing goes on to OK.
    for (int row = 0; row < 3; ++row)
        typeName(dialog_->SG1, row, QStringLiteral("C%1").arg(row));
    for (int row = 0; row < 3; ++row)
        typeName(dialog_->SG2, row, QStringLiteral("O%1").arg(row));
    // Rows 0 to 2 cover every row the data filled, so all earlier entries are overwritten and only
    // C0, C1 and C2 remain.
    pressNew();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(doc_.candidates, (Names{"C0", "C1", "C2"}));
}

// Names are numbered from 1, so row 0 holds C1 and row 199 holds C200. The counts confirm that
// every row of both grids is collected.
void NewDocTest::fullGridsAreAccepted()
{
    // Typed row after row, moving down with the arrow key as a user would.
    const auto fill = [this](QTableWidget* grid, const QString& prefix) {
        clickRow(grid, 0);
        for (int row = 0; row < grid->rowCount(); ++row) {
            type(prefix + QString::number(row + 1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
    };
    fill(dialog_->SG1, "C");
    fill(dialog_->SG2, "O");
    QCOMPARE(dialog_->SG1->rowCount(), 200);
    QCOMPARE(dialog_->SG2->rowCount(), 50);
    pressNew();

    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(doc_.candidates.size(), size_t(200));
    QCOMPARE(doc_.options.size(), size_t(50));
    QCOMPARE(doc_.candidates.front(), std::string("C1"));
    QCOMPARE(doc_.candidates.back(), std::string("C200"));
    QCOMPARE(doc_.options.back(), std::string("O50"));
}

// Focus cycles through SG1, SG2, NBtn and button3, then back to SG1, and Shift+Tab walks the cycle
// backwards. Tab from an open editor keeps its text and leaves the grid instead of stepping to the
// next cell.
void NewDocTest::tabMovesBetweenControlsAndKeepsText()
{
    typeName(dialog_->SG1, 0, QStringLiteral("甲"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedGrid(), dialog_->SG2);
    QCOMPARE(dialog_->SG1->item(0, 0)->text(), QStringLiteral("甲"));
    QCOMPARE(dialog_->SG1->currentRow(), 0); // Tab did not move to another cell

    // This text lands in SG2 row 0, the cell that holds focus after Tab entered the grid.
    type(QStringLiteral("A"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog_->NBtn);
    QCOMPARE(dialog_->SG2->item(0, 0)->text(), QStringLiteral("A"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog_->button3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedGrid(), dialog_->SG1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), dialog_->button3);
}

// Neither Return nor Escape closes the dialog while a name is being edited. Escape after Return
// does not undo the text that Return committed.
void NewDocTest::enterAndEscPressNoButton()
{
    typeName(dialog_->SG1, 0, QStringLiteral("甲"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents(); // the editor ends its edit from the event loop
        QVERIFY(dialog_->isVisible());
    }
    // The editor stays open on the current cell, ready for the next name.
    QCOMPARE(focusedGrid(), dialog_->SG1);
    // Focus sits on a child of SG1, which is its cell editor, and not on the grid itself.
    QVERIFY(QApplication::focusWidget() != dialog_->SG1);
    QCOMPARE(dialog_->SG1->item(0, 0)->text(), QStringLiteral("甲"));
}

// Covers the three ways to hide the dialog: accept, cancel, and the window's close while an edit
// is still open.
void NewDocTest::showingAgainStartsEmpty_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("after OK") << "ok";
    QTest::newRow("after Cancel") << "cancel";
    QTest::newRow("closed while typing") << "close";
}

// close() yields Rejected, the same as Cancel. After the dialog is shown again, every row of both
// grids must be empty, the vertical header must still number the rows from 1, and the SG1 header
// must be 50 pixels wide.
void NewDocTest::showingAgainStartsEmpty()
{
    QFETCH(QString, how);
    typeName(dialog_->SG1, 0, QStringLiteral("甲"));
    typeName(dialog_->SG2, 0, QStringLiteral("A"));
    typeName(dialog_->SG2, 1, QStringLiteral("B"));
    if (how == "ok")
        pressNew();
    else if (how == "cancel")
        QTest::mouseClick(dialog_->button3, Qt::LeftButton);
    else
        dialog_->close(); // the close box, with the editor still open on "B"
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(how == "ok" ? QDialog::Accepted : QDialog::Rejected));

    show();
    QCOMPARE(focusedGrid(), dialog_->SG1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // ends any edit left open
    for (QTableWidget* grid : {dialog_->SG1, dialog_->SG2}) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // The row number is the failure message, so a leftover cell is easy to find.
            QVERIFY2(grid->item(row, 0)->text().isEmpty(), qPrintable(QString::number(row)));
            QCOMPARE(grid->model()->headerData(row, Qt::Vertical).toString(),
                     QString::number(row + 1));
        }
    }
    QCOMPARE(dialog_->SG1->verticalHeader()->width(), 50);
}

// Supplies main and creates the QApplication that widgets, focus and input events need.
QTEST_MAIN(NewDocTest)
#include "NewDocTest.moc"
