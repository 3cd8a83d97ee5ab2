#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class Prompter;

// The message of an error as the user reads it. Messages are GB18030 bytes, like all text the
// core produces; running out of memory reads "内存不足".
QString errorMessage(const std::exception& error);

// Runs one command. An error it raises is shown in an error box captioned "Tallyvox" and the
// program goes on; the command's remaining steps are skipped. Answers false when it failed.
bool runGuarded(Prompter& prompter, const std::function<void()>& command);

// The application object. Its event delivery is the last safety net: an error escaping an
// event handler is shown like a failed command instead of unwinding through Qt.
class TallyApplication : public QApplication
{
public:
    TallyApplication(int& argc, char** argv);
    void setPrompter(Prompter* prompter) { prompter_ = prompter; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);

    Prompter* prompter_ = nullptr;
    bool reporting_ = false; // an error box is open: errors meanwhile go to stderr
};

// Places the window in the middle of the screen it is on.
void centreOnScreen(QWidget& window);

// "宋体" 9 point, or an installed Chinese font of the same size where it is missing.
QFont programFont();
