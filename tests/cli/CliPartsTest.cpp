/*
 * Checks the command line's building blocks one function at a time, with text held in memory and
 * no files: how many terminal columns text takes, how control characters and bad bytes are made
 * harmless, how a counted table is aligned, how ballot lines are read from text, how command
 * arguments are parsed and how report options become settings. Refusals are checked by the fields
 * of the exception each parser throws (the line number and reason of BallotLineError, the reason
 * and command of UsageError), not merely by the fact that it throws.
 */
#include "BallotLines.h"
#include "Charset.h"
#include "CliArgs.h"
#include "ReportArgs.h"
#include "TextTable.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs UTF-8 text with the terminal columns it should take: ASCII counts one, CJK and
// full-width characters two, a combining mark none. For "张三A" that is 2 + 2 + 1 = 5, and the four
// full-width characters of "ＡＢ，。" give 8.
TEST(DisplayWidth, CountsWideCharactersTwice)
{
    // The byte length in GB18030 or GBK does not decide the width: "·—" is two narrow columns, and
    // "𠀀x" is one wide character plus one narrow.
    const std::pair<const char*, int> cases[] = {
        {"", 0},         {"abc 12", 6},   {"统计表", 6},
        {"张三A", 5},    {"ＡＢ，。", 8}, // full-width forms and CJK punctuation
        {"𠀀x", 3},                       // outside the basic plane, four bytes in GB18030 too
        {"e\u0301", 1},                   // a combining accent takes no column
        {"\xFF\xFE", 2},                  // invalid bytes show as one replacement character each
        {"·—", 2},                        // narrow in a terminal although two bytes in GBK
    };
    // SCOPED_TRACE prints the text of whichever case fails, since every case goes through the same
    // EXPECT_EQ.
    for (const auto& [text, width] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(displayWidth(text), width);
    }
}

// printable turns each C0 or C1 control and DEL into '?' and each byte of an ill-formed UTF-8
// sequence into U+FFFD, while valid text, CJK included, passes unchanged.
TEST(Printable, NeutralisesControlsAndBadBytes)
{
    EXPECT_EQ(printable("张三 A-B"), "张三 A-B");
    // Only the control bytes are replaced, one '?' each: ESC, CR, LF, TAB and DEL give five, and
    // "[2Jx" stays as plain text that no longer clears the screen.
    EXPECT_EQ(printable("\x1B[2Jx\r\n\t\x7F"), "?[2Jx????");
    // U+009B takes two bytes in UTF-8 but becomes a single '?'.
    EXPECT_EQ(printable("a\u009Bb"), "a?b"); // C1 control sequence introducer
    // An overlong encoding (C0 AF) and an encoded surrogate (ED A0 80) are refused byte by byte,
    // giving two and three replacement characters, with the letters around them kept.
    EXPECT_EQ(printable("a\xC0\xAF"
                        "b\xED\xA0\x80"),
              "a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(printable("\xE4\xB8"), "\uFFFD\uFFFD"); // cut-off sequence at the end
}

// Each column is as wide as its widest cell in display columns, with two spaces between columns;
// the first column is padded on the right, the others on the left, and no line ends in blanks. In
// the row of 张三, the name fills 4 of the 6 columns of "统计表", then comes the gap of two, then "12"
// right-aligned in the 4 columns of "优秀": six spaces in all. An empty cell is only padding.
TEST(FormatAligned, PadsByDisplayWidth)
{
    const std::vector<std::vector<std::string>> rows = {
        {"统计表", "优秀", "A", "合计"},
        {"张三", "12", "", "12"},
        {"Li", "", "3", "3"},
    };
    EXPECT_EQ(formatAligned(rows), "统计表  优秀  A  合计\n"
                                   "张三      12       12\n"
                                   "Li            3     3\n");
}

using Ballots = std::vector<std::vector<std::int32_t>>;

TEST(ParseBallotLines, ReadsEveryNonBlankLine)
{
    // The two numbers are how many choices each line must have and the highest value a choice may
    // take. A leading UTF-8 byte order mark is dropped, CRLF, LF and a lone CR each end a line,
    // blank lines are skipped and blanks around a line are trimmed.
    EXPECT_EQ(parseBallotLines("\xEF\xBB\xBF"
                               "2-0-4\r\n\r\n  1-1-1 \n0-0-0\r4-3-2",
                               3, 4),
              (Ballots{{2, 0, 4}, {1, 1, 1}, {0, 0, 0}, {4, 3, 2}}));
    // Empty or blank-only text is no error, just no ballots.
    EXPECT_TRUE(parseBallotLines("", 3, 4).empty());
    EXPECT_TRUE(parseBallotLines("\n \r\n", 3, 4).empty());
}

// Parsing stops at the first bad line and throws BallotLineError with its line number, counted
// from 1 with blank lines included, and a reason. The number of fields is checked before their
// values, so "1-2--3" is reported as four choices, not as an empty one.
TEST(ParseBallotLines, RefusesTheFirstBadLineByNumber)
{
    // An empty field, a sign, a value past the range and one too large for any integer all get the
    // same range reason, quoting the field made printable ("x?" for the ESC). Blanks inside a line
    // are not trimmed, so the field "1 " is refused.
    const struct
    {
        const char* text;
        std::size_t line;
        const char* reason;
    } cases[] = {
        {"1-2\n", 1, "应有 3 项选择，实有 2 项"},
        {"1-2-3\n\n1-2-3-4\n", 3, "应有 3 项选择，实有 4 项"},
        {"1-2-3\r\n1--3\r\n", 2, "“”不是 0 到 4 之间的整数"},
        {"1-2-5", 1, "“5”不是 0 到 4 之间的整数"},
        {"1-2--3", 1, "应有 3 项选择，实有 4 项"},
        {"1-+2-3", 1, "“+2”不是 0 到 4 之间的整数"},
        {"1-x\x1B-3", 1, "“x?”不是 0 到 4 之间的整数"},
        {"1-2-99999999999", 1, "“99999999999”不是 0 到 4 之间的整数"},
        {"1-2-3\r\r1 -2-3", 3, "“1 ”不是 0 到 4 之间的整数"},
    };
    // Every case must throw; one that parses is recorded as a failure and the loop goes on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseBallotLines(c.text, 3, 4);
            ADD_FAILURE() << "accepted";
        } catch (const BallotLineError& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.reason, c.reason);
        }
    }
}

// An option's value may follow as the next argument or after '='. Repeatable options collect their
// values in order, a value that starts with '-' is still taken for the option before it, and "--"
// ends the options, so "--out.svy" becomes a positional.
TEST(ParseArgs, ReadsOptionsInBothFormsAndRepeatsWhereAllowed)
{
    const ParsedArgs args = parseArgs({"new", "--candidate", "A", "--candidate=B", "--option", "-x",
                                       "--force", "--", "--out.svy"});
    ASSERT_NE(args.command, nullptr);
    EXPECT_EQ(args.command->name, "new");
    EXPECT_EQ(args.values("--candidate"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(args.values("--option"), (std::vector<std::string>{"-x"}));
    EXPECT_TRUE(args.has("--force"));
    EXPECT_FALSE(args.has("--ballots"));
    EXPECT_EQ(args.positionals, (std::vector<std::string>{"--out.svy"}));

    // Help for a command is reported, from --help or -h, even when the rest of the arguments would
    // be refused as usage: export has one positional and an unknown option here.
    EXPECT_TRUE(parseArgs({"show", "--help"}).help);
    EXPECT_TRUE(parseArgs({"export", "a", "-h", "--bogus"}).help);
    // Before any command, --help and --version are the program's own flags: command stays null and
    // each one sets only its own flag.
    const ParsedArgs program = parseArgs({"--help"});
    EXPECT_TRUE(program.help);
    EXPECT_EQ(program.command, nullptr);
    const ParsedArgs version = parseArgs({"--version"});
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.help);
    EXPECT_EQ(version.command, nullptr);
}

// Options may stand between the positionals; merge keeps these in order, output first, and one
// input is enough.
TEST(ParseArgs, MergeTakesOneOrMoreInputsAfterItsOutput)
{
    EXPECT_EQ(parseArgs({"merge", "out.svy", "a.svy", "--force", "b.svy", "c.svy"}).positionals,
              (std::vector<std::string>{"out.svy", "a.svy", "b.svy", "c.svy"}));
    EXPECT_EQ(parseArgs({"merge", "out.svy", "a.svy"}).positionals.size(), 2u);
    // Too few positionals, as merge with only its output, give "缺少参数"; too many, as compare with
    // three files, give "多余的参数". The two-argument case is the short one, which is how the expected
    // reason is chosen. Both name their command so that its usage can be shown.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"merge", "out.svy"}, {"compare", "a.svy", "b.svy", "c.svy"}}) {
        try {
            parseArgs(args);
            ADD_FAILURE() << args.size() << " arguments accepted for " << args[0];
        } catch (const UsageError& e) {
            EXPECT_EQ(e.reason, args.size() == 2 ? "缺少参数" : "多余的参数");
            ASSERT_NE(e.command, nullptr);
            EXPECT_EQ(e.command->name, args[0]);
        }
    }
}

// UsageError carries the reason and the command whose usage goes with it, or null when no known
// command was read. Refused are: a value option with no value, a second use of a single option
// even in the other form, an option the command does not take (--version belongs to the program
// only) and a value given to a flag.
TEST(ParseArgs, RefusesBadUsageNamingTheCommand)
{
    const struct
    {
        std::vector<std::string> args;
        const char* reason;
        const char* command; // whose usage is shown; nullptr: the program's
    } cases[] = {
        {{}, "缺少命令", nullptr},
        {{"count", "a.svy"}, "未知的命令“count”", nullptr},
        {{"show"}, "缺少参数", "show"},
        {{"show", "a.svy", "b.svy"}, "多余的参数", "show"},
        {{"show", "a.svy", "--password"}, "选项“--password”缺少参数", "show"},
        {{"show", "a.svy", "--password", "x", "--password=y"},
         "选项“--password”只能给出一次",
         "show"},
        {{"verify", "a.svy", "--force"}, "未知的选项“--force”", "verify"},
        {{"show", "--version"}, "未知的选项“--version”", "show"},
        {{"export", "a.svy", "b.csv", "--force=yes"}, "选项“--force”不带参数", "export"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            parseArgs(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(e.reason, c.reason);
            if (c.command) {
                ASSERT_NE(e.command, nullptr);
                EXPECT_EQ(e.command->name, c.command);
            } else {
                EXPECT_EQ(e.command, nullptr);
            }
        }
    }
}

// The option names are in GB18030, as a survey holds them, and 5 is the number of candidates.
// "--sort 2" is a place counted from 1, so it selects index 1; weights may have blanks after the
// commas; a quota of 9 is cut down to the 5 candidates; and "--returned=0" is kept as a given
// zero, not as absent.
TEST(ReportSettingsFromArgs, ReadsTheReportOptionsForTheSurvey)
{
    const std::vector<std::string> options = {utf8ToGb18030("优秀"), utf8ToGb18030("称职"), "3"};
    const ParsedArgs args = parseArgs({"report", "a.svy", "b.pdf", "--title", "年度", "--sort", "2",
                                       "--weights", "1, 0.5,0", "--quota", "优秀=9", "--quota",
                                       "3=0", "--issued", "40", "--returned=0"});
    const ReportSettings s = reportSettingsFromArgs(args, options, 5);
    EXPECT_EQ(s.title, utf8ToGb18030("年度"));
    ASSERT_TRUE(s.sort);
    EXPECT_EQ(s.sort->by, ReportSort::By::Option);
    EXPECT_EQ(s.sort->option, 1) << "a number names the option in that place";
    EXPECT_EQ(s.weights, (std::vector<double>{1, 0.5, 0}));
    ASSERT_EQ(s.quotas.size(), 2u);
    EXPECT_EQ(s.quotas[0].option, 0);
    EXPECT_EQ(s.quotas[0].maxCandidates, 5) << "no more than there are candidates";
    EXPECT_EQ(s.quotas[1].option, 2) << "a name wins over a number";
    EXPECT_EQ(s.quotas[1].maxCandidates, 0);
    EXPECT_EQ(s.issued, 40);
    EXPECT_EQ(s.returned, 0);

    // With none of the report options given, every setting stays empty or unset.
    const ReportSettings none = reportSettingsFromArgs(parseArgs({"report", "a", "b"}), options, 5);
    EXPECT_TRUE(none.title.empty() && !none.sort && none.weights.empty() && none.quotas.empty());
    EXPECT_FALSE(none.issued || none.returned);
    // A title that is not valid UTF-8 throws ReportArgError.
    EXPECT_THROW(
        reportSettingsFromArgs(parseArgs({"report", "a", "b", "--title", "\xFF"}), options, 5),
        ReportArgError);
}

} // namespace
