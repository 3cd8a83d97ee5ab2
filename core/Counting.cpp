/*
 * Fills the tally table's count and total cells, either from the ballot records or from a report's
 * counts. Both go through CountGrid, which sums into integers and, when it goes out of scope,
 * writes every cell outside row 0 and column 0, leaving a zero cell empty. A count that stops on
 * an exception therefore still leaves its partial sums in the table.
 */
#include "Counting.h"

#include "Fields.h"
#include "SurveyDocument.h"
#include "TallyReport.h"
#include "TallyTable.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Counts are kept as integers while counting and written into the cells once, also when a
// damaged ballot stops the count half way.
class CountGrid
{
public:
    explicit CountGrid(TallyTable& table)
        : table_(table), cols_(table.colCount()), rows_(table.rowCount()),
          counts_(static_cast<std::size_t>(std::max(cols_, 0)) * std::max(rows_, 0), 0)
    {
    }
    ~CountGrid() { flush(); }

    void add(int col, int row, std::int64_t n = 1)
    {
        // Callers keep col and row inside the table; the grid is stored row by row, cols_ entries
        // per row.
        counts_[static_cast<std::size_t>(row) * cols_ + col] += n;
    }

private:
    void flush()
    {
        for (int r = 1; r < rows_; ++r)
            for (int c = 1; c < cols_; ++c) {
                const std::int64_t n = counts_[static_cast<std::size_t>(r) * cols_ + c];
                table_.setCell(c, r, n == 0 ? std::string() : std::to_string(n));
            }
    }

    TallyTable& table_;
    int cols_;
    int rows_;
    std::vector<std::int64_t> counts_;
};

} // namespace

void countBallots(const SurveyDocument& doc, TallyTable& table)
{
    const int rows = table.rowCount();
    const int totalCol = table.colCount() - 1;
    const int optionCount = totalCol - 1;
    CountGrid counts(table);
    std::vector<std::string_view> fields;
    for (const std::string& ballot : doc.ballots) {
        fields.clear();
        forEachField(ballot, [&](std::string_view field) { fields.push_back(field); });
        // The table has one row per candidate plus the header row, so a record needs exactly that
        // many fields: its ballot number and one choice per candidate.
        if (static_cast<int>(fields.size()) != rows)
            continue;
        for (int i = 1; i < rows; ++i) {
            if (fields[i] == "0")
                continue;
            const std::int32_t j = strToInt(fields[i]);
            if (j < 1 || j > optionCount)
                continue; // no such option: counting it would write outside the table
            counts.add(j, i);
            counts.add(totalCol, i);
        }
    }
}

void countReport(const TallyReport& report, TallyTable& table)
{
    CountGrid counts(table);
    const int totalCol = table.colCount() - 1;
    for (const CandidateLine& line : report.lines) {
        // The report numbers candidates from 0 while the table's row 0 is the header; counts past
        // the last option column are left out.
        const int row = line.candidate + 1;
        if (row >= table.rowCount())
            continue;
        for (std::size_t j = 0; j < line.counts.size() && int(j) + 1 < totalCol; ++j)
            counts.add(static_cast<int>(j) + 1, row, line.counts[j]);
        counts.add(totalCol, row, line.marked);
    }
}
