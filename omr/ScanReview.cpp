/*
 * Derives what a person is shown of a scan, and the ballots, from the sheets' doubts. A person
 * sees the review lines and the sheets not added; the person's answers then go through additions,
 * the single place where answers meet doubts. ballotsToAdd and sheetsToAdd both come from
 * additions, so their orders match entry for entry. refuseSheetsAddedBefore rewrites the doubts of
 * sheets already added; it has to run before the others so they see those sheets as not addable.
 */
#include "ScanReview.h"

#include "SheetCode.h"

#include <algorithm>

namespace omr {

std::vector<ReviewLine> reviewLines(const ScanOutcome& outcome)
{
    std::vector<ReviewLine> lines;
    for (std::size_t s = 0; s < outcome.sheets.size(); ++s) {
        const SheetReading& sheet = outcome.sheets[s];
        // Only sheets that can still become ballots give answerable lines.
        const bool addable = !sheet.isIncompleteOrDuplicate();
        for (const SheetDoubt& doubt : sheet.doubts) {
            const auto line = [&](int pageIndex) {
                ReviewLine l;
                if (pageIndex >= 0) {
                    // A negative pageIndex leaves the file empty and the page 0.
                    l.file = outcome.pages[pageIndex].source.file;
                    l.page = outcome.pages[pageIndex].source.index + 1;
                }
                l.sheet = sheet.sheet;
                l.candidate = doubt.candidate;
                l.reason = doubt.reason;
                l.missingPage = doubt.missingPage;
                l.sheetIndex = static_cast<int>(s);
                l.pageIndex = pageIndex;
                // Row doubts and a blank sheet can be answered; whole-sheet doubts such as a
                // missing page never can.
                l.answerable = addable && (doubt.candidate >= 0 || doubt.reason == Doubt::Blank);
                return l;
            };
            // A missing page has no page reading, so it is told at each scanned page: a 3-page
            // sheet with pages 1 and 3 scanned gives two lines, each with missingPage 2.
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

std::vector<SheetNotAdded> sheetsNotAdded(const ScanOutcome& outcome)
{
    std::vector<SheetNotAdded> notAdded;
    for (const SheetReading& sheet : outcome.sheets) {
        if (!sheet.isIncompleteOrDuplicate())
            continue;
        int copies = 0;
        bool addedBefore = false;
        for (const SheetDoubt& doubt : sheet.doubts) {
            // AddedBefore wins over Duplicate below; missing pages are listed on top, one entry
            // for each.
            addedBefore = addedBefore || doubt.reason == Doubt::AddedBefore;
            if (doubt.reason == Doubt::MissingPage)
                notAdded.push_back({sheet.sheet, Doubt::MissingPage, doubt.missingPage, 0});
            copies += doubt.reason == Doubt::Duplicate;
        }
        if (addedBefore)
            notAdded.push_back({sheet.sheet, Doubt::AddedBefore, 0, 0});
        else if (copies > 0)
            notAdded.push_back({sheet.sheet, Doubt::Duplicate, 0, copies});
    }
    return notAdded;
}

namespace {

// The ballots to add and the indices of their sheets.
std::vector<std::pair<int, std::vector<int>>> additions(const ScanOutcome& outcome,
                                                        const std::vector<ReviewAnswer>& answers)
{
    std::vector<std::pair<int, std::vector<int>>> ballots;
    for (std::size_t s = 0; s < outcome.sheets.size(); ++s) {
        const SheetReading& sheet = outcome.sheets[s];
        if (sheet.isIncompleteOrDuplicate())
            continue;
        // A copy of the read choices, so answers overwrite only this ballot's choices.
        std::vector<int> choices = sheet.choices;
        const bool answered =
            std::all_of(sheet.doubts.begin(), sheet.doubts.end(), [&](const SheetDoubt& doubt) {
                // The first answer for this sheet and candidate counts; later ones for the same
                // row are ignored.
                const auto answer =
                    std::find_if(answers.begin(), answers.end(), [&](const ReviewAnswer& a) {
                        return a.sheetIndex == static_cast<int>(s) &&
                               a.candidate == doubt.candidate;
                    });
                // Any unanswered doubt leaves the whole sheet out; a sheet with no doubts passes,
                // since all_of of nothing is true.
                if (answer == answers.end())
                    return false;
                // A blank sheet's doubt has candidate -1, so its answer is matched with candidate
                // -1; choice 0 adds it with every choice 0, and kLeaveSheetOut or any other choice
                // leaves it out.
                if (doubt.reason == Doubt::Blank)
                    return answer->choice == 0;
                // A row answered kLeaveSheetOut (-1) leaves the sheet out, as does a candidate
                // outside the choices.
                if (doubt.candidate < 0 || doubt.candidate >= static_cast<int>(choices.size()) ||
                    answer->choice < 0)
                    return false;
                choices[doubt.candidate] = answer->choice;
                return true;
            });
        if (answered)
            ballots.emplace_back(static_cast<int>(s), std::move(choices));
    }
    return ballots;
}

} // namespace

std::vector<std::vector<int>> ballotsToAdd(const ScanOutcome& outcome,
                                           const std::vector<ReviewAnswer>& answers)
{
    std::vector<std::vector<int>> ballots;
    // The sheet index is dropped here; sheetsToAdd keeps it from the same additions.
    for (auto& [sheet, choices] : additions(outcome, answers))
        ballots.push_back(std::move(choices));
    return ballots;
}

std::vector<int> sheetsToAdd(const ScanOutcome& outcome, const std::vector<ReviewAnswer>& answers)
{
    std::vector<int> sheets;
    for (const auto& addition : additions(outcome, answers))
        sheets.push_back(addition.first);
    return sheets;
}

std::string sheetName(int sheet)
{
    return isCodedSheet(sheet) ? sheetLabel(sheet) : std::to_string(sheet);
}

std::vector<std::vector<int>> sureBallots(const ScanOutcome& outcome)
{
    // With no answers every doubt is unanswered, so only sheets with no doubts become ballots.
    return ballotsToAdd(outcome, {});
}

int doubtfulSheetCount(const ScanOutcome& outcome)
{
    // A sheet counts here for any doubt at all, including ones that cannot be answered.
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
        // Zeroed so no choice read from the sheet stands.
        sheet.choices.assign(sheet.choices.size(), 0);
        sheet.doubts.clear();
        for (const int page : sheet.pages)
            sheet.doubts.push_back({page, -1, 0, Doubt::AddedBefore});
    }
}

std::vector<int> addableSheets(const ScanOutcome& outcome)
{
    std::vector<int> numbers;
    // Sheet numbers, not indices into the outcome as sheetsToAdd gives.
    for (const SheetReading& sheet : outcome.sheets)
        if (!sheet.isIncompleteOrDuplicate())
            numbers.push_back(sheet.sheet);
    return numbers;
}

} // namespace omr
