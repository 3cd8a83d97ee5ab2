#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The figures of the printed report: per candidate the count of every option and its share of
// the ballots, the ballots without a mark for the candidate, the weighted score and its rank;
// ballots refused by a quota rule; the ballot figures of the session. Names and texts are
// GB18030 bytes, as everywhere in the core.

// One ballot as the report reads it: its number and one choice per candidate (0: no mark,
// 1..M: the option's column).
struct ReportBallot
{
    std::int32_t number = 0;
    std::vector<std::int32_t> choices;
};

// At most maxCandidates candidates may get the option (0-based) on one ballot; a ballot that
// gives it to more is invalid ("废票") and counts for nothing in the report.
struct QuotaRule
{
    int option = 0;
    int maxCandidates = 0;
};

// The order of the candidates: by one option's count or by the weighted score, highest first,
// ties keeping the survey's order.
struct ReportSort
{
    enum class By
    {
        Option,
        Score
    };
    By by = By::Option;
    int option = 0; // 0-based, for By::Option
};

struct ReportSettings
{
    std::string title;
    std::optional<ReportSort> sort;       // nothing: the survey's order
    std::vector<double> weights;          // one per option, or none: no score and no rank
    std::vector<QuotaRule> quotas;        // a ballot breaking any of them is invalid
    std::optional<std::int64_t> issued;   // 发出票数, as typed
    std::optional<std::int64_t> returned; // 收回票数, as typed
};

// Weights are kept to four decimals so that scores, and so ranks, are exact.
inline constexpr std::int64_t kWeightUnits = 10000;
inline constexpr double kMaxWeight = 1000;

struct CandidateLine
{
    int candidate = 0;                // index in the survey's order
    std::vector<std::int64_t> counts; // per option, valid ballots only
    std::int64_t unmarked = 0;        // valid ballots without a mark for the candidate
    std::int64_t marked = 0;          // 合计: valid ballots with a mark
    // 综合得分 in tenths: the sum of weight x count over the valid ballots, times 100, rounded
    // to one decimal. Nothing without weights or without valid ballots.
    std::optional<std::int64_t> scoreTenths;
    int rank = 0; // 名次, equal scores sharing one (1, 2, 2, 4); 0 without a score
};

struct TallyReport
{
    std::vector<std::string> candidates;
    std::vector<std::string> options;
    ReportSettings settings;
    std::vector<CandidateLine> lines; // in the report's order
    std::int64_t ballots = 0;         // ballots read, valid and invalid
    std::int64_t valid = 0;
    std::vector<std::int32_t> invalidNumbers; // in ballot order

    bool hasScore() const { return !settings.weights.empty(); }
};

// The ballots of a document as the report reads them: each record cut into fields as counting
// cuts it, field 0 the ballot number (its position, counted from 1, when it is not a number),
// then the choices. A record without one field per candidate keeps no choices, so the report
// leaves it out as the table does. A choice that is not a number raises ConvertError.
std::vector<ReportBallot> readReportBallots(const std::vector<std::string>& records,
                                            int candidateCount);

// Counts the ballots into a report. A ballot whose number of choices is not the number of
// candidates is left out, as the table leaves it out; a choice outside 1..M is no mark.
// Raises std::invalid_argument for settings that do not fit the survey (a weight per option,
// options of the sort and the quotas within range, weights within +-kMaxWeight, quotas and
// ballot figures not negative).
TallyReport makeTallyReport(std::vector<std::string> candidates, std::vector<std::string> options,
                            const std::vector<ReportBallot>& ballots, ReportSettings settings);

// A share of the ballots in tenths of a percent, rounded half up; nothing when there are none.
std::optional<std::int64_t> shareTenths(std::int64_t count, std::int64_t ballots);

// "12（40.0%）", or "0（—）" when there are no ballots.
std::string countWithShare(std::int64_t count, std::int64_t ballots);

// "85.3", "-2.0".
std::string formatTenths(std::int64_t tenths);

// A weight as typed back: "1", "0.8", "0.125".
std::string formatWeight(double weight);

// The table of the report: the heading row, then one row of texts per line of the report:
// the name, count and share per option, "未选", "合计", and "综合得分" and "名次" when the
// report has a score.
std::vector<std::string> reportHeadings(const TallyReport& report);
std::vector<std::string> reportRow(const TallyReport& report, std::size_t line);

struct ReportDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// The paragraphs between the title and the table: the date printed and the number of ballots,
// the ballot figures (those not typed left blank to be filled in by hand), the rules in force,
// the warnings, the numbers of the invalid ballots.
std::vector<std::string> reportIntroParagraphs(const TallyReport& report, const ReportDate& date);

// The lines that warn of ballot figures that do not agree (part of the paragraphs above).
std::vector<std::string> reportWarnings(const TallyReport& report);

// "计票人：________  监票人：________  负责人：________  日期：________"
std::string reportSignatureLine();

// The caption over the chart of the options.
std::string reportChartCaption();

// Reads the weights as typed on the command line or in the dialog: "1,0.8,0.6,0" (commas,
// full-width commas or blanks between them). Nothing when a weight is not a number or lies
// outside +-kMaxWeight.
std::optional<std::vector<double>> parseWeights(std::string_view text);

// The option a text names: an option's name (GB18030), else its number 1..M. Nothing when
// neither fits.
std::optional<int> findOption(const std::vector<std::string>& options, std::string_view text);
