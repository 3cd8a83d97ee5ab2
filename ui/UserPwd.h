#pragma once

#include "PasswordStep.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class Prompter;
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

// The window program's side of the password step: the prompt, the modify-password question and
// the plain messages, all through the window's question seam.
class TWindowPasswordAsker : public PasswordAsker
{
public:
    TWindowPasswordAsker(Prompter& prompter, TUserPwdFrm& prompt);

    // Shows the prompt modally. Tests replace it to type into the prompt without blocking.
    std::function<void(TUserPwdFrm&)> ShowPrompt;

    std::string AskPassword() override;
    bool AskWhetherToEnterModifyPassword() override;
    void Tell(const std::string& message) override;

private:
    Prompter& prompter_;
    TUserPwdFrm& prompt_;
};
