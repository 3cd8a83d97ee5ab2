// The password dialog, the password prompt and the grid metrics dialog on their own.

#include "Charset.h"
#include "ScriptedPrompter.h"
#include "GridMetricsDialog.h"
#include "PasswordsDialog.h"
#include "PasswordPrompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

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
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.value(), value);
}

void DialogsTest::spinEditKeepsLettersOut()
{
    GridMetricsDialog frm;
    frm.SE1->setValue(70);
    frm.SE1->show();
    frm.SE1->selectAll();
    QTest::keyClicks(frm.SE1, "a9b");
    QCOMPARE(frm.SE1->value(), 40); // "9", below the minimum
    QTest::keyClick(frm.SE1, Qt::Key_Up);
    QTest::keyClick(frm.SE1, Qt::Key_Up);
    QCOMPARE(frm.SE1->value(), 42);

    frm.SE2->setValue(500);
    QCOMPARE(frm.SE2->value(), 100);
    frm.SE2->setValue(100);
    QTest::keyClick(frm.SE2, Qt::Key_Up);
    QCOMPARE(frm.SE2->value(), 100);
}

void DialogsTest::gridDialogButtons()
{
    GridMetricsDialog frm;
    QVERIFY(frm.btnOk->isDefault());
    frm.show();
    QTest::keyClick(frm.SE1, Qt::Key_Return);
    QCOMPARE(frm.result(), int(QDialog::Accepted));

    frm.show();
    QTest::keyClick(frm.SE2, Qt::Key_Escape);
    QCOMPARE(frm.result(), int(QDialog::Rejected));
    QVERIFY(!frm.isVisible());
}

void DialogsTest::passwordFieldsAreMaskedAndShort()
{
    PasswordsDialog frm;
    PasswordPrompt prompt;
    for (QLineEdit* edit : {frm.edPwd11, frm.edPwd12, frm.edPwd21, frm.edPwd22, prompt.edit1}) {
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                 int('*'));
        QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhHiddenText));
    }
    for (QLineEdit* edit : {frm.edPwd11, frm.edPwd12, frm.edPwd21, frm.edPwd22}) {
        QTest::keyClicks(edit, "abcdefghij");
        QCOMPARE(edit->text(), QString("abcdefgh"));
    }
    QTest::keyClicks(prompt.edit1, "a long password of many letters");
    QCOMPARE(prompt.edit1->text().size(), 31);
}

void DialogsTest::passwordPairs_data()
{
    QTest::addColumn<QStringList>("entries"); // edPwd11, edPwd12, edPwd21, edPwd22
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

    PasswordsDialog frm;
    QStringList told;
    frm.tell = [&](const QString& text) { told << text; };
    frm.show();
    QLineEdit* fields[] = {frm.edPwd11, frm.edPwd12, frm.edPwd21, frm.edPwd22};
    for (int i = 0; i < 4; ++i)
        QTest::keyClicks(fields[i], entries[i]);
    QTest::mouseClick(frm.button1, Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(told.isEmpty());
        QVERIFY(!frm.isVisible());
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QCOMPARE(QByteArray::fromStdString(frm.openPassword()), open);
        QCOMPARE(QByteArray::fromStdString(frm.modifyPassword()), modify);
    } else {
        QCOMPARE(told, QStringList{message});
        QVERIFY(frm.isVisible());
        QCOMPARE(frm.focusWidget(), fields[focusField]);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fields[i]->text(), entries[i]);
    }
}

void DialogsTest::passwordDialogClearsWhenShown()
{
    PasswordsDialog frm;
    frm.tell = [](const QString&) {};
    frm.show();
    frm.edPwd11->insert("中文"); // typed through an input method elsewhere
    frm.edPwd12->insert("中文");
    QTest::mouseClick(frm.button1, Qt::LeftButton);
    QCOMPARE(frm.openPassword(), utf8ToGb18030("中文"));

    frm.show();
    for (QLineEdit* edit : {frm.edPwd11, frm.edPwd12, frm.edPwd21, frm.edPwd22})
        QVERIFY(edit->text().isEmpty());
    QCOMPARE(frm.focusWidget(), frm.edPwd11);
}

void DialogsTest::passwordDialogCancel()
{
    PasswordsDialog frm;
    bool told = false;
    frm.tell = [&](const QString&) { told = true; };
    frm.show();
    QTest::keyClicks(frm.edPwd11, "a");
    QTest::keyClick(frm.edPwd11, Qt::Key_Escape); // no button answers Esc
    QTest::keyClick(frm.edPwd11, Qt::Key_Return); // nor Enter
    QVERIFY(frm.isVisible());
    QTest::mouseClick(frm.button2, Qt::LeftButton);
    QVERIFY(!frm.isVisible());
    QCOMPARE(frm.result(), int(QDialog::Rejected));
    QVERIFY(!told);
}

void DialogsTest::promptClearsWhenShownAndKeepsEntryWhenClosed()
{
    PasswordPrompt prompt;
    prompt.show();
    QTest::keyClicks(prompt.edit1, " secret ");
    prompt.close(); // the close box
    QCOMPARE(prompt.edit1->text(), QString(" secret "));

    prompt.show();
    QVERIFY(prompt.edit1->text().isEmpty());
    QCOMPARE(prompt.focusWidget(), prompt.edit1);
    QTest::keyClicks(prompt.edit1, "x");
    QTest::keyClick(prompt.edit1, Qt::Key_Return);
    QVERIFY(prompt.isVisible());
    QTest::mouseClick(prompt.btn1, Qt::LeftButton);
    QVERIFY(!prompt.isVisible());
    QCOMPARE(prompt.edit1->text(), QString("x"));
}

void DialogsTest::windowAskerPromptsAndTells()
{
    // Only an open password: the prompt is shown once and read after its close box closed it.
    ScriptedPrompter prompter;
    PasswordPrompt prompt;
    WindowPasswordAsker asker(prompter, prompt);
    QStringList typed = {"  Pw1 ", "pw1"};
    int shown = 0;
    asker.showPrompt = [&](PasswordPrompt& frm) {
        frm.show();
        QVERIFY(frm.edit1->text().isEmpty());
        QTest::keyClicks(frm.edit1, typed[shown++]);
        frm.close();
    };
    PasswordStepResult result = runPasswordStep("Pw1", "", asker);
    QCOMPARE(shown, 1);
    QVERIFY(result.goOn && result.modifyRights);
    QVERIFY(prompter.asked().empty());

    // Letter case counts: the entry "pw1" is wrong, and the refusal is a plain message.
    prompter.expectMessage();
    result = runPasswordStep("Pw1", "", asker);
    QVERIFY(!result.goOn);
    QCOMPARE(prompter.lastAsked().kind, ScriptedPrompter::Kind::Message);
    QCOMPARE(prompter.lastAsked().caption, QString("Tallyvox"));
    QCOMPARE(prompter.lastAsked().text, QString("您输入的密码不正确，打开文档失败！"));
}

void DialogsTest::windowAskerModifyQuestion()
{
    ScriptedPrompter prompter;
    PasswordPrompt prompt;
    WindowPasswordAsker asker(prompter, prompt);
    int shown = 0;
    asker.showPrompt = [&](PasswordPrompt& frm) {
        ++shown;
        frm.edit1->setText("wrong");
    };

    prompter.answerYesNo(false);
    PasswordStepResult result = runPasswordStep("", "m", asker);
    QVERIFY(result.goOn && !result.modifyRights);
    QCOMPARE(shown, 0);
    const ScriptedPrompter::Question& question = prompter.asked().at(0);
    QCOMPARE(question.kind, ScriptedPrompter::Kind::YesNo);
    QVERIFY(question.yesIsDefault);
    QCOMPARE(question.text,
             QString("该文档设置了修改权限密码，您是否要输入密码？\r\n点［否］则以只读方式打开。"));

    prompter.answerYesNo(true);
    prompter.expectMessage();
    result = runPasswordStep("", "m", asker);
    QVERIFY(result.goOn && !result.modifyRights);
    QCOMPARE(shown, 1);
    QCOMPARE(prompter.lastAsked().text, QString("您输入的密码不正确，以只读方式打开！"));
    QVERIFY(prompter.finished());
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
