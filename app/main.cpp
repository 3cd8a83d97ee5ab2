#include "Main.h"

#include "Guard.h"
#include "Prompter.h"
#include "Startup.h"

#include <QLibraryInfo>
#include <QLocale>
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
    app.SetPrompter(&prompter);
    const auto mainFrm = CreateWindows(prompter);
    prompter.SetOwner(mainFrm.get());
    CentreOnScreen(*mainFrm);
    mainFrm->show();
    const int result = app.exec();
    app.SetPrompter(nullptr);
    return result;
}
