#pragma once

#include "DocumentJournal.h"

#include <QString>
#include <QStringList>

// The window's recovery journals, as the window tests see them: their folder (the data folder
// the test pointed XDG_DATA_HOME at), the files in it, and what one of them holds, read from a
// copy because the window holds its journal locked.
QString recoveryFolder();
QStringList journalFiles();
JournalDocument journaled(const QString& name);
