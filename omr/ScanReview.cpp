#include "ScanReview.h"

#include "BallotRecord.h"
#include "SurveyDocument.h"

#include <algorithm>
#include <cstdint>

namespace omr {

std::vector<ReviewLine> reviewLines(const ScanOutcome& outcome)
{
    std::vector<ReviewLine> lines;
    for (const SheetReading& sheet : outcome.sheets) {
        for (const SheetDoubt& doubt : sheet.doubts) {
            const auto line = [&](int pageIndex) {
                ReviewLine l;
                if (pageIndex >= 0) {
                    l.file = outcome.pages[pageIndex].source.file;
                    l.page = outcome.pages[pageIndex].source.index + 1;
                }
                l.sheet = sheet.sheet;
                l.candidate = doubt.candidate;
                l.reason = doubt.reason;
                l.missingPage = doubt.missingPage;
                return l;
            };
            if (doubt.reason == Doubt::MissingPage) {
                for (int pageIndex : sheet.pages)
                    lines.push_back(line(pageIndex));
            } else {
                lines.push_back(line(doubt.page));
            }
        }
    }
    return lines;
}

std::vector<std::vector<int>> sureBallots(const ScanOutcome& outcome)
{
    std::vector<std::vector<int>> ballots;
    for (const SheetReading& sheet : outcome.sheets)
        if (sheet.isSure())
            ballots.push_back(sheet.choices);
    return ballots;
}

int doubtfulSheetCount(const ScanOutcome& outcome)
{
    return static_cast<int>(std::count_if(outcome.sheets.begin(), outcome.sheets.end(),
                                          [](const SheetReading& s) { return !s.isSure(); }));
}

int refusedPageCount(const ScanOutcome& outcome)
{
    return static_cast<int>(std::count_if(outcome.pages.begin(), outcome.pages.end(),
                                          [](const PageReading& p) { return p.refused; }));
}

void refuseSheetsAddedBefore(ScanOutcome& outcome, const std::set<int>& added)
{
    for (SheetReading& sheet : outcome.sheets) {
        if (!added.count(sheet.sheet))
            continue;
        sheet.choices.assign(sheet.choices.size(), 0);
        sheet.doubts.clear();
        for (const int page : sheet.pages)
            sheet.doubts.push_back({page, -1, 0, Doubt::AddedBefore});
    }
}

std::vector<int> addableSheets(const ScanOutcome& outcome)
{
    std::vector<int> numbers;
    for (const SheetReading& sheet : outcome.sheets)
        if (!sheet.isIncompleteOrDuplicate())
            numbers.push_back(sheet.sheet);
    return numbers;
}

void appendSheetBallots(SurveyDocument& doc, const std::vector<std::vector<int>>& ballots)
{
    for (const std::vector<int>& choices : ballots) {
        const std::vector<std::int32_t> record(choices.begin(), choices.end());
        doc.ballots.push_back(
            formatBallotRecord(static_cast<std::int32_t>(doc.ballots.size() + 1), record));
    }
    if (!ballots.empty()) {
        doc.modified = true;
        doc.tallyStale = true;
    }
}

} // namespace omr
