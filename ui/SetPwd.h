#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

// "密码保护": the open and modify passwords, each typed twice. The dialog only checks that each
// pair agrees; the main window takes the passwords over on OK.
class TSetPwdFrm : public QDialog
{
public:
    explicit TSetPwdFrm(QWidget* parent = nullptr);

    // Shows a plain message box; the main window routes it through its question seam.
    std::function<void(const QString&)> Tell;

    // The trimmed entries of EdPwd11 and EdPwd21, as GB18030 bytes.
    std::string OpenPassword() const;
    std::string ModifyPassword() const;

    QLineEdit* EdPwd11;
    QLineEdit* EdPwd12;
    QLineEdit* EdPwd21;
    QLineEdit* EdPwd22;
    QPushButton* Button1;
    QPushButton* Button2;

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The text of an entry as the document keeps it: GB18030, without blanks or control characters
// at either end.
std::string TrimmedEntry(const QLineEdit* edit);
