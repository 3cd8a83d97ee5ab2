#include "Csv.h"
#include "Gb.h"
#include "TallyTable.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatCsv, WritesEveryCellWithACommaAndEveryLineWithCrLf)
{
    TallyTable table;
    table.SetCell(0, 0, std::string(kCornerText));
    LayOutTallyTable(table, {"X", "Y"}, {"A", "B"}, 65, 35);
    table.SetCell(1, 1, "2");
    table.SetCell(3, 1, "2");
    table.SetCell(2, 2, "1");
    table.SetCell(3, 2, "1");
    EXPECT_EQ(FormatCsv(table), Gb("统计表,A,B,合计,\r\nX,2,,2,\r\nY,,1,1,\r\n"));
}

TEST(FormatCsv, WritesTextsUnquotedAndFoldsCrLfIntoABlank)
{
    TallyTable table(3, 1);
    table.SetCell(0, 0, "a\r\nb");
    table.SetCell(1, 0, "say \"hi\", x");
    table.SetCell(2, 0, "lone\rcr\nlf\r");
    EXPECT_EQ(FormatCsv(table), "a b,say \"hi\", x,lone\rcr\nlf\r,\r\n");
}

TEST(FormatCsv, CrLfAcrossTwoCellsIsFoldedToo)
{
    TallyTable table(2, 1);
    table.SetCell(0, 0, "a\r");
    table.SetCell(1, 0, "\nb");
    EXPECT_EQ(FormatCsv(table), "a\r,\nb,\r\n") << "the comma stands between CR and LF";
    table.SetCell(0, 0, "a\r\n\r\n");
    EXPECT_EQ(FormatCsv(table), "a  ,\nb,\r\n");
}

} // namespace
