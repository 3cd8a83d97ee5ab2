#include "Guard.h"
#include "MainWindow.h"
#include "Prompter.h"
#include "QtChinese.h"
#include "SurveySession.h"

#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

int main(int argc, char** argv)
{
    useChineseDates();
    TallyApplication app(argc, argv);
    // The list of recent files: ~/.config/Tallyvox/Tallyvox.conf
    QSettings settings;
    // The file, print and page dialogs and the buttons of the message boxes speak Chinese like
    // the rest.
    QTranslator qtCatalogue;
    QtGapsTranslator qtGaps;
    installQtChinese(app, qtCatalogue, qtGaps);
    QtPrompter prompter;
    app.setPrompter(&prompter);
    // The one survey being worked on, journaled in the user's data folder.
    SurveySession session(recoveryJournalFolder());
    int result = 0;
    {
        MainWindow window(session, prompter);
        window.setSettings(&settings);
        prompter.setOwner(&window);
        centreOnScreen(window);
        window.show();
        // Ballots a crash or a power cut kept from being saved are offered before anything else,
        // then the survey named on the command line (tallyvox FILE.svy, as a file manager starts
        // it for a double-clicked survey) is opened.
        const QStringList arguments = QCoreApplication::arguments();
        const QString named = arguments.size() > 1 ? arguments.at(1) : QString();
        QTimer::singleShot(0, &window, [&window, named] {
            window.offerRecovery();
            if (!named.isEmpty())
                window.openFromCommandLine(named);
        });
        result = app.exec();
        prompter.setOwner(nullptr);
    }
    app.setPrompter(nullptr);
    return result;
}
