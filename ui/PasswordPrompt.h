#pragma once

#include "PasswordStep.h"

#include <QDialog>

class QLineEdit;
class Prompter;

// "请输入密码": the password prompt of the Open command.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    // Shows the prompt with an empty field and answers what the field holds once it closes,
    // whichever way it was closed (its button, Enter or its close box).
    QString ask();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* passwordEdit_;
};

// Switches a line edit to masked entry without the input method: what is typed is a password.
void makePasswordField(QLineEdit* edit);

// The window program's side of the password step: the prompt, the modify-password question and
// the plain messages, all through the window's question seam.
class WindowPasswordAsker : public PasswordAsker
{
public:
    WindowPasswordAsker(Prompter& prompter, PasswordPrompt& prompt);

    std::string askPassword() override;
    bool askWhetherToEnterModifyPassword() override;
    void tell(const std::string& message) override;

private:
    Prompter& prompter_;
    PasswordPrompt& prompt_;
};
