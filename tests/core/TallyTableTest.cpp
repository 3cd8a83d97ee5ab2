/*
 * Checks the grid that counting fills: TallyTable's size and cell texts, layOutTallyTable putting
 * names along its edges, countBallots writing counts from a SurveyDocument's ballot records, and
 * the document states left by resetDocument and by construction. Cells are addressed as (column,
 * row); CountFixture lays out a table of named candidates and options for the counting tests.
 */
#include "TallyTable.h"

#include "Counting.h"
#include "Errors.h"
#include "FileIo.h"
#include "Gb.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"

#include <gtest/gtest.h>

namespace {

TEST(TallyTable, StartsAsTwoByTwoAndKeepsTextsWhenResized)
{
    TallyTable table;
    EXPECT_EQ(table.colCount(), 2);
    EXPECT_EQ(table.rowCount(), 2);
    table.setCell(0, 0, "corner");
    table.setCell(1, 1, "x");
    // resize takes columns, then rows; cells inside the old size keep their text.
    table.resize(5, 4);
    EXPECT_EQ(table.cell(0, 0), "corner");
    EXPECT_EQ(table.cell(1, 1), "x");
    EXPECT_EQ(table.cell(4, 3), "");
    // Shrinking to 1x1 drops every cell but the corner, so growing again brings them back empty.
    table.resize(1, 1);
    table.resize(3, 3);
    EXPECT_EQ(table.cell(0, 0), "corner");
    EXPECT_EQ(table.cell(1, 1), "") << "a cell dropped by shrinking comes back empty";
    EXPECT_THROW(table.cell(3, 0), std::out_of_range);
}

TEST(LayOutTallyTable, PutsNamesTotalAndMetricsInPlaceAndLeavesTheCorner)
{
    TallyTable table;
    table.setCell(0, 0, std::string(kCornerText));
    table.resize(6, 6);
    table.setCell(2, 1, "stale count");
    table.setCell(5, 5, "beyond the new table");
    const std::vector<std::string> candidates{gb("张三"), gb("李四"), gb("王五")};
    const std::vector<std::string> options{gb("优秀"), gb("称职"), gb("不称职")};

    // Options go across columns 1..3 with 合计 in column 4 and candidates down rows 1..3, giving 5
    // columns by 4 rows; the 6x6 table shrinks and any count left inside is cleared.
    layOutTallyTable(table, candidates, options, 80, 20);

    EXPECT_EQ(table.defaultColWidth(), 80);
    EXPECT_EQ(table.defaultRowHeight(), 20);
    ASSERT_EQ(table.colCount(), 5);
    ASSERT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.cell(0, 0), gb("统计表"));
    EXPECT_EQ(table.cell(1, 0), gb("优秀"));
    EXPECT_EQ(table.cell(3, 0), gb("不称职"));
    EXPECT_EQ(table.cell(4, 0), gb("合计"));
    EXPECT_EQ(table.cell(0, 3), gb("王五"));
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(table.cell(c, r), "") << c << "," << r;
}

// A laid-out table for counting: N candidates by M options.
struct CountFixture : testing::Test
{
    // Its parameters keep it from overriding testing::Test::SetUp, so gtest never calls it; each
    // test calls it first with its own sizes.
    void SetUp(int n, int m)
    {
        std::vector<std::string> candidates, options;
        for (int i = 1; i <= n; ++i)
            candidates.push_back("c" + std::to_string(i));
        for (int j = 1; j <= m; ++j)
            options.push_back("o" + std::to_string(j));
        table.setCell(0, 0, std::string(kCornerText));
        layOutTallyTable(table, candidates, options, 65, 35);
    }
    // The count cells of one row, total last.
    std::vector<std::string> row(int r) const
    {
        std::vector<std::string> cells;
        for (int c = 1; c < table.colCount(); ++c)
            cells.push_back(table.cell(c, r));
        return cells;
    }
    using Cells = std::vector<std::string>;

    TallyTable table;
    SurveyDocument doc;
};

} // namespace

TEST_F(CountFixture, NoBallotsLeaveEveryCountEmpty)
{
    SetUp(2, 3);
    table.setCell(1, 1, "9");
    table.setCell(4, 2, "9");
    countBallots(doc, table);
    EXPECT_EQ(row(1), (Cells{"", "", "", ""}));
    EXPECT_EQ(row(2), (Cells{"", "", "", ""}));
    EXPECT_EQ(table.cell(0, 0), gb("统计表"));
    EXPECT_EQ(table.cell(0, 1), "c1");
    EXPECT_EQ(table.cell(4, 0), gb("合计"));
}

TEST_F(CountFixture, CountsEachMarkAndTotalsTheRow)
{
    SetUp(3, 3);
    // Each record is a number, then one choice a candidate: c1 gets o2 twice and o1 once, and c3
    // gets o3 once.
    doc.ballots = {"1-2-0-0", "2-2-0-0", "3-1-0-0", "4-0-0-3"};
    countBallots(doc, table);
    EXPECT_EQ(row(1), (Cells{"1", "2", "", "3"}));
    EXPECT_EQ(row(2), (Cells{"", "", "", ""})) << "an unmarked candidate shows no 0";
    EXPECT_EQ(row(3), (Cells{"", "", "1", "1"}));
}

TEST_F(CountFixture, SkipsBallotsWithTheWrongFieldCountAndChoicesOutsideTheOptions)
{
    SetUp(2, 2);
    doc.ballots = {"1-3-2",   // option 3 does not exist: only candidate 2 counts
                   "2-1",     // too few fields
                   "3-1-1-1", // too many fields
                   "4-00-1",  // another spelling of zero
                   "5--1-1-", // hyphen runs and ends add no field
                   "6-0-0"};
    countBallots(doc, table);
    // c1's only counted mark is o1 on ballot 5; c2 gets o1 on ballots 4 and 5 and o2 on ballot 1.
    EXPECT_EQ(row(1), (Cells{"1", "", "1"}));
    EXPECT_EQ(row(2), (Cells{"2", "1", "3"}));
}

TEST_F(CountFixture, RecountingGivesTheSameTableAndChangesNoFlag)
{
    SetUp(2, 2);
    doc.ballots = {"1-1-2", "2-2-2"};
    doc.modified = true;
    doc.tallyStale = true;
    // Counting twice gives the same cells, so each count starts from cleared cells instead of
    // adding to the last.
    countBallots(doc, table);
    countBallots(doc, table);
    EXPECT_EQ(row(1), (Cells{"1", "1", "2"}));
    EXPECT_EQ(row(2), (Cells{"", "2", "2"}));
    // countBallots only writes the table; it neither sets nor clears the document's flags.
    EXPECT_TRUE(doc.modified);
    EXPECT_TRUE(doc.tallyStale);
}

TEST_F(CountFixture, ChoiceThatIsNoNumberStopsWithTheRowsCountedSoFar)
{
    SetUp(2, 2);
    doc.ballots = {"1-1-1", "2-2-abc", "3-1-1"};
    try {
        // The ConvertError comes mid-ballot, and the cells, totals included, keep what was counted
        // up to that field.
        countBallots(doc, table);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // Ballot 1 whole, and candidate 1 of ballot 2; nothing of ballot 3.
    EXPECT_EQ(row(1), (Cells{"1", "1", "2"}));
    EXPECT_EQ(row(2), (Cells{"1", "", "1"}));
}

TEST(ResetDocument, PreparesANewUnsavedSurveyAndLeavesNamesAndStaleFlag)
{
    SurveyDocument doc;
    doc.fileName = "/tmp/a.svy";
    doc.openPassword = "o";
    doc.modifyPassword = "m";
    doc.colWidth = 120;
    doc.rowHeight = 50;
    doc.ballots = {"1-1"};
    doc.candidates = {"c"};
    doc.options = {"a", "b"};
    doc.tallyStale = true;

    // After reset there is no file or password, cells default to 65 by 35, there are no ballots,
    // and the document is editable and marked modified, while names and the stale flag stay as
    // they were.
    resetDocument(doc);

    EXPECT_EQ(doc.fileName, "");
    EXPECT_EQ(doc.openPassword, "");
    EXPECT_EQ(doc.modifyPassword, "");
    EXPECT_EQ(doc.colWidth, 65);
    EXPECT_EQ(doc.rowHeight, 35);
    EXPECT_TRUE(doc.ballots.empty());
    EXPECT_TRUE(doc.canModify);
    EXPECT_TRUE(doc.modified);
    EXPECT_TRUE(doc.tallyStale);
    EXPECT_EQ(doc.candidates, std::vector<std::string>{"c"});
    EXPECT_EQ(doc.options, (std::vector<std::string>{"a", "b"}));
}

TEST(SurveyDocument, ProgramStartsWithNoDocument)
{
    // A document never reset has no edit rights and zero cell sizes, unlike one that resetDocument
    // has prepared.
    const SurveyDocument doc;
    EXPECT_FALSE(doc.canModify);
    EXPECT_FALSE(doc.modified);
    EXPECT_FALSE(doc.tallyStale);
    EXPECT_EQ(doc.colWidth, 0);
    EXPECT_EQ(doc.rowHeight, 0);
}
