// The plan of a recheck for 100,000 ballots of 200 candidates and 50 options: the report's
// figures, the margin of the decision (the first three by the score, a rule's verdict and an
// honour list), the exact sample size and the draw. The ballots are in memory, as the window
// holds them. A close decision (the first places tied) draws almost every ballot: the draw's
// worst case.

#include "Charset.h"
#include "DecisionMargin.h"
#include "RecheckPlan.h"
#include "ReportRules.h"
#include "TallyReport.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kCandidates = 200;
constexpr int kOptions = 50;

std::vector<std::string> names(const char* stem, int count)
{
    std::vector<std::string> list;
    for (int k = 1; k <= count; ++k)
        list.push_back(stem + std::to_string(k));
    return list;
}

// Each candidate leans to an option of its own, some more than others, so the figures differ;
// with tied, the four best get the same marks on every ballot, so that one ballot settles who
// stands third.
std::vector<ReportBallot> ballots(int count, bool tied)
{
    std::mt19937 random(29);
    std::vector<ReportBallot> list(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        ReportBallot& ballot = list[static_cast<std::size_t>(b)];
        ballot.number = b + 1;
        ballot.choices.resize(kCandidates);
        for (int c = 0; c < kCandidates; ++c) {
            const int lean = 1 + c % kOptions;
            const bool leans = static_cast<int>(random() % 1000) < 100 + 4 * c;
            ballot.choices[static_cast<std::size_t>(c)] =
                leans ? lean : 1 + static_cast<int>(random() % kOptions);
        }
        if (tied) // four alike at the top: the third place is tied with the fourth
            for (const int c : {151, 152, 153})
                ballot.choices[static_cast<std::size_t>(c)] = ballot.choices[150];
    }
    return list;
}

ReportSettings decision(const std::vector<std::string>& options)
{
    ReportSettings settings;
    for (int j = 0; j < kOptions; ++j)
        settings.weights.push_back(1.0 - j / 50.0);
    settings.sort = ReportSort{ReportSort::By::Score, 0, {}};
    settings.rules.push_back(*parseRule("o1<1/100:x", options, {}));
    settings.honours = parseHonours(utf8ToGb18030("h:10:综合得分"), options, {});
    settings.decided = {DecidedOutcome{DecidedOutcome::Kind::Top, 3, {}},
                        DecidedOutcome{DecidedOutcome::Kind::Rule, 0, "x"},
                        DecidedOutcome{DecidedOutcome::Kind::Honours, 0, {}}};
    return settings;
}

void plan(benchmark::State& state, bool tied)
{
    const auto candidates = names("c", kCandidates);
    const auto options = names("o", kOptions);
    const auto stack = ballots(static_cast<int>(state.range(0)), tied);
    const ReportSettings settings = decision(options);
    std::int64_t drawn = 0;
    std::int64_t margin = 0;
    for (auto _ : state) {
        const TallyReport report = makeTallyReport(candidates, options, stack, settings);
        const RecheckPlan recheck =
            makeRecheckPlan(decisionMargin(report), report.ballots, Fraction(19, 20), "20261213");
        drawn = recheck.sampleSize;
        margin = recheck.margin.value_or(0);
        benchmark::DoNotOptimize(recheck.positions.data());
    }
    state.counters["margin"] = static_cast<double>(margin);
    state.counters["drawn"] = static_cast<double>(drawn);
}

void BM_RecheckPlan(benchmark::State& state)
{
    plan(state, false);
}

void BM_RecheckPlanCloseDecision(benchmark::State& state)
{
    plan(state, true);
}

} // namespace

BENCHMARK(BM_RecheckPlan)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecheckPlanCloseDecision)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
