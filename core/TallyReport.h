#pragma once

#include "BallotLedger.h"
#include "Fraction.h"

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
    std::string paper; // the code of the sheet it was read from ("K7Q2"); empty when keyed
};

// At most maxCandidates candidates may get the option (0-based) on one ballot; a ballot that
// gives it to more is invalid ("废票") and counts for nothing in the report.
struct QuotaRule
{
    int option = 0;
    int maxCandidates = 0;
};

// The order of the candidates: by one option's count or by the weighted score, highest first,
// ties keeping the survey's order; or by the names' stroke count (姓氏笔画), in an order the
// caller works out (the core does not collate Chinese), given as candidate indexes.
struct ReportSort
{
    enum class By
    {
        Option,
        Score,
        Strokes
    };
    By by = By::Option;
    int option = 0;               // 0-based, for By::Option
    std::vector<int> strokeOrder; // By::Strokes: every candidate once, first to last
};

// A rate a meeting decides by: the share of a candidate's ballots that give any of these
// options, e.g. 称职以上率 = 优秀 + 称职.
struct RateDefinition
{
    std::string name;
    std::vector<int> options; // 0-based, each once
};

// What a rule or a list judges by: one option's share, a rate, or the weighted score.
struct FigureRef
{
    enum class Kind
    {
        Option,
        Rate,
        Score
    };
    Kind kind = Kind::Option;
    int index = 0; // the option or the rate
};

enum class Comparison
{
    Below,   // <
    AtMost,  // <=
    Above,   // >
    AtLeast, // >=
};

// A threshold that flags a candidate: e.g. 称职以上率 < 2/3 → 不称职. The threshold of a share
// or rate is a fraction of 1; of a score, the score itself.
struct FlagRule
{
    FigureRef figure;
    Comparison comparison = Comparison::Below;
    Fraction threshold;
    std::string flag; // the verdict printed for the candidates it catches

    bool catches(const Fraction& value) const
    {
        switch (comparison) {
        case Comparison::Below:
            return value < threshold;
        case Comparison::AtMost:
            return value <= threshold;
        case Comparison::Above:
            return value > threshold;
        case Comparison::AtLeast:
            return value >= threshold;
        }
        return false;
    }
};

// A list by quota of people, e.g. 优秀 for the top 3, or for the top 15 % of those rated, by a
// figure. Ties at the cut are shown as such, never broken.
struct HonourList
{
    std::string label;
    FigureRef figure;
    int places = 0;
    bool percent = false; // places is a percentage of the candidates rated (rounded down)
};

// An outcome the meeting decides by, marked as part of the decision: the report states how many
// ballots read differently could change it, and a recheck is sized to that.
struct DecidedOutcome
{
    enum class Kind
    {
        Top,     // who stands in the first places of the report's order
        Rule,    // who gets a rule's verdict
        Honours, // who the honour list names, at its cut
    };
    Kind kind = Kind::Top;
    int places = 0;   // Top: how many first places
    std::string flag; // Rule: the verdict, as the rules give it (every rule giving it counts)

    bool operator==(const DecidedOutcome&) const = default;
};

struct ReportSettings
{
    std::string title;
    std::optional<ReportSort> sort;       // nothing: the survey's order
    std::vector<double> weights;          // one per option, or none: no score and no rank
    std::vector<QuotaRule> quotas;        // a ballot breaking any of them is invalid
    std::optional<std::int64_t> issued;   // 发出票数, as typed
    std::optional<std::int64_t> returned; // 收回票数, as typed
    std::vector<RateDefinition> rates;
    std::vector<int> excluded; // options left out of every denominator (不了解, 弃权)
    std::vector<FlagRule> rules;
    std::optional<HonourList> honours;
    std::optional<std::int64_t> expected; // 应到人数
    std::optional<std::int64_t> present;  // 实到人数
    std::optional<Fraction> quorum;       // the 参评率 needed, e.g. 2/3
    // A grouped report: the fewest valid ballots every group needs for the groups' own figures
    // to be shown.
    int minGroupBallots = 5;
    std::vector<DecidedOutcome> decided; // the outcomes the decision is made of
};

// Weights are kept to four decimals so that scores, and so ranks, are exact.
inline constexpr std::int64_t kWeightUnits = 10000;
inline constexpr double kMaxWeight = 1000;

struct CandidateLine
{
    int candidate = 0;                   // index in the survey's order
    std::vector<std::int64_t> counts;    // per option, valid ballots only
    std::vector<std::int64_t> allCounts; // per option, every ballot read, valid or not
    std::int64_t unmarked = 0;           // valid ballots without a mark for the candidate
    std::int64_t marked = 0;             // 合计: valid ballots with a mark
    // 综合得分 in tenths: the sum of weight x count over the valid ballots, times 100, rounded
    // to one decimal. Nothing without weights or without valid ballots.
    std::optional<std::int64_t> scoreTenths;
    int rank = 0; // 名次, equal scores sharing one (1, 2, 2, 4); 0 without a score
    // The ballots the candidate's shares are of: the valid ones less those giving an excluded
    // option. A grouped report has no such count (its shares are weighted sums).
    std::int64_t base = 0;
    std::vector<std::optional<Fraction>> shares; // per option; none for an excluded option
    std::vector<std::optional<Fraction>> rates;  // per rate of the settings
    std::vector<std::string> flags;              // the verdicts of the rules that caught it
};

// Who the honour list names: those above the cut, and those tied at it when there are more of
// them than places left.
struct HonourResult
{
    int places = 0;          // the places the list has (a percentage turned into a count)
    std::vector<int> chosen; // candidate indexes, best first
    std::vector<int> tied;   // tied at the cut, in the survey's order
    int placesLeft = 0;      // places among the tied
};

struct TallyReport;

// A recheck of these very ballots, sized to the decision, that found no difference: the report
// says so under its margin.
struct RecheckClaim
{
    std::int64_t checked = 0;
    Fraction confidence;
};

// One voter group of a grouped report: its name, weight (whole percent) and its own report.
struct GroupResult
{
    std::string name;
    int weightPercent = 0;
    std::vector<TallyReport> report; // exactly one; a vector because TallyReport is incomplete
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
    std::vector<std::string> invalidPapers;   // their sheets' codes, empty where keyed
    std::optional<HonourResult> honours;
    // A grouped report: its groups, and whether their own figures may be shown (every group has
    // at least the minimum of ballots; otherwise only the combined figures are).
    std::vector<GroupResult> groups;
    bool groupsShown = false;
    int minGroupBallots = 0;
    std::optional<RecheckClaim> recheck; // given by whoever makes the report

    bool hasScore() const { return !settings.weights.empty(); }
    bool grouped() const { return !groups.empty(); }
};

// The ballots of a document as the report reads them: each record cut into fields as counting
// cuts it, field 0 the ballot number (its position, counted from 1, when it is not a number),
// then the choices. A record without one field per candidate keeps no choices, so the report
// leaves it out as the table does. A choice that is not a number raises ConvertError. With a
// ledger, each ballot names the sheet it was read from, so the paper can be pulled.
std::vector<ReportBallot> readReportBallots(const std::vector<std::string>& records,
                                            int candidateCount,
                                            const BallotLedger* ledger = nullptr);

// Counts the ballots into a report. A ballot whose number of choices is not the number of
// candidates is left out, as the table leaves it out; a choice outside 1..M is no mark.
// Raises std::invalid_argument for settings that do not fit the survey (a weight per option,
// options of the sort and the quotas within range, weights within +-kMaxWeight, quotas and
// ballot figures not negative).
TallyReport makeTallyReport(std::vector<std::string> candidates, std::vector<std::string> options,
                            const std::vector<ReportBallot>& ballots, ReportSettings settings);

// One voter group's ballots, for a grouped report.
struct GroupBallots
{
    std::string name;
    int weightPercent = 0;
    std::vector<ReportBallot> ballots;
};

inline constexpr int kDefaultMinGroupBallots = ReportSettings{}.minGroupBallots;

// The report of several voter groups with the same names: each group counted with the same
// settings, and per candidate the combined figures: an option's or a rate's combined share is
// the sum over the groups of weight x the group's share; the score likewise; ranks, rules and
// the honour list follow the combined figures. Raises std::invalid_argument when the weights are
// not whole percents adding up to 100 or a group has no name. When a group has fewer valid
// ballots than minGroupBallots, no group's own figures are shown.
TallyReport makeGroupedReport(std::vector<std::string> candidates, std::vector<std::string> options,
                              const std::vector<GroupBallots>& groups, ReportSettings settings,
                              int minGroupBallots = kDefaultMinGroupBallots);

// The figure a rule or a list judges a candidate by; nothing when it has none (no ballots, no
// score).
std::optional<Fraction> figureOf(const TallyReport& report, const CandidateLine& line,
                                 const FigureRef& figure);

// The texts of settings as typed (GB18030): "称职以上率=优秀+称职", "称职以上率<2/3:不称职",
// "优秀:前3:综合得分" / "优秀:前15%:称职以上率", a threshold "2/3", "66.7%" or "0.5". Nothing
// when the text does not fit the survey's options (and the rates defined before).
std::optional<RateDefinition> parseRate(std::string_view text,
                                        const std::vector<std::string>& options);
std::optional<FlagRule> parseRule(std::string_view text, const std::vector<std::string>& options,
                                  const std::vector<RateDefinition>& rates);
std::optional<HonourList> parseHonours(std::string_view text,
                                       const std::vector<std::string>& options,
                                       const std::vector<RateDefinition>& rates);
std::optional<Fraction> parseThreshold(std::string_view text);
// The figure a name gives: "综合得分", a rate's name, else an option's name or number.
std::optional<FigureRef> parseFigure(std::string_view text, const std::vector<std::string>& options,
                                     const std::vector<RateDefinition>& rates);
// The name of a figure: the option's or the rate's, or "综合得分".
std::string figureText(const FigureRef& figure, const std::vector<std::string>& options,
                       const std::vector<RateDefinition>& rates);
// The texts back, as parse* reads them.
std::string rateText(const RateDefinition& rate, const std::vector<std::string>& options);
std::string ruleText(const FlagRule& rule, const std::vector<std::string>& options,
                     const std::vector<RateDefinition>& rates);
std::string honoursText(const HonourList& list, const std::vector<std::string>& options,
                        const std::vector<RateDefinition>& rates);
std::string thresholdText(const Fraction& threshold);

// The rules a 测评 commonly uses, for a survey with these options, as texts parseRate and
// parseRule read: offered in the settings, applied only when chosen. Empty when the options do
// not name the usual grades.
struct ReportPreset
{
    std::string name; // what the settings list shows
    std::vector<std::string> rates;
    std::vector<std::string> rules;
};
std::vector<ReportPreset> reportPresets(const std::vector<std::string>& options);

// A share of the ballots in tenths of a percent, rounded half up; nothing when there are none.
std::optional<std::int64_t> shareTenths(std::int64_t count, std::int64_t ballots);

// "12（40.0%）", or "0（—）" when there are no ballots.
std::string countWithShare(std::int64_t count, std::int64_t ballots);

// "66.7%", or "—" for no share.
std::string shareText(const std::optional<Fraction>& share);

// "85.3", "-2.0".
std::string formatTenths(std::int64_t tenths);

// A weight as typed back: "1", "0.8", "0.125".
std::string formatWeight(double weight);

// The table of the report: the heading row, then one row of texts per line of the report:
// the name, count and share per option, "未选", "合计", and "综合得分" and "名次" when the
// report has a score.
std::vector<std::string> reportHeadings(const TallyReport& report);
std::vector<std::string> reportRow(const TallyReport& report, std::size_t line);
// Every row of the table: one per line; in a grouped report whose groups may be shown, each
// line followed by a row per group with that group's own counts, shares, rates and score.
std::vector<std::vector<std::string>> reportRows(const TallyReport& report);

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

// The paragraphs of what the meeting decides by (part of the paragraphs above): attendance and
// quorum, the rates' definitions, options left out of the denominators, the rules, the honour list
// with any tie at its cut, and the groups of a grouped report.
std::vector<std::string> decisionParagraphs(const TallyReport& report);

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
