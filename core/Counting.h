#pragma once

class TallyTable;
struct SurveyDocument;
struct TallyReport;

// Rewrites every count and total cell of the table from the document's ballots, from scratch.
// The table must already be laid out: its row and column counts say how many candidates and
// options there are. A ballot with the wrong number of fields, and a choice outside 1..M, add
// nothing; a choice that is not a number raises ConvertError, leaving what was counted before
// it.
void countBallots(const SurveyDocument& doc, TallyTable& table);

// Rewrites every count and total cell of a laid-out table from a report's counts: the valid
// ballots only, when the report has a quota. Rows stay in the survey's order.
void countReport(const TallyReport& report, TallyTable& table);
