#pragma once

#include "ComVar.h"

#include <memory>

class Prompter;
class TMainFrm;

// Creates the six windows once, in order: the main window, then the new-document dialog, the
// ballot window, the password dialog, the password prompt and the grid metrics dialog. The
// dialogs belong to the main window and die with it.
std::unique_ptr<TMainFrm> CreateWindows(Prompter& prompter, TSurveyDocument& doc = SurveyDocument);

// Places the window in the middle of the screen it is on.
void CentreOnScreen(TMainFrm& window);
