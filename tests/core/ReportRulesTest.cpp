/*
 * Tests the tally report rules: exact fractions, the share of each option, named rates summing
 * options, threshold rules that flag a candidate, an honour list by quota, weighted voter groups,
 * and the texts these settings are typed in. Cases use one candidate's ballots from Given and
 * settings parsed from text by Settings. Results are read both from the report's numbers and from
 * the formatted cells of reportRow, whose last cell holds the rate or the flag.
 */
#include "ReportRules.h"

#include "Gb.h"
#include "ReportBallots.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// 优秀 称职 基本称职 不称职 不了解
const std::vector<std::string> kGrades = Texts({"优秀", "称职", "基本称职", "不称职", "不了解"});

// One candidate's ballots: so many of each option (1-based), in that order.
std::vector<ReportBallot> Given(const std::vector<int>& perOption)
{
    // For {2, 1, 0, 0, 1} this makes the single-choice rows {1}, {1}, {2}, {5}, which Ballots
    // numbers 1 to 4.
    std::vector<std::vector<std::int32_t>> rows;
    for (std::size_t j = 0; j < perOption.size(); ++j)
        for (int k = 0; k < perOption[j]; ++k)
            rows.push_back({static_cast<std::int32_t>(j + 1)});
    return Ballots(rows);
}

// Rates are parsed first because rules may name them. Every text given must be one the parsers
// accept. excluded holds 0-based option indexes, so 4 is the last grade.
ReportSettings Settings(std::initializer_list<const char*> rates,
                        std::initializer_list<const char*> rules,
                        std::initializer_list<int> excluded = {})
{
    ReportSettings settings;
    for (const char* rate : rates)
        settings.rates.push_back(*parseRate(gb(rate), kGrades));
    for (const char* rule : rules)
        settings.rules.push_back(*parseRule(gb(rule), kGrades, settings.rates));
    settings.excluded = excluded;
    return settings;
}

Fraction F(long long num, long long den)
{
    return Fraction(num, den);
}

} // namespace

TEST(Fraction, ComparesExactlyAndRounds)
{
    EXPECT_EQ(F(4, 6), F(2, 3));
    EXPECT_LT(F(666666, 1000000), F(2, 3));
    EXPECT_GT(F(666667, 1000000), F(2, 3));
    EXPECT_LT(F(-3, 2), F(-1, 2));
    EXPECT_LT(F(-1, 3), F(0, 1));
    // Terms far beyond 64 bits compare without overflow.
    const Fraction big = Fraction(Fraction::Int(1) << 100, (Fraction::Int(1) << 101) + 1);
    EXPECT_LT(big, F(1, 2));
    // Rounding goes to the nearest unit of the given scale: 2/3 at 1000 is 666.67, giving 667. At
    // scale 1, -5/2 gives -3, not -2.
    EXPECT_EQ(F(2, 3).rounded(1000), 667);
    EXPECT_EQ(F(-5, 2).rounded(1), -3);
    EXPECT_EQ(F(1, 3) + F(1, 6), F(1, 2));
    EXPECT_EQ(F(3, 10) * F(5, 9), F(1, 6));
}

// Options left out of the denominators: 2 优秀, 1 称职 and 1 不了解 of 4 ballots make 优秀 2/3.
TEST(ReportRules, SharesAndRatesLeaveExcludedOptionsOutOfTheDenominator)
{
    // With option 4 excluded, base is 3 of the 4 ballots and the excluded option has no share. The
    // rate is (2 + 1) / 3 = 1. In the row, cell 1 is the first grade and cell 5 the excluded one.
    const TallyReport report = makeTallyReport(Texts({"张三"}), kGrades, Given({2, 1, 0, 0, 1}),
                                               Settings({"称职以上率=优秀+称职"}, {}, {4}));
    const CandidateLine& line = report.lines[0];
    EXPECT_EQ(line.base, 3);
    EXPECT_EQ(line.shares[0], F(2, 3));
    EXPECT_FALSE(line.shares[4]);
    EXPECT_EQ(line.rates[0], F(1, 1));
    EXPECT_EQ(reportHeadings(report).back(), gb("称职以上率"));
    const std::vector<std::string> row = reportRow(report, 0);
    EXPECT_EQ(row[1], gb("2（66.7%）"));
    EXPECT_EQ(row[5], gb("1（不计）"));
    EXPECT_EQ(row.back(), gb("100.0%"));
}

// Each rule at its threshold and beside it, on one candidate's ballots.
TEST(ReportRules, RulesFlagExactlyAtTheirThresholds)
{
    const struct
    {
        const char* rule;
        std::vector<int> given; // 优秀 称职 基本称职 不称职 不了解
        bool flagged;
    } cases[] = {
        {"称职以上率<2/3:不称职", {1, 1, 1, 0, 0}, false}, // exactly 2/3
        {"称职以上率<2/3:不称职", {1, 1, 2, 0, 0}, true},  // 1/2
        {"称职以上率<2/3:不称职", {2, 2, 2, 0, 0}, false}, // 4/6
        {"称职以上率<=2/3:不称职", {1, 1, 1, 0, 0}, true},
        {"称职以上率 ＜ 66.7%：不称职", {1, 1, 1, 0, 0}, true}, // 2/3 < 0.667
        {"不称职>1/3:不称职", {1, 1, 0, 1, 0}, false},          // exactly 1/3
        {"不称职>1/3:不称职", {1, 0, 0, 1, 0}, true},           // 1/2
        {"不称职>=1/3:不称职", {1, 1, 0, 1, 0}, true},
        {"不称职>1/3:不称职", {1, 1, 0, 1, 1}, false}, // 不了解 excluded: still 1/3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const TallyReport report =
            makeTallyReport(Texts({"张三"}), kGrades, Given(c.given),
                            Settings({"称职以上率=优秀+称职"}, {c.rule}, {4}));
        // A flagged candidate has one flag, and the rule's result appears in the row's last cell;
        // otherwise that cell is empty. {2, 2, 2} gives 4/6, which equals 2/3 exactly, so it is
        // not flagged.
        EXPECT_EQ(report.lines[0].flags.size(), c.flagged ? 1u : 0u);
        EXPECT_EQ(reportRow(report, 0).back(), c.flagged ? gb("不称职") : std::string());
    }
}

// The honour list by quota of people: ties at the cut are named, never broken.
TEST(ReportRules, HonourListShowsTiesAtTheCut)
{
    // 优秀 votes: 甲 3, 乙 2, 丙 2, 丁 1 of 4 ballots each.
    const auto ballots = Ballots({{1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}});
    // Each ballot gives one choice per candidate, so candidate k is column k. A quota of 2 takes
    // candidate 0, then finds candidates 1 and 2 tied for the one place left. 49% of 4 is 1.96,
    // which gives one place, and 前9 takes all four candidates.
    const struct
    {
        const char* list;
        std::vector<int> chosen;
        std::vector<int> tied;
        int placesLeft;
    } cases[] = {
        {"优秀:前1:优秀", {0}, {}, 0},
        {"优秀:前2:优秀", {0}, {1, 2}, 1},
        {"优秀:前3:优秀", {0, 1, 2}, {}, 0},
        {"优秀:前25%:优秀", {0}, {}, 0}, // a quarter of four
        {"优秀:前49%:优秀", {0}, {}, 0}, // rounded down to one place
        {"优秀:前9:优秀", {0, 1, 2, 3}, {}, 0},
        {"优秀：前 2 名：优秀", {0}, {1, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ReportSettings settings;
        settings.honours = parseHonours(gb(c.list), kGrades, {});
        ASSERT_TRUE(settings.honours);
        const TallyReport report =
            makeTallyReport(Texts({"甲", "乙", "丙", "丁"}), kGrades, ballots, settings);
        ASSERT_TRUE(report.honours);
        EXPECT_EQ(report.honours->chosen, c.chosen);
        EXPECT_EQ(report.honours->tied, c.tied);
        EXPECT_EQ(report.honours->placesLeft, c.placesLeft);
    }
}

TEST(ReportRules, GroupsCombineTheirSharesByWeight)
{
    // 领导 (30 %): 优秀 1 of 2; 职工 (70 %): 优秀 1 of 4, with 1 不了解 left out: 1 of 3.
    const std::vector<GroupBallots> groups = {
        {gb("领导"), 30, Given({1, 1, 0, 0, 0})},
        {gb("职工"), 70, Given({1, 2, 0, 0, 1})},
    };
    ReportSettings settings = Settings({"称职以上率=优秀+称职"}, {"优秀<1/3:待改进"}, {4});
    // The last argument is the least number of ballots a group needs for its own figures to be
    // shown. Both groups reach 2, but the group of 2 falls under 3.
    const TallyReport report = makeGroupedReport(Texts({"张三"}), kGrades, groups, settings, 2);
    const CandidateLine& line = report.lines[0];
    // Each group's share is weighted. The 不了解 ballot leaves the second group's base at 3, while
    // valid still counts all 6 ballots.
    EXPECT_EQ(line.shares[0], F(3, 10) * F(1, 2) + F(7, 10) * F(1, 3)); // 0.15 + 0.2333
    EXPECT_EQ(line.rates[0], F(1, 1));
    EXPECT_TRUE(line.flags.empty()) << "0.3833 is not below 1/3";
    EXPECT_TRUE(report.groupsShown);
    EXPECT_EQ(report.valid, 6);
    EXPECT_EQ(reportRow(report, 0)[1], gb("38.3%"));

    // One group under the minimum: no group's own figures are shown.
    EXPECT_FALSE(makeGroupedReport(Texts({"张三"}), kGrades, groups, settings, 3).groupsShown);
}

TEST(ReportRules, GroupWeightsMustAddUpToOneHundred)
{
    const auto ballots = Given({1, 0, 0, 0, 0});
    // Weights adding to 60, to 110, or to nothing are refused. {100, -0} is the int pair {100, 0},
    // which adds to 100 and is skipped.
    for (const std::vector<int>& weights : {std::vector<int>{30, 30}, {60, 50}, {}, {100, -0}}) {
        std::vector<GroupBallots> groups;
        for (const int w : weights)
            groups.push_back({gb("组") + std::to_string(groups.size()), w, ballots});
        if (weights == std::vector<int>{100, 0})
            continue; // a group may weigh nothing
        EXPECT_THROW(makeGroupedReport(Texts({"张三"}), kGrades, groups, {}),
                     std::invalid_argument);
    }
}

// What is typed in the settings or on the command line, read back and written again.
TEST(ReportRules, SettingsTextsReadAndWriteBack)
{
    // Full-width ＝ and ＋ are accepted, and rateText writes the half-width form back.
    const auto rate = parseRate(gb("称职以上率＝优秀＋称职"), kGrades);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->options, (std::vector<int>{0, 1}));
    EXPECT_EQ(rateText(*rate, kGrades), gb("称职以上率=优秀+称职"));
    const std::vector<RateDefinition> rates = {*rate};
    const auto rule = parseRule(gb("称职以上率<2/3:不称职"), kGrades, rates);
    ASSERT_TRUE(rule);
    EXPECT_EQ(ruleText(*rule, kGrades, rates), gb("称职以上率<2/3:不称职"));
    // A percent threshold keeps its written digits exactly: 66.7% is 667/1000, not 2/3.
    EXPECT_EQ(parseThreshold(gb("66.7%")), F(667, 1000));
    EXPECT_EQ(parseThreshold(gb("0.5")), F(1, 2));
    const auto list = parseHonours(gb("优秀:前15%:称职以上率"), kGrades, rates);
    ASSERT_TRUE(list);
    EXPECT_EQ(honoursText(*list, kGrades, rates), gb("优秀:前15%:称职以上率"));

    // Each text below is malformed in some part and must give no result. In the rule list, 1/0
    // shows that a zero denominator is refused.
    for (const char* bad : {"称职以上率", "率=优秀+外星", "率=优秀+优秀", "优秀=称职", "=优秀"})
        EXPECT_FALSE(parseRate(gb(bad), kGrades)) << bad;
    for (const char* bad : {"外星<1/2:x", "优秀<1/0:x", "优秀<1/2:", "优秀 1/2:x", "优秀<abc:x"})
        EXPECT_FALSE(parseRule(gb(bad), kGrades, rates)) << bad;
    for (const char* bad : {"优秀:前x:优秀", ":前2:优秀", "优秀:前150%:优秀", "优秀:前2"})
        EXPECT_FALSE(parseHonours(gb(bad), kGrades, rates)) << bad;
}

TEST(ReportRules, AttendanceAndQuorumAreSaidOnThePage)
{
    // 20 of 30 present is 66.7%, which meets the 2/3 quorum. At 19 of 30 the first paragraph must
    // say 未达到.
    ReportSettings settings;
    settings.expected = 30;
    settings.present = 20;
    settings.quorum = F(2, 3);
    const TallyReport report = makeTallyReport(Texts({"张三"}), kGrades, Given({1}), settings);
    const std::vector<std::string> lines = decisionParagraphs(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], gb("应到人数：30　　实到人数：20　　参评率：66.7%，达到规定的2/3"));
    settings.present = 19;
    EXPECT_NE(
        decisionParagraphs(makeTallyReport(Texts({"张三"}), kGrades, Given({1}), settings))[0].find(
            gb("未达到")),
        std::string::npos);
}

TEST(ReportRules, PresetsNameTheUsualRulesForTheUsualGrades)
{
    // Every rule of a preset must parse against that preset's own rates. Options other than these
    // five grades yield no presets.
    const std::vector<ReportPreset> presets = reportPresets(kGrades);
    ASSERT_EQ(presets.size(), 2u);
    for (const ReportPreset& preset : presets) {
        std::vector<RateDefinition> rates;
        for (const std::string& rate : preset.rates)
            rates.push_back(*parseRate(rate, kGrades));
        for (const std::string& rule : preset.rules)
            EXPECT_TRUE(parseRule(rule, kGrades, rates));
    }
    EXPECT_TRUE(reportPresets(Texts({"同意", "不同意"})).empty());
}
