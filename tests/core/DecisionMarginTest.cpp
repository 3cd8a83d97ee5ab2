#include "DecisionMargin.h"

#include "ReportBallots.h"
#include "ReportRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

const std::vector<std::string> kOptions = Texts({"优秀", "称职", "不称职"});

// n ballots of candidates 甲 and 乙: 甲 优秀 on the first a, 乙 优秀 on the last b, 称职
// elsewhere.
std::vector<ReportBallot> TwoCandidates(int n, int a, int b)
{
    std::vector<std::vector<std::int32_t>> rows;
    for (int k = 0; k < n; ++k)
        rows.push_back({k < a ? 1 : 2, k >= n - b ? 1 : 2});
    return Ballots(rows);
}

// What a decided outcome came to, to tell whether a change of ballots changed it.
std::string OutcomeOf(const TallyReport& report, const DecidedOutcome& outcome)
{
    std::string text;
    switch (outcome.kind) {
    case DecidedOutcome::Kind::Top: {
        std::vector<std::pair<Fraction, int>> keyed;
        for (const CandidateLine& line : report.lines) {
            const auto& sort = report.settings.sort;
            keyed.emplace_back(sort && sort->by == ReportSort::By::Option
                                   ? Fraction(line.counts[sort->option], 1)
                                   : Fraction(line.scoreTenths.value_or(0), 10),
                               line.candidate);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        const auto k = static_cast<std::size_t>(outcome.places);
        std::vector<int> inside;
        for (std::size_t i = 0; i < k; ++i)
            inside.push_back(keyed[i].second);
        std::sort(inside.begin(), inside.end());
        for (const int candidate : inside)
            text += std::to_string(candidate) + ",";
        if (k < keyed.size() && keyed[k - 1].first == keyed[k].first)
            text += "tie";
        return text;
    }
    case DecidedOutcome::Kind::Rule:
        for (const CandidateLine& line : report.lines)
            text += std::to_string(std::count(line.flags.begin(), line.flags.end(), outcome.flag));
        return text;
    case DecidedOutcome::Kind::Honours:
        for (const int candidate : report.honours->chosen)
            text += std::to_string(candidate) + ",";
        for (const int candidate : report.honours->tied)
            text += "=" + std::to_string(candidate);
        return text;
    }
    return text;
}

// The true margin, by trying every way of reading d ballots differently, d = 1, 2, ...: a check
// of the margin on surveys small enough to try them all.
std::int64_t TrueMargin(const std::vector<std::string>& names, std::vector<ReportBallot> ballots,
                        const ReportSettings& settings, int limit)
{
    const DecidedOutcome& outcome = settings.decided.front();
    const std::string before =
        OutcomeOf(makeTallyReport(names, kOptions, ballots, settings), outcome);
    const int values = static_cast<int>(kOptions.size()) + 1;
    const std::size_t perBallot = names.size();
    for (int d = 1; d <= limit; ++d) {
        bool changed = false;
        // Every choice of d ballots (in increasing order), and every reading of them.
        std::function<void(std::size_t, int)> pick = [&](std::size_t from, int left) {
            if (changed)
                return;
            if (left == 0) {
                return;
            }
            for (std::size_t b = from; b < ballots.size() && !changed; ++b) {
                const std::vector<std::int32_t> kept = ballots[b].choices;
                int combinations = 1;
                for (std::size_t i = 0; i < perBallot; ++i)
                    combinations *= values;
                for (int code = 0; code < combinations && !changed; ++code) {
                    int rest = code;
                    for (std::size_t i = 0; i < perBallot; ++i, rest /= values)
                        ballots[b].choices[i] = rest % values;
                    if (ballots[b].choices == kept)
                        continue;
                    if (left == 1) {
                        changed = OutcomeOf(makeTallyReport(names, kOptions, ballots, settings),
                                            outcome) != before;
                    } else {
                        pick(b + 1, left - 1);
                    }
                }
                ballots[b].choices = kept;
            }
        };
        pick(0, d);
        if (changed)
            return d;
    }
    return limit + 1;
}

ReportSettings Decided(const char* outcome)
{
    ReportSettings settings;
    settings.decided.push_back(*parseDecidedOutcome(gb(outcome)));
    return settings;
}

} // namespace

// The first places by the count of 优秀: 甲 needs to fall to where 乙 can rise; one ballot can
// do both. Equal counts at the cut are settled by one ballot; a tie inside the places is not.
TEST(DecisionMargin, FirstPlacesHoldUntilOneOutsideCanReachOneInside)
{
    const auto names = Texts({"甲", "乙"});
    const struct
    {
        int ballots, first, second;
        std::int64_t margin;
    } cases[] = {
        {9, 6, 3, 2},                 // 5 against 4 after one ballot, 4 against 5 after two
        {10, 7, 3, 2},                // two ballots make it 5 to 5: no longer decided
        {11, 8, 3, 3}, {10, 5, 5, 1}, // tied at the cut
        {6, 4, 2, 1},                 // 3 to 3 after one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.second));
        ReportSettings settings = Decided("top:1");
        settings.sort = ReportSort{ReportSort::By::Option, 0, {}};
        const auto ballots = TwoCandidates(c.ballots, c.first, c.second);
        const DecisionMargin margin =
            decisionMargin(makeTallyReport(names, kOptions, ballots, settings));
        EXPECT_EQ(margin.ballots, c.margin);
        EXPECT_EQ(TrueMargin(names, ballots, settings, 3), c.margin);
    }

    // 甲 and 乙 tied inside the first two: only 丙 reaching them changes who is in.
    ReportSettings settings = Decided("top:2");
    settings.sort = ReportSort{ReportSort::By::Option, 0, {}};
    const auto ballots = Ballots({{1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 1}, {2, 2, 2}});
    const auto three = Texts({"甲", "乙", "丙"});
    EXPECT_EQ(decisionMargin(makeTallyReport(three, kOptions, ballots, settings)).ballots, 2);
    EXPECT_EQ(TrueMargin(three, ballots, settings, 2), 2);
}

// A rule's verdict changes when a candidate's share can cross the threshold, from either side.
TEST(DecisionMargin, RuleVerdictsHoldUntilTheShareCanCrossTheThreshold)
{
    const auto names = Texts({"甲"});
    const struct
    {
        int against; // 不称职 votes of 9
        std::int64_t margin;
    } cases[] = {
        {3, 1},         // 3/9 is not above 1/3; 4/9 is
        {1, 3}, {4, 1}, // flagged; 3/9 lets it go
        {6, 3}, {9, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.against);
        ReportSettings settings = Decided("rule:不称职");
        settings.rules.push_back(*parseRule(gb("不称职>1/3:不称职"), kOptions, {}));
        std::vector<std::vector<std::int32_t>> rows;
        for (int k = 0; k < 9; ++k)
            rows.push_back({k < c.against ? 3 : 1});
        const auto ballots = Ballots(rows);
        EXPECT_EQ(decisionMargin(makeTallyReport(names, kOptions, ballots, settings)).ballots,
                  c.margin);
        if (c.margin <= 3) {
            EXPECT_EQ(TrueMargin(names, ballots, settings, 3), c.margin);
        }
    }
}

// Scores: with d ballots 甲 loses its highest weights to the lowest, 乙 the other way round.
// The honour list likewise.
TEST(DecisionMargin, ScoresAndTheHonourList)
{
    const auto names = Texts({"甲", "乙"});
    ReportSettings settings = Decided("top:1");
    settings.weights = {1, 0.5, 0};
    settings.sort = ReportSort{ReportSort::By::Score, 0, {}};
    // 甲 100.0, 乙 50.0: one ballot makes 75.0 and 62.5, two 50.0 and 75.0.
    const auto ballots = Ballots({{1, 2}, {1, 2}, {1, 2}, {1, 2}});
    EXPECT_EQ(decisionMargin(makeTallyReport(names, kOptions, ballots, settings)).ballots, 2);
    EXPECT_EQ(TrueMargin(names, ballots, settings, 2), 2);

    for (const auto& [rows, margin] :
         {std::pair{std::vector<std::vector<std::int32_t>>{
                        {1, 2}, {1, 2}, {1, 2}, {1, 1}, {2, 2}, {2, 2}},
                    2},
          std::pair{std::vector<std::vector<std::int32_t>>{{1, 2}, {1, 1}, {2, 2}}, 1}}) {
        // 优秀 4 of 6 against 1 (two ballots make it 2 to 3); 2 of 3 against 1: one ballot turns
        // it.
        ReportSettings list = Decided("honours");
        list.honours = parseHonours(gb("优秀:前1:优秀"), kOptions, {});
        const auto some = Ballots(rows);
        EXPECT_EQ(decisionMargin(makeTallyReport(names, kOptions, some, list)).ballots, margin);
        EXPECT_EQ(TrueMargin(names, some, list, 2), margin);
    }
}

TEST(DecisionMargin, OutcomesTheReportCannotJudgeAreRefused)
{
    ReportSettings settings = Decided("rule:不称职");
    EXPECT_TRUE(decidedOutcomeProblem(settings, settings.decided[0]));
    EXPECT_TRUE(decidedOutcomeProblem(settings, *parseDecidedOutcome(gb("top:2")))); // no order
    EXPECT_TRUE(decidedOutcomeProblem(settings, *parseDecidedOutcome(gb("honours"))));
    EXPECT_THROW(decisionMargin(makeTallyReport(Texts({"甲"}), kOptions, Ballots({{1}}), settings)),
                 std::invalid_argument);
    for (const char* bad : {"top:0", "top:", "top:x", "rule:", "first:3", ""})
        EXPECT_FALSE(parseDecidedOutcome(gb(bad))) << bad;
    for (const char* text : {"top:3", "rule:不称职", "honours"})
        EXPECT_EQ(decidedOutcomeText(*parseDecidedOutcome(gb(text))), gb(text));
    // As typed in the settings, and shown there.
    for (const auto& [typed, kept] :
         {std::pair{"前3名", "top:3"}, std::pair{" 前12 ", "top:12"},
          std::pair{"不称职", "rule:不称职"}, std::pair{"前列", "rule:前列"},
          std::pair{"名单", "honours"}}) {
        const auto outcome = parseDecidedOutcome(gb(typed));
        ASSERT_TRUE(outcome) << typed;
        EXPECT_EQ(decidedOutcomeText(*outcome), gb(kept));
        EXPECT_EQ(parseDecidedOutcome(decidedOutcomeLabel(*outcome)), outcome);
    }
    // Nothing can change: the first place of a survey of one candidate is its own.
    ReportSettings alone = Decided("top:1");
    alone.sort = ReportSort{ReportSort::By::Option, 0, {}};
    const DecisionMargin margin =
        decisionMargin(makeTallyReport(Texts({"甲"}), kOptions, Ballots({{1}, {2}}), alone));
    EXPECT_FALSE(margin.ballots);
    EXPECT_EQ(marginParagraph(margin), gb("结论裕度：选票再怎样读错也不会改变结论"));
}
