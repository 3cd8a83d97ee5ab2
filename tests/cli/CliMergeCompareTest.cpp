// tallyvox-cli merge and compare, run as a separate process on survey files written here line by
// line with the cipher (not by the program's writer).

#include "Charset.h"
#include "Des.h"
#include "RunProgram.h"
#include "SheetCodes.h"
#include "SurveyFile.h"
#include "SurveySession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each test gets a fresh directory from mkdtemp, removed with everything in it (outputs, lock
// files) on teardown. Survey files are built and read back line by line with the cipher, so the
// program's output is checked against bytes it did not write itself.
class CliMergeCompare : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern lives in a
        // mutable string whose buffer is passed; a null return stops the test before dir_ is set.
        std::string pattern = (fs::temp_directory_path() / "tallyvox-merge-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The built command-line program runs as a separate process, so its exit code and its standard
    // output and error are observed exactly as a user would see them.
    ProgramResult run(const std::vector<std::string>& args) const
    {
        return runProgram(TALLYVOX_CLI, args);
    }

    // A survey file: plaintext lines in UTF-8, lines 1 and 2 enciphered with the empty key and
    // the others with the document key (the modify password, else the open password).
    std::string writeSurvey(const std::string& name, const Lines& plain,
                            const std::string& key = "")
    {
        // Each plaintext line is converted to GB18030, enciphered on its own and ended with CRLF.
        std::string bytes;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            // Indices 1 and 2 are the password lines and always take the empty key; every other
            // line takes the given key. For example, plain[1] = "#1op" is enciphered with "",
            // while plain[10] is enciphered with "op".
            bytes +=
                encipherLine(utf8ToGb18030(plain[i]), i == 1 || i == 2 ? "" : utf8ToGb18030(key));
            bytes += "\r\n";
        }
        // Binary mode keeps the CRLF bytes as written on every platform.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    // Mirrors writeSurvey: the same per-index key rule, so a file written with key k reads back
    // with key k.
    Lines readSurvey(const std::string& path, const std::string& key = "") const
    {
        std::ifstream in(path, std::ios::binary);
        Lines plain;
        std::string line;
        for (std::size_t i = 0; std::getline(in, line); ++i) {
            // getline stops at '\n', leaving the CR of each CRLF line, which must go before
            // deciphering.
            if (line.ends_with('\r'))
                line.pop_back();
            plain.push_back(
                gb18030ToUtf8(decipherLine(line, i == 1 || i == 2 ? "" : utf8ToGb18030(key))));
        }
        return plain;
    }

    fs::path dir_;
};

// The survey used throughout: three candidates, three options, the given passwords and metrics.
Lines survey(const Lines& ballots, const std::string& open = "", const std::string& modify = "",
             const std::string& metrics = "80")
{
    Lines lines = {
        "#0KxDireVoruvudFile", "#1" + open,           "#2" + modify, "#3" + metrics, "#430",
        "#5-张三-李四-王五",   "#6-优秀-称职-不称职", "#7",          "#8",           "#9"};
    lines.insert(lines.end(), ballots.begin(), ballots.end());
    return lines;
}

// Drops the ten header lines; the file must have at least ten lines.
Lines ballotsOf(const Lines& file)
{
    return Lines(file.begin() + 10, file.end());
}

// Ballots are renumbered in sequence across the inputs: b's "1-0-0-1" becomes "3-0-0-1" and d's
// three become 4 to 6. That gives 10 header lines plus 2 + 1 + 0 + 3 = 6 ballots, 16 lines in all.
TEST_F(CliMergeCompare, MergeAppendsTheInputsInOrderUnderTheFirstInputsHeader)
{
    const std::string a =
        writeSurvey("a.svy", survey({"1-1-2-0", "2-3-1-1"}, "", "md", "90"), "md");
    const std::string b = writeSurvey("b.svy", survey({"1-0-0-1"}, "md"), "md");
    const std::string c = writeSurvey("c.svy", survey({}));
    const std::string d =
        writeSurvey("d.svy", survey({"1-2-2-2", "2-1-1-1", "3-0-3-0"}, "", "md"), "md");
    const std::string out = path("out.svy");
    const ProgramResult r = run({"merge", out, a, b, c, d, "--password", "md"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, a + "：2 票\n" + b + "：1 票\n" + c + "：0 票\n" + d + "：3 票\n" +
                         "共 6 票，已写入 " + out + "\n");
    const Lines merged = readSurvey(out, "md");
    ASSERT_EQ(merged.size(), 16u);
    EXPECT_EQ(Lines(merged.begin() + 1, merged.begin() + 5), (Lines{"#1", "#2md", "#390", "#430"}))
        << "the first input's passwords and metrics";
    EXPECT_EQ(ballotsOf(merged),
              (Lines{"1-1-2-0", "2-3-1-1", "3-0-0-1", "4-2-2-2", "5-1-1-1", "6-0-3-0"}));

    // The output may be one of the inputs: every input is read before anything is written.
    ASSERT_EQ(run({"merge", "--force", a, a, b, "--password", "md"}).code, 0);
    EXPECT_EQ(ballotsOf(readSurvey(a, "md")), (Lines{"1-1-2-0", "2-3-1-1", "3-0-0-1"}));
}

// An output that a running window has open (its lock names a live process of this host) is
// still written, with a warning: the window asks when it saves over it.
TEST_F(CliMergeCompare, MergeWarnsOfAnOutputOpenElsewhere)
{
    const std::string a = writeSurvey("a.svy", survey({"1-1-2-0"}));
    const std::string out = writeSurvey("out.svy", survey({}));
    // The buffer is zeroed and gethostname is given one byte less than its size, so the name stays
    // null-terminated even when truncated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The lock names this test's own process, which is surely live on this host, so the program
    // must treat the output as open in a running window.
    std::ofstream(path(".out.svy.lock")) << ::getpid() << '\n' << host << '\n';
    const ProgramResult r = run({"merge", "--force", out, a});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "警告：文件“" + out + "”已在另一个正在运行的 Tallyvox 中打开（主机 " + host +
                         "，进程 " + std::to_string(::getpid()) +
                         "），它再保存时会提示文件已被改动\n");
    EXPECT_EQ(ballotsOf(readSurvey(out)), Lines{"1-1-2-0"});
    EXPECT_TRUE(fs::exists(path(".out.svy.lock"))) << "the window's lock stays";
}

// One file given twice (by its path or a link) is refused, naming both; an input whose ballots
// are another's or already stand in order before it (a copy, a file merged before) is refused
// unless --allow-same says two clerks keyed the same ballots.
TEST_F(CliMergeCompare, MergeRefusesBallotsCountedTwice)
{
    const std::string a = writeSurvey("a.svy", survey({"1-1-2-0", "2-3-1-1"}));
    const std::string b = writeSurvey("b.svy", survey({"1-0-0-1"}));
    const std::string copy = writeSurvey("copy.svy", survey({"1-0-0-1"}));
    const std::string tail = writeSurvey("tail.svy", survey({"1-3-1-1"}));
    const std::string link = path("link.svy");
    // The link resolves to a, so the program has to compare files, not path strings, to catch it.
    fs::create_symlink(a, link);
    const std::string out = path("out.svy");
    // A copy holds the same ballots as b. The one ballot in tail, choices 3-1-1, matches a's
    // second ballot apart from its number, so it already stands in order in a file before it.
    const struct
    {
        const char* name;
        std::vector<std::string> inputs;
        std::string err;
        bool allowed; // merged with --allow-same
    } cases[] = {
        {"the same path twice",
         {a, b, a},
         "文件“" + a + "”与“" + a + "”是同一个文件，不能合并两次",
         false},
        {"through a link",
         {a, link},
         "文件“" + link + "”与“" + a + "”是同一个文件，不能合并两次",
         false},
        {"a byte-identical copy",
         {a, b, copy},
         "文件“" + copy + "”的选票与“" + b +
             "”的完全相同（1 票），可能是同一个文件的副本；确是同样的选票录入了两次时，请加 "
             "--allow-same",
         true},
        {"ballots already in the first file",
         {a, tail},
         "文件“" + tail +
             "”的 1 张选票已全部按顺序出现在它前面的文件中，可能已经合并过；确要再合并时，请加 "
             "--allow-same",
         true},
    };
    // Each case must first be refused with code 1 and no output. It is then run again with
    // --allow-same: the two same-file cases stay refused, the other two are written. The output is
    // removed so the next case starts without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"merge", out};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err + "\n");
        EXPECT_FALSE(fs::exists(out));
        args.push_back("--allow-same");
        EXPECT_EQ(run(args).code, c.allowed ? 0 : 1);
        EXPECT_EQ(fs::exists(out), c.allowed);
        fs::remove(out);
    }
}

// The output takes the first input's passwords; when a later input is protected and the output
// would not be, it says so, and --out-open-password / --out-modify-password set the output's.
TEST_F(CliMergeCompare, MergeSaysWhenTheOutputLosesPasswords)
{
    // The first input has no password and the second has open password op, so by default the
    // output inherits none.
    const std::string plain = writeSurvey("plain.svy", survey({"1-1-2-0"}));
    const std::string locked = writeSurvey("locked.svy", survey({"1-0-0-1"}, "op"), "op");
    const std::string out = path("out.svy");
    const std::string warning = "警告：文件“" + locked + "”设有密码，合并结果“" + out +
                                "”却没有密码；可用 --out-open-password、--out-modify-password "
                                "设置\n";
    const struct
    {
        const char* name;
        std::vector<std::string> extra;
        std::string err;
        // The key the output is read back with: the modify password if set, else the open
        // password, else empty.
        std::string key; // the output's document key
        Lines passwords; // lines 1 and 2 of the output
    } cases[] = {
        {"unprotected output", {}, warning, "", {"#1", "#2"}},
        {"an open password set", {"--out-open-password", "新"}, "", "新", {"#1新", "#2"}},
        {"a modify password set", {"--out-modify-password", "m"}, "", "m", {"#1", "#2m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // --force is needed because each case after the first finds the previous case's output
        // already there.
        std::vector<std::string> args = {"merge", "--force",    out, plain,
                                         locked,  "--password", "op"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        const Lines merged = readSurvey(out, c.key);
        EXPECT_EQ(Lines(merged.begin() + 1, merged.begin() + 3), c.passwords);
        EXPECT_EQ(ballotsOf(merged), (Lines{"1-1-2-0", "2-0-0-1"}));
    }
}

TEST_F(CliMergeCompare, MergeRefusesAndWritesNothing)
{
    const std::string a = writeSurvey("a.svy", survey({"1-1-2-0"}));
    // Index 5 is the candidates line; the third name differs.
    Lines otherNames = survey({"1-1-1-1"});
    otherNames[5] = "#5-张三-李四-赵六";
    const std::string renamed = writeSurvey("renamed.svy", otherNames);
    Lines fewerOptions = survey({"1-1-1-1"});
    // Index 6 is the options line, here shortened to two options.
    fewerOptions[6] = "#6-优秀-称职";
    const std::string shorter = writeSurvey("shorter.svy", fewerOptions);
    const std::string locked = writeSurvey("locked.svy", survey({"1-1-1-1"}, "op"), "op");
    // The file has modify password md, but none is given, so it opens only with read-only rights
    // and cannot serve as the first input.
    const std::string readOnly = writeSurvey("readonly.svy", survey({"1-1-1-1"}, "", "md"), "md");
    const std::string text = path("text.svy");
    std::ofstream(text) << "not a survey\n";
    const std::string existing = path("existing.svy");
    std::ofstream(existing) << "keep me";

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string err; // the first line of standard error
    };
    const std::string out = path("out.svy");
    // As these cases show: 1 for a refused argument or content, 2 for a file that is no survey, 3
    // for a wrong password, 4 for a missing input.
    const std::vector<Case> cases = {
        {"other candidate names",
         {"merge", out, a, locked, renamed, "--password", "op"},
         1,
         "文件“" + renamed + "”的候选人和投票项目与“" + a + "”不同：第 3 个候选人是“赵六”，“" + a +
             "”中是“王五”。"},
        {"an option missing",
         {"merge", out, a, shorter},
         1,
         "文件“" + shorter + "”的候选人和投票项目与“" + a + "”不同：没有第 3 个投票项目“不称职”。"},
        {"wrong password",
         {"merge", out, a, locked, "--password", "x"},
         3,
         "您输入的密码不正确，打开文档失败！"},
        {"not a survey", {"merge", out, a, text}, 2, "非预期的文件格式！"},
        {"missing input", {"merge", out, a, path("none.svy")}, 4, ""},
        {"first input read-only", {"merge", out, readOnly, a}, 1, ""},
        {"output exists", {"merge", existing, a, a}, 1, ""},
        {"no input", {"merge", out}, 1, "tallyvox-cli: 缺少参数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, "");
        // An empty expected message means only that something was printed on standard error.
        if (!c.err.empty())
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        // With a wrong password, the line after the generic message names the locked file, not a
        // or any other input.
        if (c.code == 3) // of several files, the one refused is named
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "文件“" + locked + "”的密码不正确\n");
        else
            EXPECT_NE(r.err, "");
        // No refusal may create the output, whatever its cause.
        EXPECT_FALSE(fs::exists(out));
    }
    // The "output exists" case ran without --force, so the existing file must be untouched.
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

// Ballot 2 differs for 李四, 优秀 against 称职. In ballot 3, choice 0 for 张三 prints as not chosen and
// choice 9, past the three options, as invalid. Ballot 4 exists only in A. Any difference gives
// exit code 6.
TEST_F(CliMergeCompare, CompareListsEveryDifferenceByPosition)
{
    const std::string a =
        writeSurvey("a.svy", survey({"1-1-2-0", "2-3-1-1", "3-0-0-0", "4-1-1-1"}, "op"), "op");
    const std::string b =
        writeSurvey("b.svy", survey({"1-1-2-0", "2-3-2-1", "3-9-0-0"}, "", "op"), "op");
    const ProgramResult r = run({"compare", a, b, "--password", "op"});
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "第 2 票 李四：A=优秀 B=称职\n"
                     "第 3 票 张三：A=（未选） B=（无效的选择 9）\n"
                     "第 4 票：A=（有此票） B=（无此票）\n"
                     "共 3 处不同（A 有 4 票，B 有 3 票）\n");

    // Swapping the files swaps which side is labelled A and which B.
    const ProgramResult reversed = run({"compare", b, a, "--password", "op"});
    EXPECT_EQ(reversed.code, 6);
    EXPECT_NE(reversed.out.find("第 4 票：A=（无此票） B=（有此票）\n"), std::string::npos)
        << reversed.out;
}

TEST_F(CliMergeCompare, CompareAgreesOrRefuses)
{
    const std::string a = writeSurvey("a.svy", survey({"1-1-2-0", "2-3-1-1"}));
    // Only the metrics line differs ("120" against "80"), and the files still agree, so it takes
    // no part in the comparison.
    const std::string same = writeSurvey("same.svy", survey({"1-1-2-0", "2-3-1-1"}, "", "", "120"));
    ProgramResult r = run({"compare", a, same});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "两份文件一致（2 票）\n");

    // Unlike merge, compare accepts one file given twice.
    EXPECT_EQ(run({"compare", a, a}).out, "两份文件一致（2 票）\n");

    Lines otherOptions = survey({"1-1-2-0", "2-3-1-1"});
    otherOptions[6] = "#6-优秀-称职-合格";
    const std::string renamed = writeSurvey("renamed.svy", otherOptions);
    r = run({"compare", a, renamed});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "文件“" + renamed + "”的候选人和投票项目与“" + a +
                         "”不同：第 3 个投票项目是“合格”，“" + a + "”中是“不称职”。\n");

    EXPECT_EQ(run({"compare", a}).code, 1);
    EXPECT_EQ(run({"compare", a, path("none.svy")}).code, 4);

    const std::string locked = writeSurvey("locked.svy", survey({"1-1-2-0"}, "op"), "op");
    r = run({"compare", a, locked, "--password", "x"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "您输入的密码不正确，打开文档失败！\n文件“" + locked + "”的密码不正确\n");
}

} // namespace

namespace {

// A survey saved by the program whose ballots were read from the sheets of these codes.
void writeScannedSurvey(const std::string& path, const std::vector<std::string>& codes,
                        std::int32_t firstChoice)
{
    // This helper uses the program's own session and writer rather than the line cipher. Ballot i
    // gets choices {firstChoice, i % 2 + 1} and a "sheet" entry that starts with its code.
    SurveySession session;
    session.newSurvey({"A", "B"}, {"x", "y"});
    for (std::size_t i = 0; i < codes.size(); ++i)
        session.addBallot({firstChoice, static_cast<std::int32_t>(i % 2) + 1},
                          {{"sheet", codes[i] + " 1 - /scans/" + codes[i] + ".png"}});
    session.save(path);
}

} // namespace

// Merged files bring the sheets their ballots were read from; a sheet in two of them is one
// paper counted twice: refused with both names, whatever --allow-same says.
TEST_F(CliMergeCompare, MergeCarriesSheetsAndRefusesASheetInTwoFiles)
{
    // The files a and c share sheet M3XP, while b shares no code with either.
    writeScannedSurvey(path("a.svy"), {"K7Q2", "M3XP"}, 1);
    writeScannedSurvey(path("b.svy"), {"ZZ22"}, 2);
    writeScannedSurvey(path("c.svy"), {"AB34", "M3XP"}, 0);
    ProgramResult r = run({"merge", path("ab.svy"), path("a.svy"), path("b.svy")});
    ASSERT_EQ(r.code, 0) << r.err;
    SurveySession merged;
    // The merged file is loaded with no password and handed to a fresh session, whose ledger maps
    // each ballot number to its sheet code.
    merged.load([&] {
        SurveyDocument doc;
        loadSurveyFile(path("ab.svy"), {}, doc);
        return doc;
    }());
    // The sheets follow the input order: a's two, then b's one.
    EXPECT_EQ(paperOf(merged.ledger(), 1), "K7Q2");
    EXPECT_EQ(paperOf(merged.ledger(), 2), "M3XP");
    EXPECT_EQ(paperOf(merged.ledger(), 3), "ZZ22");

    // A shared sheet is refused both without and with --allow-same; an empty string means the flag
    // is left off.
    for (const char* allowSame : {"", "--allow-same"}) {
        std::vector<std::string> args = {"merge", path("abc.svy"), path("a.svy"), path("b.svy"),
                                         path("c.svy")};
        if (*allowSame)
            args.push_back(allowSame);
        r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "文件“" + path("a.svy") + "”和“" + path("c.svy") +
                             "”中都有编号为 M3XP 的选票，同一张选票不能计两次，没有合并\n");
        EXPECT_FALSE(fs::exists(path("abc.svy")));
    }
}
