#pragma once

#include "SurveySession.h"

#include <cstddef>
#include <optional>
#include <vector>

// Which ballots of the survey shown were read from which scanned sheet ("第 0012 号"), as far as
// this run of the program knows: the document keeps no sheet numbers, so a ballot keyed in,
// merged, or read in an earlier run has none. It follows the survey's changes: a deleted ballot
// takes its number with it and the ballots after it move up; another survey starts afresh.
class BallotSheetNumbers
{
public:
    // The ballots appended from position first (1-based) on came from these sheets, in order.
    void appended(std::size_t first, const std::vector<int>& sheets);
    void follow(const SurveyChange& change);
    // The sheet the ballot at position (1-based) was read from; nothing when it is not known.
    std::optional<int> sheetOf(std::size_t position) const;

private:
    std::vector<int> sheets_; // by position - 1; 0 where not known
};
