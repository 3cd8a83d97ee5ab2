#pragma once

#include "ScanJob.h"

#include <set>
#include <string>
#include <vector>

namespace omr {

// What the window's review and the command line's list of doubts share: the doubts as a person
// is told of them, the sheets that cannot be added and why, and the ballots that are added.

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
    int sheetIndex = 0;  // into the outcome's sheets
    int pageIndex = -1;  // into the outcome's pages; -1 for none
    // A row of a sheet, or a sheet with no mark at all, that becomes a ballot once a person has
    // answered it.
    bool answerable = false;
};

// Every doubt of every sheet, in ascending sheet number. A missing page is told at each page of
// its sheet that was scanned.
std::vector<ReviewLine> reviewLines(const ScanOutcome& outcome);

// A sheet that cannot become a ballot, whatever is answered: a page was not scanned, its number
// was read more than once, or it was added to the document before.
struct SheetNotAdded
{
    int sheet = 0;
    Doubt reason = Doubt::None; // MissingPage, Duplicate or AddedBefore
    int missingPage = 0;        // MissingPage: the page not scanned
    int copies = 0;             // Duplicate: the pages that carry the number
};

// Each sheet that cannot be added, once for each reason (once for each missing page), in
// ascending sheet number.
std::vector<SheetNotAdded> sheetsNotAdded(const ScanOutcome& outcome);

// A person's answer to a doubtful row: the option chosen, 0 for no mark. A sheet with no mark at
// all (Doubt::Blank) is answered with candidate -1: choice 0 adds it as a ballot with no mark,
// kLeaveSheetOut leaves it out.
struct ReviewAnswer
{
    int sheetIndex = 0;
    int candidate = 0;
    int choice = 0;
};
inline constexpr int kLeaveSheetOut = -1;

// The ballots to add, one choice per candidate, in ascending sheet number: every sheet that can
// be added and whose doubts are all answered (and not left out), the answers taking the place of
// what was read. With no answers, the sheets read without doubt.
std::vector<std::vector<int>> ballotsToAdd(const ScanOutcome& outcome,
                                           const std::vector<ReviewAnswer>& answers);

// The indices (into the outcome's sheets) of the sheets ballotsToAdd makes ballots of, in the
// same order.
std::vector<int> sheetsToAdd(const ScanOutcome& outcome, const std::vector<ReviewAnswer>& answers);

// How a sheet is named to a person: its code ("K7Q2"), or its number ("12") for sheets of
// versions 1 and 2.
std::string sheetName(int sheet);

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

} // namespace omr
