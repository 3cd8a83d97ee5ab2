#include "ComVar.h"
#include "FileOp.h"
#include "Gb.h"
#include "TallyTable.h"

#include <gtest/gtest.h>

namespace {

TEST(TallyTable, StartsAsTwoByTwoAndKeepsTextsWhenResized)
{
    TallyTable table;
    EXPECT_EQ(table.ColCount(), 2);
    EXPECT_EQ(table.RowCount(), 2);
    table.SetCell(0, 0, "corner");
    table.SetCell(1, 1, "x");
    table.Resize(5, 4);
    EXPECT_EQ(table.Cell(0, 0), "corner");
    EXPECT_EQ(table.Cell(1, 1), "x");
    EXPECT_EQ(table.Cell(4, 3), "");
    table.Resize(1, 1);
    table.Resize(3, 3);
    EXPECT_EQ(table.Cell(0, 0), "corner");
    EXPECT_EQ(table.Cell(1, 1), "") << "a cell dropped by shrinking comes back empty";
    EXPECT_THROW(table.Cell(3, 0), std::out_of_range);
}

TEST(LayOutTallyTable, PutsNamesTotalAndMetricsInPlaceAndLeavesTheCorner)
{
    TallyTable table;
    table.SetCell(0, 0, std::string(kCornerText));
    table.Resize(6, 6);
    table.SetCell(2, 1, "stale count");
    table.SetCell(5, 5, "beyond the new table");
    const std::vector<std::string> candidates{Gb("张三"), Gb("李四"), Gb("王五")};
    const std::vector<std::string> options{Gb("优秀"), Gb("称职"), Gb("不称职")};

    LayOutTallyTable(table, candidates, options, 80, 20);

    EXPECT_EQ(table.DefaultColWidth(), 80);
    EXPECT_EQ(table.DefaultRowHeight(), 20);
    ASSERT_EQ(table.ColCount(), 5);
    ASSERT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.Cell(0, 0), Gb("统计表"));
    EXPECT_EQ(table.Cell(1, 0), Gb("优秀"));
    EXPECT_EQ(table.Cell(3, 0), Gb("不称职"));
    EXPECT_EQ(table.Cell(4, 0), Gb("合计"));
    EXPECT_EQ(table.Cell(0, 3), Gb("王五"));
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(table.Cell(c, r), "") << c << "," << r;
}

// A laid-out table for counting: N candidates by M options.
struct CountFixture : testing::Test
{
    void SetUp(int n, int m)
    {
        std::vector<std::string> candidates, options;
        for (int i = 1; i <= n; ++i)
            candidates.push_back("c" + std::to_string(i));
        for (int j = 1; j <= m; ++j)
            options.push_back("o" + std::to_string(j));
        table.SetCell(0, 0, std::string(kCornerText));
        LayOutTallyTable(table, candidates, options, 65, 35);
        doc.Table = &table;
    }
    // The count cells of one row, total last.
    std::vector<std::string> Row(int r) const
    {
        std::vector<std::string> cells;
        for (int c = 1; c < table.ColCount(); ++c)
            cells.push_back(table.Cell(c, r));
        return cells;
    }
    using Cells = std::vector<std::string>;

    TallyTable table;
    TSurveyDocument doc;
};

} // namespace

TEST_F(CountFixture, NoBallotsLeaveEveryCountEmpty)
{
    SetUp(2, 3);
    table.SetCell(1, 1, "9");
    table.SetCell(4, 2, "9");
    CountBallots(doc);
    EXPECT_EQ(Row(1), (Cells{"", "", "", ""}));
    EXPECT_EQ(Row(2), (Cells{"", "", "", ""}));
    EXPECT_EQ(table.Cell(0, 0), Gb("统计表"));
    EXPECT_EQ(table.Cell(0, 1), "c1");
    EXPECT_EQ(table.Cell(4, 0), Gb("合计"));
}

TEST_F(CountFixture, CountsEachMarkAndTotalsTheRow)
{
    SetUp(3, 3);
    doc.Ballots = {"1-2-0-0", "2-2-0-0", "3-1-0-0", "4-0-0-3"};
    CountBallots(doc);
    EXPECT_EQ(Row(1), (Cells{"1", "2", "", "3"}));
    EXPECT_EQ(Row(2), (Cells{"", "", "", ""})) << "an unmarked candidate shows no 0";
    EXPECT_EQ(Row(3), (Cells{"", "", "1", "1"}));
}

TEST_F(CountFixture, SkipsBallotsWithTheWrongFieldCountAndChoicesOutsideTheOptions)
{
    SetUp(2, 2);
    doc.Ballots = {"1-3-2",   // option 3 does not exist: only candidate 2 counts
                   "2-1",     // too few fields
                   "3-1-1-1", // too many fields
                   "4-00-1",  // another spelling of zero
                   "5--1-1-", // hyphen runs and ends add no field
                   "6-0-0"};
    CountBallots(doc);
    EXPECT_EQ(Row(1), (Cells{"1", "", "1"}));
    EXPECT_EQ(Row(2), (Cells{"2", "1", "3"}));
}

TEST_F(CountFixture, RecountingGivesTheSameTableAndChangesNoFlag)
{
    SetUp(2, 2);
    doc.Ballots = {"1-1-2", "2-2-2"};
    doc.Modified = true;
    doc.TallyStale = true;
    CountBallots(doc);
    CountBallots(doc);
    EXPECT_EQ(Row(1), (Cells{"1", "1", "2"}));
    EXPECT_EQ(Row(2), (Cells{"", "2", "2"}));
    EXPECT_TRUE(doc.Modified);
    EXPECT_TRUE(doc.TallyStale);
}

TEST_F(CountFixture, ChoiceThatIsNoNumberStopsWithTheRowsCountedSoFar)
{
    SetUp(2, 2);
    doc.Ballots = {"1-1-1", "2-2-abc", "3-1-1"};
    try {
        CountBallots(doc);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // Ballot 1 whole, and candidate 1 of ballot 2; nothing of ballot 3.
    EXPECT_EQ(Row(1), (Cells{"1", "1", "2"}));
    EXPECT_EQ(Row(2), (Cells{"1", "", "1"}));
}

TEST(ResetDocument, PreparesANewUnsavedSurveyAndLeavesNamesAndStaleFlag)
{
    TallyTable table;
    TSurveyDocument doc;
    doc.FileName = "/tmp/a.svy";
    doc.OpenPassword = "o";
    doc.ModifyPassword = "m";
    doc.ColWidth = 120;
    doc.RowHeight = 50;
    doc.Ballots = {"1-1"};
    doc.Candidates = {"c"};
    doc.Options = {"a", "b"};
    doc.TallyStale = true;
    doc.Table = &table;

    ResetDocument(doc);

    EXPECT_EQ(doc.FileName, "");
    EXPECT_EQ(doc.OpenPassword, "");
    EXPECT_EQ(doc.ModifyPassword, "");
    EXPECT_EQ(doc.ColWidth, 65);
    EXPECT_EQ(doc.RowHeight, 35);
    EXPECT_TRUE(doc.Ballots.empty());
    EXPECT_TRUE(doc.CanModify);
    EXPECT_TRUE(doc.Modified);
    EXPECT_TRUE(doc.TallyStale);
    EXPECT_EQ(doc.Candidates, std::vector<std::string>{"c"});
    EXPECT_EQ(doc.Options, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.Table, &table);
}

TEST(SurveyDocument, ProgramStartsWithNoDocument)
{
    const TSurveyDocument doc;
    EXPECT_FALSE(doc.CanModify);
    EXPECT_FALSE(doc.Modified);
    EXPECT_FALSE(doc.TallyStale);
    EXPECT_EQ(doc.ColWidth, 0);
    EXPECT_EQ(doc.RowHeight, 0);
    EXPECT_EQ(doc.Table, nullptr);
}
