#include "Csv.h"

#include "Gb.h"
#include "TallyTable.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatCsv, WritesEveryCellWithACommaAndEveryLineWithCrLf)
{
    TallyTable table;
    table.setCell(0, 0, std::string(kCornerText));
    layOutTallyTable(table, {"X", "Y"}, {"A", "B"}, 65, 35);
    table.setCell(1, 1, "2");
    table.setCell(3, 1, "2");
    table.setCell(2, 2, "1");
    table.setCell(3, 2, "1");
    EXPECT_EQ(formatCsv(table), gb("统计表,A,B,合计,\r\nX,2,,2,\r\nY,,1,1,\r\n"));
}

TEST(FormatCsv, WritesTextsUnquotedAndFoldsCrLfIntoABlank)
{
    TallyTable table(3, 1);
    table.setCell(0, 0, "a\r\nb");
    table.setCell(1, 0, "say \"hi\", x");
    table.setCell(2, 0, "lone\rcr\nlf\r");
    EXPECT_EQ(formatCsv(table), "a b,say \"hi\", x,lone\rcr\nlf\r,\r\n");
}

TEST(FormatCsv, CrLfAcrossTwoCellsIsFoldedToo)
{
    TallyTable table(2, 1);
    table.setCell(0, 0, "a\r");
    table.setCell(1, 0, "\nb");
    EXPECT_EQ(formatCsv(table), "a\r,\nb,\r\n") << "the comma stands between CR and LF";
    table.setCell(0, 0, "a\r\n\r\n");
    EXPECT_EQ(formatCsv(table), "a  ,\nb,\r\n");
}

TEST(EncodeCsv, KeepsGb18030OrGivesUtf8BehindAByteOrderMark)
{
    const std::string text = gb("统计表,优秀,合计,\r\n张三,2,2,\r\n");
    EXPECT_EQ(encodeCsv(text, CsvEncoding::Gb18030), text);
    EXPECT_EQ(encodeCsv(text, CsvEncoding::Utf8WithBom),
              "\xEF\xBB\xBF统计表,优秀,合计,\r\n张三,2,2,\r\n");
    EXPECT_EQ(encodeCsv("", CsvEncoding::Utf8WithBom), "\xEF\xBB\xBF");
}

} // namespace
