/*
 * Checks the rules that turn raw rows into a survey's candidate and option names, and decides when
 * those lists are refused. Rows are trimmed and blank ones dropped, and repeats are found by exact
 * bytes after trimming. A name's safety is checked against a real round trip through splitFields
 * on a '-'-joined line. A parameterised table fixes which list and message a refusal reports when
 * several rules fail at once, with texts passed through gb so the expected bytes are GB18030 as
 * the program stores them.
 */
#include "NameRules.h"

#include "Fields.h"
#include "Gb.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(CollectNames, TrimsDropsEmptyRowsAndKeepsOrderAndDuplicates)
{
    // The full-width space is not trimmed: the last row keeps it at both ends, while ASCII blanks
    // and control bytes such as \x01, \x1F and NUL are removed.
    const std::string fullWidthSpace = gb("　");
    // The explicit lengths keep the NUL bytes; without the 2, the NUL row would be an empty
    // literal and would no longer test that NUL-only rows are dropped.
    const Names raw = {"",
                       "  ",
                       std::string(" \t") + gb("张三") + "\r\n",
                       "",
                       std::string("\x01Mary Ann\x1F", 10),
                       std::string("\0\0", 2),
                       gb("张三"),
                       fullWidthSpace + "x" + fullWidthSpace};
    EXPECT_EQ(collectNames(raw),
              (Names{gb("张三"), "Mary Ann", gb("张三"), fullWidthSpace + "x" + fullWidthSpace}));
    EXPECT_TRUE(collectNames({" ", "\t", ""}).empty());
}

TEST(FindRepeatedName, FindsTheFirstNameThatRepeatsAnEarlierOne)
{
    using Found = std::optional<std::size_t>;
    EXPECT_EQ(findRepeatedName({}), Found());
    // Blank entries never count as repeats of one another, and "A" against "a" shows the
    // comparison is case-sensitive.
    EXPECT_EQ(findRepeatedName({"A", "B", "", "  ", "", "a"}), Found()); // empties, letter case
    // Index 2 is reported because the second "B" comes before the second "A", so the result is the
    // first position that repeats, not the first name that has a repeat.
    EXPECT_EQ(findRepeatedName({"A", "B", "B", "A"}), Found(2));
    EXPECT_EQ(findRepeatedName({gb("张三"), "", std::string(" ") + gb("张三") + "\t"}), Found(2));
    // A name that begins like another is not the same name.
    EXPECT_EQ(findRepeatedName({gb("张三"), gb("张三丰")}), Found());
}

struct NameCase
{
    const char* label;
    std::string name;
    bool survives;
};

TEST(NameSurvivesSaving, SafeNamesComeBackWholeFromANameLine)
{
    const NameCase cases[] = {
        {"chinese", gb("张三"), true},
        {"inner_blank", "Mary Ann", true},
        {"four_byte_gb18030", gb("𠀀丽"), true},
        {"inner_tab", "a\tb", true},
        {"hyphen", "Jean-Luc", false},
        {"single_quote", "O'Neil", false},
        {"double_quote", "12\" disc", false},
        {"cr", "a\rb", false},
        {"lf", "a\nb", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(nameSurvivesSaving(c.name), c.survives);
        // The names are stored between neighbours on one "-"-joined line and read back by
        // splitFields: a name judged safe must come back exactly, one judged unsafe must not.
        const Names line = {"first", c.name, "last"};
        // The neighbours make a '-' inside the name split into extra fields, so only a name that
        // splitFields gives back as one field yields exactly three.
        const bool roundTrips = splitFields("first-" + c.name + "-last") == line;
        EXPECT_EQ(roundTrips, c.survives);
    }
}

struct CheckCase
{
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }
    const char* label;
    Names candidates, options;
    std::optional<NameProblem::List> list;
    std::string message;
};

// Names n1 to nN are distinct and safe, so a case built from them can fail only on its count.
Names many(std::size_t count)
{
    Names names;
    for (std::size_t i = 1; i <= count; ++i)
        names.push_back("n" + std::to_string(i));
    return names;
}

class CheckSurveyNamesTest : public testing::TestWithParam<CheckCase>
{
};

TEST_P(CheckSurveyNamesTest, RefusesInTheAgreedOrder)
{
    const CheckCase& c = GetParam();
    const std::optional<NameProblem> problem = checkSurveyNames(c.candidates, c.options);
    ASSERT_EQ(problem.has_value(), c.list.has_value());
    if (problem) {
        EXPECT_EQ(problem->list, *c.list);
        EXPECT_EQ(problem->message, c.message);
    }
}

using L = NameProblem::List;
// Worked order: no candidates wins over too few options, too few options wins over too many
// candidates, and an unsafe candidate wins over an unsafe option. 200 candidates and 50 options
// pass, 201 and 51 are refused, and repeated names are not refused here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSurveyNamesTest,
    testing::Values(
        CheckCase{"no_candidates_wins_over_one_option",
                  {},
                  {"a"},
                  L::Candidates,
                  gb("侯选人名单不能为空！")},
        CheckCase{"one_option", {"c"}, {"a"}, L::Options, gb("投票项目不能少于两项！")},
        CheckCase{"one_candidate_two_options", {"c"}, {"a", "b"}, std::nullopt, ""},
        CheckCase{"duplicates_allowed", {"c", "c"}, {"a", "a"}, std::nullopt, ""},
        CheckCase{"largest_survey", many(200), many(50), std::nullopt, ""},
        CheckCase{"too_few_options_before_too_many_candidates",
                  many(201),
                  {"a"},
                  L::Options,
                  gb("投票项目不能少于两项！")},
        CheckCase{"too_many_candidates", many(201), many(2), L::Candidates,
                  gb("候选人名单不能多于200人！")},
        CheckCase{"too_many_options", many(1), many(51), L::Options, gb("投票项目不能多于50项！")},
        CheckCase{"unsafe_candidate_before_unsafe_option",
                  {"ok", "A-B"},
                  {"x'y", "z"},
                  L::Candidates,
                  gb("名称“A-B”中含有“-”、引号或换行，保存后无法原样读回，请修改该名称。")},
        CheckCase{"unsafe_option",
                  {"ok"},
                  {"fine", "x\"y"},
                  L::Options,
                  gb("名称“x\"y”中含有“-”、引号或换行，保存后无法原样读回，请修改该名称。")}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
