#include "TallyReport.h"

#include "Fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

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
    const std::int64_t magnitude = (std::llabs(numerator) * 2 + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

std::int64_t weightUnits(double weight)
{
    return std::llround(weight * static_cast<double>(kWeightUnits));
}

void checkSettings(const ReportSettings& settings, std::size_t optionCount)
{
    const auto optionInRange = [&](int option) {
        return option >= 0 && static_cast<std::size_t>(option) < optionCount;
    };
    if (!settings.weights.empty() && settings.weights.size() != optionCount)
        throw std::invalid_argument("one weight per option");
    for (const double weight : settings.weights) {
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
    if ((settings.issued && *settings.issued < 0) || (settings.returned && *settings.returned < 0))
        throw std::invalid_argument("ballot figures cannot be negative");
}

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

void scoreAndRank(TallyReport& report)
{
    if (!report.hasScore() || report.valid == 0)
        return;
    std::vector<std::int64_t> units;
    for (const double weight : report.settings.weights)
        units.push_back(weightUnits(weight));
    for (CandidateLine& line : report.lines) {
        std::int64_t sum = 0;
        for (std::size_t j = 0; j < units.size(); ++j)
            sum += units[j] * line.counts[j];
        // score = 100 * sum / (kWeightUnits * valid); in tenths: sum * 1000 / (10000 * valid)
        line.scoreTenths = roundedQuotient(sum * 1000, kWeightUnits * report.valid);
    }
    for (CandidateLine& line : report.lines) {
        const auto higher = std::count_if(
            report.lines.begin(), report.lines.end(),
            [&](const CandidateLine& other) { return *other.scoreTenths > *line.scoreTenths; });
        line.rank = static_cast<int>(higher) + 1;
    }
}

void sortLines(TallyReport& report)
{
    if (!report.settings.sort)
        return;
    const ReportSort sort = *report.settings.sort;
    const auto key = [&](const CandidateLine& line) -> std::int64_t {
        if (sort.by == ReportSort::By::Option)
            return line.counts[static_cast<std::size_t>(sort.option)];
        return line.scoreTenths.value_or(0);
    };
    std::stable_sort(
        report.lines.begin(), report.lines.end(),
        [&](const CandidateLine& a, const CandidateLine& b) { return key(a) > key(b); });
}

std::string formatDate(const ReportDate& date)
{
    return concat({str(date.year), kYear, str(date.month), kMonth, str(date.day), kDay});
}

std::string figure(std::string_view label, std::optional<std::int64_t> value)
{
    return concat({label, kColon, value ? std::string_view(str(*value)) : kBlank});
}

} // namespace

std::vector<ReportBallot> readReportBallots(const std::vector<std::string>& records,
                                            int candidateCount)
{
    std::vector<ReportBallot> ballots;
    ballots.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::vector<std::string> fields = splitFields(records[k]);
        ReportBallot& ballot = ballots.emplace_back();
        const auto position = static_cast<std::int32_t>(k + 1);
        ballot.number = fields.empty() ? position : tryStrToInt(fields[0]).value_or(position);
        if (fields.size() != static_cast<std::size_t>(candidateCount) + 1)
            continue;
        for (std::size_t i = 1; i < fields.size(); ++i)
            ballot.choices.push_back(fields[i] == "0" ? 0 : strToInt(fields[i]));
    }
    return ballots;
}

TallyReport makeTallyReport(std::vector<std::string> candidates, std::vector<std::string> options,
                            const std::vector<ReportBallot>& ballots, ReportSettings settings)
{
    checkSettings(settings, options.size());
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
    }
    for (const ReportBallot& ballot : ballots) {
        if (ballot.choices.size() != candidateCount)
            continue;
        ++report.ballots;
        if (breaksQuota(ballot, report.settings.quotas)) {
            report.invalidNumbers.push_back(ballot.number);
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
        line.unmarked = report.valid - line.marked;
    }
    scoreAndRank(report);
    sortLines(report);
    return report;
}

std::optional<std::int64_t> shareTenths(std::int64_t count, std::int64_t ballots)
{
    if (ballots <= 0)
        return std::nullopt;
    return roundedQuotient(count * 1000, ballots);
}

std::string formatTenths(std::int64_t tenths)
{
    const std::int64_t magnitude = std::llabs(tenths);
    return concat({tenths < 0 ? "-" : "", str(magnitude / 10), ".", str(magnitude % 10)});
}

std::string countWithShare(std::int64_t count, std::int64_t ballots)
{
    const auto share = shareTenths(count, ballots);
    return concat({str(count), kOpenParen,
                   share ? std::string_view(formatTenths(*share) + "%") : kDash, kCloseParen});
}

std::string formatWeight(double weight)
{
    const std::int64_t units = weightUnits(weight);
    std::string text = units < 0 ? "-" : "";
    const std::int64_t magnitude = std::llabs(units);
    text += str(magnitude / kWeightUnits);
    std::string fraction = str(magnitude % kWeightUnits + kWeightUnits).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

std::vector<std::string> reportHeadings(const TallyReport& report)
{
    std::vector<std::string> headings{std::string(kCandidatesHeading)};
    headings.insert(headings.end(), report.options.begin(), report.options.end());
    headings.emplace_back(kUnmarkedHeading);
    headings.emplace_back(kTotalHeading);
    if (report.hasScore()) {
        headings.emplace_back(kScoreHeading);
        headings.emplace_back(kRankHeading);
    }
    return headings;
}

std::vector<std::string> reportRow(const TallyReport& report, std::size_t lineIndex)
{
    const CandidateLine& line = report.lines.at(lineIndex);
    std::vector<std::string> row{report.candidates[static_cast<std::size_t>(line.candidate)]};
    for (const std::int64_t count : line.counts)
        row.push_back(countWithShare(count, report.valid));
    row.push_back(countWithShare(line.unmarked, report.valid));
    row.push_back(countWithShare(line.marked, report.valid));
    if (report.hasScore()) {
        row.push_back(line.scoreTenths ? formatTenths(*line.scoreTenths) : std::string(kDash));
        row.push_back(line.scoreTenths ? str(line.rank) : std::string(kDash));
    }
    return row;
}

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

std::vector<std::string> reportIntroParagraphs(const TallyReport& report, const ReportDate& date)
{
    const ReportSettings& s = report.settings;
    std::vector<std::string> paragraphs;
    paragraphs.push_back(
        concat({kPrinted, kColon, formatDate(date), kGap, kBallots, kColon, str(report.ballots)}));
    paragraphs.push_back(concat({figure(kIssued, s.issued), kGap, figure(kReturned, s.returned),
                                 kGap, figure(kValid, report.valid), kGap,
                                 figure(kInvalid, report.ballots - report.valid)}));
    if (s.sort) {
        paragraphs.push_back(
            s.sort->by == ReportSort::By::Score
                ? std::string(kSortByScore)
                : concat({kSortByOption1, report.options[static_cast<std::size_t>(s.sort->option)],
                          kSortByOption2}));
    }
    if (report.hasScore()) {
        std::string rule(kScoreRule);
        for (std::size_t j = 0; j < report.options.size(); ++j) {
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
    if (!s.quotas.empty() || !report.invalidNumbers.empty()) {
        std::string list = concat({kInvalidNumbers, kColon});
        if (report.invalidNumbers.empty())
            list += kNone;
        for (std::size_t k = 0; k < report.invalidNumbers.size(); ++k)
            list += concat({k ? kListComma : "", str(report.invalidNumbers[k])});
        paragraphs.push_back(list);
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

std::optional<std::vector<double>> parseWeights(std::string_view text)
{
    std::vector<std::string> tokens(1);
    for (std::size_t i = 0; i < text.size();) {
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
    if (tokens.back().empty())
        tokens.pop_back();
    std::vector<double> weights;
    for (const std::string& token : tokens) {
        const char* first = token.data() + (token.front() == '+' ? 1 : 0);
        const char* last = token.data() + token.size();
        double weight = 0;
        const auto [stop, error] = std::from_chars(first, last, weight, std::chars_format::fixed);
        if (error != std::errc() || stop != last || !(std::fabs(weight) <= kMaxWeight))
            return std::nullopt;
        weights.push_back(weight);
    }
    return weights;
}

std::optional<int> findOption(const std::vector<std::string>& options, std::string_view text)
{
    for (std::size_t j = 0; j < options.size(); ++j) {
        if (options[j] == text)
            return static_cast<int>(j);
    }
    int number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && stop == text.data() + text.size() && number >= 1 &&
        static_cast<std::size_t>(number) <= options.size())
        return number - 1;
    return std::nullopt;
}
