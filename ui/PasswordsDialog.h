#pragma once

#include "SurveyFile.h"

#include <QDialog>

#include <optional>
#include <string>

class Prompter;
class QLineEdit;

// "密码保护": the open and modify passwords, each typed twice. The dialog only checks that each
// pair agrees; the command that asked takes the passwords over.
class PasswordsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordsDialog(Prompter& prompter, QWidget* parent = nullptr);

    // Shows the dialog with empty fields; the two passwords (trimmed GB18030 bytes) on OK,
    // nothing when cancelled.
    std::optional<Passwords> ask();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void confirm();

    Prompter& prompter_;
    QLineEdit* openEdit_;
    QLineEdit* openAgainEdit_;
    QLineEdit* modifyEdit_;
    QLineEdit* modifyAgainEdit_;
};

// The text of an entry as the document keeps it: GB18030, without blanks or control characters
// at either end.
std::string trimmedEntry(const QLineEdit* edit);
