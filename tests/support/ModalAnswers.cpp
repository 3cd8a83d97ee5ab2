/*
 * Installs an application-wide event filter for the object's lifetime. Each Show of a modal
 * QDialog queues a call that records the dialog's title, runs the next answer inside that dialog's
 * exec loop, and then forces the dialog closed. defineSurvey and typeOnNumberPad drive widgets
 * found by object name through child<T>.
 */
#include "ModalAnswers.h"

#include "StringGrid.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

ModalAnswers::ModalAnswers()
{
    qApp->installEventFilter(this);
}

ModalAnswers::~ModalAnswers()
{
    qApp->removeEventFilter(this);
}

bool ModalAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->windowModality() != Qt::NonModal) {
            // QPointer becomes null if the dialog is destroyed before the queued call runs, and
            // the lambda then skips it.
            QPointer<QDialog> shown(dialog);
            // Queued: the answer runs once the dialog's own event loop is going.
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    if (shown && shown->isVisible())
                        answer(*shown);
                },
                Qt::QueuedConnection);
        }
    }
    // Returning false lets the Show event reach the dialog as usual; the filter only watches.
    return false;
}

void ModalAnswers::answer(QDialog& dialog)
{
    shown_ << dialog.windowTitle();
    if (answers_.empty()) {
        // qFail marks the test failed but returns here, so the dialog is still closed below.
        QTest::qFail(qPrintable("unexpected dialog " + dialog.windowTitle()), __FILE__, __LINE__);
    } else {
        // The answer is moved out and popped before it runs, so a nested modal dialog opened by it
        // takes the next queued answer.
        const Answer next = std::move(answers_.front());
        answers_.pop_front();
        next(dialog);
    }
    // reject is tried first so the dialog's own reject handling runs; done() then ends exec even
    // if reject left it open.
    if (dialog.isVisible())
        dialog.reject();
    // A window may refuse to close (a question answered Cancel): it is ended all the same, so
    // that no test blocks.
    if (dialog.isVisible())
        dialog.done(QDialog::Rejected);
}

void defineSurvey(QDialog& dialog, const QStringList& candidates, const QStringList& options)
{
    const auto fill = [&](const char* name, const QStringList& names) {
        auto* grid = child<QTableWidget>(dialog, name);
        // Names go into column 0 of successive rows, starting at row 0.
        for (int row = 0; row < names.size(); ++row)
            grid->setItem(row, 0, new QTableWidgetItem(names[row]));
    };
    fill("candidateGrid", candidates);
    fill("optionGrid", options);
    QTest::mouseClick(child<QPushButton>(dialog, "createButton"), Qt::LeftButton);
}

void typeOnNumberPad(QWidget& ballotWindow, const std::string& keys)
{
    StringGrid* grid = child<StringGrid>(ballotWindow, "ballotGrid");
    for (char key : keys) {
        // Digits map to Key_0 plus their offset, for example '7' gives Key_7; any character other
        // than '\r' goes through the same arithmetic.
        if (key == '\r')
            QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(grid, Qt::Key(Qt::Key_0 + (key - '0')), Qt::KeypadModifier);
    }
}
