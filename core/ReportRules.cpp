/*
 * Moves report settings between typed text, stored companion entries and their in-memory form, and
 * applies them to tallied figures. Typed text arrives in GB18030 and is converted to UTF-8. Its
 * full-width marks are then folded to ASCII before it is split on ':', '=', '+', '<' or '>'. Each
 * name found is converted back to GB18030 before it is compared with options and rates.
 * computeShares fills a line's shares and rates; applyRulesAndHonours then flags lines and builds
 * the honour list from those figures, and makeGroupedReport weights per-group reports together
 * first. storeReportSettings writes each setting as a "report." entry in the same text the parse
 * functions read back, and loadReportSettings skips entries that no longer parse or point outside
 * the options.
 */
#include "ReportRules.h"

#include "Charset.h"
#include "DecisionMargin.h"
#include "SheetCode.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

std::string gb(std::string_view utf8)
{
    return utf8ToGb18030(utf8);
}

bool contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Full-width marks as their ASCII counterparts, for reading settings typed either way.
std::string asciiMarks(std::string utf8)
{
    static const std::pair<std::string_view, std::string_view> marks[] = {
        {"＋", "+"}, {"：", ":"}, {"＜", "<"}, {"＞", ">"}, {"≤", "<="}, {"≥", ">="},
        {"＝", "="}, {"％", "%"}, {"／", "/"}, {"→", ":"},  {"，", ","}, {"　", " "},
    };
    // Each search resumes just past the inserted narrow mark. Every replacement is shorter than
    // the wide mark it replaces (for example "≥", three bytes, becomes ">=", two bytes), so the
    // string only shrinks.
    for (const auto& [wide, narrow] : marks) {
        for (std::size_t at = utf8.find(wide); at != std::string::npos;
             at = utf8.find(wide, at + narrow.size()))
            utf8.replace(at, wide.size(), narrow);
    }
    return utf8;
}

std::string trimmed(std::string_view text)
{
    // Only ASCII spaces are trimmed, which is why callers fold the full-width space first. Empty
    // or all-space text gives an empty string.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::int64_t> digits(std::string_view text)
{
    std::int64_t value = 0;
    if (text.empty())
        return std::nullopt;
    // from_chars must consume the whole text, so "12a", " 12" and "+12" are refused. Out-of-range
    // input returns an error code and is refused too. A leading '-' parses, but the result is then
    // rejected as negative.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// "2/3", "66.7%", "0.5", "60": a fraction of 1 (a score's threshold is the score itself).
std::optional<Fraction> decimalOrRatio(std::string_view text)
{
    // A slash makes a ratio of two whole numbers: "2/3" gives 2/3, while "1/0", "2.5/3" and "/3"
    // give nothing.
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const auto num = digits(text.substr(0, slash));
        const auto den = digits(text.substr(slash + 1));
        if (!num || !den || *den == 0)
            return std::nullopt;
        return Fraction(*num, *den);
    }
    const bool percent = !text.empty() && text.back() == '%';
    if (percent)
        text.remove_suffix(1);
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // At most six decimals are taken, so the scale stays within 10^6. A lone "." or "%" has
    // neither a whole nor a decimal part and is refused.
    if (part.size() > 6 || (whole.empty() && part.empty()))
        return std::nullopt;
    const auto w = whole.empty() ? std::optional<std::int64_t>(0) : digits(whole);
    const auto p = part.empty() ? std::optional<std::int64_t>(0) : digits(part);
    // A dot needs digits after it: "5." is refused, while ".5" reads as 0.5.
    if (!w || !p || (dot != std::string_view::npos && part.empty()))
        return std::nullopt;
    std::int64_t scale = 1;
    for (std::size_t k = 0; k < part.size(); ++k)
        scale *= 10;
    // For "66.7%", whole is 66, part is 7 and scale is 10, giving (660+7)/(10*100) = 667/1000. For
    // "0.5", the result is 5/10, and for "60" it is 60/1.
    return Fraction(Fraction::Int(*w) * scale + *p, Fraction::Int(scale) * (percent ? 100 : 1));
}

} // namespace

std::string figureText(const FigureRef& figure, const std::vector<std::string>& options,
                       const std::vector<RateDefinition>& rates)
{
    // Gives the text parseFigure accepts for the same figure: the option's name, the rate's name,
    // or the fixed score label. at() throws std::out_of_range for an index beyond the lists.
    switch (figure.kind) {
    case FigureRef::Kind::Option:
        return options.at(static_cast<std::size_t>(figure.index));
    case FigureRef::Kind::Rate:
        return rates.at(static_cast<std::size_t>(figure.index)).name;
    case FigureRef::Kind::Score:
        return gb("综合得分");
    }
    return {};
}

namespace {

HonourResult honourList(const TallyReport& report, const HonourList& list)
{
    // Only lines that have the figure take part, so lines with an excluded option's share or no
    // score are never ranked.
    std::vector<std::pair<Fraction, int>> rated;
    for (const CandidateLine& line : report.lines)
        if (const auto value = figureOf(report, line, list.figure))
            rated.emplace_back(*value, line.candidate);
    HonourResult result;
    const auto count = static_cast<std::int64_t>(rated.size());
    // A percentage is taken of the candidates ranked, rounding down: with 7 ranked and 30 %, that
    // is 7*30/100 = 2 places. A plain count is capped at the number ranked.
    result.places = static_cast<int>(list.percent ? count * list.places / 100
                                                  : std::min<std::int64_t>(list.places, count));
    if (result.places == 0)
        return result;
    // The sort is descending and stable, so equal values keep the order of report.lines.
    std::stable_sort(rated.begin(), rated.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The value in the last place is the cut. Everyone above it is chosen outright, and everyone
    // equal to it competes for the remaining places.
    const Fraction cut = rated[static_cast<std::size_t>(result.places - 1)].first;
    std::vector<int> atCut;
    for (const auto& [value, candidate] : rated) {
        if (value > cut)
            result.chosen.push_back(candidate);
        else if (value == cut)
            atCut.push_back(candidate);
    }
    const int left = result.places - static_cast<int>(result.chosen.size());
    // Example: 3 places with values 90, 80, 80, 80, 70. The cut is 80, 90 is chosen, and three
    // candidates share the cut for 2 places. So tied holds those three in candidate order and
    // placesLeft is 2, leaving the choice to the caller. If the tie fits the remaining places,
    // everyone in it is chosen.
    if (static_cast<int>(atCut.size()) <= left) {
        result.chosen.insert(result.chosen.end(), atCut.begin(), atCut.end());
        return result;
    }
    std::sort(atCut.begin(), atCut.end());
    result.tied = std::move(atCut);
    result.placesLeft = left;
    return result;
}

const char* comparisonText(Comparison comparison)
{
    // These are the marks parseRule reads back: a trailing '=' gives the AtMost or AtLeast forms.
    switch (comparison) {
    case Comparison::Below:
        return "<";
    case Comparison::AtMost:
        return "<=";
    case Comparison::Above:
        return ">";
    case Comparison::AtLeast:
        return ">=";
    }
    return "";
}

} // namespace

void computeShares(const ReportSettings& settings, std::int64_t valid, CandidateLine& line)
{
    // Excluded options drop out of the base. With 50 valid ballots and an excluded option holding
    // 5, the base is 45, and each remaining share and rate is measured against 45.
    line.base = valid;
    for (const int option : settings.excluded)
        line.base -= line.counts[static_cast<std::size_t>(option)];
    // Excluded options keep an empty share, so rules, honours and option sorting find no figure
    // for them.
    line.shares.assign(line.counts.size(), std::nullopt);
    for (std::size_t j = 0; j < line.counts.size(); ++j)
        if (!contains(settings.excluded, static_cast<int>(j)))
            line.shares[j] = shareOf(line.counts[j], line.base);
    line.rates.clear();
    for (const RateDefinition& rate : settings.rates) {
        std::int64_t sum = 0;
        // A rate's sum skips any of its options that are excluded, matching the reduced base.
        for (const int option : rate.options)
            if (!contains(settings.excluded, option))
                sum += line.counts[static_cast<std::size_t>(option)];
        line.rates.push_back(shareOf(sum, line.base));
    }
}

std::optional<Fraction> figureOf(const TallyReport& report, const CandidateLine& line,
                                 const FigureRef& figure)
{
    const auto index = static_cast<std::size_t>(figure.index);
    switch (figure.kind) {
    case FigureRef::Kind::Option:
        // An index past the computed figures gives no figure rather than throwing.
        return index < line.shares.size() ? line.shares[index] : std::nullopt;
    case FigureRef::Kind::Rate:
        return index < line.rates.size() ? line.rates[index] : std::nullopt;
    case FigureRef::Kind::Score:
        if (!report.hasScore() || !line.scoreTenths)
            return std::nullopt;
        // The score is kept in tenths, so 875 reads as 87.5. Thresholds for the score are
        // therefore compared in its own units.
        return Fraction(*line.scoreTenths, 10);
    }
    return std::nullopt;
}

void applyRulesAndHonours(TallyReport& report)
{
    for (CandidateLine& line : report.lines) {
        // Flags are rebuilt from scratch on each call, so rerunning after a settings change never
        // keeps stale flags. Several rules that give the same flag leave it only once.
        line.flags.clear();
        for (const FlagRule& rule : report.settings.rules) {
            const auto value = figureOf(report, line, rule.figure);
            if (value && rule.catches(*value) &&
                std::find(line.flags.begin(), line.flags.end(), rule.flag) == line.flags.end())
                line.flags.push_back(rule.flag);
        }
    }
    // The list is cleared first, so removing the honours setting also removes a previous result.
    report.honours.reset();
    if (report.settings.honours)
        report.honours = honourList(report, *report.settings.honours);
}

TallyReport makeGroupedReport(std::vector<std::string> candidates, std::vector<std::string> options,
                              const std::vector<GroupBallots>& groups, ReportSettings settings,
                              int minGroupBallots)
{
    // Settings, names and weights are checked before any counting. Weights must be non-negative
    // whole percents summing to exactly 100, such as 60 and 40.
    checkReportSettings(settings, options.size());
    int total = 0;
    for (const GroupBallots& group : groups) {
        if (group.name.empty() || group.weightPercent < 0)
            throw std::invalid_argument("every group needs a name and a weight");
        total += group.weightPercent;
    }
    if (groups.empty() || total != 100)
        throw std::invalid_argument("the groups' weights must add up to 100 %");

    TallyReport report;
    report.candidates = candidates;
    report.options = options;
    report.settings = settings;
    report.minGroupBallots = minGroupBallots;
    // Each group is counted as a report of its own, in the survey's order; the order, the rules
    // and the list of the whole follow from the combined figures.
    ReportSettings groupSettings = settings;
    // Group reports stay unsorted so that lines[i] in each of them is candidate i, which the
    // combining loop below relies on.
    groupSettings.sort.reset();
    report.groupsShown = true;
    for (const GroupBallots& group : groups) {
        GroupResult result{group.name, group.weightPercent, {}};
        result.report.push_back(makeTallyReport(candidates, options, group.ballots, groupSettings));
        const TallyReport& counted = result.report.front();
        report.ballots += counted.ballots;
        report.valid += counted.valid;
        // Group figures are shown only if every group has at least minGroupBallots valid ballots.
        report.groupsShown = report.groupsShown && counted.valid >= minGroupBallots;
        report.groups.push_back(std::move(result));
    }

    const std::size_t candidateCount = candidates.size();
    report.lines.resize(candidateCount);
    for (std::size_t i = 0; i < candidateCount; ++i) {
        CandidateLine& line = report.lines[i];
        line.candidate = static_cast<int>(i);
        line.counts.assign(options.size(), 0);
        line.allCounts.assign(options.size(), 0);
        // Shares and rates start at zero and gather weight times the group's figure. With shares
        // 1/2 and 3/4 at weights 60 and 40, the combined share is 3/10 + 3/10 = 3/5. If any group
        // lacks the figure, the combined one is emptied and stays empty.
        line.shares.assign(options.size(), Fraction());
        line.rates.assign(settings.rates.size(), Fraction());
        // With scores of 85.0 and 90.0 at weights 60 and 40, the sum is 60*850 + 40*900 = 87000,
        // which is 870 tenths after dividing by 100.
        std::int64_t scoreSum = 0; // weight percent x tenths
        bool scored = report.hasScore();
        for (const GroupResult& group : report.groups) {
            const Fraction weight(group.weightPercent, 100);
            const CandidateLine& own = group.report.front().lines[i];
            for (std::size_t j = 0; j < options.size(); ++j) {
                line.counts[j] += own.counts[j];
                line.allCounts[j] += own.allCounts[j];
                if (line.shares[j] && own.shares[j])
                    line.shares[j] = *line.shares[j] + weight * *own.shares[j];
                else
                    line.shares[j].reset();
            }
            for (std::size_t r = 0; r < line.rates.size(); ++r) {
                if (line.rates[r] && own.rates[r])
                    line.rates[r] = *line.rates[r] + weight * *own.rates[r];
                else
                    line.rates[r].reset();
            }
            line.marked += own.marked;
            line.unmarked += own.unmarked;
            if (own.scoreTenths)
                scoreSum += std::int64_t(group.weightPercent) * *own.scoreTenths;
            else
                scored = false;
        }
        if (scored)
            line.scoreTenths = Fraction(scoreSum, 100).rounded(1);
    }
    rankByScore(report);
    // Rules and honours run only after combining, so they see the weighted figures, not any one
    // group's.
    applyRulesAndHonours(report);
    if (settings.sort) {
        // The same order as a single report's, by the combined figures.
        const ReportSort& sort = *settings.sort;
        std::vector<int> place(candidateCount);
        for (std::size_t k = 0; k < sort.strokeOrder.size() && k < candidateCount; ++k)
            place[static_cast<std::size_t>(sort.strokeOrder[k])] = static_cast<int>(k);
        std::stable_sort(report.lines.begin(), report.lines.end(),
                         [&](const CandidateLine& a, const CandidateLine& b) {
                             // A missing score or share counts as zero. The stable sort keeps
                             // candidate order among equal values.
                             if (sort.by == ReportSort::By::Strokes)
                                 return place[static_cast<std::size_t>(a.candidate)] <
                                        place[static_cast<std::size_t>(b.candidate)];
                             if (sort.by == ReportSort::By::Score)
                                 return a.scoreTenths.value_or(0) > b.scoreTenths.value_or(0);
                             const auto option = static_cast<std::size_t>(sort.option);
                             return a.shares[option].value_or(Fraction()) >
                                    b.shares[option].value_or(Fraction());
                         });
    }
    return report;
}

std::optional<Fraction> parseThreshold(std::string_view text)
{
    // Reads a quorum the way rule thresholds are read, so what thresholdText writes, such as
    // "66.7%" or "2/3", reads back unchanged.
    return decimalOrRatio(trimmed(asciiMarks(gb18030ToUtf8(text))));
}

std::optional<FigureRef> parseFigure(std::string_view text, const std::vector<std::string>& options,
                                     const std::vector<RateDefinition>& rates)
{
    // The score label is tried first, then rate names, then options. parseRate refuses rate names
    // that clash with an option or the score label, so at most one of them can match.
    if (text == gb("综合得分"))
        return FigureRef{FigureRef::Kind::Score, 0};
    for (std::size_t r = 0; r < rates.size(); ++r)
        if (rates[r].name == text)
            return FigureRef{FigureRef::Kind::Rate, static_cast<int>(r)};
    if (const auto option = findOption(options, text))
        return FigureRef{FigureRef::Kind::Option, *option};
    return std::nullopt;
}

std::optional<RateDefinition> parseRate(std::string_view text,
                                        const std::vector<std::string>& options)
{
    const std::string utf8 = asciiMarks(gb18030ToUtf8(text));
    // The first '=' splits the name from the '+'-joined options; for example "name=A+B" yields
    // options A and B in that order.
    const std::size_t equals = utf8.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    RateDefinition rate;
    rate.name = gb(trimmed(std::string_view(utf8).substr(0, equals)));
    // The name must be non-empty and not taken by an option or the score label, keeping
    // parseFigure unambiguous.
    if (rate.name.empty() || findOption(options, rate.name) || rate.name == gb("综合得分"))
        return std::nullopt;
    std::string_view rest = std::string_view(utf8).substr(equals + 1);
    for (;;) {
        const std::size_t plus = rest.find('+');
        const auto option = findOption(options, gb(trimmed(rest.substr(0, plus))));
        // One unknown or repeated option refuses the whole rate.
        if (!option || contains(rate.options, *option))
            return std::nullopt;
        rate.options.push_back(*option);
        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    return rate;
}

std::optional<FlagRule> parseRule(std::string_view text, const std::vector<std::string>& options,
                                  const std::vector<RateDefinition>& rates)
{
    const std::string utf8 = asciiMarks(gb18030ToUtf8(text));
    // The last ':' separates the flag, so the figure and threshold are everything before it.
    const std::size_t colon = utf8.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // The comparison mark must come before that colon. For "rate>=2/3:flag", at points to '>', the
    // '=' after it makes AtLeast, and "2/3" is the threshold.
    const std::size_t at = utf8.find_first_of("<>");
    if (at == std::string::npos || at > colon)
        return std::nullopt;
    FlagRule rule;
    const bool orEqual = at + 1 < colon && utf8[at + 1] == '=';
    rule.comparison = utf8[at] == '<' ? (orEqual ? Comparison::AtMost : Comparison::Below)
                                      : (orEqual ? Comparison::AtLeast : Comparison::Above);
    const auto figure =
        parseFigure(gb(trimmed(std::string_view(utf8).substr(0, at))), options, rates);
    const std::size_t from = at + (orEqual ? 2 : 1);
    const auto threshold =
        decimalOrRatio(trimmed(std::string_view(utf8).substr(from, colon - from)));
    // The flag is converted back to GB18030, like every name compared or stored by this code.
    rule.flag = gb(trimmed(std::string_view(utf8).substr(colon + 1)));
    if (!figure || !threshold || rule.flag.empty())
        return std::nullopt;
    rule.figure = *figure;
    rule.threshold = *threshold;
    return rule;
}

std::optional<HonourList> parseHonours(std::string_view text,
                                       const std::vector<std::string>& options,
                                       const std::vector<RateDefinition>& rates)
{
    const std::string utf8 = asciiMarks(gb18030ToUtf8(text));
    const std::size_t first = utf8.find(':');
    // The text must hold two colons: label, places, then the figure, which is everything after the
    // second colon.
    const std::size_t second = first == std::string::npos ? first : utf8.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    HonourList list;
    list.label = gb(trimmed(std::string_view(utf8).substr(0, first)));
    std::string places = trimmed(std::string_view(utf8).substr(first + 1, second - first - 1));
    // The same word honoursText writes before the count is dropped, as is an optional word after
    // it, so either typed form is read.
    if (places.starts_with("前"))
        places.erase(0, std::string_view("前").size());
    if (places.ends_with("名"))
        places.erase(places.size() - std::string_view("名").size());
    places = trimmed(places);
    list.percent = !places.empty() && places.back() == '%';
    if (list.percent)
        places.pop_back();
    const auto count = digits(places);
    const auto figure =
        parseFigure(gb(trimmed(std::string_view(utf8).substr(second + 1))), options, rates);
    // A percentage above 100 is refused, and any count is capped at 100000 so it fits an int.
    // Those bounds keep count*places in honourList small.
    if (list.label.empty() || !count || !figure || (list.percent && *count > 100) ||
        *count > 100000)
        return std::nullopt;
    list.places = static_cast<int>(*count);
    list.figure = *figure;
    return list;
}

std::string thresholdText(const Fraction& threshold)
{
    // A share typed as a percentage reads back as one; a true fraction such as 2/3 as itself.
    for (const auto& [scale, decimals] :
         {std::pair{100, 0}, std::pair{1000, 1}, std::pair{10000, 2}}) {
        // Tries whole percents, then one decimal, then two. Example: 667/1000 fails at *100 (66700
        // is not divisible by 1000) but passes at *1000 with 667 units, so it is written "66.7%".
        // 1/2000 passes only at *10000 with 5 units, padded to "005" and written "0.05%". A score
        // threshold of 60 is written "6000%", which reads back as 60.
        const Fraction::Int scaled = threshold.num() * scale;
        if (scaled % threshold.den() == 0) {
            const auto units = static_cast<long long>(scaled / threshold.den());
            std::string text = std::to_string(units);
            if (decimals > 0) {
                while (text.size() <= static_cast<std::size_t>(decimals))
                    text.insert(0, "0");
                text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
            }
            return text + "%";
        }
    }
    // No two-decimal percent is exact, so the ratio is written whole: 2/3 stays "2/3", which
    // decimalOrRatio reads back.
    return std::to_string(static_cast<long long>(threshold.num())) + "/" +
           std::to_string(static_cast<long long>(threshold.den()));
}

std::string rateText(const RateDefinition& rate, const std::vector<std::string>& options)
{
    // This is the "name=A+B" form that parseRate reads back.
    std::string text = rate.name + "=";
    for (std::size_t k = 0; k < rate.options.size(); ++k)
        text += (k ? "+" : "") + options.at(static_cast<std::size_t>(rate.options[k]));
    return text;
}

std::string ruleText(const FlagRule& rule, const std::vector<std::string>& options,
                     const std::vector<RateDefinition>& rates)
{
    return figureText(rule.figure, options, rates) + comparisonText(rule.comparison) +
           thresholdText(rule.threshold) + ":" + rule.flag;
}

std::string honoursText(const HonourList& list, const std::vector<std::string>& options,
                        const std::vector<RateDefinition>& rates)
{
    // The count is written after the same leading word parseHonours strips, so the entry
    // round-trips.
    return list.label + ":" + gb("前") + std::to_string(list.places) + (list.percent ? "%" : "") +
           ":" + figureText(list.figure, options, rates);
}

std::vector<ReportPreset> reportPresets(const std::vector<std::string>& options)
{
    // Each preset is offered only when every option it names is among the survey's options.
    const auto has = [&](std::string_view utf8) {
        return findOption(options, gb(utf8)).has_value();
    };
    std::vector<ReportPreset> presets;
    if (has("优秀") && has("称职")) {
        presets.push_back({gb("称职以上率低于三分之二的，为不称职"),
                           {gb("称职以上率=优秀+称职")},
                           {gb("称职以上率<2/3:不称职")}});
    }
    if (has("不称职"))
        presets.push_back({gb("不称职票超过三分之一的，为不称职"), {}, {gb("不称职>1/3:不称职")}});
    if (has("满意") && has("基本满意"))
        presets.push_back({gb("满意率（满意＋基本满意）"), {gb("满意率=满意+基本满意")}, {}});
    if (has("好") && has("较好"))
        presets.push_back({gb("好评率（好＋较好）"), {gb("好评率=好+较好")}, {}});
    return presets;
}

void storeReportSettings(const ReportSettings& settings, const std::vector<std::string>& options,
                         SurveyCompanion& companion)
{
    // Old "report." entries are dropped first so removed settings do not linger. Entries under
    // other keys are left as they are.
    std::erase_if(companion.entries,
                  [](const auto& entry) { return entry.first.starts_with("report."); });
    auto& e = companion.entries;
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    if (!settings.title.empty())
        e["report.title"] = settings.title;
    if (settings.sort) {
        // The sort is written as "score", "strokes" or the option's index, which is how
        // loadReportSettings reads it.
        e["report.sort"] = settings.sort->by == ReportSort::By::Score ? std::string("score")
                           : settings.sort->by == ReportSort::By::Strokes
                               ? std::string("strokes")
                               : number(settings.sort->option);
    }
    std::string weights;
    for (const double weight : settings.weights)
        weights += (weights.empty() ? "" : ",") + formatWeight(weight);
    if (!weights.empty())
        e["report.weights"] = weights;
    // Indexed keys run from 0 without gaps, because loading stops at the first missing index.
    for (std::size_t k = 0; k < settings.quotas.size(); ++k)
        e["report.quota." + number(static_cast<std::int64_t>(k))] =
            number(settings.quotas[k].option) + ":" + number(settings.quotas[k].maxCandidates);
    if (settings.issued)
        e["report.issued"] = number(*settings.issued);
    if (settings.returned)
        e["report.returned"] = number(*settings.returned);
    for (std::size_t k = 0; k < settings.rates.size(); ++k)
        e["report.rate." + number(static_cast<std::int64_t>(k))] =
            rateText(settings.rates[k], options);
    std::string excluded;
    for (const int option : settings.excluded)
        excluded += (excluded.empty() ? "" : ",") + number(option);
    if (!excluded.empty())
        e["report.exclude"] = excluded;
    for (std::size_t k = 0; k < settings.rules.size(); ++k)
        e["report.rule." + number(static_cast<std::int64_t>(k))] =
            ruleText(settings.rules[k], options, settings.rates);
    if (settings.honours)
        e["report.honours"] = honoursText(*settings.honours, options, settings.rates);
    if (settings.expected)
        e["report.expected"] = number(*settings.expected);
    if (settings.present)
        e["report.present"] = number(*settings.present);
    if (settings.quorum)
        e["report.quorum"] = thresholdText(*settings.quorum);
    // minGroup is stored only when it differs from the default, so an absent key loads as the
    // default.
    if (settings.minGroupBallots != ReportSettings{}.minGroupBallots)
        e["report.minGroup"] = number(settings.minGroupBallots);
    for (std::size_t k = 0; k < settings.decided.size(); ++k)
        e["report.decide." + number(static_cast<std::int64_t>(k))] =
            decidedOutcomeText(settings.decided[k]);
}

ReportSettings loadReportSettings(const SurveyCompanion& companion,
                                  const std::vector<std::string>& options,
                                  std::size_t candidateCount)
{
    ReportSettings settings;
    const auto& e = companion.entries;
    const auto get = [&](const std::string& key) -> std::optional<std::string> {
        const auto found = e.find(key);
        return found == e.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const auto number = [](const std::optional<std::string>& text) -> std::optional<std::int64_t> {
        return text ? digits(*text) : std::nullopt;
    };
    const auto inRange = [&](std::int64_t option) {
        return option >= 0 && static_cast<std::size_t>(option) < options.size();
    };
    if (const auto title = get("report.title"))
        settings.title = *title;
    if (const auto weights = get("report.weights")) {
        // Weights are kept only if there is one per option. They are read before the sort, because
        // a score sort is accepted only with weights.
        if (const auto parsed = parseWeights(*weights); parsed && parsed->size() == options.size())
            settings.weights = *parsed;
    }
    if (const auto sort = get("report.sort")) {
        if (*sort == "score" && !settings.weights.empty())
            settings.sort = ReportSort{ReportSort::By::Score, 0, {}};
        else if (*sort == "strokes")
            settings.sort = ReportSort{ReportSort::By::Strokes, 0, {}};
        else if (const auto option = digits(*sort); option && inRange(*option))
            settings.sort = ReportSort{ReportSort::By::Option, static_cast<int>(*option), {}};
    }
    // Each indexed list ends at its first missing key. A present entry that fails to parse is
    // skipped without ending the list.
    for (int k = 0;; ++k) {
        const auto quota = get("report.quota." + std::to_string(k));
        if (!quota)
            break;
        const std::size_t colon = quota->find(':');
        const auto option = digits(std::string_view(*quota).substr(0, colon));
        const auto most = colon == std::string::npos
                              ? std::nullopt
                              : digits(std::string_view(*quota).substr(colon + 1));
        // A quota's maximum is capped at the number of candidates.
        if (option && most && inRange(*option))
            settings.quotas.push_back({static_cast<int>(*option),
                                       static_cast<int>(std::min<std::int64_t>(
                                           *most, static_cast<std::int64_t>(candidateCount)))});
    }
    settings.issued = number(get("report.issued"));
    settings.returned = number(get("report.returned"));
    // Rates are loaded before rules and honours, which are parsed against them.
    for (int k = 0;; ++k) {
        const auto rate = get("report.rate." + std::to_string(k));
        if (!rate)
            break;
        if (const auto parsed = parseRate(*rate, options))
            settings.rates.push_back(*parsed);
    }
    if (const auto excluded = get("report.exclude")) {
        std::string_view rest = *excluded;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            if (const auto option = digits(rest.substr(0, comma)); option && inRange(*option))
                settings.excluded.push_back(static_cast<int>(*option));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    // A figure that refers to the score is kept only when weights exist to produce a score.
    const auto scored = [&](const FigureRef& figure) {
        return figure.kind != FigureRef::Kind::Score || !settings.weights.empty();
    };
    for (int k = 0;; ++k) {
        const auto rule = get("report.rule." + std::to_string(k));
        if (!rule)
            break;
        if (const auto parsed = parseRule(*rule, options, settings.rates);
            parsed && scored(parsed->figure))
            settings.rules.push_back(*parsed);
    }
    if (const auto honours = get("report.honours")) {
        if (const auto parsed = parseHonours(*honours, options, settings.rates);
            parsed && scored(parsed->figure))
            settings.honours = *parsed;
    }
    settings.expected = number(get("report.expected"));
    settings.present = number(get("report.present"));
    if (const auto quorum = get("report.quorum"))
        settings.quorum = parseThreshold(*quorum);
    // A larger minimum is ignored, which keeps the cast to int in range.
    if (const auto minimum = number(get("report.minGroup")); minimum && *minimum <= 1000000)
        settings.minGroupBallots = static_cast<int>(*minimum);
    for (int k = 0;; ++k) {
        const auto decide = get("report.decide." + std::to_string(k));
        if (!decide)
            break;
        // An outcome is dropped if it conflicts with the settings loaded so far.
        if (const auto parsed = parseDecidedOutcome(*decide);
            parsed && !decidedOutcomeProblem(settings, *parsed))
            settings.decided.push_back(*parsed);
    }
    return settings;
}

ReportSettings keptReportSettings(const SurveyDocument& doc)
{
    // A survey without a file name has no companion and gets default settings.
    if (doc.fileName.empty())
        return {};
    const SurveyCompanion companion =
        readCompanion(doc.fileName, std::string(documentKey(doc.openPassword, doc.modifyPassword)),
                      surveyFingerprint(doc.candidates, doc.options));
    return loadReportSettings(companion, doc.options, doc.candidates.size());
}

void keepReportSettings(const SurveyDocument& doc, const ReportSettings& settings)
{
    if (doc.fileName.empty())
        return;
    const std::string key(documentKey(doc.openPassword, doc.modifyPassword));
    const std::uint64_t fingerprint = surveyFingerprint(doc.candidates, doc.options);
    SurveyCompanion companion;
    try {
        companion = readCompanion(doc.fileName, key, fingerprint);
    } catch (const CompanionError&) {
        // A damaged or foreign companion is replaced by this survey's own.
    }
    // Only "report." entries change, so every other entry read from the companion is written back
    // with the new settings.
    storeReportSettings(settings, doc.options, companion);
    writeCompanion(doc.fileName, key, fingerprint, companion);
}
