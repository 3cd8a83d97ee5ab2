/*
 * CreateWindows builds the main window first, because every dialog takes it as parent and so is
 * destroyed with it. It then hands the five dialogs over through a single SetForms call.
 * CentreOnScreen centres the window's frame, title bar included, on the available area of its
 * current screen.
 */
#include "Startup.h"

#include "Main.h"
#include "NewDoc.h"
#include "SetGrid.h"
#include "SetPwd.h"
#include "UserPwd.h"
#include "Vote.h"

#include <QScreen>

std::unique_ptr<TMainFrm> CreateWindows(Prompter& prompter, TSurveyDocument& doc)
{
    auto mainFrm = std::make_unique<TMainFrm>(prompter, doc);
    TForms forms;
    forms.NewDocumentFrm = new TNewDocumentFrm(prompter, mainFrm.get(), doc);
    forms.VoteFrm = new TVoteFrm(prompter, mainFrm.get(), doc);
    forms.SetPwdFrm = new TSetPwdFrm(mainFrm.get());
    forms.UserPwdFrm = new TUserPwdFrm(mainFrm.get());
    forms.SetGridFrm = new TSetGridFrm(mainFrm.get());
    mainFrm->SetForms(forms);
    return mainFrm;
}

void CentreOnScreen(TMainFrm& window)
{
    // A window with no screen is left where it is.
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
