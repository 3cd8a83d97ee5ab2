// The password dialog, the password prompt and the grid metrics dialog on their own.

#include "Charset.h"
#include "GridMetricsDialog.h"
#include "ModalAnswers.h"
#include "PasswordPrompt.h"
#include "PasswordsDialog.h"
#include "ScriptedPrompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <utility>

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void spinEditReadsTypedText_data();
    void spinEditReadsTypedText();
    void spinEditKeepsLettersOut();
    void gridDialogButtons();

    void passwordFieldsAreMaskedAndShort();
    void passwordPairs_data();
    void passwordPairs();
    void passwordDialogClearsWhenShown();
    void passwordDialogCancel();

    void promptClearsWhenShownAndKeepsEntryWhenClosed();
    void windowAskerPromptsAndTells();
    void windowAskerModifyQuestion();
};

// Typed text is read within [minimum, maximum]. Text past either bound, however long, reads as the
// bound, and empty text or a lone sign reads as the minimum: "300" in 40..200 gives 200.
void DialogsTest::spinEditReadsTypedText_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("width in range") << 40 << 200 << "120" << 120;
    QTest::newRow("width above clamps") << 40 << 200 << "300" << 200;
    QTest::newRow("width far above clamps") << 40 << 200 << "99999999999999" << 200;
    QTest::newRow("empty width reads minimum") << 40 << 200 << "" << 40;
    QTest::newRow("lone sign reads minimum") << 40 << 200 << "-" << 40;
    QTest::newRow("height below clamps") << 18 << 100 << "5" << 18;
    QTest::newRow("negative height clamps") << 18 << 100 << "-7" << 18;
    QTest::newRow("height at maximum") << 18 << 100 << "100" << 100;
}

void DialogsTest::spinEditReadsTypedText()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, typed);
    QFETCH(int, value);

    LenientSpinBox edit(minimum, maximum, 45);
    edit.setValue(60);
    edit.show();
    // Selecting all and deleting empties the field, so the typed text stands alone rather than
    // being added to the earlier 60.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.typedValue(), value);
}

// Letters are kept out of the field, so "a9b" leaves just 9, which reads as the minimum of 40.
// Each Up then steps by 1 from there: 40 becomes 42.
void DialogsTest::spinEditKeepsLettersOut()
{
    GridMetricsDialog frm;
    auto* colWidth = child<LenientSpinBox>(frm, "colWidthEdit");
    auto* rowHeight = child<LenientSpinBox>(frm, "rowHeightEdit");
    colWidth->setValue(70);
    colWidth->show();
    colWidth->selectAll();
    QTest::keyClicks(colWidth, "a9b");
    QCOMPARE(colWidth->typedValue(), 40); // "9", below the minimum
    QTest::keyClick(colWidth, Qt::Key_Up);
    QTest::keyClick(colWidth, Qt::Key_Up);
    QCOMPARE(colWidth->typedValue(), 42);

    // 500 is held at the row-height maximum of 100, and Up at the maximum stays at 100.
    rowHeight->setValue(500);
    QCOMPARE(rowHeight->typedValue(), 100);
    rowHeight->setValue(100);
    QTest::keyClick(rowHeight, Qt::Key_Up);
    QCOMPARE(rowHeight->typedValue(), 100);
}

void DialogsTest::gridDialogButtons()
{
    GridMetricsDialog frm;
    ModalAnswers answers;
    // OK is the default button, so Return in a spin box accepts the dialog.
    QVERIFY(child<QPushButton>(frm, "okButton")->isDefault());
    answers.push([](QDialog& dialog) {
        auto* colWidth = child<LenientSpinBox>(dialog, "colWidthEdit");
        // The field is filled from the metrics passed to ask(), here a width of 80.
        QCOMPARE(colWidth->typedValue(), 80);
        colWidth->selectAll();
        QTest::keyClicks(colWidth, "150");
        QTest::keyClick(colWidth, Qt::Key_Return);
    });
    std::optional<GridMetrics> metrics = frm.ask({80, 30});
    QVERIFY(metrics);
    QCOMPARE(metrics->colWidth, 150);
    QCOMPARE(metrics->rowHeight, 30);

    answers.push([](QDialog& dialog) {
        // Esc rejects the dialog, so ask() returns no metrics.
        QTest::keyClick(child<LenientSpinBox>(dialog, "rowHeightEdit"), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    });
    QVERIFY(!frm.ask({80, 30}));
    QVERIFY(answers.finished());
}

// The four fields of the passwords dialog and the entry of the prompt all echo '*', turn input
// methods off and hint hidden text. The four fields stop at 8 characters, while the prompt's entry
// took all 31 characters typed.
void DialogsTest::passwordFieldsAreMaskedAndShort()
{
    ScriptedPrompter prompter;
    PasswordsDialog frm(prompter);
    PasswordPrompt prompt;
    QLineEdit* const fields[] = {
        child<QLineEdit>(frm, "openEdit"), child<QLineEdit>(frm, "openAgainEdit"),
        child<QLineEdit>(frm, "modifyEdit"), child<QLineEdit>(frm, "modifyAgainEdit")};
    QLineEdit* const entry = child<QLineEdit>(prompt, "passwordEdit");
    for (QLineEdit* edit : {fields[0], fields[1], fields[2], fields[3], entry}) {
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                 int('*'));
        QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhHiddenText));
    }
    for (QLineEdit* edit : fields) {
        QTest::keyClicks(edit, "abcdefghij");
        QCOMPARE(edit->text(), QString("abcdefgh"));
    }
    QTest::keyClicks(entry, "a long password of many letters");
    QCOMPARE(entry->text().size(), 31);
}

// Entries are compared after surrounding blanks are trimmed: " ab " matches "ab", and "" matches "
// ". On a mismatch, focus goes to the repeat field of the pair that failed: 1 for open, 3 for
// modify.
void DialogsTest::passwordPairs_data()
{
    QTest::addColumn<QStringList>("entries"); // open, again, modify, again
    QTest::addColumn<QString>("message");     // empty: the dialog closes with OK
    QTest::addColumn<int>("focusField");      // index into the four fields
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("modify");
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << "" << 0 << QByteArray()
                               << QByteArray();
    QTest::newRow("both set") << QStringList{"ab1", "ab1", "Xy", "Xy"} << "" << 0
                              << QByteArray("ab1") << QByteArray("Xy");
    QTest::newRow("blanks trimmed")
        << QStringList{" ab ", "ab", "", "  "} << "" << 0 << QByteArray("ab") << QByteArray();
    QTest::newRow("open differs") << QStringList{"ab", "aB", "x", "y"}
                                  << QString("两次输入的打开权限密码不一致！") << 1 << QByteArray()
                                  << QByteArray();
    QTest::newRow("modify differs")
        << QStringList{"ab", "ab", "x", "y"} << QString("两次输入的修改权限密码不一致！") << 3
        << QByteArray() << QByteArray();
    // A modify password typed only once counts as a mismatch, even though the open pair is empty.
    QTest::newRow("modify typed once")
        << QStringList{"", "", "x", ""} << QString("两次输入的修改权限密码不一致！") << 3
        << QByteArray() << QByteArray();
}

void DialogsTest::passwordPairs()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    QFETCH(int, focusField);
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, modify);

    ScriptedPrompter prompter;
    PasswordsDialog frm(prompter);
    ModalAnswers answers;
    // Only a mismatch sends a message through the prompter, so it is expected only in those rows.
    if (!message.isEmpty())
        prompter.expectMessage();
    answers.push([&](QDialog& dialog) {
        QLineEdit* const fields[] = {
            child<QLineEdit>(dialog, "openEdit"), child<QLineEdit>(dialog, "openAgainEdit"),
            child<QLineEdit>(dialog, "modifyEdit"), child<QLineEdit>(dialog, "modifyAgainEdit")};
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(fields[i], entries[i]);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        // On a mismatch, the dialog stays open with every entry kept and focus on the failing
        // repeat field.
        if (!message.isEmpty()) {
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.focusWidget(), fields[focusField]);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(fields[i]->text(), entries[i]);
        }
    });
    const std::optional<Passwords> passwords = frm.ask();
    QVERIFY(answers.finished());
    QVERIFY(prompter.finished());
    if (message.isEmpty()) {
        QVERIFY(prompter.asked().empty());
        QVERIFY(passwords);
        QCOMPARE(QByteArray::fromStdString(passwords->open), open);
        QCOMPARE(QByteArray::fromStdString(passwords->modify), modify);
    } else {
        QCOMPARE(prompter.lastAsked().text, message);
        QVERIFY(!passwords); // left open after the message, then closed by its close box
    }
}

// insert() puts in text the way an input method would. The password comes back as GB18030 bytes,
// and the next ask() opens with all four fields empty and focus on the first.
void DialogsTest::passwordDialogClearsWhenShown()
{
    ScriptedPrompter prompter;
    PasswordsDialog frm(prompter);
    ModalAnswers answers;
    answers.push([](QDialog& dialog) {
        child<QLineEdit>(dialog, "openEdit")->insert("中文"); // typed through an input method
        child<QLineEdit>(dialog, "openAgainEdit")->insert("中文");
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    std::optional<Passwords> passwords = frm.ask();
    QVERIFY(passwords);
    QCOMPARE(passwords->open, utf8ToGb18030("中文"));

    answers.push([](QDialog& dialog) {
        for (const char* name : {"openEdit", "openAgainEdit", "modifyEdit", "modifyAgainEdit"})
            QVERIFY(child<QLineEdit>(dialog, name)->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "openEdit"));
    });
    QVERIFY(!frm.ask());
    QVERIFY(answers.finished());
}

// Neither Esc nor Enter closes this dialog; only Cancel does, and then ask() returns nothing
// without any message.
void DialogsTest::passwordDialogCancel()
{
    ScriptedPrompter prompter;
    PasswordsDialog frm(prompter);
    ModalAnswers answers;
    answers.push([](QDialog& dialog) {
        auto* open = child<QLineEdit>(dialog, "openEdit");
        QTest::keyClicks(open, "a");
        QTest::keyClick(open, Qt::Key_Escape); // no button answers Esc
        QTest::keyClick(open, Qt::Key_Return); // nor Enter
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    });
    QVERIFY(!frm.ask());
    QVERIFY(answers.finished());
    QVERIFY(prompter.asked().empty());
}

// The prompt returns its entry untrimmed, even when closed by the close box. Each showing starts
// empty with focus on the entry, and Esc leaves it open.
void DialogsTest::promptClearsWhenShownAndKeepsEntryWhenClosed()
{
    PasswordPrompt prompt;
    ModalAnswers answers;
    answers.push([](QDialog& dialog) {
        QTest::keyClicks(child<QLineEdit>(dialog, "passwordEdit"), " secret ");
        dialog.close(); // the close box
    });
    QCOMPARE(prompt.ask(), QString(" secret "));

    answers.push([](QDialog& dialog) {
        auto* entry = child<QLineEdit>(dialog, "passwordEdit");
        QVERIFY(entry->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), entry);
        QTest::keyClicks(entry, "x");
        QTest::keyClick(entry, Qt::Key_Escape); // Esc closes nothing
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    });
    QCOMPARE(prompt.ask(), QString("x"));

    // Enter is "确定", the main key and the number pad's alike.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        answers.push([key, modifiers](QDialog& dialog) {
            auto* entry = child<QLineEdit>(dialog, "passwordEdit");
            QVERIFY(entry->text().isEmpty());
            QTest::keyClicks(entry, "pw");
            QTest::keyClick(entry, key, modifiers);
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(prompt.ask(), QString("pw"));
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
    }
    QVERIFY(answers.finished());
}

// With only an open password set, the entry is trimmed before comparing, so "  Pw1 " passes and
// gives modify rights without any question. Letter case is not folded, so "pw1" is refused with a
// message.
void DialogsTest::windowAskerPromptsAndTells()
{
    // Only an open password: the prompt is shown once and read after its close box closed it.
    ScriptedPrompter prompter;
    PasswordPrompt prompt;
    WindowPasswordAsker asker(prompter, prompt);
    ModalAnswers answers;
    const auto typeAndClose = [](const QString& typed) {
        return [typed](QDialog& dialog) {
            auto* entry = child<QLineEdit>(dialog, "passwordEdit");
            QVERIFY(entry->text().isEmpty());
            QTest::keyClicks(entry, typed);
            dialog.close();
        };
    };
    answers.push(typeAndClose("  Pw1 "));
    PasswordStepResult result = runPasswordStep("Pw1", "", asker);
    QVERIFY(answers.finished());
    QVERIFY(result.goOn && result.modifyRights);
    QVERIFY(prompter.asked().empty());

    // Letter case counts: the entry "pw1" is wrong, and the refusal is a plain message.
    answers.push(typeAndClose("pw1"));
    prompter.expectMessage();
    result = runPasswordStep("Pw1", "", asker);
    QVERIFY(!result.goOn);
    QCOMPARE(prompter.lastAsked().kind, ScriptedPrompter::Kind::Message);
    QCOMPARE(prompter.lastAsked().caption, QString("Tallyvox"));
    QCOMPARE(prompter.lastAsked().text, QString("您输入的密码不正确，打开文档失败！"));
}

// With only a modify password set, a Yes/No question comes first, with Yes as the default. No
// opens the document read-only without showing the prompt, and Yes followed by a wrong entry also
// opens it read-only, after a message.
void DialogsTest::windowAskerModifyQuestion()
{
    ScriptedPrompter prompter;
    PasswordPrompt prompt;
    WindowPasswordAsker asker(prompter, prompt);
    ModalAnswers answers;

    prompter.answerYesNo(false);
    PasswordStepResult result = runPasswordStep("", "m", asker);
    QVERIFY(result.goOn && !result.modifyRights);
    QCOMPARE(answers.shown().size(), 0);
    const ScriptedPrompter::Question& question = prompter.asked().at(0);
    QCOMPARE(question.kind, ScriptedPrompter::Kind::YesNo);
    QVERIFY(question.yesIsDefault);
    QCOMPARE(question.text,
             QString("该文档设置了修改权限密码，您是否要输入密码？\r\n点［否］则以只读方式打开。"));

    prompter.answerYesNo(true);
    prompter.expectMessage();
    answers.push(
        [](QDialog& dialog) { child<QLineEdit>(dialog, "passwordEdit")->setText("wrong"); });
    result = runPasswordStep("", "m", asker);
    QVERIFY(result.goOn && !result.modifyRights);
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(prompter.lastAsked().text, QString("您输入的密码不正确，以只读方式打开！"));
    QVERIFY(prompter.finished());
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
