#pragma once

#include "MarkDecision.h"
#include "PageReader.h"

#include <vector>

namespace omr {

// One doubt for a person: a candidate's row (candidate >= 0) or a whole sheet (candidate < 0:
// a page missing, a sheet read twice or added before, a sheet with no mark at all).
struct SheetDoubt
{
    int page = -1;       // index of the page reading it was found on; -1 for a page not scanned
    int candidate = -1;  // 0-based, across the survey
    int missingPage = 0; // for Doubt::MissingPage: the sheet's page not scanned
    Doubt reason = Doubt::None;
};

struct SheetReading
{
    int sheet = 0;
    int pageCount = 0;
    std::vector<int> pages;   // indices of its page readings, in page order
    std::vector<int> choices; // one per candidate of the survey: option 1..M or 0
    std::vector<SheetDoubt> doubts;
    // Pages scanned again and left out (the sheet fed twice): copies that read the same are
    // added once; rows where they differ are doubts (Doubt::CopiesDiffer) for a person.
    int repeatedPages = 0;

    // Whether it is missing a page, was read more than once or was added before: no person's
    // answer for a row makes such a sheet a ballot.
    bool isIncompleteOrDuplicate() const;
    bool isSure() const { return doubts.empty(); }
};

// The sheets the pages make up, in ascending sheet number (for coded sheets: in the order of
// their codes, which carries no order of printing or handing out). Refused pages take no part. A
// complete sheet read once with no mark in any row gets the doubt Doubt::Blank, on its first
// page: a person says whether it is a blank ballot.
std::vector<SheetReading> assembleSheets(const std::vector<PageReading>& pages, int candidateCount);

} // namespace omr
