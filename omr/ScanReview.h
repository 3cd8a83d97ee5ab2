#pragma once

#include "ScanJob.h"

#include <set>
#include <string>
#include <vector>

struct SurveyDocument;

namespace omr {

// One doubt as a person is told of it: where the page is (file and page within it, from 1),
// the sheet, the candidate (-1 for the whole sheet) and the reason.
struct ReviewLine
{
    std::string file;
    int page = 0;
    int sheet = 0;
    int candidate = -1;
    Doubt reason = Doubt::None;
    int missingPage = 0; // the sheet's page that was not scanned, for Doubt::MissingPage
};

// Every doubt of every sheet, in ascending sheet number. A missing page is told at each page of
// its sheet that was scanned.
std::vector<ReviewLine> reviewLines(const ScanOutcome& outcome);

// The sheets read without doubt, in ascending sheet number: one choice per candidate.
std::vector<std::vector<int>> sureBallots(const ScanOutcome& outcome);

// How many sheets need a person.
int doubtfulSheetCount(const ScanOutcome& outcome);
int refusedPageCount(const ScanOutcome& outcome);

// Sheets already added to the document by an earlier reading are not added again: each of them
// gets a doubt Doubt::AddedBefore, so that no answer makes it a ballot.
void refuseSheetsAddedBefore(ScanOutcome& outcome, const std::set<int>& added);

// The numbers of the sheets that become ballots once every doubt is answered (complete, read
// once, not added before), ascending.
std::vector<int> addableSheets(const ScanOutcome& outcome);

// Appends ballots read from sheets (one choice per candidate) after the document's, in the order
// given and numbered on from its last; the document is then changed and its tally stale.
void appendSheetBallots(SurveyDocument& doc, const std::vector<std::vector<int>>& ballots);

} // namespace omr
