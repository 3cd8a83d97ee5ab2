/*
 * Builds the password dialog: four fields at fixed positions, two for each password. When OK is
 * pressed, it accepts only if each pair matches once trimmed. TrimmedEntry converts a field's text
 * to GB18030 and trims it. The pair check and both getters go through TrimmedEntry, so entries
 * that differ only in leading or trailing blanks count as equal. Every show clears all four
 * fields.
 */
#include "SetPwd.h"

#include "Charset.h"
#include "DialogKeys.h"
#include "Fields.h"
#include "UserPwd.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

std::string TrimmedEntry(const QLineEdit* edit)
{
    // QString::toStdString yields UTF-8, which is then turned into the GB18030 bytes that the
    // document stores.
    const std::string bytes = Utf8ToGb18030(edit->text().toStdString());
    return std::string(Trim(bytes));
}

namespace {

QLineEdit* AddPasswordField(QWidget* parent, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    // The caption sits 16 pixels above its field, at the same left edge.
    label->move(left, top - 16);
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, 105, 20);
    // This eight-character limit is the one stated in the red note below the fields.
    edit->setMaxLength(8);
    MakePasswordField(edit);
    return edit;
}

} // namespace

TSetPwdFrm::TSetPwdFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("密码保护"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(319, 231);

    // Created in tab order.
    EdPwd11 = AddPasswordField(this, QStringLiteral("打开权限密码"), 32, 40);
    EdPwd12 = AddPasswordField(this, QStringLiteral("重输打开权限密码"), 168, 40);
    EdPwd21 = AddPasswordField(this, QStringLiteral("修改权限密码"), 32, 96);
    EdPwd22 = AddPasswordField(this, QStringLiteral("重输修改权限密码"), 168, 96);

    auto* note = new QLabel(QStringLiteral("说明：请输入8位以内字母或数字组成的密码。"), this);
    note->move(32, 136);
    note->setStyleSheet(QStringLiteral("color: red"));

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setGeometry(78, 176, 75, 25);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setGeometry(166, 176, 75, 25);
    for (QPushButton* button : {Button1, Button2})
        button->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TSetPwdFrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TSetPwdFrm::OpenPassword() const
{
    return TrimmedEntry(EdPwd11);
}

std::string TSetPwdFrm::ModifyPassword() const
{
    return TrimmedEntry(EdPwd21);
}

void TSetPwdFrm::Button1Click()
{
    // The routed Tell is used when it has been set; the local box is the fallback. In both cases
    // focus then moves to the repeat field of the pair that failed.
    const auto mismatch = [this](const QString& message, QLineEdit* again) {
        if (Tell)
            Tell(message);
        else
            QMessageBox(QMessageBox::NoIcon, QStringLiteral("Tallyvox"), message, QMessageBox::Ok,
                        this)
                .exec();
        again->setFocus();
    };
    // The open pair is checked first, and only the first mismatch is reported on each press.
    if (TrimmedEntry(EdPwd11) != TrimmedEntry(EdPwd12))
        return mismatch(QStringLiteral("两次输入的打开权限密码不一致！"), EdPwd12);
    if (TrimmedEntry(EdPwd21) != TrimmedEntry(EdPwd22))
        return mismatch(QStringLiteral("两次输入的修改权限密码不一致！"), EdPwd22);
    // accept runs only when both pairs match. An empty pair also matches.
    accept();
}

void TSetPwdFrm::showEvent(QShowEvent* event)
{
    // The dialog never shows the current passwords.
    for (QLineEdit* edit : {EdPwd11, EdPwd12, EdPwd21, EdPwd22})
        edit->clear();
    // After the fields are cleared, typing starts in the first open-password field.
    EdPwd11->setFocus();
    QDialog::showEvent(event);
}

void TSetPwdFrm::keyPressEvent(QKeyEvent* event)
{
    // No button answers Enter or Esc: the dialog closes by its buttons or its close box.
    if (!SwallowUnboundKey(event, UnboundKeys::EnterAndEscape))
        QDialog::keyPressEvent(event);
}
