/*
 * Provides the password prompt of the Open command and the window's side of the password step.
 * TWindowPasswordAsker shows the prompt through ShowPrompt, then reads the field. It passes
 * questions and messages to the Prompter, converting between the step's GB18030 strings and Qt's
 * UTF-8.
 */
#include "UserPwd.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "Prompter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// With the input method disabled, keystrokes go straight into the masked field and no composition
// window shows the typed text.
void MakePasswordField(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Btn1 is not auto-default, and keyPressEvent swallows Enter and Escape, so the dialog ends only
// through accept or its close box.
TUserPwdFrm::TUserPwdFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("请输入密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(403, 194);

    auto* label = new QLabel(QStringLiteral("该文档设置了密码保存，请输入密码："), this);
    label->move(32, 32);
    label->setStyleSheet(QStringLiteral("color: navy"));

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(32, 56, 329, 20);
    MakePasswordField(Edit1);

    Btn1 = new QPushButton(QStringLiteral("确定"), this);
    Btn1->setGeometry(280, 104, 75, 25);
    Btn1->setAutoDefault(false);
    connect(Btn1, &QPushButton::clicked, this, &QDialog::accept);
}

// Clearing on every show keeps an earlier entry from lingering when the same prompt is shown
// again.
void TUserPwdFrm::showEvent(QShowEvent* event)
{
    Edit1->clear();
    Edit1->setFocus();
    QDialog::showEvent(event);
}

void TUserPwdFrm::keyPressEvent(QKeyEvent* event)
{
    // The prompt closes by its button or its close box only.
    if (!SwallowUnboundKey(event, UnboundKeys::EnterAndEscape))
        QDialog::keyPressEvent(event);
}

// ShowPrompt defaults to a modal exec, so AskPassword returns only after the prompt closes.
TWindowPasswordAsker::TWindowPasswordAsker(Prompter& prompter, TUserPwdFrm& prompt)
    : ShowPrompt([](TUserPwdFrm& frm) { frm.exec(); }), prompter_(prompter), prompt_(prompt)
{
}

std::string TWindowPasswordAsker::AskPassword()
{
    // Whatever closed the prompt, its button or its close box, the entry is what the field holds.
    ShowPrompt(prompt_);
    // toStdString yields UTF-8; the password step expects GB18030, so the text is converted before
    // returning.
    return Utf8ToGb18030(prompt_.Edit1->text().toStdString());
}

bool TWindowPasswordAsker::AskWhetherToEnterModifyPassword()
{
    // The question constant is held in GB18030 and converted to UTF-8 for the Prompter, as Tell
    // does with its message.
    return prompter_.AskYesNo(QString::fromStdString(Gb18030ToUtf8(kModifyPasswordQuestion)));
}

void TWindowPasswordAsker::Tell(const std::string& message)
{
    prompter_.Message(QString::fromStdString(Gb18030ToUtf8(message)));
}
