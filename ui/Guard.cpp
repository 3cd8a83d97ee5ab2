#include "Guard.h"

#include "Charset.h"
#include "Prompter.h"

#include <QFontDatabase>

#include <cstdio>

namespace {
const QString kUnknownError = QStringLiteral("发生未知错误。");

void Show(Prompter* prompter, const QString& message)
{
    if (prompter)
        prompter->Error(message, kAppTitle);
    else
        std::fprintf(stderr, "Tallyvox: %s\n", message.toLocal8Bit().constData());
}
} // namespace

QString ErrorMessage(const std::exception& error)
{
    return QString::fromUtf8(Gb18030ToUtf8(error.what()));
}

bool RunGuarded(Prompter& prompter, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        Show(&prompter, ErrorMessage(error));
    } catch (...) {
        Show(&prompter, kUnknownError);
    }
    return false;
}

TallyApplication::TallyApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The title only as the application's name: a display name would be appended to every
    // dialog's caption on some desktops.
    setApplicationName(QStringLiteral("Tallyvox"));
    setFont(ProgramFont());
}

bool TallyApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Report(ErrorMessage(error));
    } catch (...) {
        Report(kUnknownError);
    }
    return false;
}

// The error box runs its own event loop; a handler that fails on every repaint would otherwise
// open box after box inside it.
void TallyApplication::Report(const QString& message)
{
    if (reporting_) {
        Show(nullptr, message);
        return;
    }
    reporting_ = true;
    try {
        Show(prompter_, message);
    } catch (...) {
    }
    reporting_ = false;
}

QFont ProgramFont()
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
