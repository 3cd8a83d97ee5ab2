#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "请输入密码": the password prompt of the Open command. Whoever shows it reads Edit1 after it
// closes, whichever way it was closed.
class TUserPwdFrm : public QDialog
{
public:
    explicit TUserPwdFrm(QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QPushButton* Btn1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Switches a line edit to masked entry without the input method: what is typed is a password.
void MakePasswordField(QLineEdit* edit);
