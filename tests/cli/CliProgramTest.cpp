// Runs the built tallyvox-cli as a user would and checks its exit codes, its output and the files
// it writes. Survey fixtures are written here line by line with the cipher, not by our writer.

#include "Charset.h"
#include "Des.h"
#include "RecheckPlan.h"
#include "ReportRules.h"
#include "RunProgram.h"
#include "SurveyDocument.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using Result = ProgramResult;

std::string readFile(const fs::path& path)
{
    // Reads the whole file as raw bytes, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    // Writes the bytes exactly as given and replaces any earlier content; the temporary stream is
    // flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh temporary directory, which is removed with everything in it afterwards,
// so files written by one test never meet another.
class CliProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the
        // directory, which is why it is handed the string's own buffer; a null return makes the
        // ASSERT stop SetUp before dir_ is set.
        std::string pattern = (fs::temp_directory_path() / "tallyvox-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The path of name inside the test's directory, as a string ready for the command line.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the program with its standard output going to outPath (default: captured in out).
    Result run(const std::vector<std::string>& args, const std::string& outPath = {}) const
    {
        return runProgram(TALLYVOX_CLI, args, outPath);
    }

    // A survey file written by hand: plaintext lines in UTF-8, lines 1 and 2 enciphered with the
    // empty key and the others with the document key.
    std::string writeSurvey(const std::string& name, const Lines& plain, const std::string& key)
    {
        std::string bytes;
        // Each line, and the key too, is converted from UTF-8 to GB18030 before enciphering.
        // Indexes 1 and 2 are the lines that header fills with the open and modify passwords, and
        // they go under the empty key.
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const std::string line = utf8ToGb18030(plain[i]);
            bytes += encipherLine(line, i == 1 || i == 2 ? "" : utf8ToGb18030(key));
            // Each enciphered line ends in CRLF, which readSurvey checks for.
            bytes += "\r\n";
        }
        writeFile(path(name), bytes);
        return path(name);
    }

    // The plaintext of every line of a survey file, in UTF-8.
    Lines readSurvey(const std::string& path, const std::string& key) const
    {
        Lines plain;
        std::istringstream in(readFile(path));
        std::string line;
        // Splits on LF and expects a CR before each; once the CR is dropped, every line is
        // deciphered with the same choice of key that writeSurvey uses and turned back into UTF-8,
        // so a file written by writeSurvey reads back as the lines it was written from.
        for (std::size_t i = 0; std::getline(in, line); ++i) {
            EXPECT_TRUE(line.ends_with('\r'));
            line.pop_back();
            plain.push_back(
                gb18030ToUtf8(decipherLine(line, i == 1 || i == 2 ? "" : utf8ToGb18030(key))));
        }
        return plain;
    }

    // The test's temporary directory, set in SetUp.
    fs::path dir_;
};

Lines header(const std::string& open, const std::string& modify)
{
    return {"#0KxDireVoruvudFile", "#1" + open,           "#2" + modify, "#380", "#430",
            "#5-张三-李四-王五",   "#6-优秀-称职-不称职", "#7",          "#8",   "#9"};
}

// Ballot lines go after the header, so the first ballot is at index 10.
Lines withBallots(Lines lines, const Lines& ballots)
{
    lines.insert(lines.end(), ballots.begin(), ballots.end());
    return lines;
}

// Two ballots and one with a field too many, which counting skips.
const Lines kBallots = {"1-1-2-0", "2-3-1-1", "3-1-1-1-1"};

// A ballot line holds its number, then one choice per candidate: the place of an option counted
// from 1, or 0 for none. "1-1-2-0" gives 张三 优秀 and 李四 称职, so with "2-3-1-1" 张三 has 优秀 1 and 不称职 1,
// total 2. The ballot count is 3 because it counts every ballot line, while the table leaves out
// the line with too many fields; a zero cell stays blank.
TEST_F(CliProgram, ShowPrintsTheFactsAndTheCountedTable)
{
    const std::string file = writeSurvey("a.svy", withBallots(header("", ""), kBallots), "");
    const Result r = run({"show", file});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "文件：" + file +
                         "\n"
                         "权限：可修改\n"
                         "选票数：3\n"
                         "列宽：80\n"
                         "行高：30\n"
                         "\n"
                         "统计表  优秀  称职  不称职  合计\n"
                         "张三       1             1     2\n"
                         "李四       1     1             2\n"
                         "王五       1                   1\n");

    // Output that cannot be written is a failure, not a success.
    if (fs::exists("/dev/full")) {
        // Every write to /dev/full fails for lack of space, so show must notice the failed output
        // and exit 4 with a message instead of 0.
        const Result full = run({"show", file}, "/dev/full");
        EXPECT_EQ(full.code, 4);
        EXPECT_NE(full.err, "");
    }
}

// The candidate names carry a title-setting sequence ended by BEL and an erase-screen sequence.
// Neither ESC nor BEL may reach standard output; each appears as '?' in its name's row.
TEST_F(CliProgram, ShowKeepsControlCharactersOfAFileOffTheTerminal)
{
    Lines lines = header("", "");
    lines[5] = "#5-\x1B]0;x\a-\x1B[2J";
    const std::string file = writeSurvey("c.svy", lines, "");
    const Result r = run({"show", file});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    EXPECT_NE(r.out.find("?]0;x?\n?[2J\n"), std::string::npos) << r.out;
}

TEST_F(CliProgram, ExportWritesTheTableAsTheWindowDoes)
{
    const std::string file = writeSurvey("a.svy", withBallots(header("", ""), kBallots), "");
    const std::string csv = path("out.csv");
    // The CSV is in GB18030 with CRLF line ends, has a comma after every cell, the last one
    // included, and leaves an empty cell for each zero.
    ASSERT_EQ(run({"export", file, csv}).code, 0);
    const std::string expected = utf8ToGb18030("统计表,优秀,称职,不称职,合计,\r\n"
                                               "张三,1,,1,2,\r\n"
                                               "李四,1,1,,2,\r\n"
                                               "王五,1,,,1,\r\n");
    EXPECT_EQ(readFile(csv), expected);

    // An existing file is kept unless --force is given.
    writeFile(csv, "keep");
    // An existing output file makes export exit 1 with a message naming --force, and the file
    // keeps its content; --force may also come before the positionals.
    const Result refused = run({"export", file, csv});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos);
    EXPECT_EQ(readFile(csv), "keep");
    EXPECT_EQ(run({"export", "--force", file, csv}).code, 0);
    EXPECT_EQ(readFile(csv), expected);
}

TEST_F(CliProgram, ExportChoosesTheEncodingOrAWorkbookByTheName)
{
    const std::string file = writeSurvey("a.svy", withBallots(header("", ""), kBallots), "");
    const std::string csv = path("utf8.csv");
    // With utf-8 the CSV starts with a UTF-8 byte order mark. gb18030 gives the same text in
    // GB18030 without the mark, which is why three bytes are cut off before converting for the
    // comparison.
    ASSERT_EQ(run({"export", file, csv, "--encoding", "utf-8"}).code, 0);
    EXPECT_EQ(readFile(csv), "\xEF\xBB\xBF统计表,优秀,称职,不称职,合计,\r\n"
                             "张三,1,,1,2,\r\n"
                             "李四,1,1,,2,\r\n"
                             "王五,1,,,1,\r\n");
    ASSERT_EQ(run({"export", file, path("gb.csv"), "--encoding=gb18030"}).code, 0);
    EXPECT_EQ(readFile(path("gb.csv")), utf8ToGb18030(readFile(csv).substr(3)));

    // The extension is matched regardless of case, so ".XLSX" still gives a workbook.
    const std::string xlsx = path("table.XLSX");
    const Result book = run({"export", file, xlsx});
    ASSERT_EQ(book.code, 0) << book.err;
    // unzip -p prints one member of the workbook to standard output. In the sheet, counts are
    // numeric cells, and a zero is written as 0 instead of being left empty as in the CSV.
    const std::string sheet = runProgram(UNZIP, {"-p", xlsx, "xl/worksheets/sheet1.xml"}).out;
    // 张三: 优秀 1, 称职 0, 不称职 1, 合计 2, as numbers
    EXPECT_NE(sheet.find("<c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>0</v></c>"), std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("<c r=\"E2\"><v>2</v></c>"), std::string::npos);

    // An unknown encoding, and any encoding given with a workbook, are refused with exit 1 and a
    // message naming --encoding; neither output file is created.
    for (const Lines& bad : {Lines{"export", file, path("x.csv"), "--encoding", "latin1"},
                             Lines{"export", file, path("x.xlsx"), "--encoding", "utf-8"}}) {
        const Result r = run(bad);
        EXPECT_EQ(r.code, 1) << bad.back();
        EXPECT_NE(r.err.find("--encoding"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(path("x.csv")));
    EXPECT_FALSE(fs::exists(path("x.xlsx")));
}

// Runs with no display and no Qt platform chosen, as from a plain terminal or a script.
class NoDisplay
{
public:
    NoDisplay()
    {
        // Each variable that was set is saved before it is unset, so the destructor restores
        // exactly the earlier values, and one that was not set stays unset.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }
    ~NoDisplay()
    {
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Names and earlier values of the variables that were set.
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(CliProgram, ReportWritesAPdfWithTheFiguresAndRules)
{
#ifndef TALLYVOX_CLI_PAPER
    // GTEST_SKIP returns from the test, so nothing below runs in a build without
    // TALLYVOX_CLI_PAPER.
    GTEST_SKIP() << "built without Qt: no tallyvox-cli-paper";
#endif
    // Ballot 3 gives 优秀 to three candidates and breaks the quota of two.
    const std::string file = writeSurvey(
        "评优.svy", withBallots(header("", ""), {"1-1-2-0", "2-3-1-1", "3-1-1-1", "4-2-2-3"}), "");
    // Of the four ballots the third is void under the quota, which leaves 3 valid and 1 void, and
    // four entered against 3 returned brings the warning. The shares are out of 3: 1 is 33.3 % and
    // 2 is 66.7 %.
    const std::string pdf = path("report.pdf");
    {
        // The display variables are cleared only within this block; the later runs see them
        // restored.
        const NoDisplay noDisplay;
        const Result r = run({"report", file, pdf, "--weights", "1,0.5,0", "--sort", "称职",
                              "--quota", "优秀=2", "--issued", "5", "--returned", "3"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // pdftotext with "-" as its output writes the PDF's text, in UTF-8, to standard output.
    const std::string text = runProgram(PDFTOTEXT, {"-enc", "UTF-8", pdf, "-"}).out;
    for (const char* wanted : {"评优", "张三", "李四", "王五", "综合得分", "名次",
                               "排序：按“称职”票数从高到低", "废票编号：3", "有效票数：3",
                               "废票数：1", "注意：录入的选票（4 张）多于收回票数（3 张）。",
                               "1（33.3%）", "2（66.7%）", "计票人："}) {
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    }

    struct Refusal
    {
        Lines extra;
        const char* says;
    };
    // Each refusal adds one bad option to an otherwise valid report: three options need three
    // weights, --sort must name an existing option and needs --weights to sort by the composite
    // score, and a quota must be name=count with a count not below 0.
    const Refusal refusals[] = {
        {{"--weights", "1,0.5"}, "--weights 需要 3 个权重"},
        {{"--weights", "1,x,0"}, "--weights"},
        {{"--sort", "良好"}, "--sort：没有名为“良好”的投票项目"},
        {{"--sort", "综合得分"}, "--sort 综合得分 需要同时给出 --weights"},
        {{"--quota", "优秀"}, "--quota 应写成"},
        {{"--quota", "优秀=-1"}, "--quota 应写成"},
        {{"--issued", "many"}, "--issued 需要一个不小于 0 的整数"},
    };
    for (const Refusal& refusal : refusals) {
        Lines args = {"report", file, path("refused.pdf")};
        args.insert(args.end(), refusal.extra.begin(), refusal.extra.end());
        const Result r = run(args);
        EXPECT_EQ(r.code, 1) << refusal.says;
        EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
    }
    // None of the refusals creates its output file.
    EXPECT_FALSE(fs::exists(path("refused.pdf")));
    // The PDF written above now exists, so the same report without --force is refused.
    EXPECT_EQ(run({"report", file, pdf}).code, 1) << "exists, no --force";
    writeFile(path("other.txt"), "not a survey\r\n");
    // A file that is not a survey exits with 2, as it does for show and verify.
    EXPECT_EQ(run({"report", path("other.txt"), path("x.pdf")}).code, 2);

    // A tallyvox-cli without its companion says what is missing instead of failing silently.
    const std::string lonely = path("lonely-tallyvox-cli");
    // The copy sits in the test's directory, which holds no tallyvox-cli-paper, so report must
    // exit 4 and name the missing program.
    fs::copy_file(TALLYVOX_CLI, lonely);
    const ProgramResult r = runProgram(lonely, {"report", file, path("y.pdf")});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("找不到 tallyvox-cli-paper"), std::string::npos) << r.err;
}

// Voter groups on the command line: files with the same names weighted into one report, with
// the rates and rules of the meeting; weights that do not add up and files of other names are
// refused as merge refuses them.
TEST_F(CliProgram, ReportCombinesVoterGroupsAndRefusesWhatDoesNotFit)
{
#ifndef TALLYVOX_CLI_PAPER
    GTEST_SKIP() << "built without Qt: no tallyvox-cli-paper";
#endif
    // Each group file holds the same five ballots; in other.svy 赵六 stands where 王五 is expected.
    const Lines ballots = {"1-1-2-0", "2-3-1-1", "3-1-1-1", "4-2-2-3", "5-1-1-2"};
    const std::string lead = writeSurvey("lead.svy", withBallots(header("", ""), ballots), "");
    const std::string staff = writeSurvey("staff.svy", withBallots(header("", ""), ballots), "");
    Lines other = header("", "");
    other[5] = "#5-张三-李四-赵六";
    const std::string foreign = writeSurvey("other.svy", withBallots(other, ballots), "");
    const std::string pdf = path("groups.pdf");
    {
        const NoDisplay noDisplay;
        // Each --group is name=file:weight, and the output PDF comes last, after the options.
        // --rate adds options into a named rate, and --rule gives an outcome when the rate is
        // below a fraction. --expected 6 with --present 5 gives a participation rate of 5/6 = 83.3
        // %.
        const Result r = run({"report", "--group", "领导=" + lead + ":30", "--group",
                              "职工=" + staff + ":70", "--rate", "称职以上率=优秀+称职", "--rule",
                              "称职以上率<2/3:待改进", "--expected", "6", "--present", "5", pdf});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const std::string text = runProgram(PDFTOTEXT, {"-enc", "UTF-8", pdf, "-"}).out;
    for (const char* wanted : {"分组汇总", "领导 30%（有效票 5 张）", "职工 70%", "称职以上率",
                               "规则：称职以上率<2/3 → 待改进", "参评率：83.3%"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;

    // Weights of 30 and 60 do not add up to 100, the foreign file is refused with the name 王五 in
    // the message, and a group without "=" or an unaccepted rule or honours list is refused by its
    // option.
    const std::pair<Lines, const char*> refusals[] = {
        {{"--group", "领导=" + lead + ":30", "--group", "职工=" + staff + ":60"}, "之和应为 100"},
        {{"--group", "领导=" + lead + ":30", "--group", "职工=" + foreign + ":70"}, "王五"},
        {{"--group", "领导" + lead}, "--group 应写成"},
        {{"--group", "领导=" + lead + ":100", "--rule", "称职以上率<2/3:x"}, "--rule 应写成"},
        {{"--group", "领导=" + lead + ":100", "--honours", "优秀:前3:综合得分"}, "--honours"},
    };
    for (const auto& [extra, says] : refusals) {
        Lines args = {"report"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The output path goes last, in the same place as in the successful run.
        args.push_back(path("refused.pdf"));
        const Result r = run(args);
        EXPECT_EQ(r.code, 1) << says;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(path("refused.pdf")));
}

// The CSV stays the table of every ballot; --valid-only counts the valid ones under the quota.
TEST_F(CliProgram, ExportOfTheValidBallotsUnderAQuota)
{
    const std::string file = writeSurvey(
        "评优.svy", withBallots(header("", ""), {"1-1-2-0", "2-3-1-1", "3-1-1-1", "4-2-2-3"}), "");
    ASSERT_EQ(run({"export", file, path("all.csv"), "--encoding", "utf-8"}).code, 0);
    const Result r = run({"export", file, path("valid.csv"), "--encoding", "utf-8", "--quota",
                          "优秀=2", "--valid-only"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string all = readFile(path("all.csv"));
    const std::string valid = readFile(path("valid.csv"));
    EXPECT_NE(all.find("张三,2,1,1,4"), std::string::npos) << all;
    EXPECT_NE(valid.find("张三,1,1,1,3"), std::string::npos) << valid;
    EXPECT_EQ(run({"export", file, path("x.csv"), "--valid-only"}).code, 1) << "no quota";
}

// Without report options on the command line, the settings kept with the survey count.
TEST_F(CliProgram, ExportCountsByTheSettingsKeptWithTheSurvey)
{
    const std::string file = writeSurvey(
        "评优.svy", withBallots(header("", ""), {"1-1-2-0", "2-3-1-1", "3-1-1-1", "4-2-2-3"}), "");
    // Only the file name, candidates and options are filled in; keepReportSettings keeps the quota
    // of at most 2 on 优秀 with the survey named by fileName, and the program reads it from there.
    SurveyDocument doc;
    doc.fileName = file;
    doc.candidates = {utf8ToGb18030("张三"), utf8ToGb18030("李四"), utf8ToGb18030("王五")};
    doc.options = {utf8ToGb18030("优秀"), utf8ToGb18030("称职"), utf8ToGb18030("不称职")};
    ReportSettings kept;
    kept.quotas = {{0, 2}};
    keepReportSettings(doc, kept);
    ASSERT_EQ(run({"export", file, path("kept.xlsx")}).code, 0);
    // A workbook counted under the kept quota holds a sheet of valid ballots, and workbook.xml
    // lists that sheet by name.
    const std::string sheets = runProgram(UNZIP, {"-p", path("kept.xlsx"), "xl/workbook.xml"}).out;
    EXPECT_NE(sheets.find("有效票"), std::string::npos) << sheets;
    // Options on the command line take their place.
    ASSERT_EQ(run({"export", file, path("given.xlsx"), "--sort", "1"}).code, 0);
    EXPECT_EQ(runProgram(UNZIP, {"-p", path("given.xlsx"), "xl/workbook.xml"}).out.find("有效票"),
              std::string::npos);
}

// The plan of a recheck: the margin of the decision (张三 leads 李四 by 10 优秀 to 2: four ballots
// could turn it), the exact sample size for 12 ballots (6 at 95 %, worked out with Python's
// fractions and math.comb), and the draw from the seed, which repeats; the decision may be the
// one kept with the survey.
TEST_F(CliProgram, RecheckPlanSizesTheSampleToTheMarginAndDrawsFromTheSeed)
{
    Lines ballots;
    // Ballots 1 to 10 give 张三 优秀 and 李四 称职, and 11 and 12 the other way round, so 张三 leads on 优秀
    // by 10 to 2. One wrong ballot can take an 优秀 from 张三 and give it to 李四, which narrows the gap
    // of 8 by 2, hence four.
    for (int k = 1; k <= 12; ++k)
        ballots.push_back(std::to_string(k) + (k <= 10 ? "-1-2-2" : "-2-1-2"));
    const std::string file = writeSurvey("评优.svy", withBallots(header("", ""), ballots), "");
    // top:1 decides the first place under the sort by 优秀; the seed makes the draw repeatable.
    const Result r = run({"recheck-plan", file, "--sort", "优秀", "--decide", "top:1",
                          "--confidence", "95", "--seed", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* wanted : {"结论裕度：至少 4 张选票有误才可能改变结论", "抽样：6 张",
                               "种子：5\n", "“5:k”的 SHA-256"})
        EXPECT_NE(r.out.find(wanted), std::string::npos) << wanted << "\n" << r.out;
    // drawBallots draws, from the seed "5", the same 6 of 12 ballots that the program prints; the
    // output must end with that list, numbered from 1, each line naming a ballot by its number.
    std::string list;
    const std::vector<std::int64_t> drawn = drawBallots("5", 12, 6);
    for (std::size_t k = 0; k < drawn.size(); ++k)
        list += std::to_string(k + 1) + "\t第 " + std::to_string(drawn[k]) + " 张\n";
    EXPECT_TRUE(r.out.ends_with(list)) << r.out;

    // Kept with the report settings, the decision needs no options; a seed is drawn and said.
    SurveyDocument doc;
    doc.fileName = file;
    doc.candidates = {utf8ToGb18030("张三"), utf8ToGb18030("李四"), utf8ToGb18030("王五")};
    doc.options = {utf8ToGb18030("优秀"), utf8ToGb18030("称职"), utf8ToGb18030("不称职")};
    ReportSettings kept;
    // The kept settings sort by option 0, 优秀, and decide the top 1; with no --seed the program
    // picks one itself and says where it came from.
    kept.sort = ReportSort{ReportSort::By::Option, 0, {}};
    kept.decided = {DecidedOutcome{DecidedOutcome::Kind::Top, 1, {}}};
    keepReportSettings(doc, kept);
    const Result drawnSeed = run({"recheck-plan", file, "--confidence", "99"});
    ASSERT_EQ(drawnSeed.code, 0) << drawnSeed.err;
    EXPECT_NE(drawnSeed.out.find("（由系统的随机源产生）"), std::string::npos) << drawnSeed.out;

    // --confidence is required and 100 is refused, a rule decision needs a rule that gives that
    // outcome, --decide takes only the kinds it knows, and the seed must be a plain number.
    const std::pair<Lines, const char*> refusals[] = {
        {{"--sort", "优秀", "--decide", "top:1"}, "缺少 --confidence"},
        {{"--decide", "top:1", "--sort", "优秀", "--confidence", "100"}, "--confidence"},
        {{"--decide", "rule:不称职", "--confidence", "95"}, "没有给出结论“不称职”的规则"},
        {{"--decide", "first:1", "--confidence", "95"}, "--decide 应写成"},
        {{"--sort", "优秀", "--decide", "top:1", "--confidence", "95", "--seed", "12a"}, "--seed"},
    };
    for (const auto& [extra, says] : refusals) {
        Lines args = {"recheck-plan", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result refused = run(args);
        EXPECT_EQ(refused.code, 1) << says;
        EXPECT_NE(refused.err.find(says), std::string::npos) << refused.err;
    }
}

// Ballots made and merged on the command line say who did it, and the clerks' figures follow.
TEST_F(CliProgram, TrailSaysWhoKeyedAndMergedEachBallot)
{
    // Each line gives one choice for each of the two candidates; new numbers the ballots, so each
    // file holds two.
    writeFile(path("b.txt"), "1-2\n2-1\n");
    for (const char* name : {"a.svy", "b.svy"})
        ASSERT_EQ(run({"new", path(name), "--candidate", "甲", "--candidate", "乙", "--option",
                       "优秀", "--option", "称职", "--ballots", path("b.txt"), "--clerk",
                       std::string(name) == "a.svy" ? "张三" : "李四"})
                      .code,
                  0);
    // The merge puts a's two ballots before b's, so ballot 3 is the first of b, keyed by 李四.
    ASSERT_EQ(run({"merge", path("m.svy"), path("a.svy"), path("b.svy"), "--allow-same", "--clerk",
                   "王五"})
                  .code,
              0);
    const Result one = run({"trail", path("m.svy"), "--ballot", "3"});
    ASSERT_EQ(one.code, 0) << one.err;
    // Each event is a timestamp, matched loosely as digits, '-', ':' and blanks, then the clerk
    // and what was done; the merge event names the input file it came from.
    const std::regex lines(
        "第 3 张：\n  [-0-9: ]+  李四  录入\n  [-0-9: ]+  王五  合并自 .*b\\.svy\n");
    EXPECT_TRUE(std::regex_match(one.out, lines)) << one.out;
    const Result clerks = run({"trail", path("m.svy"), "--clerks"});
    ASSERT_EQ(clerks.code, 0) << clerks.err;
    EXPECT_NE(clerks.out.find("录入员"), std::string::npos) << clerks.out;
    // 张三 keyed two ballots; the zeros and the dash fill the other columns of his row in the
    // clerks' table.
    EXPECT_TRUE(std::regex_search(clerks.out, std::regex("张三 +2 +0 +0 +0 +—"))) << clerks.out;
    // The merged survey holds four ballots, so asking for the fifth exits 1.
    EXPECT_EQ(run({"trail", path("m.svy"), "--ballot", "5"}).code, 1);
}

TEST_F(CliProgram, PasswordStepDecidesFromTheGivenPassword)
{
    // A wrong or missing open password fails with exit 3 and nothing on standard output. With only
    // a modify password set, any other answer still opens read-only, and a wrong one adds a
    // warning, though a blank one does not. Passwords are compared with their case, and blanks
    // around them are dropped.
    const std::string failed = "您输入的密码不正确，打开文档失败！\n";
    const std::string readOnly = "您输入的密码不正确，以只读方式打开！\n";
    const struct
    {
        const char* label;
        std::string open, modify;
        std::vector<std::string> password; // the --password arguments
        int code;
        std::string out, err;
    } cases[] = {
        {"none", "", "", {}, 0, "可以打开（可修改）\n", ""},
        {"open_right", "op", "", {"--password", "op"}, 0, "可以打开（可修改）\n", ""},
        {"open_wrong_case", "op", "", {"--password=OP"}, 3, "", failed},
        {"open_not_given", "op", "", {}, 3, "", failed},
        {"both_open_gives_read_only",
         "op",
         "md",
         {"--password", "op"},
         0,
         "可以打开（只读）\n",
         ""},
        {"both_modify_with_blanks",
         "op",
         "md",
         {"--password", " md\t"},
         0,
         "可以打开（可修改）\n",
         ""},
        {"both_other", "op", "md", {"--password", "x"}, 3, "", failed},
        {"modify_not_given", "", "md", {}, 0, "可以打开（只读）\n", ""},
        {"modify_blank_given", "", "md", {"--password", "  "}, 0, "可以打开（只读）\n", ""},
        {"modify_wrong", "", "md", {"--password", "mD"}, 0, "可以打开（只读）\n", readOnly},
        {"modify_right", "", "md", {"--password", "md"}, 0, "可以打开（可修改）\n", ""},
        {"chinese_password", "口令", "", {"--password", "口令"}, 0, "可以打开（可修改）\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The lines after 2 are enciphered under the modify password when there is one, else under
        // the open password.
        const std::string key = c.modify.empty() ? c.open : c.modify;
        const std::string file =
            writeSurvey("p.svy", withBallots(header(c.open, c.modify), kBallots), key);
        std::vector<std::string> args = {"verify", file};
        args.insert(args.end(), c.password.begin(), c.password.end());
        const Result r = run(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliProgram, RefusesWhatIsNoSurvey)
{
    // The good file needs the open password "op"; swapped exchanges its two ballot lines, so their
    // numbers run 2, 1, and nineLines lacks the last header line.
    const Lines good = withBallots(header("op", ""), {"1-1-2-0", "2-3-1-1"});
    Lines nineLines = header("", "");
    nineLines.pop_back();
    Lines swapped = good;
    std::swap(swapped[10], swapped[11]);
    const struct
    {
        const char* label;
        std::string file;
        std::vector<std::string> password;
        int code;
    } cases[] = {
        {"nine_lines", writeSurvey("nine.svy", nineLines, ""), {}, 2},
        {"plain_text", (writeFile(path("t.svy"), "hello\r\n"), path("t.svy")), {}, 2},
        {"empty_file", (writeFile(path("e.svy"), ""), path("e.svy")), {}, 2},
        {"ballots_swapped", writeSurvey("s.svy", swapped, "op"), {"--password", "op"}, 2},
        // The password is asked before the body is checked.
        {"ballots_swapped_wrong_password", writeSurvey("s2.svy", swapped, "op"), {}, 3},
        {"header_under_another_key", writeSurvey("k.svy", good, "other"), {"--password", "op"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* command : {"verify", "show"}) {
            std::vector<std::string> args = {command, c.file};
            args.insert(args.end(), c.password.begin(), c.password.end());
            const Result r = run(args);
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.out, "");
            if (c.code == 2) {
                EXPECT_EQ(r.err, "非预期的文件格式！\n");
            }
        }
    }
}

TEST_F(CliProgram, FileErrorsNameTheFile)
{
    // Each file error exits 4 and begins stderr with the operation and the quoted path, then a
    // reason, so the message must be longer than that prefix plus a newline. A directory cannot be
    // opened as a survey, and a missing folder cannot take a new file.
    const std::string file = writeSurvey("a.svy", withBallots(header("", ""), kBallots), "");
    const std::string missing = path("missing.svy");
    const std::string noFolder = path("no/such/folder/out.csv");
    const std::string cannotOpen = "Cannot open file \"";
    const std::string cannotCreate = "Cannot create file \"";
    const struct
    {
        std::vector<std::string> args;
        std::string message; // how stderr begins
    } cases[] = {
        {{"show", missing}, cannotOpen + missing + "\". "},
        {{"verify", dir_.string()}, cannotOpen + dir_.string() + "\". "},
        {{"export", file, noFolder}, cannotCreate + noFolder + "\". "},
        {{"save-as", file, noFolder}, cannotCreate + noFolder + "\". "},
        {{"new", noFolder, "--candidate", "a", "--option", "x", "--option", "y"},
         cannotCreate + noFolder + "\". "},
        {{"new", path("n.svy"), "--candidate", "a", "--option", "x", "--option", "y", "--ballots",
          missing},
         cannotOpen + missing + "\". "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
        EXPECT_GT(r.err.size(), c.message.size() + 1) << "no reason given";
    }
    // Failing on the missing ballots file leaves no n.svy behind.
    EXPECT_FALSE(fs::exists(path("n.svy")));
}

TEST_F(CliProgram, DamagedBallotStopsCountingWithTheConversionMessage)
{
    // The third field of the second ballot is "x", so counting stops there with exit 5 and the
    // message of the failed integer conversion, and nothing is written.
    const std::string file =
        writeSurvey("d.svy", withBallots(header("", ""), {"1-1-2-0", "2-3-x-1"}), "");
    const std::string csv = path("out.csv");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", file}, {"export", file, csv}}) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "'x' is not a valid integer value\n");
    }
    EXPECT_FALSE(fs::exists(csv));
    // The file itself is sound: it opens, and it can be copied.
    EXPECT_EQ(run({"verify", file}).code, 0);
}

TEST_F(CliProgram, SaveAsRenumbersAndKeepsOrChangesPasswords)
{
    // The file has both passwords and is under the modify password; its third ballot is short, yet
    // it is copied as written.
    const std::string file =
        writeSurvey("a.svy", withBallots(header("op", "md"), {"1-1-2-0", "2-3-1-1", "3-1"}), "md");

    // Read-only copies keep both passwords and every line.
    const std::string copy = path("copy.svy");
    // The open password gives only read-only rights, and these are enough to copy.
    const Result r = run({"save-as", file, copy, "--password", "op"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readSurvey(copy, "md"),
              withBallots(header("op", "md"), {"1-1-2-0", "2-3-1-1", "3-1"}));

    // Changing a password needs modify rights; nothing is written without them.
    const std::string changed = path("changed.svy");
    const Result refused =
        run({"save-as", file, changed, "--password", "op", "--set-open-password", "new"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(fs::exists(changed));

    // With them, the new passwords take effect and choose the key: no modify password left,
    // so the open password is the key.
    ASSERT_EQ(run({"save-as", file, changed, "--password", "md", "--set-open-password", " 新口令 ",
                   "--set-modify-password", ""})
                  .code,
              0);
    EXPECT_EQ(readSurvey(changed, "新口令"),
              withBallots(header("新口令", ""), {"1-1-2-0", "2-3-1-1", "3-1"}));
    EXPECT_EQ(run({"verify", changed, "--password", "新口令"}).out, "可以打开（可修改）\n");

    // A modify password of nine characters is over the limit of 8, which the message names, and
    // nothing is written.
    const Result tooLong = run({"save-as", file, path("long.svy"), "--password", "md",
                                "--set-modify-password", "123456789"});
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_NE(tooLong.err.find("8"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("long.svy")));
}

TEST_F(CliProgram, NewWritesTheSurveyWithItsBallots)
{
    // Blank lines and blanks around a line are dropped, and new puts a ballot number before each
    // line: "2-0-1" becomes "1-2-0-1".
    writeFile(path("ballots.txt"), "2-0-1\r\n\r\n 1-1-1 \n");
    const std::string file = path("n.svy");
    // Candidate names are trimmed and the empty one is dropped, but a repeated name is kept, so 张三
    // stands twice; the modify password becomes the key.
    const Result r = run({"new", file, "--candidate", " 张三 ", "--candidate", "", "--candidate",
                          "李四", "--candidate", "张三", "--option", "优秀", "--option=称职",
                          "--modify-password", "md", "--ballots", path("ballots.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readSurvey(file, "md"),
              (Lines{"#0KxDireVoruvudFile", "#1", "#2md", "#365", "#435", "#5-张三-李四-张三",
                     "#6-优秀-称职", "#7", "#8", "#9", "1-2-0-1", "2-1-1-1"}));
    const Result shown = run({"show", file, "--password", "md"});
    EXPECT_EQ(shown.code, 0);
    // The two 张三 rows count apart: the first has 称职 from ballot 1 and 优秀 from ballot 2, the last
    // has 优秀 from both.
    EXPECT_NE(shown.out.find("统计表  优秀  称职  合计\n"
                             "张三       1     1     2\n"
                             "李四       1           1\n"
                             "张三       2           2\n"),
              std::string::npos)
        << shown.out;
}

TEST_F(CliProgram, NewRefusesBadNamesAndBallotsAndWritesNothing)
{
    writeFile(path("bad.txt"), "1-2\n\n1-3\n");
    std::vector<std::string> many;
    // i running from 0 to 200 makes 201 candidates, one more than allowed.
    for (int i = 0; i <= 200; ++i)
        many.insert(many.end(), {"--candidate", "c" + std::to_string(i)});
    many.insert(many.end(), {"--option", "x", "--option", "y"});
    // A '-' in a name is refused because '-' separates the fields of a survey line; the password
    // of nine Chinese characters shows that the limit counts characters, not bytes.
    const struct
    {
        const char* label;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"no_candidates", {"--candidate", "  ", "--option", "x"}, "侯选人名单不能为空！\n"},
        {"one_option",
         {"--candidate", "a", "--option", "x", "--option", " "},
         "投票项目不能少于两项！\n"},
        {"too_many_candidates", many, "候选人名单不能多于200人！\n"},
        {"hyphen_in_name",
         {"--candidate", "a", "--candidate", "A-B", "--option", "x", "--option", "y"},
         "名称“A-B”中含有“-”、引号或换行，保存后无法原样读回，请修改该名称。\n"},
        {"bad_ballot_line",
         {"--candidate", "a", "--candidate", "b", "--option", "x", "--option", "y", "--ballots",
          path("bad.txt")},
         "选票文件“" + path("bad.txt") + "”第 3 行有误：“3”不是 0 到 2 之间的整数\n"},
        {"long_password",
         {"--candidate", "a", "--option", "x", "--option", "y", "--open-password",
          "一二三四五六七八九"},
         "--open-password 的密码不能超过 8 个字符\n"},
        {"malformed_utf8",
         {"--candidate", "a\xFF", "--option", "x", "--option", "y"},
         "--candidate 的参数不是有效的 UTF-8 文本\n"},
    };
    // Every case must fail with exit 1 and exactly that message, and leave no n.svy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"new", path("n.svy")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(path("n.svy")));
    }
}

TEST_F(CliProgram, HelpAndUsage)
{
    // --version prints the program name and kVersion, which must be three numbers separated by
    // dots.
    const Result version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("tallyvox-cli ") + kVersion + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::regex_match(kVersion, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));

    // The program's help names --version and each listed command, and each command's own help
    // exits 0 and starts with its usage line.
    const Result help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    for (const char* command : {"show", "export", "report", "verify", "save-as", "new"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(help.out.find(std::string("tallyvox-cli ") + command), std::string::npos);
        const Result own = run({command, "--help"});
        EXPECT_EQ(own.code, 0);
        EXPECT_TRUE(own.out.starts_with(std::string("用法：tallyvox-cli ") + command)) << own.out;
    }
    // With no arguments the usage goes to stderr with exit 1, and nothing goes to standard output.
    const Result none = run({});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("用法："), std::string::npos);
    // A misspelt option is reported with the program name and the reason, followed by the usage of
    // the command it was given to.
    const Result bad = run({"show", "a.svy", "--pasword", "x"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.starts_with("tallyvox-cli: 未知的选项“--pasword”\n用法：tallyvox-cli show"))
        << bad.err;
}

} // namespace
