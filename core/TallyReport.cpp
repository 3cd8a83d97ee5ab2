/*
 * Turns keyed ballot records into a printable tally report and renders it as text.
 * readReportBallots parses records into ballots. makeTallyReport validates the settings, counts
 * each candidate's choices per option, sets aside ballots that break a quota, then scores, ranks,
 * flags and sorts the candidate lines. The remaining functions only read a finished TallyReport:
 * headings and rows that must share one column order, intro and decision paragraphs, warnings and
 * fixed captions. Fixed text is either pre-encoded bytes or UTF-8 literals passed through
 * utf8ToGb18030, so every piece joined together shares one encoding; shares and scores are
 * integers in tenths.
 */
#include "TallyReport.h"

#include "Charset.h"
#include "DecisionMargin.h"
#include "Fields.h"
#include "RecheckPlan.h"
#include "ReportRules.h"
#include "SheetCodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// Pre-encoded text pieces that are joined directly with utf8ToGb18030 output, so they must stay in
// that byte encoding. The multi-part warning, quota and sort constants are split so that counts
// and option names can be spliced in between the parts.
constexpr std::string_view kCandidatesHeading = "\xBA\xF2\xD1\xA1\xC8\xCB";    // 候选人
constexpr std::string_view kUnmarkedHeading = "\xCE\xB4\xD1\xA1";              // 未选
constexpr std::string_view kTotalHeading = "\xBA\xCF\xBC\xC6";                 // 合计
constexpr std::string_view kScoreHeading = "\xD7\xDB\xBA\xCF\xB5\xC3\xB7\xD6"; // 综合得分
constexpr std::string_view kRankHeading = "\xC3\xFB\xB4\xCE";                  // 名次
constexpr std::string_view kOpenParen = "\xA3\xA8";                            // （
constexpr std::string_view kCloseParen = "\xA3\xA9";                           // ）
constexpr std::string_view kDash = "\xA1\xAA";                                 // —
constexpr std::string_view kGap = "\xA1\xA1\xA1\xA1";                      // two ideographic blanks
constexpr std::string_view kColon = "\xA3\xBA";                            // ：
constexpr std::string_view kListComma = "\xA1\xA2";                        // 、
constexpr std::string_view kComma = "\xA3\xAC";                            // ，
constexpr std::string_view kOpenQuote = "\xA1\xB0";                        // “
constexpr std::string_view kCloseQuote = "\xA1\xB1";                       // ”
// Plain ASCII, printed by figure() whenever a count is unset.
constexpr std::string_view kBlank = "______";                              // to be filled in
constexpr std::string_view kPrinted = "\xB4\xF2\xD3\xA1\xC8\xD5\xC6\xDA";  // 打印日期
constexpr std::string_view kYear = "\xC4\xEA";                             // 年
constexpr std::string_view kMonth = "\xD4\xC2";                            // 月
constexpr std::string_view kDay = "\xC8\xD5";                              // 日
constexpr std::string_view kBallots = "\xD1\xA1\xC6\xB1\xCA\xFD";          // 选票数
constexpr std::string_view kIssued = "\xB7\xA2\xB3\xF6\xC6\xB1\xCA\xFD";   // 发出票数
constexpr std::string_view kReturned = "\xCA\xD5\xBB\xD8\xC6\xB1\xCA\xFD"; // 收回票数
constexpr std::string_view kValid = "\xD3\xD0\xD0\xA7\xC6\xB1\xCA\xFD";    // 有效票数
constexpr std::string_view kInvalid = "\xB7\xCF\xC6\xB1\xCA\xFD";          // 废票数
constexpr std::string_view kInvalidNumbers = "\xB7\xCF\xC6\xB1\xB1\xE0\xBA\xC5"; // 废票编号
constexpr std::string_view kNone = "\xCE\xDE";                                   // 无
// 注意：录入的选票（ / 张）多于收回票数（ / 张）。
constexpr std::string_view kKeyedWarning1 =
    "\xD7\xA2\xD2\xE2\xA3\xBA\xC2\xBC\xC8\xEB\xB5\xC4\xD1\xA1\xC6\xB1\xA3\xA8";
constexpr std::string_view kKeyedWarning2 =
    " \xD5\xC5\xA3\xA9\xB6\xE0\xD3\xDA\xCA\xD5\xBB\xD8\xC6\xB1\xCA\xFD\xA3\xA8";
constexpr std::string_view kWarningEnd = " \xD5\xC5\xA3\xA9\xA1\xA3";
// 注意：收回票数（ / 张）多于发出票数（
constexpr std::string_view kReturnedWarning1 = "\xD7\xA2\xD2\xE2\xA3\xBA\xCA\xD5\xBB\xD8\xC6\xB1"
                                               "\xCA\xFD\xA3\xA8";
constexpr std::string_view kReturnedWarning2 =
    " \xD5\xC5\xA3\xA9\xB6\xE0\xD3\xDA\xB7\xA2\xB3\xF6\xC6\xB1\xCA\xFD\xA3\xA8";
// 限额：每张选票中“ / ”最多 / 人，超出的选票为废票。
constexpr std::string_view kQuota1 =
    "\xCF\xDE\xB6\xEE\xA3\xBA\xC3\xBF\xD5\xC5\xD1\xA1\xC6\xB1\xD6\xD0\xA1\xB0";
constexpr std::string_view kQuota2 = "\xA1\xB1\xD7\xEE\xB6\xE0 ";
constexpr std::string_view kQuota3 =
    " \xC8\xCB\xA3\xAC\xB3\xAC\xB3\xF6\xB5\xC4\xD1\xA1\xC6\xB1\xCE\xAA\xB7\xCF\xC6\xB1\xA1\xA3";
// 综合得分 = Σ（权重 × 票数）÷ 有效票数 × 100；权重：
constexpr std::string_view kScoreRule =
    "\xD7\xDB\xBA\xCF\xB5\xC3\xB7\xD6 = \xA6\xB2\xA3\xA8\xC8\xA8\xD6\xD8 \xA1\xC1 \xC6\xB1\xCA\xFD"
    "\xA3\xA9\xA1\xC2 \xD3\xD0\xD0\xA7\xC6\xB1\xCA\xFD \xA1\xC1 "
    "100\xA3\xBB\xC8\xA8\xD6\xD8\xA3\xBA";
// 排序：按“ / ”票数从高到低
constexpr std::string_view kSortByOption1 = "\xC5\xC5\xD0\xF2\xA3\xBA\xB0\xB4\xA1\xB0";
constexpr std::string_view kSortByOption2 =
    "\xA1\xB1\xC6\xB1\xCA\xFD\xB4\xD3\xB8\xDF\xB5\xBD\xB5\xCD";
// 排序：按综合得分从高到低
constexpr std::string_view kSortByScore = "\xC5\xC5\xD0\xF2\xA3\xBA\xB0\xB4\xD7\xDB\xBA\xCF\xB5"
                                          "\xC3\xB7\xD6\xB4\xD3\xB8\xDF\xB5\xBD\xB5\xCD";
// 计票人：________  监票人：________  负责人：________  日期：________
constexpr std::string_view kSignatureLine =
    "\xBC\xC6\xC6\xB1\xC8\xCB\xA3\xBA________  \xBC\xE0\xC6\xB1\xC8\xCB\xA3\xBA________  "
    "\xB8\xBA\xD4\xF0\xC8\xCB\xA3\xBA________  \xC8\xD5\xC6\xDA\xA3\xBA________";
// 各候选人得票分布
constexpr std::string_view kChartCaption =
    "\xB8\xF7\xBA\xF2\xD1\xA1\xC8\xCB\xB5\xC3\xC6\xB1\xB7\xD6\xB2\xBC";

std::string str(std::int64_t value)
{
    return std::to_string(value);
}

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const std::string_view part : parts)
        text += part;
    return text;
}

// Rounds numerator / denominator (denominator > 0) to the nearest whole number, halves away
// from zero.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    // Doubling the numerator and adding the denominator before dividing by twice the denominator
    // rounds the magnitude half up: (14 + 2) / 4 = 4 for 7/2.
    const std::int64_t magnitude = (std::llabs(numerator) * 2 + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

// Weights are fixed-point in kWeightUnits steps, so scoring and formatWeight round a weight the
// same way.
std::int64_t weightUnits(double weight)
{
    return std::llround(weight * static_cast<double>(kWeightUnits));
}

} // namespace

// Runs before any counting in makeTallyReport and throws invalid_argument at the first problem. An
// empty weights list is allowed and means the report has no score column.
void checkReportSettings(const ReportSettings& settings, std::size_t optionCount)
{
    const auto optionInRange = [&](int option) {
        return option >= 0 && static_cast<std::size_t>(option) < optionCount;
    };
    if (!settings.weights.empty() && settings.weights.size() != optionCount)
        throw std::invalid_argument("one weight per option");
    for (const double weight : settings.weights) {
        // The negated comparison also rejects NaN, because every comparison with NaN is false.
        if (!(std::fabs(weight) <= kMaxWeight))
            throw std::invalid_argument("weight out of range");
    }
    if (settings.sort && settings.sort->by == ReportSort::By::Option &&
        !optionInRange(settings.sort->option))
        throw std::invalid_argument("sort option out of range");
    if (settings.sort && settings.sort->by == ReportSort::By::Score && settings.weights.empty())
        throw std::invalid_argument("sorting by score needs weights");
    for (const QuotaRule& rule : settings.quotas) {
        if (!optionInRange(rule.option) || rule.maxCandidates < 0)
            throw std::invalid_argument("quota out of range");
    }
    for (const RateDefinition& rate : settings.rates) {
        if (rate.name.empty() || rate.options.empty() ||
            !std::all_of(rate.options.begin(), rate.options.end(), optionInRange))
            throw std::invalid_argument("rate out of range");
    }
    if (!std::all_of(settings.excluded.begin(), settings.excluded.end(), optionInRange))
        throw std::invalid_argument("excluded option out of range");
    // Score figures are only meaningful when weights exist, so rules and honours that reference
    // the score need them too.
    const auto figureInRange = [&](const FigureRef& figure) {
        switch (figure.kind) {
        case FigureRef::Kind::Option:
            return optionInRange(figure.index);
        case FigureRef::Kind::Rate:
            return figure.index >= 0 &&
                   static_cast<std::size_t>(figure.index) < settings.rates.size();
        case FigureRef::Kind::Score:
            return !settings.weights.empty();
        }
        // Reached only for a kind value outside the listed enumerators.
        return false;
    };
    for (const FlagRule& rule : settings.rules) {
        if (!figureInRange(rule.figure) || rule.flag.empty())
            throw std::invalid_argument("rule out of range");
    }
    // For a percentage honour list, places is a percent and cannot exceed 100.
    if (settings.honours &&
        (!figureInRange(settings.honours->figure) || settings.honours->places < 0 ||
         (settings.honours->percent && settings.honours->places > 100)))
        throw std::invalid_argument("honour list out of range");
    if ((settings.expected && *settings.expected < 0) ||
        (settings.present && *settings.present < 0))
        throw std::invalid_argument("attendance cannot be negative");
    if ((settings.issued && *settings.issued < 0) || (settings.returned && *settings.returned < 0))
        throw std::invalid_argument("ballot figures cannot be negative");
    // Each decided outcome is judged by decidedOutcomeProblem; any problem it reports rejects the
    // whole settings object.
    for (const DecidedOutcome& outcome : settings.decided)
        if (decidedOutcomeProblem(settings, outcome))
            throw std::invalid_argument("a decided outcome the report cannot judge");
}

namespace {

// choices hold 1-based option numbers per candidate. Example: a quota of 3 on option 0 with
// choices {1,1,1,1,2} finds four 1s, so the ballot breaks it.
bool breaksQuota(const ReportBallot& ballot, const std::vector<QuotaRule>& quotas)
{
    for (const QuotaRule& rule : quotas) {
        const auto given =
            std::count(ballot.choices.begin(), ballot.choices.end(), rule.option + 1);
        if (given > rule.maxCandidates)
            return true;
    }
    return false;
}

} // namespace

// Competition ranking: rank is one plus the number of strictly higher scores, so scores 90, 90, 80
// rank 1, 1, 3. Lines without a score keep their rank unchanged. The cost is quadratic in the
// number of lines.
void rankByScore(TallyReport& report)
{
    for (CandidateLine& line : report.lines) {
        if (!line.scoreTenths)
            continue;
        const auto higher = std::count_if(
            report.lines.begin(), report.lines.end(), [&](const CandidateLine& other) {
                return other.scoreTenths && *other.scoreTenths > *line.scoreTenths;
            });
        line.rank = static_cast<int>(higher) + 1;
    }
}

namespace {

// Example: weights 1 and 0.5, counts 6 and 2, base 10 give sum = 7·kWeightUnits and scoreTenths =
// 7000·kWeightUnits / (kWeightUnits·10) = 700, printed as 70.0.
void scoreAndRank(TallyReport& report)
{
    if (!report.hasScore() || report.valid == 0)
        return;
    std::vector<std::int64_t> units;
    for (const double weight : report.settings.weights)
        units.push_back(weightUnits(weight));
    for (CandidateLine& line : report.lines) {
        // A non-positive base leaves scoreTenths empty, so the row prints dashes and rankByScore
        // skips the line.
        if (line.base <= 0)
            continue;
        std::int64_t sum = 0;
        // Only options whose share is set contribute to the weighted sum.
        for (std::size_t j = 0; j < units.size(); ++j)
            if (line.shares[j])
                sum += units[j] * line.counts[j];
        // score = 100 * sum / (kWeightUnits * base); in tenths: sum * 1000 / (10000 * base)
        line.scoreTenths = roundedQuotient(sum * 1000, kWeightUnits * line.base);
    }
    // Ranking does not depend on line order, so it can run before sortLines reorders the lines.
    rankByScore(report);
}

// Without a sort setting, lines keep candidate order.
void sortLines(TallyReport& report)
{
    if (!report.settings.sort)
        return;
    const ReportSort& sort = *report.settings.sort;
    if (sort.by == ReportSort::By::Strokes) {
        // Candidates absent from strokeOrder get place = line count and fall after every listed
        // one. A candidate listed twice takes its later position.
        std::vector<int> place(report.lines.size(), static_cast<int>(report.lines.size()));
        for (std::size_t k = 0; k < sort.strokeOrder.size(); ++k) {
            const int candidate = sort.strokeOrder[k];
            if (candidate >= 0 && static_cast<std::size_t>(candidate) < place.size())
                place[static_cast<std::size_t>(candidate)] = static_cast<int>(k);
        }
        // The stable sort keeps unlisted candidates, and ties, in their existing order.
        std::stable_sort(report.lines.begin(), report.lines.end(),
                         [&](const CandidateLine& a, const CandidateLine& b) {
                             return place[static_cast<std::size_t>(a.candidate)] <
                                    place[static_cast<std::size_t>(b.candidate)];
                         });
        return;
    }
    const auto key = [&](const CandidateLine& line) -> std::int64_t {
        if (sort.by == ReportSort::By::Option)
            return line.counts[static_cast<std::size_t>(sort.option)];
        // Lines without a score sort as 0. Since the sort is descending, ties keep candidate order
        // because lines are still in that order when this runs.
        return line.scoreTenths.value_or(0);
    };
    std::stable_sort(
        report.lines.begin(), report.lines.end(),
        [&](const CandidateLine& a, const CandidateLine& b) { return key(a) > key(b); });
}

// Numbers are printed without zero padding.
std::string formatDate(const ReportDate& date)
{
    return concat({str(date.year), kYear, str(date.month), kMonth, str(date.day), kDay});
}

// An unset value prints kBlank. The temporary string from str lives until concat has copied it,
// because both are in one full expression.
std::string figure(std::string_view label, std::optional<std::int64_t> value)
{
    return concat({label, kColon, value ? std::string_view(str(*value)) : kBlank});
}

} // namespace

// Records are taken positionally: record k becomes ballot position k+1, and the ledger is queried
// with that same 1-based position.
std::vector<ReportBallot> readReportBallots(const std::vector<std::string>& records,
                                            int candidateCount, const BallotLedger* ledger)
{
    std::vector<ReportBallot> ballots;
    ballots.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::vector<std::string> fields = splitFields(records[k]);
        ReportBallot& ballot = ballots.emplace_back();
        const auto position = static_cast<std::int32_t>(k + 1);
        // The first field is the ballot number when it parses; otherwise the 1-based record
        // position is used.
        ballot.number = fields.empty() ? position : tryStrToInt(fields[0]).value_or(position);
        if (ledger) {
            const std::optional<std::string> paper = paperOf(*ledger, k + 1);
            // Numbered sheets of earlier versions are kept as "#0012"; the paper reads "0012".
            if (paper)
                ballot.paper = paper->starts_with('#') ? paper->substr(1) : *paper;
        }
        // A record with the wrong number of fields keeps empty choices. makeTallyReport then skips
        // it whenever there is at least one candidate.
        if (fields.size() != static_cast<std::size_t>(candidateCount) + 1)
            continue;
        for (std::size_t i = 1; i < fields.size(); ++i)
            ballot.choices.push_back(fields[i] == "0" ? 0 : strToInt(fields[i]));
    }
    return ballots;
}

// Settings are validated against the option count before they are moved into the report. The steps
// run in order: count, derive shares, score and rank, apply rules and honours, then sort.
TallyReport makeTallyReport(std::vector<std::string> candidates, std::vector<std::string> options,
                            const std::vector<ReportBallot>& ballots, ReportSettings settings)
{
    checkReportSettings(settings, options.size());
    TallyReport report;
    report.candidates = std::move(candidates);
    report.options = std::move(options);
    report.settings = std::move(settings);
    const std::size_t candidateCount = report.candidates.size();
    const auto optionCount = static_cast<std::int32_t>(report.options.size());

    report.lines.resize(candidateCount);
    for (std::size_t i = 0; i < candidateCount; ++i) {
        report.lines[i].candidate = static_cast<int>(i);
        report.lines[i].counts.assign(report.options.size(), 0);
        report.lines[i].allCounts.assign(report.options.size(), 0);
    }
    for (const ReportBallot& ballot : ballots) {
        // Ballots whose choice count does not match the candidate count are not counted at all,
        // not even as keyed ballots.
        if (ballot.choices.size() != candidateCount)
            continue;
        ++report.ballots;
        // allCounts includes quota-breaking ballots; counts, filled below, includes only valid
        // ones. Choices outside 1..optionCount, such as 0, land in neither.
        for (std::size_t i = 0; i < candidateCount; ++i) {
            const std::int32_t choice = ballot.choices[i];
            if (choice >= 1 && choice <= optionCount)
                ++report.lines[i].allCounts[static_cast<std::size_t>(choice - 1)];
        }
        if (breaksQuota(ballot, report.settings.quotas)) {
            // Numbers and papers are pushed together so their indices stay aligned for the
            // invalid-ballot list.
            report.invalidNumbers.push_back(ballot.number);
            report.invalidPapers.push_back(ballot.paper);
            continue;
        }
        ++report.valid;
        for (std::size_t i = 0; i < candidateCount; ++i) {
            const std::int32_t choice = ballot.choices[i];
            if (choice >= 1 && choice <= optionCount)
                ++report.lines[i].counts[static_cast<std::size_t>(choice - 1)];
        }
    }
    for (CandidateLine& line : report.lines) {
        for (const std::int64_t count : line.counts)
            line.marked += count;
        // unmarked covers valid ballots where this candidate got no in-range option.
        line.unmarked = report.valid - line.marked;
        computeShares(report.settings, report.valid, line);
    }
    scoreAndRank(report);
    // Runs after scoring, so scoreTenths is already set when it executes.
    applyRulesAndHonours(report);
    sortLines(report);
    return report;
}

// Share of count in ballots, in tenths of a percent. Example: 1 of 3 gives 1000/3 rounded to 333,
// printed as 33.3%. It is empty when there are no ballots.
std::optional<std::int64_t> shareTenths(std::int64_t count, std::int64_t ballots)
{
    if (ballots <= 0)
        return std::nullopt;
    return roundedQuotient(count * 1000, ballots);
}

// Splits tenths into whole and decimal digits on the magnitude, so -5 prints as "-0.5" rather than
// "0.-5".
std::string formatTenths(std::int64_t tenths)
{
    const std::int64_t magnitude = std::llabs(tenths);
    return concat({tenths < 0 ? "-" : "", str(magnitude / 10), ".", str(magnitude % 10)});
}

std::string countWithShare(std::int64_t count, std::int64_t ballots)
{
    const auto share = shareTenths(count, ballots);
    // Example: count 7 of 10 ballots prints 7 with 70.0% in the parentheses; zero ballots prints a
    // dash instead of the share.
    return concat({str(count), kOpenParen,
                   share ? std::string_view(formatTenths(*share) + "%") : kDash, kCloseParen});
}

// Prints the weight as rounded to kWeightUnits, with trailing fractional zeros removed and no
// decimal point for whole weights.
std::string formatWeight(double weight)
{
    const std::int64_t units = weightUnits(weight);
    std::string text = units < 0 ? "-" : "";
    const std::int64_t magnitude = std::llabs(units);
    text += str(magnitude / kWeightUnits);
    // Adding kWeightUnits and dropping the leading digit zero-pads the fraction, which works when
    // kWeightUnits is a power of ten. With 10000, 0.05 gives 500, then "10500", then "0500", then
    // "05".
    std::string fraction = str(magnitude % kWeightUnits + kWeightUnits).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

std::string shareText(const std::optional<Fraction>& share)
{
    // The value from rounded(1000) is read as tenths of a percent. An unset share prints a dash.
    return share ? formatTenths(share->rounded(1000)) + "%" : std::string(kDash);
}

// The column order here must match reportRow cell by cell. Grouped reports show only per-option
// shares, with no unmarked or total columns.
std::vector<std::string> reportHeadings(const TallyReport& report)
{
    std::vector<std::string> headings{std::string(kCandidatesHeading)};
    headings.insert(headings.end(), report.options.begin(), report.options.end());
    if (!report.grouped()) {
        headings.emplace_back(kUnmarkedHeading);
        headings.emplace_back(kTotalHeading);
    }
    for (const RateDefinition& rate : report.settings.rates)
        headings.push_back(rate.name);
    if (report.hasScore()) {
        headings.emplace_back(kScoreHeading);
        headings.emplace_back(kRankHeading);
    }
    if (!report.settings.rules.empty())
        headings.push_back(utf8ToGb18030("结论"));
    return headings;
}

// Throws out_of_range for a bad lineIndex because it uses at().
std::vector<std::string> reportRow(const TallyReport& report, std::size_t lineIndex)
{
    const CandidateLine& line = report.lines.at(lineIndex);
    std::vector<std::string> row{report.candidates[static_cast<std::size_t>(line.candidate)]};
    for (std::size_t j = 0; j < line.counts.size(); ++j) {
        const auto& out = report.settings.excluded;
        const bool excluded = std::find(out.begin(), out.end(), static_cast<int>(j)) != out.end();
        // Grouped reports print shares, ungrouped excluded options print the raw count with a
        // not-counted marker, and all other options print the count with its share of the line's
        // base.
        if (report.grouped())
            row.push_back(shareText(line.shares[j]));
        else if (excluded)
            row.push_back(concat({str(line.counts[j]), utf8ToGb18030("（不计）")}));
        else
            row.push_back(countWithShare(line.counts[j], line.base));
    }
    if (!report.grouped()) {
        row.push_back(countWithShare(line.unmarked, report.valid));
        row.push_back(countWithShare(line.marked, report.valid));
    }
    for (const std::optional<Fraction>& rate : line.rates)
        row.push_back(shareText(rate));
    if (report.hasScore()) {
        row.push_back(line.scoreTenths ? formatTenths(*line.scoreTenths) : std::string(kDash));
        row.push_back(line.scoreTenths ? str(line.rank) : std::string(kDash));
    }
    if (!report.settings.rules.empty()) {
        std::string verdict;
        // Flags are joined with the list comma, with no separator before the first.
        for (std::size_t k = 0; k < line.flags.size(); ++k)
            verdict += concat({k ? kListComma : "", line.flags[k]});
        row.push_back(verdict);
    }
    return row;
}

// When the report is grouped and groups are shown, each combined line is followed by one row per
// group, taken from that group's own report for the same candidate.
std::vector<std::vector<std::string>> reportRows(const TallyReport& report)
{
    std::vector<std::vector<std::string>> rows;
    const std::size_t width = reportHeadings(report).size();
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
        rows.push_back(reportRow(report, i));
        if (!report.grouped() || !report.groupsShown)
            continue;
        const int candidate = report.lines[i].candidate;
        for (const GroupResult& group : report.groups) {
            const TallyReport& own = group.report.front();
            // Looks the candidate up by id because each group's report may sort its lines
            // differently.
            const auto line =
                std::find_if(own.lines.begin(), own.lines.end(),
                             [&](const CandidateLine& l) { return l.candidate == candidate; });
            // The group's row under the same headings: its options and rates, its score; no
            // rank or verdict of its own (those follow the combined figures).
            std::vector<std::string> row{concat({utf8ToGb18030("　"), group.name, kOpenParen,
                                                 str(group.weightPercent), "%", kCloseParen})};
            const std::vector<std::string> cells =
                reportRow(own, static_cast<std::size_t>(line - own.lines.begin()));
            const std::size_t options = report.options.size();
            row.insert(row.end(), cells.begin() + 1,
                       cells.begin() + 1 + static_cast<std::ptrdiff_t>(options));
            // Assumes the group's own report is ungrouped, so its row has the unmarked and total
            // cells after the options; the score cell follows the rates.
            const std::size_t ratesAt = 1 + options + 2; // after 未选 and 合计
            row.insert(row.end(), cells.begin() + static_cast<std::ptrdiff_t>(ratesAt),
                       cells.begin() +
                           static_cast<std::ptrdiff_t>(ratesAt + report.settings.rates.size()));
            if (report.hasScore())
                row.push_back(cells[ratesAt + report.settings.rates.size()]);
            // Pads the trailing rank and verdict columns with empty strings, so every row matches
            // the heading width.
            row.resize(width);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Produces two checks: more keyed ballots than returned, and more returned than issued. Each check
// is skipped when a figure it needs is unset.
std::vector<std::string> reportWarnings(const TallyReport& report)
{
    std::vector<std::string> warnings;
    const ReportSettings& s = report.settings;
    if (s.returned && report.ballots > *s.returned) {
        warnings.push_back(concat(
            {kKeyedWarning1, str(report.ballots), kKeyedWarning2, str(*s.returned), kWarningEnd}));
    }
    if (s.issued && s.returned && *s.returned > *s.issued) {
        warnings.push_back(concat(
            {kReturnedWarning1, str(*s.returned), kReturnedWarning2, str(*s.issued), kWarningEnd}));
    }
    return warnings;
}

// Paragraph order: print line, ballot figures, sort rule, score formula, quotas, warnings,
// decision paragraphs, then the invalid-ballot list.
std::vector<std::string> reportIntroParagraphs(const TallyReport& report, const ReportDate& date)
{
    const ReportSettings& s = report.settings;
    std::vector<std::string> paragraphs;
    paragraphs.push_back(
        concat({kPrinted, kColon, formatDate(date), kGap, kBallots, kColon, str(report.ballots)}));
    // Invalid ballots are the quota breakers, computed as keyed ballots minus valid ones.
    paragraphs.push_back(concat({figure(kIssued, s.issued), kGap, figure(kReturned, s.returned),
                                 kGap, figure(kValid, report.valid), kGap,
                                 figure(kInvalid, report.ballots - report.valid)}));
    if (s.sort && s.sort->by == ReportSort::By::Strokes) {
        paragraphs.push_back(
            utf8ToGb18030("排序：按姓氏笔画（笔画数相同的，按部首排列，不按横竖撇点折）"));
    } else if (s.sort) {
        paragraphs.push_back(
            s.sort->by == ReportSort::By::Score
                ? std::string(kSortByScore)
                : concat({kSortByOption1, report.options[static_cast<std::size_t>(s.sort->option)],
                          kSortByOption2}));
    }
    if (report.hasScore()) {
        std::string rule(kScoreRule);
        for (std::size_t j = 0; j < report.options.size(); ++j) {
            // Weights are indexed by option; checkReportSettings guarantees one per option
            // whenever a score exists.
            rule += concat({j ? kComma : "", report.options[j], " ", formatWeight(s.weights[j])});
        }
        paragraphs.push_back(rule);
    }
    for (const QuotaRule& quota : s.quotas) {
        paragraphs.push_back(
            concat({kQuota1, report.options[static_cast<std::size_t>(quota.option)], kQuota2,
                    str(quota.maxCandidates), kQuota3}));
    }
    for (std::string& warning : reportWarnings(report))
        paragraphs.push_back(std::move(warning));
    for (std::string& paragraph : decisionParagraphs(report))
        paragraphs.push_back(std::move(paragraph));
    // With any quota set, the list always prints, showing kNone when no ballot broke it.
    if (!s.quotas.empty() || !report.invalidNumbers.empty()) {
        std::string list = concat({kInvalidNumbers, kColon});
        if (report.invalidNumbers.empty())
            list += kNone;
        // invalidNumbers and invalidPapers share indices, so paper k belongs to ballot number k.
        for (std::size_t k = 0; k < report.invalidNumbers.size(); ++k) {
            list += concat({k ? kListComma : "", str(report.invalidNumbers[k])});
            // The sheet's code, so the paper can be pulled: 11（K7Q2）.
            if (k < report.invalidPapers.size() && !report.invalidPapers[k].empty())
                list += utf8ToGb18030("（" + report.invalidPapers[k] + "）");
        }
        paragraphs.push_back(list);
    }
    return paragraphs;
}

// Builds the attendance, rate, exclusion, rule, honour, margin and group paragraphs. Each is added
// only when its setting or result is present.
std::vector<std::string> decisionParagraphs(const TallyReport& report)
{
    const ReportSettings& s = report.settings;
    const auto gb = [](std::string_view utf8) { return utf8ToGb18030(utf8); };
    const auto names = [&](const std::vector<int>& candidates) {
        std::string list;
        for (std::size_t k = 0; k < candidates.size(); ++k)
            list += concat(
                {k ? kListComma : "", report.candidates[static_cast<std::size_t>(candidates[k])]});
        return list.empty() ? std::string(kNone) : list;
    };
    std::vector<std::string> paragraphs;
    if (s.expected || s.present) {
        std::string line =
            concat({figure(gb("应到人数"), s.expected), kGap, figure(gb("实到人数"), s.present)});
        // The participation rate needs both expected and present; otherwise it prints a dash and
        // the quorum clause is omitted.
        const auto rate = s.expected && s.present ? shareOf(*s.present, *s.expected) : std::nullopt;
        line += concat({kGap, gb("参评率"), kColon, shareText(rate)});
        if (s.quorum && rate) {
            line += concat({kComma, *rate >= *s.quorum ? gb("达到") : gb("未达到"), gb("规定的"),
                            thresholdText(*s.quorum)});
        }
        paragraphs.push_back(line);
    }
    // A separate warning is added when more ballots were keyed than people were present.
    if (s.present && report.ballots > *s.present)
        paragraphs.push_back(gb("注意：录入的选票（") + str(report.ballots) +
                             gb(" 张）多于实到人数（") + str(*s.present) + gb(" 人）。"));
    for (const RateDefinition& rate : s.rates) {
        std::string line = concat({rate.name, " = "});
        for (std::size_t k = 0; k < rate.options.size(); ++k)
            line +=
                concat({k ? " + " : "", report.options[static_cast<std::size_t>(rate.options[k])]});
        paragraphs.push_back(line + gb(" 的票数 ÷ 有效票数"));
    }
    if (!s.excluded.empty()) {
        std::string list;
        for (std::size_t k = 0; k < s.excluded.size(); ++k)
            list += concat({k ? kListComma : "", kOpenQuote,
                            report.options[static_cast<std::size_t>(s.excluded[k])], kCloseQuote});
        paragraphs.push_back(gb("不计入比率：") + list +
                             gb("。各比率和得分的分母为有效票数减去这些项目的票数。"));
    }
    for (const FlagRule& rule : s.rules) {
        std::string text = ruleText(rule, report.options, s.rates);
        // ruleText's result is split at its last ASCII colon into the condition and the flag.
        const std::size_t colon = text.rfind(':');
        paragraphs.push_back(gb("规则：") + text.substr(0, colon) + gb(" → ") +
                             text.substr(colon + 1));
    }
    // Needs both the computed result and the setting, because the label and criteria come from the
    // setting.
    if (report.honours && s.honours) {
        const HonourResult& h = *report.honours;
        std::string line =
            concat({s.honours->label, kOpenParen, gb("按“"),
                    figureText(s.honours->figure, report.options, s.rates), gb("”前 "),
                    str(s.honours->places), s.honours->percent ? "%" : "", gb("，共 "),
                    str(h.places), gb(" 名"), kCloseParen, kColon, names(h.chosen)});
        if (!h.tied.empty()) {
            line += concat({gb("；并列于末位、需另行决定的（剩 "), str(h.placesLeft),
                            gb(" 个名额）："), names(h.tied)});
        }
        paragraphs.push_back(line);
    }
    // For grouped reports, a note replaces the decision margin and decisionMargin is never called.
    if (!s.decided.empty() && report.grouped()) {
        paragraphs.push_back(gb("结论裕度：分组汇总的比率是各组比率的加权和，不计算结论裕度。"));
    } else if (!s.decided.empty()) {
        const DecisionMargin margin = decisionMargin(report);
        std::string line = marginParagraph(margin);
        // The recheck sentence is added only when a recheck exists and the margin has a ballot
        // figure.
        if (report.recheck && margin.ballots) {
            line += concat({gb("。抽样复核 "), str(report.recheck->checked),
                            gb(" 张，未发现差错（置信度 "),
                            utf8ToGb18030(confidenceText(report.recheck->confidence)), gb("）")});
        }
        paragraphs.push_back(line + gb("。"));
    }
    if (report.grouped()) {
        std::string line = gb("分组汇总：");
        for (std::size_t k = 0; k < report.groups.size(); ++k) {
            const GroupResult& g = report.groups[k];
            line += concat({k ? kListComma : "", g.name, " ", str(g.weightPercent), "%"});
            if (report.groupsShown)
                line += concat({kOpenParen, gb("有效票 "), str(g.report.front().valid), gb(" 张"),
                                kCloseParen});
        }
        paragraphs.push_back(line + gb("。各项比率和得分为各组的比率和得分按权重相加。"));
        // When group figures are hidden, this paragraph states the minimum ballot count behind
        // that choice.
        if (!report.groupsShown) {
            paragraphs.push_back(gb("有的组有效票少于 ") + str(report.minGroupBallots) +
                                 gb(" 张：为不暴露少数人的投票，各组的数字不单独列出，只列合计。"));
        }
    }
    return paragraphs;
}

std::string reportSignatureLine()
{
    return std::string(kSignatureLine);
}

std::string reportChartCaption()
{
    return std::string(kChartCaption);
}

// Separators are ASCII comma, space, tab and the full-width comma, and runs of separators
// collapse. Empty input yields an empty list, not nullopt, and any bad token rejects the whole
// text.
std::optional<std::vector<double>> parseWeights(std::string_view text)
{
    std::vector<std::string> tokens(1);
    for (std::size_t i = 0; i < text.size();) {
        // The full-width comma is several bytes long, so it is matched before single characters.
        const bool wideComma = text.substr(i, kComma.size()) == kComma;
        const char ch = text[i];
        if (wideComma || ch == ',' || ch == ' ' || ch == '\t') {
            if (!tokens.back().empty())
                tokens.emplace_back();
            i += wideComma ? kComma.size() : 1;
        } else {
            tokens.back() += ch;
            ++i;
        }
    }
    // Drops the empty token left by a trailing separator or by empty input, so front() below never
    // sees an empty token.
    if (tokens.back().empty())
        tokens.pop_back();
    std::vector<double> weights;
    for (const std::string& token : tokens) {
        // A leading '+' is skipped because from_chars does not accept it.
        const char* first = token.data() + (token.front() == '+' ? 1 : 0);
        const char* last = token.data() + token.size();
        double weight = 0;
        // Fixed format rejects exponents such as "1e2". The range test also rejects inf and nan,
        // since fabs(nan) <= kMaxWeight is false.
        const auto [stop, error] = std::from_chars(first, last, weight, std::chars_format::fixed);
        if (error != std::errc() || stop != last || !(std::fabs(weight) <= kMaxWeight))
            return std::nullopt;
        weights.push_back(weight);
    }
    return weights;
}

// An exact name match wins over a number: if an option is named "2", the text "2" finds that
// option, not the second one.
std::optional<int> findOption(const std::vector<std::string>& options, std::string_view text)
{
    for (std::size_t j = 0; j < options.size(); ++j) {
        if (options[j] == text)
            return static_cast<int>(j);
    }
    int number = 0;
    // Otherwise the text is read as a 1-based position, and only a fully consumed number in
    // 1..options.size() is accepted.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && stop == text.data() + text.size() && number >= 1 &&
        static_cast<std::size_t>(number) <= options.size())
        return number - 1;
    return std::nullopt;
}
