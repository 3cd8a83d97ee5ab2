/*
 * Checks the tally report that makeTallyReport builds from candidate names, option names, numbered
 * ballots and ReportSettings, and the texts drawn from it: headings, one row a candidate, intro
 * paragraphs, warnings and the signature line. Each test builds a report, then reads either its
 * fields (ballots, valid, lines, invalidNumbers) or its formatted rows, so the counting rules and
 * the text format are checked together. The last tests cover the helpers that read ballot records,
 * typed weights and option names.
 */
#include "TallyReport.h"

#include "Errors.h"
#include "Gb.h"
#include "ReportBallots.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A choice of 1 to 3 on a ballot picks one of these options; 0 leaves the candidate unmarked.
const std::vector<std::string> kOptions = Texts({"优秀", "良好", "差"});

TEST(TallyReport, RowsGiveCountsSharesUnmarkedAndTotalOfAllBallots)
{
    // Five ballots for two candidates; the fifth leaves both unmarked.
    const TallyReport report = makeTallyReport(
        Texts({"张三", "李四"}), kOptions, Ballots({{1, 2}, {1, 2}, {2, 0}, {3, 2}, {0, 0}}), {});
    EXPECT_EQ(report.ballots, 5);
    EXPECT_EQ(report.valid, 5);
    EXPECT_EQ(reportHeadings(report), Texts({"候选人", "优秀", "良好", "差", "未选", "合计"}));
    // 张三's choices are 1,1,2,3,0: two 优秀, one 良好, one 差 and one unmarked, so four marked, each
    // share taken of the five ballots (2 of 5 is 40.0%).
    EXPECT_EQ(reportRow(report, 0), Texts({"张三", "2（40.0%）", "1（20.0%）", "1（20.0%）",
                                           "1（20.0%）", "4（80.0%）"}));
    EXPECT_EQ(reportRow(report, 1),
              Texts({"李四", "0（0.0%）", "3（60.0%）", "0（0.0%）", "2（40.0%）", "3（60.0%）"}));
    // Each valid ballot either marks a candidate or leaves it unmarked, so the two add up to the
    // valid count (李四: 2 + 3 = 5).
    EXPECT_EQ(report.lines[1].unmarked + report.lines[1].marked, report.valid);
}

TEST(TallyReport, BallotsOfTheWrongSizeAreLeftOutAndStrayChoicesAreNoMark)
{
    const TallyReport report = makeTallyReport(Texts({"甲", "乙"}), kOptions,
                                               Ballots({{1}, {1, 2, 3}, {9, -1}, {1, 1}}), {});
    EXPECT_EQ(report.ballots, 2) << "the table leaves out ballots with a wrong number of fields";
    EXPECT_EQ(report.lines[0].counts, (std::vector<std::int64_t>{1, 0, 0}));
    // 9 and -1 lie outside 1..3, so they count as unmarked rather than making the ballot wrong.
    EXPECT_EQ(report.lines[0].unmarked, 1);
    EXPECT_EQ(report.lines[1].unmarked, 1);
}

TEST(TallyReport, SharesRoundToOneDecimalHalfUp)
{
    struct Case
    {
        std::int64_t count, ballots;
        const char* text;
    };
    // 1/16 is 6.25%, a half case that rounds up to 6.3; 1/2000 is 0.05% and rounds to 0.1, while
    // 1/2001 falls just below and gives 0.0.
    const Case cases[] = {
        {1, 3, "1（33.3%）"}, {2, 3, "2（66.7%）"},   {1, 8, "1（12.5%）"},
        {1, 16, "1（6.3%）"}, {1, 6, "1（16.7%）"},   {3, 3, "3（100.0%）"},
        {0, 0, "0（—）"},     {1, 2000, "1（0.1%）"}, {1, 2001, "1（0.0%）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(countWithShare(c.count, c.ballots), gb(c.text)) << c.count << "/" << c.ballots;
}

TEST(TallyReport, WeightedScoresAreExactAndEqualScoresShareARank)
{
    // Ten ballots; weights 1, 0.8, 0.6 (and 0 for no mark).
    std::vector<std::vector<std::int32_t>> rows;
    const auto add = [&](int times, std::vector<std::int32_t> choices) {
        for (int k = 0; k < times; ++k)
            rows.push_back(choices);
    };
    add(4, {1, 1, 1, 3});
    add(1, {1, 1, 2, 3});
    add(1, {2, 1, 2, 3});
    add(2, {2, 2, 2, 3});
    add(2, {0, 3, 2, 3});
    ReportSettings settings;
    settings.weights = {1, 0.8, 0.6};
    const TallyReport report =
        makeTallyReport(Texts({"A", "B", "C", "D"}), kOptions, Ballots(rows), settings);
    // A: 5 x 1 + 3 x 0.8 = 7.4 -> 74.0; B: 6 + 1.6 + 1.2 = 8.8 -> 88.0;
    // C: 4 + 4.8 = 8.8 -> 88.0; D: 10 x 0.6 = 6 -> 60.0
    std::vector<std::string> scores, ranks;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto row = reportRow(report, i);
        // The score at 6 and the rank at 7 follow the six plain columns only because weights are
        // set.
        ASSERT_EQ(row.size(), 8u);
        scores.push_back(row[6]);
        ranks.push_back(row[7]);
    }
    EXPECT_EQ(scores, (std::vector<std::string>{"74.0", "88.0", "88.0", "60.0"}));
    // B and C tie at 88.0 and share rank 1; A then ranks 3, not 2, because two candidates stand
    // above it.
    EXPECT_EQ(ranks, (std::vector<std::string>{"3", "1", "1", "4"}));
    EXPECT_EQ(reportHeadings(report).back(), gb("名次"));
}

TEST(TallyReport, ScoresRoundHalfAwayFromZeroAndNeedBallots)
{
    ReportSettings settings;
    settings.weights = {1, -0.5, 0};
    // 1 of 16 with weight 1 is 6.25 -> 6.3; 1 of 16 with weight -0.5 is -3.125 -> -3.1.
    std::vector<std::vector<std::int32_t>> rows(16, {0, 0});
    // Only the first ballot carries marks: 优秀 for A and 良好, weighted -0.5, for B.
    rows[0] = {1, 2};
    const TallyReport report =
        makeTallyReport(Texts({"A", "B"}), kOptions, Ballots(rows), settings);
    EXPECT_EQ(reportRow(report, 0)[6], "6.3");
    EXPECT_EQ(reportRow(report, 1)[6], "-3.1");

    // With no ballots nothing can be divided, so every share, the score and the rank show a dash.
    const TallyReport empty = makeTallyReport(Texts({"A"}), kOptions, {}, settings);
    EXPECT_EQ(reportRow(empty, 0),
              Texts({"A", "0（—）", "0（—）", "0（—）", "0（—）", "0（—）", "—", "—"}));
}

TEST(TallyReport, QuotaMakesBallotsInvalidAndCountsOnlyTheValidOnes)
{
    ReportSettings settings;
    settings.quotas = {{0, 1}}; // at most one 优秀 on a ballot
    // Ballot 8 has two 优秀 and ballot 12 three, breaking the quota; 7 and 9 stay valid.
    const TallyReport report = makeTallyReport(
        Texts({"A", "B", "C"}), kOptions,
        {{7, {1, 2, 3}}, {8, {1, 1, 0}}, {9, {2, 1, 2}}, {12, {1, 1, 1}}}, settings);
    EXPECT_EQ(report.ballots, 4);
    EXPECT_EQ(report.valid, 2);
    EXPECT_EQ(report.invalidNumbers, (std::vector<std::int32_t>{8, 12}));
    // Shares are taken of the two valid ballots, not the four entered, so 1 of 2 is 50.0%.
    EXPECT_EQ(reportRow(report, 0),
              Texts({"A", "1（50.0%）", "1（50.0%）", "0（0.0%）", "0（0.0%）", "2（100.0%）"}));
    EXPECT_EQ(reportRow(report, 2)[4], gb("0（0.0%）"));

    settings.quotas = {{0, 1}, {2, 0}}; // and no 差 at all
    const TallyReport two = makeTallyReport(Texts({"A", "B", "C"}), kOptions,
                                            {{7, {1, 2, 3}}, {9, {2, 1, 2}}}, settings);
    // Ballot 7 gives C a 差, which the second quota forbids; ballot 9 has no 差 and one 优秀.
    EXPECT_EQ(two.invalidNumbers, (std::vector<std::int32_t>{7}));
}

TEST(TallyReport, SortsByAnOptionOrByScoreKeepingTheSurveyOrderForTies)
{
    const auto rows = Ballots({{2, 1, 1, 2}, {1, 1, 2, 1}, {2, 2, 1, 2}});
    ReportSettings byOption;
    byOption.sort = ReportSort{ReportSort::By::Option, 0};
    const auto names = Texts({"A", "B", "C", "D"});
    const TallyReport sorted = makeTallyReport(names, kOptions, rows, byOption);
    // 优秀: A 1, B 2, C 2, D 1
    std::vector<int> order;
    for (const CandidateLine& line : sorted.lines)
        order.push_back(line.candidate);
    // Counts go from high to low; B and C tie at 2, A and D at 1, and each tie keeps the survey
    // order.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(reportRow(sorted, 0)[0], "B");

    ReportSettings byScore;
    byScore.weights = {0, 1, 0};
    byScore.sort = ReportSort{ReportSort::By::Score, 0};
    order.clear();
    for (const CandidateLine& line : makeTallyReport(names, kOptions, rows, byScore).lines)
        order.push_back(line.candidate);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2})) << "良好: A 2, B 1, C 1, D 2";
}

TEST(TallyReport, SettingsThatDoNotFitTheSurveyAreRefused)
{
    const auto make = [](ReportSettings s) {
        return makeTallyReport(Texts({"A"}), kOptions, {}, std::move(s));
    };
    ReportSettings s;
    s.weights = {1, 0.5};
    // The weights must number exactly as many as the options, and 1001 is over the bound that
    // parseWeights also keeps.
    EXPECT_THROW(make(s), std::invalid_argument);
    s.weights = {1, 0.5, 1001};
    EXPECT_THROW(make(s), std::invalid_argument);
    s = {};
    s.sort = ReportSort{ReportSort::By::Option, 3};
    // Option index 3 is past the last of three options; the quota and returned cases below need
    // indices and counts of zero or more.
    EXPECT_THROW(make(s), std::invalid_argument);
    s.sort = ReportSort{ReportSort::By::Score, 0};
    EXPECT_THROW(make(s), std::invalid_argument) << "no weights to score by";
    s = {};
    s.quotas = {{-1, 1}};
    EXPECT_THROW(make(s), std::invalid_argument);
    s.quotas = {{0, -1}};
    EXPECT_THROW(make(s), std::invalid_argument);
    s = {};
    s.returned = -1;
    EXPECT_THROW(make(s), std::invalid_argument);
}

TEST(TallyReport, IntroTellsFiguresRulesWarningsAndInvalidBallots)
{
    ReportSettings s;
    s.returned = 3;
    s.weights = {1, 0.8, 0};
    s.quotas = {{0, 1}};
    s.sort = ReportSort{ReportSort::By::Option, 1};
    const TallyReport report = makeTallyReport(
        Texts({"A", "B"}), kOptions, {{1, {1, 1}}, {2, {1, 2}}, {5, {2, 1}}, {6, {1, 1}}}, s);
    // Ballots 1 and 6 carry two 优秀 and break the quota, leaving 2 valid of 4; 4 entered against 3
    // returned brings the warning, and the unset issued count prints as blanks.
    EXPECT_EQ(reportIntroParagraphs(report, {2024, 5, 1}),
              Texts({"打印日期：2024年5月1日　　选票数：4",
                     "发出票数：______　　收回票数：3　　有效票数：2　　废票数：2",
                     "排序：按“良好”票数从高到低",
                     "综合得分 = Σ（权重 × 票数）÷ 有效票数 × 100；权重：优秀 1，良好 0.8，差 0",
                     "限额：每张选票中“优秀”最多 1 人，超出的选票为废票。",
                     "注意：录入的选票（4 张）多于收回票数（3 张）。", "废票编号：1、6"}));

    ReportSettings plain;
    plain.issued = 4;
    plain.returned = 5;
    const TallyReport agreeing =
        makeTallyReport(Texts({"A"}), kOptions, Ballots({{1}, {2}, {1}, {3}, {0}}), plain);
    // With no sort, weights or quotas, those paragraphs and the invalid-ballot line are left out;
    // 5 returned against 4 issued warns the other way.
    EXPECT_EQ(reportIntroParagraphs(agreeing, {2025, 12, 31}),
              Texts({"打印日期：2025年12月31日　　选票数：5",
                     "发出票数：4　　收回票数：5　　有效票数：5　　废票数：0",
                     "注意：收回票数（5 张）多于发出票数（4 张）。"}));
    EXPECT_EQ(reportSignatureLine(),
              gb("计票人：________  监票人：________  负责人：________  日期：________"));
}

TEST(TallyReport, QuotaWithoutInvalidBallotsSaysSo)
{
    ReportSettings s;
    s.quotas = {{2, 1}};
    const TallyReport report = makeTallyReport(Texts({"A"}), kOptions, Ballots({{3}}), s);
    // A quota is set, so the invalid-ballot line appears even with none to name.
    EXPECT_EQ(reportIntroParagraphs(report, {2024, 1, 2}).back(), gb("废票编号：无"));
    EXPECT_TRUE(reportWarnings(report).empty());
}

TEST(TallyReport, BallotRecordsAreReadAsCountingReadsThem)
{
    const std::vector<ReportBallot> ballots =
        readReportBallots({"7-1-0-2", "--8--2-2-1-", "x-1-1-1", "9-1-1", "10-1-2-3-4"}, 3);
    ASSERT_EQ(ballots.size(), 5u);
    EXPECT_EQ(ballots[0].number, 7);
    EXPECT_EQ(ballots[0].choices, (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(ballots[1].number, 8) << "runs of - make no empty field";
    EXPECT_EQ(ballots[1].choices, (std::vector<std::int32_t>{2, 2, 1}));
    // x is no number, so the ballot takes its place in the list, the third, as its number.
    EXPECT_EQ(ballots[2].number, 3) << "a number that is not one: the position";
    EXPECT_TRUE(ballots[3].choices.empty()) << "too few fields";
    EXPECT_TRUE(ballots[4].choices.empty()) << "too many fields";
    // The two records with no choices are left out of the report, leaving 3 ballots.
    EXPECT_EQ(makeTallyReport(Texts({"A", "B", "C"}), kOptions, ballots, {}).ballots, 3);
    // A choice that is no number throws instead of being read as no mark.
    EXPECT_THROW(readReportBallots({"1-1-y-1"}, 3), ConvertError);
}

TEST(ReportText, WeightsAreReadFromTheTextsPeopleType)
{
    struct Case
    {
        const char* text;
        std::optional<std::vector<double>> weights;
    };
    // Commas, full-width commas and spaces all separate weights and empty fields are skipped; an
    // exponent, nan, a value over the bound or a malformed number fails the whole text.
    const Case cases[] = {
        {"1,0.8,0.6,0", std::vector<double>{1, 0.8, 0.6, 0}},
        {" 1, 0.5 ,+2 ", std::vector<double>{1, 0.5, 2}},
        {"1，0.5 -1", std::vector<double>{1, 0.5, -1}},
        {"", std::vector<double>{}},
        {"1,a", std::nullopt},
        {"1,,2", std::vector<double>{1, 2}},
        {"1e2", std::nullopt},
        {"nan", std::nullopt},
        {"1001", std::nullopt},
        {"0.5.1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseWeights(gb(c.text)), c.weights) << c.text;

    // Weights print without trailing zeros, and one as small as 0.00004 prints as 0.
    EXPECT_EQ(formatWeight(0.8), "0.8");
    EXPECT_EQ(formatWeight(1), "1");
    EXPECT_EQ(formatWeight(-0.125), "-0.125");
    EXPECT_EQ(formatWeight(0.00004), "0");
}

TEST(ReportText, OptionsAreFoundByNameThenByNumber)
{
    const auto options = Texts({"优秀", "2", "差"});
    EXPECT_EQ(findOption(options, gb("差")), 2);
    EXPECT_EQ(findOption(options, "2"), 1) << "the name wins over the number";
    // A name is tried first, then a 1-based number: 1 is index 0, and 0 or 4 fall outside three
    // options.
    EXPECT_EQ(findOption(options, "1"), 0);
    EXPECT_EQ(findOption(options, "3"), 2);
    EXPECT_EQ(findOption(options, "4"), std::nullopt);
    EXPECT_EQ(findOption(options, "0"), std::nullopt);
    EXPECT_EQ(findOption(options, gb("良好")), std::nullopt);
    EXPECT_EQ(findOption(options, "1x"), std::nullopt);
}

} // namespace
