#include "Guard.h"

#include "Charset.h"
#include "Prompter.h"

#include <QFontDatabase>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <new>

namespace {
const QString kUnknownError = QStringLiteral("发生未知错误。");

void show(Prompter* prompter, const QString& message)
{
    if (prompter)
        prompter->error(message, kAppTitle);
    else
        std::fprintf(stderr, "Tallyvox: %s\n", message.toLocal8Bit().constData());
}
} // namespace

QString errorMessage(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("内存不足");
    return QString::fromUtf8(gb18030ToUtf8(error.what()));
}

bool runGuarded(Prompter& prompter, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        show(&prompter, errorMessage(error));
    } catch (...) {
        show(&prompter, kUnknownError);
    }
    return false;
}

TallyApplication::TallyApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The title only as the application's name: a display name would be appended to every
    // dialog's caption on some desktops.
    setApplicationName(QStringLiteral("Tallyvox"));
    // Settings (the recent files, the ballot window's size) in ~/.config/Tallyvox/Tallyvox.conf.
    setOrganizationName(QStringLiteral("Tallyvox"));
    setFont(programFont());
}

bool TallyApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(errorMessage(error));
    } catch (...) {
        report(kUnknownError);
    }
    return false;
}

// The error box runs its own event loop; a handler that fails on every repaint would otherwise
// open box after box inside it.
void TallyApplication::report(const QString& message)
{
    if (reporting_) {
        show(nullptr, message);
        return;
    }
    reporting_ = true;
    try {
        show(prompter_, message);
    } catch (...) {
    }
    reporting_ = false;
}

QFont programFont()
{
    const QStringList installed = QFontDatabase::families();
    QString family = QStringLiteral("宋体");
    for (const QString& candidate :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
          QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")}) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) {
            family = candidate;
            break;
        }
    }
    QFont font(family);
    font.setPointSize(9);
    return font;
}

void centreOnScreen(QWidget& window)
{
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
