// "forms": the built tallyvox-cli writes a survey's ballot sheets as a PDF, read back here with
// poppler's pdfinfo and pdftotext. The surveys are made with the program's own "new" command.
// (The PDF's text map gives some ideographs as the radicals drawn with the same glyph, 人 as ⼈,
// so the texts looked for here avoid them.) That the QR codes on the pages decode to the survey,
// sheet and page is shown by the printing tests (tests/print).

#include "Charset.h"
#include "RunProgram.h"
#include "SheetCode.h"
#include "SurveyCompanion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class CliForms : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tallyvox-forms-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static ProgramResult run(const Args& args) { return runProgram(TALLYVOX_CLI, args); }

    // A survey of the given candidates and options, made by "new".
    std::string makeSurvey(const std::string& name, const Args& candidates, const Args& options,
                           const Args& extra = {})
    {
        Args args = {"new", path(name)};
        for (const std::string& c : candidates)
            args.insert(args.end(), {"--candidate", c});
        for (const std::string& o : options)
            args.insert(args.end(), {"--option", o});
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult made = run(args);
        EXPECT_EQ(made.code, 0) << made.err;
        return path(name);
    }

    static std::string pdfText(const std::string& pdf)
    {
        return runProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"}).out;
    }

    // pdfinfo's "Pages:" and "Page size:" lines.
    static std::pair<int, std::string> pdfPages(const std::string& pdf)
    {
        std::istringstream info(runProgram("/usr/bin/pdfinfo", {pdf}).out);
        std::pair<int, std::string> pages{0, ""};
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("Pages:"))
                pages.first = std::stoi(line.substr(6));
            if (line.starts_with("Page size:"))
                pages.second = line;
        }
        return pages;
    }

    fs::path dir_;
};

// What forms says after drawing, whatever the run.
const std::string kShuffleNote =
    "每张选票印有随机编号，文件中的选票也是随机排列的；发出前请把整叠选票打乱，"
    "收回后扫描前也请再打乱一次，这样谁也无法从编号或顺序认出投票人。\n";

// A run over the page limit (100,000 unless --max-pages says otherwise) is refused before
// anything is drawn, saying what it would take.
TEST_F(CliForms, RefusesARunOverThePageLimit)
{
    const std::string survey = makeSurvey("s.svy", {"张三", "李四"}, {"同意", "反对"});
    const std::string pdf = path("s.pdf");
    ProgramResult r = run({"forms", survey, pdf, "--sheets", "3", "--max-pages", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "每张选票 1 页，3 张共 3 页，超过 2 页的上限；确要印这么多时请加 "
                     "--max-pages 3\n");
    EXPECT_FALSE(fs::exists(pdf));
    r = run({"forms", survey, pdf, "--sheets", "3", "--max-pages", "3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "每张选票 1 页，共 3 页\n" + kShuffleNote);
    EXPECT_TRUE(fs::exists(pdf));
}

// How many sheet codes a PDF's text shows ("编号 K7Q2").
std::size_t printedCodeCount(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("编号 "); at != std::string::npos;
         at = text.find("编号 ", at + 1))
        ++count;
    return count;
}

// The codes of every run printed for a survey, in print order, as kept beside it.
std::vector<std::string> keptCodes(const std::string& survey, const std::vector<std::string>& c,
                                   const std::vector<std::string>& o)
{
    std::vector<std::string> candidates;
    std::vector<std::string> options;
    for (const std::string& name : c)
        candidates.push_back(utf8ToGb18030(name));
    for (const std::string& name : o)
        options.push_back(utf8ToGb18030(name));
    const SurveyCompanion companion =
        readCompanion(survey, "", surveyFingerprint(candidates, options));
    std::istringstream text(companion.entries.at("sheets.printed"));
    std::vector<std::string> codes;
    for (std::string code; text >> code;)
        codes.push_back(code);
    return codes;
}

// Each sheet carries a random code under the document's name; the codes of a run are in no
// order, and a later run never prints a code of an earlier one.
TEST_F(CliForms, WritesSheetsWithRandomCodesThatCarryNoOrder)
{
    const std::string survey = makeSurvey("评优.svy", {"张三", "李四"}, {"同意", "反对"});
    const std::string pdf = path("选票.pdf");
    ProgramResult r = run({"forms", survey, pdf, "--sheets", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "每张选票 1 页，共 3 页\n" + kShuffleNote);
    EXPECT_EQ(r.err, "") << "nothing about the session Qt runs in";
    EXPECT_TRUE(fs::exists(survey + ".tvc"));

    const auto [pages, size] = pdfPages(pdf);
    EXPECT_EQ(pages, 3);
    EXPECT_NE(size.find("(A4)"), std::string::npos) << size;
    const std::string text = pdfText(pdf);
    for (const char* expected : {"评优", "同意"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("第 0001 号"), std::string::npos);
    EXPECT_EQ(printedCodeCount(text), 3u) << text;

    // Two more runs of 40, as kept beside the survey in print order: codes of the alphabet
    // without look-alikes, all different across the runs, and printed in an order that is not
    // theirs (40 random codes sorted by chance: 1 in 40!).
    for (const char* name : {"a.pdf", "b.pdf"}) {
        r = run({"forms", survey, path(name), "--sheets", "40"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(printedCodeCount(pdfText(path(name))), 40u);
    }
    const std::vector<std::string> codes = keptCodes(survey, {"张三", "李四"}, {"同意", "反对"});
    ASSERT_EQ(codes.size(), 83u);
    for (const std::size_t first : {3, 43}) {
        std::vector<std::string> run(codes.begin() + first, codes.begin() + first + 40);
        std::vector<std::string> sorted = run;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NE(run, sorted);
    }
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
    for (const std::string& code : codes)
        EXPECT_EQ(code.find_first_not_of("23456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos)
            << code;
}

TEST_F(CliForms, TakesATitleAndSplitsABigSurveyOverLandscapePages)
{
    Args candidates;
    for (int i = 1; i <= 40; ++i)
        candidates.push_back("候选" + std::to_string(i));
    Args options;
    for (int i = 1; i <= 16; ++i)
        options.push_back("选项" + std::to_string(i));
    const std::string survey = makeSurvey("big.svy", candidates, options);
    const std::string pdf = path("big.pdf");
    const ProgramResult r = run({"forms", survey, pdf, "--sheets", "2", "--title", "〇〇年度测评"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto [pages, size] = pdfPages(pdf);
    EXPECT_EQ(pages % 2, 0);
    EXPECT_GT(pages, 2);
    EXPECT_NE(size.find("842 x 595"), std::string::npos) << size;
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("〇〇年度测评"), std::string::npos);
    EXPECT_EQ(printedCodeCount(text), static_cast<std::size_t>(pages));
    EXPECT_NE(text.find("候选40"), std::string::npos);
    EXPECT_NE(text.find("选项16"), std::string::npos);
}

TEST_F(CliForms, DrawsWithoutADisplayOrAChosenPlatform)
{
    const std::string survey = makeSurvey("s.svy", {"张三"}, {"同意", "反对"});
    const ProgramResult r = runProgram(
        "/usr/bin/env", {"-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                         TALLYVOX_CLI, "forms", survey, path("s.pdf"), "--sheets", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pdfPages(path("s.pdf")).first, 1);
}

TEST_F(CliForms, OpensThroughThePasswordStep)
{
    const std::string survey =
        makeSurvey("p.svy", {"张三"}, {"同意", "反对"}, {"--open-password", "1234"});
    const std::string pdf = path("p.pdf");
    EXPECT_EQ(run({"forms", survey, pdf, "--sheets", "1", "--password", "12"}).code, 3);
    EXPECT_FALSE(fs::exists(pdf));
    // The open password gives read-only rights, which is all printing needs.
    EXPECT_EQ(run({"forms", survey, pdf, "--sheets", "1", "--password", "1234"}).code, 0);
    EXPECT_EQ(pdfPages(pdf).first, 1);
}

struct Refusal
{
    const char* label;
    Args args; // after "forms FILE OUT.pdf"
    int code;
    const char* message;
};

TEST_F(CliForms, RefusesBadNumbersAndWritesNothing)
{
    const std::string survey = makeSurvey("s.svy", {"张三"}, {"同意", "反对"});
    const std::string pdf = path("s.pdf");
    const Refusal refusals[] = {
        {"no_sheets", {}, 1, "--sheets"},
        {"zero_sheets", {"--sheets", "0"}, 1, "1 到 10000"},
        {"too_many_sheets", {"--sheets", "10001"}, 1, "1 到 10000"},
        {"not_a_number", {"--sheets", "5x"}, 1, "“5x”"},
        {"no_first_number", {"--sheets", "1", "--first", "12"}, 1, "随机编号"},
        {"title_not_utf8", {"--sheets", "1", "--title", "\xff"}, 1, "--title"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.label);
        Args args = {"forms", survey, pdf};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.code, refusal.code);
        EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(pdf));
    }
}

TEST_F(CliForms, KeepsAnExistingFileUnlessForcedAndNamesFileErrors)
{
    const std::string survey = makeSurvey("s.svy", {"张三"}, {"同意", "反对"});
    const std::string pdf = path("s.pdf");
    std::ofstream(pdf) << "keep me";
    EXPECT_EQ(run({"forms", survey, pdf, "--sheets", "1"}).code, 1);
    std::ifstream kept(pdf);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    EXPECT_EQ(run({"forms", survey, pdf, "--sheets", "1", "--force"}).code, 0);
    EXPECT_EQ(pdfPages(pdf).first, 1);

    const std::string nowhere = path("missing/s.pdf");
    const ProgramResult r = run({"forms", survey, nowhere, "--sheets", "1"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find(nowhere), std::string::npos) << r.err;
    EXPECT_EQ(run({"forms", path("s.pdf"), path("t.pdf"), "--sheets", "1"}).code, 2)
        << "a PDF is no survey";
}

TEST_F(CliForms, RefusesANameNoPageCanHold)
{
    std::string endless;
    for (int i = 0; i < 5000; ++i)
        endless += "长";
    const std::string survey = makeSurvey("long.svy", {endless}, {"同意", "反对"});
    const ProgramResult r = run({"forms", survey, path("long.pdf"), "--sheets", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("太长，一页选票放不下"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("long.pdf")));
}

} // namespace
