/*
 * Shows a masked password prompt and routes the password step's questions and messages through a
 * Prompter. PasswordPrompt::ask clears the field, runs the dialog modally and returns whatever the
 * field holds, however the dialog closed. WindowPasswordAsker converts between the prompt's UTF-8
 * text and the GB18030 bytes the password step works with, in both directions.
 * OtherFilePasswordAsker rewords the modify-password question and the wrong-password message for
 * its Purpose and names the file without its folder. Both askers hold references, so the Prompter
 * and PasswordPrompt must outlive them.
 */
#include "PasswordPrompt.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "Prompter.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void makePasswordField(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    // The hints mark the text as hidden and sensitive, and disabling the input method keeps
    // composed text out of the field, so each key reaches it as a plain key event.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("请输入密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(403, 194);

    auto* label = new QLabel(QStringLiteral("该文档设置了密码保存，请输入密码："), this);
    label->move(32, 32);
    label->setStyleSheet(QStringLiteral("color: navy"));
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName("passwordEdit");
    passwordEdit_->setGeometry(32, 56, 329, 20);
    makePasswordField(passwordEdit_);
    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(280, 104, 75, 25);
    // Without auto-default the button does not take Enter, which keyPressEvent handles itself.
    okButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString PasswordPrompt::ask()
{
    passwordEdit_->clear();
    // Focus is set before exec so that typing goes straight into the field.
    passwordEdit_->setFocus();
    exec();
    // The result of exec is ignored, so a close box yields the typed text too, or an empty string
    // if nothing was typed.
    return passwordEdit_->text();
}

void PasswordPrompt::keyPressEvent(QKeyEvent* event)
{
    // Enter, of the main keys or the number pad, is "确定"; Esc closes nothing.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        accept();
        return;
    }
    if (!swallowUnboundKey(event, UnboundKeys::Escape))
        QDialog::keyPressEvent(event);
}

WindowPasswordAsker::WindowPasswordAsker(Prompter& prompter, PasswordPrompt& prompt)
    : prompter_(prompter), prompt_(prompt)
{
}

std::string WindowPasswordAsker::askPassword()
{
    // toStdString gives UTF-8, which is converted to the GB18030 bytes the password step compares.
    return utf8ToGb18030(prompt_.ask().toStdString());
}

bool WindowPasswordAsker::askWhetherToEnterModifyPassword()
{
    // The question constant is held as GB18030 bytes and is converted back to UTF-8 for Qt; Yes is
    // the default button.
    return prompter_.askYesNo(QString::fromStdString(gb18030ToUtf8(kModifyPasswordQuestion)), true,
                              kAppTitle);
}

void WindowPasswordAsker::tell(const std::string& message)
{
    prompter_.message(QString::fromStdString(gb18030ToUtf8(message)), kAppTitle);
}

OtherFilePasswordAsker::OtherFilePasswordAsker(Prompter& prompter, PasswordPrompt& prompt,
                                               const QString& path, Purpose purpose)
    : WindowPasswordAsker(prompter, prompt), fileName_(QFileInfo(path).fileName()),
      purpose_(purpose)
{
}

bool OtherFilePasswordAsker::askWhetherToEnterModifyPassword()
{
    const QString question =
        purpose_ == Purpose::Merge
            ? QStringLiteral("文件“%1”设置了修改权限密码。合并只读取它的选票，不会修改它，"
                             "不需要这个密码。\r\n您是否要输入密码？点［否］则不输入密码，"
                             "照样合并它的选票。")
        : purpose_ == Purpose::Compare
            ? QStringLiteral("文件“%1”设置了修改权限密码。比对只读取它的选票，不会修改它，"
                             "不需要这个密码。\r\n您是否要输入密码？点［否］则不输入密码，"
                             "照样与它比对。")
            : QStringLiteral("文件“%1”设置了修改权限密码。分组汇总只读取它的选票，不会修改它，"
                             "不需要这个密码。\r\n您是否要输入密码？点［否］则不输入密码，"
                             "照样汇总它的选票。");
    // %1 is replaced by the file name; Yes is the default button.
    return prompter_.askYesNo(question.arg(fileName_), true, kAppTitle);
}

void OtherFilePasswordAsker::tell(const std::string& message)
{
    // Only the exact wrong-password read-only message is reworded; any other message goes to the
    // base class unchanged.
    if (message != kWrongPasswordReadOnlyMessage) {
        WindowPasswordAsker::tell(message);
        return;
    }
    prompter_.message(purpose_ == Purpose::Merge
                          ? QStringLiteral("您输入的密码不正确。合并不需要这个密码，"
                                           "照样合并文件“%1”的选票。")
                                .arg(fileName_)
                      : purpose_ == Purpose::Compare
                          ? QStringLiteral("您输入的密码不正确。比对不需要这个密码，"
                                           "照样与文件“%1”比对。")
                                .arg(fileName_)
                          : QStringLiteral("您输入的密码不正确。分组汇总不需要这个密码，"
                                           "照样汇总文件“%1”的选票。")
                                .arg(fileName_),
                      kAppTitle);
}
