#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class Prompter;

// The message of an error as the user reads it. Messages are GB18030 bytes, like all text the
// core produces.
QString ErrorMessage(const std::exception& error);

// Runs one command. An error it raises is shown in an error box captioned "Tallyvox" and the
// program goes on; the command's remaining steps are skipped. Answers false when it failed.
bool RunGuarded(Prompter& prompter, const std::function<void()>& command);

// The application object. Its event delivery is the last safety net: an error escaping an
// event handler is shown like a failed command instead of unwinding through Qt.
class TallyApplication : public QApplication
{
public:
    TallyApplication(int& argc, char** argv);
    void SetPrompter(Prompter* prompter) { prompter_ = prompter; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Report(const QString& message);

    Prompter* prompter_ = nullptr;
    bool reporting_ = false; // an error box is open: errors meanwhile go to stderr
};

// "宋体" 9 point, or an installed Chinese font of the same size where it is missing.
QFont ProgramFont();
