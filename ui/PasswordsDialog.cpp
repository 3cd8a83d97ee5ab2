/*
 * Collects a new open password and modify password, each typed twice, and closes only when both
 * pairs agree. Each field comes from addPasswordField with an eight-character limit and masked
 * entry. ask clears the fields, runs the dialog modally and, on acceptance only, returns both
 * passwords as trimmed GB18030 bytes. confirm, wired to OK, is the sole path to acceptance; it
 * compares the trimmed forms, so blanks at either end never cause a mismatch, and two empty
 * entries agree.
 */
#include "PasswordsDialog.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "Fields.h"
#include "PasswordPrompt.h"
#include "Prompter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::string trimmedEntry(const QLineEdit* edit)
{
    const std::string bytes = utf8ToGb18030(edit->text().toStdString());
    // The trimmed result is copied into a new string while the local bytes are still alive.
    return std::string(trim(bytes));
}

namespace {

QLineEdit* addPasswordField(QWidget* parent, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    // The caption sits 16 pixels above the field it names.
    label->move(left, top - 16);
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, 105, 20);
    // The limit counts the characters typed, before the conversion to GB18030.
    edit->setMaxLength(8);
    makePasswordField(edit);
    return edit;
}

} // namespace

PasswordsDialog::PasswordsDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("密码保护"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(319, 231);

    // Created in tab order.
    openEdit_ = addPasswordField(this, QStringLiteral("打开权限密码"), 32, 40);
    openEdit_->setObjectName("openEdit");
    openAgainEdit_ = addPasswordField(this, QStringLiteral("重输打开权限密码"), 168, 40);
    openAgainEdit_->setObjectName("openAgainEdit");
    modifyEdit_ = addPasswordField(this, QStringLiteral("修改权限密码"), 32, 96);
    modifyEdit_->setObjectName("modifyEdit");
    modifyAgainEdit_ = addPasswordField(this, QStringLiteral("重输修改权限密码"), 168, 96);
    modifyAgainEdit_->setObjectName("modifyAgainEdit");

    auto* note = new QLabel(QStringLiteral("说明：请输入8位以内字母或数字组成的密码。"), this);
    note->move(32, 136);
    note->setStyleSheet(QStringLiteral("color: red"));

    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(78, 176, 75, 25);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setGeometry(166, 176, 75, 25);
    for (QPushButton* button : {okButton, cancelButton})
        button->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &PasswordsDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<Passwords> PasswordsDialog::ask()
{
    // The dialog never shows the current passwords.
    for (QLineEdit* edit : {openEdit_, openAgainEdit_, modifyEdit_, modifyAgainEdit_})
        edit->clear();
    openEdit_->setFocus();
    // Cancel and the close box both reject, giving nothing.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the first field of each pair is read; confirm has already checked that the second
    // matches it.
    return Passwords{trimmedEntry(openEdit_), trimmedEntry(modifyEdit_)};
}

void PasswordsDialog::confirm()
{
    const auto mismatch = [this](const QString& message, QLineEdit* again) {
        prompter_.message(message);
        again->setFocus();
    };
    // The open pair is checked first, so when both pairs disagree only the open message shows and
    // focus goes to its second field.
    if (trimmedEntry(openEdit_) != trimmedEntry(openAgainEdit_))
        return mismatch(QStringLiteral("两次输入的打开权限密码不一致！"), openAgainEdit_);
    if (trimmedEntry(modifyEdit_) != trimmedEntry(modifyAgainEdit_))
        return mismatch(QStringLiteral("两次输入的修改权限密码不一致！"), modifyAgainEdit_);
    accept();
}

void PasswordsDialog::keyPressEvent(QKeyEvent* event)
{
    // No button answers Enter or Esc: the dialog closes by its buttons or its close box.
    if (!swallowUnboundKey(event, UnboundKeys::EnterAndEscape))
        QDialog::keyPressEvent(event);
}
