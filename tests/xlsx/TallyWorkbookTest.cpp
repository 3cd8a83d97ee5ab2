// The workbook is read back by unzipping its XML parts and looking at the cells.

#include "TallyWorkbook.h"

#include "../core/Gb.h"
#include "../core/TempDir.h"
#include "DurableWrite.h"
#include "Errors.h"
#include "FileIo.h"
#include "RunProgram.h"
#include "TallyReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>

namespace {

// Streams one member of the zip to stdout through unzip -p. A nonzero exit is recorded as a
// failure but the output is still returned, possibly empty, so the caller's later lookups fail
// rather than the test stopping here.
std::string Part(const std::string& path, const std::string& member)
{
    const ProgramResult result = runProgram(UNZIP, {"-p", path, member});
    EXPECT_EQ(result.code, 0) << member << ": " << result.err;
    return result.out;
}

// "&amp;" comes last, so "&amp;lt;" is read as "&lt;" and not as "<"; each replacement restarts
// the search from the start of the text.
std::string Unescape(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, ch] : entities) {
        for (std::size_t pos; (pos = text.find(entity)) != std::string::npos;)
            text.replace(pos, std::strlen(entity), ch);
    }
    return text;
}

// Requiring the start or whitespace before the name stops a short name such as "Id" from matching
// the tail of "fontId=". The result is empty when the attribute is absent and is not unescaped.
std::string Attribute(const std::string& attributes, const std::string& name)
{
    std::smatch match;
    const std::regex pattern("(^|\\s)" + name + "=\"([^\"]*)\"");
    return std::regex_search(attributes, match, pattern) ? match[2].str() : std::string();
}

struct Cell
{
    std::string type;  // "s" for a shared string, empty for a number
    std::string value; // the text, or the number as written
    // Taken from the bold flag of the font behind the cell's style.
    bool bold = false;
    // The custom format code of the cell's style, empty when the style has none or uses a built-in
    // format id.
    std::string numberFormat;
    // Set when the cell contains any element starting with "<f", attributes included.
    bool formula = false;
};

// The cells of one sheet of the workbook, by reference ("A1").
class Workbook
{
public:
    // The constructor reads the shared strings, number formats, fonts and cellXfs once, so each
    // Sheet call only needs the sheet XML. Shared strings are kept in <si> order, which is the
    // index a cell's <v> refers to, and every <t> run inside one item is joined, so rich text
    // reads as one string.
    explicit Workbook(const std::string& path) : path_(path)
    {
        const std::string shared = Part(path, "xl/sharedStrings.xml");
        const std::regex item("<si>(.*?)</si>");
        const std::regex text("<t[^>]*>([^<]*)</t>");
        for (std::sregex_iterator it(shared.begin(), shared.end(), item), end; it != end; ++it) {
            std::string joined;
            const std::string si = (*it)[1].str();
            for (std::sregex_iterator t(si.begin(), si.end(), text); t != end; ++t)
                joined += Unescape((*t)[1].str());
            strings_.push_back(joined);
        }
        const std::string styles = Part(path, "xl/styles.xml");
        std::map<std::string, std::string> formats;
        const std::regex numFmt("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"");
        for (std::sregex_iterator it(styles.begin(), styles.end(), numFmt), end; it != end; ++it)
            formats[(*it)[1].str()] = Unescape((*it)[2].str());
        // Restricting the search to <fonts> and <cellXfs> keeps other elements from shifting the
        // indexes; "<cellStyleXfs" does not start with "<cellXfs".
        const std::string fonts = Section(styles, "fonts");
        // An empty <font/> still takes an index and counts as not bold, which keeps positions
        // aligned with fontId.
        const std::regex font("<font>(.*?)</font>|<font/>");
        std::vector<bool> boldFonts;
        for (std::sregex_iterator it(fonts.begin(), fonts.end(), font), end; it != end; ++it)
            boldFonts.push_back((*it)[1].str().find("<b/>") != std::string::npos);
        const std::string xfs = Section(styles, "cellXfs");
        const std::regex xf("<xf ([^>]*?)/?>");
        for (std::sregex_iterator it(xfs.begin(), xfs.end(), xf), end; it != end; ++it) {
            const std::string attributes = (*it)[1].str();
            // std::stoul throws on an empty string, so every xf must carry a fontId.
            const auto fontId =
                static_cast<std::size_t>(std::stoul(Attribute(attributes, "fontId")));
            const std::string numFmtId = Attribute(attributes, "numFmtId");
            // A fontId past the font list counts as not bold, and a built-in numFmtId with no
            // <numFmt> entry gives an empty format.
            styles_.push_back({fontId < boldFonts.size() && boldFonts[fontId],
                               formats.count(numFmtId) ? formats[numFmtId] : ""});
        }
    }

    std::map<std::string, Cell> Sheet(int number) const
    {
        const std::string xml =
            Part(path_, "xl/worksheets/sheet" + std::to_string(number) + ".xml");
        // This searches the whole sheet for a bare "<f>" only, while the per-cell flag below also
        // catches "<f" with attributes.
        EXPECT_EQ(xml.find("<f>"), std::string::npos) << "no formulas";
        std::map<std::string, Cell> cells;
        // Group 3 is empty for a self-closing cell, so such a cell has no value and no formula.
        const std::regex cell("<c ([^>]*?)(/>|>(.*?)</c>)");
        const std::regex value("<v>([^<]*)</v>");
        for (std::sregex_iterator it(xml.begin(), xml.end(), cell), end; it != end; ++it) {
            const std::string attributes = (*it)[1].str();
            const std::string inner = (*it)[3].str();
            Cell c;
            c.type = Attribute(attributes, "t");
            c.formula = inner.find("<f") != std::string::npos;
            std::smatch v;
            if (std::regex_search(inner, v, value))
                c.value = c.type == "s" ? strings_.at(std::stoul(v[1].str())) : v[1].str();
            const std::string s = Attribute(attributes, "s");
            if (!s.empty()) {
                c.bold = styles_.at(std::stoul(s)).bold;
                c.numberFormat = styles_.at(std::stoul(s)).format;
            }
            // A std::map orders references as text, so "A10" sorts before "A2".
            cells[Attribute(attributes, "r")] = c;
        }
        return cells;
    }

private:
    // Returns the text from the opening tag up to the closing tag. If either tag is missing it
    // returns an empty string, which leaves that table empty.
    static std::string Section(const std::string& xml, const std::string& tag)
    {
        const auto start = xml.find("<" + tag);
        const auto stop = xml.find("</" + tag + ">");
        return start == std::string::npos || stop == std::string::npos
                   ? std::string()
                   : xml.substr(start, stop - start);
    }

    struct Style
    {
        bool bold;
        std::string format;
    };
    std::string path_;
    std::vector<std::string> strings_;
    // Indexed by cellXfs position, which is what a cell's s attribute counts.
    std::vector<Style> styles_;
};

// Each ballot holds one mark per candidate, 0 for none. For 张三 the marks are 1, 1, 2, 0, 0, giving
// 优秀 2, 良好 1 and 2 unmarked. The second and third names check that formula-like text and markup
// are stored as plain escaped strings.
TallyReport Sample()
{
    // 张三: 优秀 2, 良好 1, no mark on 2 of 5; "=SUM(A1:A2)": 良好 3; "<b>&": nothing.
    const std::vector<ReportBallot> ballots = {
        {1, {1, 2, 0}}, {2, {1, 2, 0}}, {3, {2, 2, 0}}, {4, {0, 0, 0}}, {5, {0, 0, 0}}};
    return makeTallyReport({gb("张三"), "=SUM(A1:A2)", "<b>&"}, {gb("优秀"), gb("良好")}, ballots,
                           {});
}

TEST(TallyWorkbook, CountsSheetHasBoldHeadingsTextNamesAndNumbers)
{
    TempDir dir;
    const std::string path = dir / "result.xlsx";
    writeTallyWorkbook(Sample(), path);
    const Workbook workbook(path);
    const auto cells = workbook.Sheet(1);

    struct Expected
    {
        const char* ref;
        const char* type;
        const char* value;
        bool bold;
    };
    const Expected expected[] = {
        {"A1", "s", "统计表", true}, {"B1", "s", "优秀", true}, {"C1", "s", "良好", true},
        {"D1", "s", "合计", true},   {"A2", "s", "张三", true}, {"B2", "", "2", false},
        {"C2", "", "1", false},      {"D2", "", "3", false},    {"A3", "s", "=SUM(A1:A2)", true},
        {"B3", "", "0", false},      {"C3", "", "3", false},    {"A4", "s", "<b>&", true},
        {"D4", "", "0", false},
    };
    for (const Expected& e : expected) {
        ASSERT_TRUE(cells.count(e.ref)) << e.ref;
        const Cell& cell = cells.at(e.ref);
        EXPECT_EQ(cell.type, e.type) << e.ref;
        EXPECT_EQ(cell.value, e.value) << e.ref;
        EXPECT_EQ(cell.bold, e.bold) << e.ref;
        EXPECT_FALSE(cell.formula) << e.ref;
    }
    // 16 = four columns times four rows (a heading and three candidates), so the sheet has nothing
    // outside the table.
    EXPECT_EQ(cells.size(), 16u);

    const std::string sheets = Part(path, "xl/workbook.xml");
    EXPECT_NE(sheets.find("name=\"统计表\""), std::string::npos);
    EXPECT_NE(sheets.find("name=\"比率\""), std::string::npos);
}

TEST(TallyWorkbook, SharesSheetHoldsTheReportsRatesAsPercentages)
{
    TempDir dir;
    const std::string path = dir / "result.xlsx";
    writeTallyWorkbook(Sample(), path);
    const auto cells = Workbook(path).Sheet(2);

    EXPECT_EQ(cells.at("A1").value, "比率");
    EXPECT_EQ(cells.at("D1").value, "未选");
    EXPECT_EQ(cells.at("E1").value, "合计");
    EXPECT_TRUE(cells.at("E1").bold);
    EXPECT_EQ(cells.at("A3").value, "=SUM(A1:A2)");
    EXPECT_EQ(cells.at("A3").type, "s");
    const std::pair<const char*, double> shares[] = {
        {"B2", 0.4}, {"C2", 0.2}, {"D2", 0.4}, {"E2", 0.6}, {"B3", 0}, {"C3", 0.6}, {"D4", 1}};
    for (const auto& [ref, share] : shares) {
        EXPECT_DOUBLE_EQ(std::stod(cells.at(ref).value), share) << ref;
        EXPECT_EQ(cells.at(ref).numberFormat, "0.0%") << ref;
    }
    EXPECT_EQ(cells.at("A6").value, "选票数");
    // B6 follows three candidate rows and a blank row.
    EXPECT_EQ(cells.at("B6").value, "5");
}

// With a quota the workbook says what the report says: the table of every ballot, the valid
// ballots, their shares, the rates, scores and verdicts, and the invalid ballots by number.
TEST(TallyWorkbook, SheetsAgreeWithTheReportUnderAQuota)
{
    // Ballot 2 gives 优秀 to both candidates, over the quota of one: invalid.
    const std::vector<ReportBallot> ballots = {{1, {1, 2}}, {2, {1, 1}}, {3, {2, 1}}, {4, {1, 2}}};
    const std::vector<std::string> options = {gb("优秀"), gb("良好")};
    ReportSettings settings;
    settings.quotas = {{0, 1}};
    settings.weights = {1, 0.5};
    settings.rates = {*parseRate(gb("好评率=优秀+良好"), options)};
    settings.rules = {*parseRule(gb("优秀<1/2:待改进"), options, settings.rates)};
    TempDir dir;
    const std::string path = dir / "quota.xlsx";
    writeTallyWorkbook(makeTallyReport({gb("张三"), gb("李四")}, options, ballots, settings), path);
    const Workbook workbook(path);
    const std::string sheets = Part(path, "xl/workbook.xml");
    for (const char* name : {"统计表", "有效票", "比率", "得分与结论", "废票"})
        EXPECT_NE(sheets.find(std::string("name=\"") + name + "\""), std::string::npos) << name;

    const auto all = workbook.Sheet(1);
    EXPECT_EQ(all.at("B2").value, "3") << "every ballot: 张三 优秀 on 1, 2 and 4";
    const auto valid = workbook.Sheet(2);
    // Scans column A from row 1 for one of the three corner headings and reads row offsets from
    // there, so the sheet must contain one of them.
    const auto at = [](const auto& cells, const std::string& column, std::size_t row) {
        // The table starts below the settings: find its heading row by its corner.
        std::size_t top = 1;
        while (!cells.count("A" + std::to_string(top)) ||
               (cells.at("A" + std::to_string(top)).value != "有效票" &&
                cells.at("A" + std::to_string(top)).value != "候选人" &&
                cells.at("A" + std::to_string(top)).value != "废票编号"))
            ++top;
        return cells.at(column + std::to_string(top + row)).value;
    };
    EXPECT_EQ(at(valid, "B", 1), "2") << "valid ballots: 张三 优秀 on 1 and 4";
    EXPECT_EQ(at(valid, "C", 2), "2");
    const auto shares = workbook.Sheet(3);
    // The valid ballots are 1, 3 and 4, and 张三 has 优秀 on 1 and 4: 2 of 3.
    EXPECT_DOUBLE_EQ(std::stod(shares.at("B2").value), 2.0 / 3);
    EXPECT_EQ(shares.at("A5").value, "有效票数");
    // Ballot 2 is left out of this count.
    EXPECT_EQ(shares.at("B5").value, "3");
    const auto decisions = workbook.Sheet(4);
    EXPECT_EQ(at(decisions, "A", 0), "候选人");
    EXPECT_DOUBLE_EQ(std::stod(at(decisions, "B", 1)), 1.0);  // 好评率 of 张三
    EXPECT_DOUBLE_EQ(std::stod(at(decisions, "C", 1)), 83.3); // (2 + 0.5) / 3 x 100
    EXPECT_EQ(at(decisions, "E", 2), "待改进");               // 李四: 优秀 1 of 3
    const auto invalid = workbook.Sheet(5);
    EXPECT_EQ(at(invalid, "A", 1), "2");
}

TEST(TallyWorkbook, NoBallotsLeaveTheSharesEmpty)
{
    TempDir dir;
    const std::string path = dir / "empty.xlsx";
    writeTallyWorkbook(makeTallyReport({"A"}, {"x", "y"}, {}, {}), path);
    const Workbook workbook(path);
    EXPECT_EQ(workbook.Sheet(1).at("B2").value, "0");
    const auto shares = workbook.Sheet(2);
    // With no ballots no share cells are written. B4 is the ballot count here because only one
    // candidate row precedes it.
    EXPECT_EQ(shares.count("B2"), 0u);
    EXPECT_EQ(shares.at("B4").value, "0");
}

TEST(TallyWorkbook, AFileThatCannotBeWrittenRaisesAndLeavesTheOldOne)
{
    TempDir dir;
    // Writing into a directory that does not exist raises FileError.
    EXPECT_THROW(writeTallyWorkbook(Sample(), dir / "missing/result.xlsx"), FileError);

    const std::string path = dir / "kept.xlsx";
    std::ofstream(path) << "old";
    // Injects an ENOSPC failure into the durable write. It is cleared right after the throw so
    // later tests write normally.
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{100, ENOSPC});
    EXPECT_THROW(writeTallyWorkbook(Sample(), path), FileError);
    DurableWriteTesting::setWriteFault(std::nullopt);
    // Only the old file is left: no temporary file remains and its contents are untouched.
    EXPECT_EQ(dir.listing(), "kept.xlsx");
    EXPECT_EQ(readWholeFile(path), "old");
}

} // namespace
