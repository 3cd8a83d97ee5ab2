/*
 * Keeps the texts in one row-major vector of colCount x rowCount strings, and every read or write
 * goes through index, which throws std::out_of_range outside the grid. setColCount and setRowCount
 * both go through resize. layOutTallyTable sizes the table to a survey and writes its headings.
 */
#include "TallyTable.h"

#include <algorithm>
#include <stdexcept>

TallyTable::TallyTable(int colCount, int rowCount)
{
    resize(colCount, rowCount);
}

void TallyTable::setColCount(int count)
{
    resize(count, rowCount_);
}

void TallyTable::setRowCount(int count)
{
    resize(colCount_, count);
}

void TallyTable::resize(int colCount, int rowCount)
{
    // Negative sizes become zero, so resize(-2, 3) gives a 0x3 grid with no cells.
    colCount = std::max(colCount, 0);
    rowCount = std::max(rowCount, 0);
    if (colCount == colCount_ && rowCount == rowCount_)
        return;
    std::vector<std::string> cells(static_cast<std::size_t>(colCount) * rowCount);
    const int keepCols = std::min(colCount, colCount_);
    const int keepRows = std::min(rowCount, rowCount_);
    // Moves the overlap into the new vector. Going from 3x2 to 2x4, cell (1,1) moves from 1*3+1 to
    // 1*2+1. index still reads the old sizes here, so the sizes must be stored only after this
    // loop.
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepCols; ++c)
            cells[static_cast<std::size_t>(r) * colCount + c] = std::move(cells_[index(c, r)]);
    cells_ = std::move(cells);
    colCount_ = colCount;
    rowCount_ = rowCount;
}

std::size_t TallyTable::index(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        throw std::out_of_range("grid index out of range");
    return static_cast<std::size_t>(row) * colCount_ + col;
}

const std::string& TallyTable::cell(int col, int row) const
{
    return cells_[index(col, row)];
}

void TallyTable::setCell(int col, int row, std::string text)
{
    cells_[index(col, row)] = std::move(text);
}

void layOutTallyTable(TallyTable& table, const std::vector<std::string>& candidates,
                      const std::vector<std::string>& options, std::int32_t colWidth,
                      std::int32_t rowHeight)
{
    const int n = static_cast<int>(candidates.size());
    const int m = static_cast<int>(options.size());
    table.setDefaultColWidth(colWidth);
    table.setDefaultRowHeight(rowHeight);
    // The columns are the names, one per option, then the total.
    table.resize(m + 2, n + 1);
    table.setCell(m + 1, 0, std::string(kTotalText));
    for (int j = 1; j <= m; ++j)
        table.setCell(j, 0, options[j - 1]);
    for (int i = 1; i <= n; ++i) {
        table.setCell(0, i, candidates[i - 1]);
        // Clears every count cell, the total column included, so counts left from an earlier
        // survey do not stay.
        for (int c = 1; c <= m + 1; ++c)
            table.setCell(c, i, std::string());
    }
}
