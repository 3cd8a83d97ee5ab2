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

protected:
    Prompter& prompter_;

private:
    PasswordPrompt& prompt_;
};

// Reading another survey for a merge or a comparison: its ballots are only read, so its modify
// password gives the command nothing it needs. The question about it and the message after a
// wrong entry say, in the command's words, that the file's ballots are merged (or compared) all
// the same; the open command's words ("以只读方式打开") would read as if the file were opened.
class OtherFilePasswordAsker : public WindowPasswordAsker
{
public:
    enum class Purpose
    {
        Merge,
        Compare,
        Report // a grouped report reads the file's ballots
    };

    OtherFilePasswordAsker(Prompter& prompter, PasswordPrompt& prompt, const QString& path,
                           Purpose purpose);

    bool askWhetherToEnterModifyPassword() override;
    void tell(const std::string& message) override;

private:
    QString fileName_;
    Purpose purpose_;
};
