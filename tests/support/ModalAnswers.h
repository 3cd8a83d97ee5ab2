#pragma once

#include <QLabel>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>

class QDialog;
class QWidget;

// Answers the program's modal dialogs in window tests. A command shows its dialog with exec();
// when a modal dialog appears, the next queued answer runs inside that dialog's event loop (it
// types, clicks, closes). A dialog the answer leaves open is rejected, and a dialog nobody
// expected fails the running test and is rejected, so no test ever blocks.
class ModalAnswers : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QDialog&)>;

    ModalAnswers();
    ~ModalAnswers() override;

    void push(Answer answer) { answers_.push_back(std::move(answer)); }
    bool finished() const { return answers_.empty(); }
    // The titles of the dialogs answered so far.
    const QStringList& shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog& dialog);

    std::deque<Answer> answers_;
    QStringList shown_;
};

// The child widget or action of that name and type; fails the running test when there is none.
template <class T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// What the main window's status bar shows: panel 0 the document state, panel 1 its path.
inline QString statusText(const QObject& mainWindow, int panel)
{
    return child<QLabel>(mainWindow, panel == 0 ? "stateLabel" : "pathLabel")->text();
}

// Types digits on the number pad into a ballot window's grid; '\r' is the pad's Enter.
void typeOnNumberPad(QWidget& ballotWindow, const std::string& keys);

// Answers the new-document dialog: the names typed into its lists from the first row, then
// "新建" pressed.
void defineSurvey(QDialog& dialog, const QStringList& candidates, const QStringList& options);
