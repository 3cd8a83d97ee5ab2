#include "SheetAssembly.h"

#include <algorithm>
#include <map>
#include <set>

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

        // A page scanned more than once (a sheet fed twice): the first copy stands; the rows
        // where another copy read otherwise go to a person.
        std::map<int, std::vector<int>> copies; // page number -> its readings, in reading order
        for (int i : indices)
            copies[pages[i].code.page].push_back(i);
        std::set<int> differing; // candidates
        for (const auto& [number, readings] : copies) {
            sheet.pages.push_back(readings.front());
            for (std::size_t k = 1; k < readings.size(); ++k) {
                ++sheet.repeatedPages;
                const auto& first = pages[readings.front()].candidates;
                const auto& again = pages[readings[k]].candidates;
                for (const CandidateReading& row : first) {
                    const auto other =
                        std::find_if(again.begin(), again.end(), [&](const CandidateReading& r) {
                            return r.candidate == row.candidate;
                        });
                    if (other == again.end() || other->decision.choice != row.decision.choice ||
                        other->decision.doubt != row.decision.doubt)
                        differing.insert(row.candidate);
                }
            }
        }
        for (int p = 1; p <= sheet.pageCount; ++p) {
            if (!copies.count(p))
                sheet.doubts.push_back({-1, -1, p, Doubt::MissingPage});
        }
        for (int i : sheet.pages) {
            for (const CandidateReading& row : pages[i].candidates) {
                if (differing.count(row.candidate))
                    sheet.doubts.push_back({i, row.candidate, 0, Doubt::CopiesDiffer});
                else if (row.decision.doubt != Doubt::None)
                    sheet.doubts.push_back({i, row.candidate, 0, row.decision.doubt});
                else if (row.candidate >= 0 && row.candidate < candidateCount)
                    sheet.choices[row.candidate] = row.decision.choice;
            }
        }
        // A sheet with no mark in any row is not added without a word: it may be a sheet handed
        // back unused, or one whose marks the reader missed.
        if (sheet.doubts.empty() &&
            std::all_of(sheet.choices.begin(), sheet.choices.end(), [](int c) { return c == 0; }))
            sheet.doubts.push_back({sheet.pages.front(), -1, 0, Doubt::Blank});
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace omr
