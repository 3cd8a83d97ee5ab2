/*
 * Clears a survey record for a fresh start, leaving its candidates, options and tallyStale flag
 * untouched.
 */
#include "SurveyDocument.h"

void resetDocument(SurveyDocument& doc)
{
    doc.fileName.clear();
    doc.openPassword.clear();
    doc.modifyPassword.clear();
    doc.colWidth = kDefaultColWidth;
    doc.rowHeight = kDefaultRowHeight;
    doc.ballots.clear();
    doc.ledger = {};
    doc.base.reset();
    doc.canModify = true;
    doc.modified = true;
}
