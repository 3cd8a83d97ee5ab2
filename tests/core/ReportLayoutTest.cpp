/*
 * Checks the page layout helpers against hand-worked numbers. groupColumns splits a table's
 * columns into groups that each fit beside the name column. flowBlocks places blocks down pages of
 * a fixed height. Each block has a head height, row heights, the space after it, and an optional
 * flag asking for its own page. Flatten turns the resulting pages into one list that can be
 * compared. The last test checks the rules of placement on a large mixed case rather than exact
 * positions.
 */
#include "ReportLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupColumns, FillsEachGroupBesideTheNameColumn)
{
    // Groups are (first column, count). A group fits while the name width plus its columns is at
    // most the page width: 20 + 40 + 40 = 100 still fits, but one more column of 1 starts a new
    // group. A column of 200 gets a group alone.
    struct Case
    {
        const char* name;
        double nameWidth;
        std::vector<double> widths;
        double pageWidth;
        std::vector<ColumnGroup> groups;
    };
    const Case cases[] = {
        {"all fit", 20, {10, 10, 10}, 100, {{0, 3}}},
        {"exactly fit", 20, {40, 40}, 100, {{0, 2}}},
        {"one over", 20, {40, 40, 1}, 100, {{0, 2}, {2, 1}}},
        {"too wide alone", 20, {10, 200, 10}, 100, {{0, 1}, {1, 1}, {2, 1}}},
        {"even split", 10, std::vector<double>(9, 30), 100, {{0, 3}, {3, 3}, {6, 3}}},
        {"none", 10, {}, 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupColumns(c.nameWidth, c.widths, c.pageWidth), c.groups) << c.name;
}

// The pieces of all pages as (page, block, top, first row, row count).
struct Placed
{
    int page;
    FlowPiece piece;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Each piece keeps its page index, so a piece moved to another page changes the comparison.
std::vector<Placed> Flatten(const std::vector<FlowPage>& pages)
{
    std::vector<Placed> placed;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const FlowPiece& piece : pages[p].pieces)
            placed.push_back({static_cast<int>(p), piece});
    }
    return placed;
}

TEST(FlowBlocks, TableRowsRunOverPagesWithTheHeadRepeated)
{
    // A title of 30, then a table with a head of 10 and 12 rows of 10, on pages of 100.
    const std::vector<FlowBlock> blocks = {{30, {}, 5}, {10, std::vector<double>(12, 10), 5}};
    // The sixth row would end at 105. Page 1 therefore repeats the head of 10 and takes the other
    // 7 rows, ending at 80.
    const std::vector<Placed> expected = {
        {0, {0, 0, 0, 0}},
        {0, {1, 35, 0, 5}}, // 35 + 10 + 5 x 10 = 95
        {1, {1, 0, 5, 7}},  // head again, 7 rows to 80
    };
    EXPECT_EQ(Flatten(flowBlocks(blocks, 100)), expected);
}

TEST(FlowBlocks, AHeadIsNeverLeftAtTheFootOfAPage)
{
    // After 85, a head of 10 would fit but not with its first row.
    const std::vector<FlowBlock> blocks = {{85, {}, 0}, {10, {10, 10}, 0}};
    // The whole table, head and both rows, moves to the top of page 1 instead of leaving its head
    // alone at 85.
    const std::vector<Placed> expected = {{0, {0, 0, 0, 0}}, {1, {1, 0, 0, 2}}};
    EXPECT_EQ(Flatten(flowBlocks(blocks, 100)), expected);
}

TEST(FlowBlocks, WholeBlocksMoveTogetherAndNewPageBlocksStartOne)
{
    const std::vector<FlowBlock> blocks = {{60, {}, 10},      // 0..60, space to 70
                                           {40, {}, 0},       // does not fit below: next page
                                           {10, {}, 0},       // fits under it
                                           {10, {}, 0, true}, // asks for its own page
                                           {20, {}, 0}};
    // Block 1 would reach 70 + 40 = 110, so it opens page 1, and block 2 follows it at 40. Block 3
    // opens page 2 even though it would fit, and block 4 sits under it at 10.
    const std::vector<Placed> expected = {{0, {0, 0, 0, 0}},
                                          {1, {1, 0, 0, 0}},
                                          {1, {2, 40, 0, 0}},
                                          {2, {3, 0, 0, 0}},
                                          {2, {4, 10, 0, 0}}};
    EXPECT_EQ(Flatten(flowBlocks(blocks, 100)), expected);
}

TEST(FlowBlocks, ARowTallerThanAPageGetsAPageOfItsOwn)
{
    const std::vector<FlowBlock> blocks = {{10, {20, 150, 20}, 0}};
    // Each row becomes a piece on a page of its own with the head repeated. The row of 150 is
    // still placed, although head and row together exceed the page.
    const std::vector<Placed> expected = {{0, {0, 0, 0, 1}}, {1, {0, 0, 1, 1}}, {2, {0, 0, 2, 1}}};
    EXPECT_EQ(Flatten(flowBlocks(blocks, 100)), expected);
}

TEST(FlowBlocks, ManyRowsOfMixedHeightsArePlacedOnceInOrderWithinThePage)
{
    // Row heights cycle through 8 to 20, so breaks fall at uneven places.
    std::vector<double> rows;
    for (int r = 0; r < 200; ++r)
        rows.push_back(8 + (r * 7) % 13);
    const std::vector<FlowBlock> blocks = {{50, {}, 4}, {12, rows, 4}, {12, rows, 4}, {30, {}, 0}};
    const double pageHeight = 270;
    const auto pages = flowBlocks(blocks, pageHeight);
    // Counts the rows placed so far for each block. Each piece must start exactly where the
    // previous piece of its block stopped, and blocks without rows stay at 0.
    std::vector<int> nextRow(blocks.size(), 0);
    for (const FlowPage& page : pages) {
        ASSERT_FALSE(page.pieces.empty());
        double previousBottom = 0;
        for (const FlowPiece& piece : page.pieces) {
            const FlowBlock& block = blocks[static_cast<std::size_t>(piece.block)];
            EXPECT_GE(piece.top, previousBottom);
            EXPECT_EQ(piece.firstRow, nextRow[static_cast<std::size_t>(piece.block)]);
            double bottom = piece.top + block.headHeight;
            for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r)
                bottom += block.rowHeights[static_cast<std::size_t>(r)];
            EXPECT_LE(bottom, pageHeight);
            if (!block.rowHeights.empty()) {
                EXPECT_GT(piece.rowCount, 0) << "a head alone";
            }
            nextRow[static_cast<std::size_t>(piece.block)] += piece.rowCount;
            previousBottom = bottom;
        }
    }
    EXPECT_EQ(nextRow, (std::vector<int>{0, 200, 200, 0}));
    EXPECT_EQ(pages.back().pieces.back().block, 3);
}

} // namespace
