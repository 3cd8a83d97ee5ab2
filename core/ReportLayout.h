#pragma once

#include <vector>

// How a printed report falls onto pages, as data. Lengths are in any one unit (the printing
// code uses device pixels); the measuring is the caller's.

// A run of the table's data columns that is printed together, after the name column that
// starts every group.
struct ColumnGroup
{
    int first = 0; // the first data column
    int count = 0;

    friend bool operator==(const ColumnGroup&, const ColumnGroup&) = default;
};

// Splits the data columns, in order, into groups that fit beside the name column within the
// page width, as many to a group as fit. A column too wide even alone gets a group of its own.
std::vector<ColumnGroup> groupColumns(double nameWidth, const std::vector<double>& columnWidths,
                                      double pageWidth);

// One block of the report, flowing down the pages in turn: the title, a paragraph, a part of
// the table, the chart, the signature line. Its rows may be spread over pages; its head (the
// heading row of a table) is repeated at the top of every page the block continues on, and is
// never left at the foot of a page without a row under it. A block without rows is one piece
// that is never split.
struct FlowBlock
{
    double headHeight = 0;
    std::vector<double> rowHeights;
    double spaceAfter = 0; // before the next block, when it follows on the same page
    bool newPage = false;  // the block starts on a page of its own
};

// A piece of a block on one page: its head drawn at top, then rows firstRow..firstRow+rowCount-1.
struct FlowPiece
{
    int block = 0;
    double top = 0;
    int firstRow = 0;
    int rowCount = 0;

    friend bool operator==(const FlowPiece&, const FlowPiece&) = default;
};

struct FlowPage
{
    std::vector<FlowPiece> pieces;
};

// Places the blocks, in order, on pages of the given height. A row (with its head) taller than
// a page gets a page of its own and runs over its foot; nothing else does.
std::vector<FlowPage> flowBlocks(const std::vector<FlowBlock>& blocks, double pageHeight);
