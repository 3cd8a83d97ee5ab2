#include "SheetAssembly.h"

#include <algorithm>
#include <map>

namespace omr {

bool SheetReading::isIncompleteOrDuplicate() const
{
    return std::any_of(doubts.begin(), doubts.end(), [](const SheetDoubt& d) {
        return d.reason == Doubt::MissingPage || d.reason == Doubt::Duplicate ||
               d.reason == Doubt::AddedBefore;
    });
}

std::vector<SheetReading> assembleSheets(const std::vector<PageReading>& pages, int candidateCount)
{
    std::map<int, std::vector<int>> bySheet;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!pages[i].refused)
            bySheet[pages[i].code.sheet].push_back(static_cast<int>(i));

    std::vector<SheetReading> sheets;
    for (auto& [number, indices] : bySheet) {
        SheetReading sheet;
        sheet.sheet = number;
        sheet.pageCount = pages[indices.front()].code.pageCount;
        sheet.choices.assign(std::max(0, candidateCount), 0);
        std::stable_sort(indices.begin(), indices.end(),
                         [&](int a, int b) { return pages[a].code.page < pages[b].code.page; });
        sheet.pages = indices;

        std::map<int, int> seen; // page number -> times read
        for (int i : indices)
            ++seen[pages[i].code.page];
        const bool duplicate = std::any_of(seen.begin(), seen.end(),
                                           [](const auto& entry) { return entry.second > 1; });
        if (duplicate) {
            for (int i : indices)
                sheet.doubts.push_back({i, -1, 0, Doubt::Duplicate});
        }
        for (int p = 1; p <= sheet.pageCount; ++p) {
            if (!seen.count(p))
                sheet.doubts.push_back({-1, -1, p, Doubt::MissingPage});
        }
        for (int i : indices) {
            for (const CandidateReading& row : pages[i].candidates) {
                if (row.decision.doubt != Doubt::None)
                    sheet.doubts.push_back({i, row.candidate, 0, row.decision.doubt});
                else if (row.candidate >= 0 && row.candidate < candidateCount && !duplicate)
                    sheet.choices[row.candidate] = row.decision.choice;
            }
        }
        // A sheet with no mark in any row is not added without a word: it may be a sheet handed
        // back unused, or one whose marks the reader missed.
        if (sheet.doubts.empty() &&
            std::all_of(sheet.choices.begin(), sheet.choices.end(), [](int c) { return c == 0; }))
            sheet.doubts.push_back({indices.front(), -1, 0, Doubt::Blank});
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace omr
