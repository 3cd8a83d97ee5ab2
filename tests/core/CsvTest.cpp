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

// Each cell as a spreadsheet must read it: a comma, a quote or a line break quoted, a formula's
// first character kept as text, a CR LF folded into a blank; the rest untouched, GB18030
// included.
TEST(FormatCsv, QuotesOnlyCellsThatNeedIt)
{
    const struct
    {
        const char* name;
        std::string cell;
        std::string written;
    } cases[] = {
        {"plain", "x1 2", "x1 2"},
        {"Chinese and a share", gb("张三（40.0%）"), gb("张三（40.0%）")},
        {"a comma", gb("张三,副处长"), gb("\"张三,副处长\"")},
        {"quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a lone CR and LF", "lone\rcr\nlf", "\"lone\rcr\nlf\""},
        {"CR LF folded", "a\r\nb", "a b"},
        {"a formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"plus", "+1", "\"'+1\""},
        {"minus", "-1", "\"'-1\""},
        {"at", "@SUM(A1)", "\"'@SUM(A1)\""},
        {"an equals sign later", "a=b", "a=b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TallyTable table(2, 1);
        table.setCell(0, 0, c.cell);
        table.setCell(1, 0, "2");
        EXPECT_EQ(formatCsv(table), c.written + ",2,\r\n");
    }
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
