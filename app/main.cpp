#include "Guard.h"
#include "MainWindow.h"
#include "Prompter.h"
#include "SurveyDocument.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

int main(int argc, char** argv)
{
    TallyApplication app(argc, argv);
    // The file dialogs and the buttons of the message boxes speak Chinese like the rest.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    QtPrompter prompter;
    app.setPrompter(&prompter);
    SurveyDocument document;
    int result = 0;
    {
        MainWindow window(document, prompter);
        prompter.setOwner(&window);
        centreOnScreen(window);
        window.show();
        // Ballots a crash or a power cut kept from being saved are offered before anything else.
        QTimer::singleShot(0, &window, [&window] { window.offerRecovery(); });
        result = app.exec();
        prompter.setOwner(nullptr);
    }
    app.setPrompter(nullptr);
    return result;
}
