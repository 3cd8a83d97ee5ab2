/*
 * Keeps the sheet each ballot was read from in this run, by ballot position. appended writes new
 * numbers, follow clears them all when another survey takes over and removes one when its ballot
 * is deleted, and sheetOf reads them back, with 0 meaning unknown.
 */
#include "BallotSheetNumbers.h"

void BallotSheetNumbers::appended(std::size_t first, const std::vector<int>& sheets)
{
    if (first == 0)
        return;
    // New gaps are filled with 0 (unknown): first 3 with two sheets on a one-entry list gives four
    // entries, with position 2 unknown.
    if (sheets_.size() < first - 1 + sheets.size())
        sheets_.resize(first - 1 + sheets.size(), 0);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheets_[first - 1 + i] = sheets[i];
}

void BallotSheetNumbers::follow(const SurveyChange& change)
{
    switch (change.kind) {
    case SurveyChangeKind::Created:
    case SurveyChangeKind::Opened:
    case SurveyChangeKind::Restored:
    case SurveyChangeKind::Closed:
        sheets_.clear();
        return;
    case SurveyChangeKind::BallotDeleted:
        // A position past the end had no number, so nothing needs to move.
        if (change.position >= 1 && change.position <= sheets_.size())
            sheets_.erase(sheets_.begin() + static_cast<std::ptrdiff_t>(change.position - 1));
        return;
    default:
        return; // ballots added after the last one, or changed in place, keep every number
    }
}

std::optional<int> BallotSheetNumbers::sheetOf(std::size_t position) const
{
    if (position < 1 || position > sheets_.size() || sheets_[position - 1] == 0)
        return std::nullopt;
    return sheets_[position - 1];
}
