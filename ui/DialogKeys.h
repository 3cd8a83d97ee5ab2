#pragma once

#include <QKeyEvent>

// Which keys a dialog leaves without an answer: none of this program's dialogs closes on Esc
// by itself, and the "密码保护" dialog presses no button on Enter either.
enum class UnboundKeys
{
    Escape,
    EnterAndEscape
};

// Accepts and swallows the event when its key is one of the unbound ones; the caller hands
// every other key on to QDialog.
inline bool swallowUnboundKey(QKeyEvent* event, UnboundKeys keys)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape || (enter && keys == UnboundKeys::EnterAndEscape)) {
        event->accept();
        return true;
    }
    return false;
}
