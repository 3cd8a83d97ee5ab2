#pragma once

#include "ComVar.h"

// Prepares the record for a new survey whose candidates and options are already filled in:
// no path, no passwords, metrics 65 x 35, no ballots, modify rights, and unsaved.
void ResetDocument(TSurveyDocument& doc = SurveyDocument);

// Rewrites every count and total cell of doc.Table from doc.Ballots, from scratch. The table
// must already be laid out: its row and column counts say how many candidates and options
// there are. A ballot with the wrong number of fields, and a choice outside 1..M, add nothing;
// a choice that is not a number raises EConvertError, leaving what was counted before it.
void CountBallots(TSurveyDocument& doc = SurveyDocument);
