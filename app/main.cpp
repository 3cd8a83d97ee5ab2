#include "Main.h"

#include "Guard.h"
#include "Prompter.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    TallyApplication app(argc, argv);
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
