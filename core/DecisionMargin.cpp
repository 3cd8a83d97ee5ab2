/*
 * Works out how few misread ballots could overturn each outcome marked as decided. Judge turns the
 * settings into per-candidate ranges: for d changed ballots, the lowest and highest a candidate's
 * share, rate, score or sort count could reach. The checks for the first places, a rule's verdict
 * and the honour list ask whether those ranges let a candidate cross a cut or threshold.
 * decisionMargin first has decidedOutcomeProblem accept every outcome, then binary-searches the
 * smallest d for which a check succeeds. The parse, text and label functions move outcomes between
 * their written forms and DecidedOutcome.
 */
#include "DecisionMargin.h"

#include "Charset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The lowest and highest a candidate's figure can be with some of its marks moved; nothing when
// the figure stays none whatever is moved.
struct Range
{
    // For shares and rates these are fractions of the base; for the score and an option count they
    // are in the same units as keyNow gives.
    Fraction lo;
    Fraction hi;
};

// A linear search of settings.excluded, which every figure and score calculation consults to skip
// excluded options.
bool excluded(const ReportSettings& settings, int option)
{
    return std::find(settings.excluded.begin(), settings.excluded.end(), option) !=
           settings.excluded.end();
}

// Scales a weight to whole units of kWeightUnits, rounded to nearest, so score sums below stay
// exact integers.
std::int64_t units(double weight)
{
    return std::llround(weight * static_cast<double>(kWeightUnits));
}

// Gives sum / (kWeightUnits * base) times 1000, rounded by Fraction::rounded(1) and then divided
// by 10. The result is the mean weight on the same tenths scale as scoreTenths / 10 in keyNow, so
// a score range can be compared with current scores.
Fraction tenths(std::int64_t sum, std::int64_t base)
{
    return Fraction(
        Fraction(Fraction::Int(sum) * 1000, Fraction::Int(kWeightUnits) * base).rounded(1), 10);
}

class Judge
{
public:
    // The weights are converted once here, not on every score call during the binary search.
    explicit Judge(const TallyReport& report) : report_(report)
    {
        for (const double weight : report.settings.weights)
            units_.push_back(units(weight));
    }

    // The range of a share or rate, or of the score, with d ballots changed (d >= 1).
    std::optional<Range> figure(const CandidateLine& line, const FigureRef& ref,
                                std::int64_t d) const
    {
        const ReportSettings& s = report_.settings;
        if (ref.kind == FigureRef::Kind::Score)
            return report_.hasScore() ? std::optional<Range>(score(line, d)) : std::nullopt;
        std::vector<int> options;
        if (ref.kind == FigureRef::Kind::Option) {
            if (excluded(s, ref.index))
                return std::nullopt;
            options.push_back(ref.index);
        } else {
            for (const int option : s.rates.at(static_cast<std::size_t>(ref.index)).options)
                if (!excluded(s, option))
                    options.push_back(option);
        }
        const std::int64_t base = line.base;
        // With at least as many changed ballots as the base, any mark can move anywhere, so the
        // share can be anything from 0 to 1.
        if (d >= base)
            return Range{Fraction(0, 1), Fraction(1, 1)};
        std::int64_t given = 0;
        for (const int option : options)
            given += line.counts[static_cast<std::size_t>(option)];
        // Each changed ballot moves at most one mark in or out of the chosen options. For example,
        // given 7, base 10 and d 3 gives a range of 4/10 to 10/10.
        return Range{Fraction(std::max<std::int64_t>(given - d, 0), base),
                     Fraction(std::min(given + d, base), base)};
    }

    // The key of the report's order: the count of the option sorted by, else the score.
    Range key(const CandidateLine& line, std::int64_t d) const
    {
        const auto& sort = report_.settings.sort;
        if (sort && sort->by == ReportSort::By::Option) {
            const std::int64_t count = line.counts[static_cast<std::size_t>(sort->option)];
            // An invalid ballot read differently may become valid and add to the count.
            const std::int64_t room = report_.ballots - count;
            return {Fraction(std::max<std::int64_t>(count - d, 0), 1),
                    Fraction(count + std::min(d, room), 1)};
        }
        return score(line, d);
    }

    Fraction keyNow(const CandidateLine& line) const
    {
        const auto& sort = report_.settings.sort;
        if (sort && sort->by == ReportSort::By::Option)
            return Fraction(line.counts[static_cast<std::size_t>(sort->option)], 1);
        // A report without a score sorts every candidate as 0, so the stable sort in topCanChange
        // keeps the report's order.
        return Fraction(line.scoreTenths.value_or(0), 10);
    }

private:
    // The score is the mean of the base's ballots' weights (none: 0). The highest it can reach
    // with d ballots changed gives the d lowest of them the highest weight; the lowest likewise.
    Range score(const CandidateLine& line, std::int64_t d) const
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> held; // weight units, ballots
        std::int64_t marked = 0;
        // Both start at 0 because a ballot with no mark adds weight 0, so 0 always lies within the
        // reachable span.
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
        std::int64_t sum = 0;
        for (std::size_t j = 0; j < units_.size(); ++j) {
            if (excluded(report_.settings, static_cast<int>(j)))
                continue;
            lowest = std::min(lowest, units_[j]);
            highest = std::max(highest, units_[j]);
            held.emplace_back(units_[j], line.counts[j]);
            marked += line.counts[j];
            sum += units_[j] * line.counts[j];
        }
        const std::int64_t base = line.base;
        if (d >= base)
            return {tenths(lowest, 1), tenths(highest, 1)};
        // The unmarked ballots of the base join as weight 0. Sorting by weight puts the cheapest
        // ballots first for raising the score and the dearest last for lowering it.
        held.emplace_back(0, base - marked);
        std::sort(held.begin(), held.end());
        // Moves up to d ballots, starting from first, to weight `to` and returns how much the sum
        // changes. For example, with weights 0 (2 ballots), 50 (3) and 100 (5), d 3 and highest
        // 100, the upward walk adds 2*100 + 1*50 = 250.
        const auto moved = [&](auto first, auto last, std::int64_t to) {
            std::int64_t left = d;
            std::int64_t change = 0;
            for (auto it = first; it != last && left > 0; ++it) {
                const std::int64_t take = std::min(left, it->second);
                change += take * (to - it->first);
                left -= take;
            }
            return change;
        };
        return {tenths(sum + moved(held.rbegin(), held.rend(), lowest), base),
                tenths(sum + moved(held.begin(), held.end(), highest), base)};
    }

    const TallyReport& report_;
    std::vector<std::int64_t> units_;
};

// Whether the rule can let a candidate go (or catch it) with its figure anywhere in range.
bool canMiss(const FlagRule& rule, const std::optional<Range>& range)
{
    // Only the two ends are tested, which presumes a rule catches figures on one side of a
    // threshold. A figure that can vanish can always escape the rule.
    return !range || !rule.catches(range->lo) || !rule.catches(range->hi);
}

bool canCatch(const FlagRule& rule, const std::optional<Range>& range)
{
    return range && (rule.catches(range->lo) || rule.catches(range->hi));
}

// True when d ballots could flag an unflagged candidate through any one rule, or could clear a
// flagged candidate. Clearing requires every rule now catching it to be able to let it go.
bool ruleCanChange(const TallyReport& report, const Judge& judge, const std::string& flag,
                   std::int64_t d)
{
    for (const CandidateLine& line : report.lines) {
        const bool flagged =
            std::find(line.flags.begin(), line.flags.end(), flag) != line.flags.end();
        bool allCanMiss = true;
        for (const FlagRule& rule : report.settings.rules) {
            if (rule.flag != flag)
                continue;
            const auto range = judge.figure(line, rule.figure, d);
            if (!flagged && canCatch(rule, range))
                return true;
            const auto now = figureOf(report, line, rule.figure);
            if (flagged && now && rule.catches(*now) && !canMiss(rule, range))
                allCanMiss = false;
        }
        if (flagged && allCanMiss)
            return true;
    }
    return false;
}

// Those inside a cut lose their places when one outside can reach one inside.
template <typename RangeOf>
bool cutCanChange(const std::vector<const CandidateLine*>& inside,
                  const std::vector<const CandidateLine*>& outside, RangeOf rangeOf)
{
    // With nobody on one side of the cut, no one can swap across it.
    if (inside.empty() || outside.empty())
        return false;
    std::optional<Fraction> lowestInside;
    for (const CandidateLine* line : inside) {
        const auto range = rangeOf(*line);
        if (!range)
            return true; // a figure that can vanish leaves the list
        if (!lowestInside || range->lo < *lowestInside)
            lowestInside = range->lo;
    }
    // Reaching the lowest inside figure counts, because a tie at the cut already leaves the place
    // open.
    for (const CandidateLine* line : outside)
        if (const auto range = rangeOf(*line); range && range->hi >= *lowestInside)
            return true;
    return false;
}

bool topCanChange(const TallyReport& report, const Judge& judge, int places, std::int64_t d)
{
    // The report's own order when it is sorted; by the score otherwise, as its 名次 go.
    std::vector<const CandidateLine*> order;
    for (const CandidateLine& line : report.lines)
        order.push_back(&line);
    // The stable sort keeps the report's order among equal keys, so the cut falls where the report
    // puts it.
    std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
        return judge.keyNow(*a) > judge.keyNow(*b);
    });
    // The caller guarantees 1 <= places < number of lines, so both inside and outside are
    // non-empty.
    const auto count = static_cast<std::size_t>(places);
    std::vector<const CandidateLine*> inside(order.begin(), order.begin() + count);
    std::vector<const CandidateLine*> outside(order.begin() + count, order.end());
    // When the candidates either side of the cut have equal keys, one ballot decides the place. In
    // that case the margin is 1 whatever d is.
    if (!outside.empty() && judge.keyNow(*inside.back()) == judge.keyNow(*outside.front()))
        return true;
    return cutCanChange(inside, outside, [&](const CandidateLine& line) {
        return std::optional<Range>(judge.key(line, d));
    });
}

bool honoursCanChange(const TallyReport& report, const Judge& judge, std::int64_t d)
{
    const HonourResult& list = *report.honours;
    // A tie already recorded at the list's cut is settled by one ballot.
    if (!list.tied.empty())
        return true;
    std::vector<const CandidateLine*> inside;
    std::vector<const CandidateLine*> outside;
    for (const CandidateLine& line : report.lines) {
        const bool named =
            std::find(list.chosen.begin(), list.chosen.end(), line.candidate) != list.chosen.end();
        (named ? inside : outside).push_back(&line);
    }
    const FigureRef figure = report.settings.honours->figure;
    return cutCanChange(inside, outside,
                        [&](const CandidateLine& line) { return judge.figure(line, figure, d); });
}

bool canChange(const TallyReport& report, const Judge& judge, const DecidedOutcome& outcome,
               std::int64_t d)
{
    switch (outcome.kind) {
    case DecidedOutcome::Kind::Top:
        // When there are no more candidates than places, nobody is outside the cut, so the outcome
        // cannot change.
        return outcome.places < static_cast<int>(report.lines.size()) &&
               topCanChange(report, judge, outcome.places, d);
    case DecidedOutcome::Kind::Rule:
        return ruleCanChange(report, judge, outcome.flag, d);
    case DecidedOutcome::Kind::Honours:
        return honoursCanChange(report, judge, d);
    }
    return false;
}

} // namespace

std::optional<std::string> decidedOutcomeProblem(const ReportSettings& settings,
                                                 const DecidedOutcome& outcome)
{
    switch (outcome.kind) {
    case DecidedOutcome::Kind::Top: {
        const bool byOption = settings.sort && settings.sort->by == ReportSort::By::Option;
        // Sorting by score is possible only when weights exist, and it applies when no sort is
        // given or the sort is by score.
        const bool byScore = !settings.weights.empty() &&
                             (!settings.sort || settings.sort->by == ReportSort::By::Score);
        if (outcome.places < 1)
            return utf8ToGb18030("前几名至少要有 1 名");
        if (!byOption && !byScore)
            return utf8ToGb18030("前几名要按某个投票项目或综合得分排序");
        return std::nullopt;
    }
    case DecidedOutcome::Kind::Rule:
        for (const FlagRule& rule : settings.rules)
            if (rule.flag == outcome.flag)
                return std::nullopt;
        return utf8ToGb18030("没有给出结论“") + outcome.flag + utf8ToGb18030("”的规则");
    case DecidedOutcome::Kind::Honours:
        if (!settings.honours)
            return utf8ToGb18030("没有设定名单");
        return std::nullopt;
    }
    return std::nullopt;
}

DecisionMargin decisionMargin(const TallyReport& report)
{
    if (report.grouped())
        throw std::invalid_argument("a grouped report has no margin");
    // Every outcome is checked before any work, so an invalid one throws before a partial margin
    // is built.
    for (const DecidedOutcome& outcome : report.settings.decided)
        if (decidedOutcomeProblem(report.settings, outcome))
            throw std::invalid_argument("a decided outcome the report cannot judge");
    const Judge judge(report);
    DecisionMargin margin;
    for (const DecidedOutcome& outcome : report.settings.decided) {
        OutcomeMargin& result = margin.outcomes.emplace_back(OutcomeMargin{outcome, std::nullopt});
        // Whether d ballots can change it only grows with d: the fewest is found by halving.
        std::int64_t low = 1;
        std::int64_t high = report.ballots;
        // If even changing every ballot cannot move the outcome, its ballots field stays empty and
        // it does not count towards the overall margin.
        if (high < 1 || !canChange(report, judge, outcome, high))
            continue;
        // This relies on canChange being monotonic in d. For example, with 100 ballots where 7 is
        // the first changing value, the search narrows through 50, 25, 13, 7 and so on until low
        // equals high at 7.
        while (low < high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (canChange(report, judge, outcome, middle))
                high = middle;
            else
                low = middle + 1;
        }
        result.ballots = low;
        // The overall margin is the least over all outcomes that can change.
        if (!margin.ballots || low < *margin.ballots)
            margin.ballots = low;
    }
    return margin;
}

std::optional<DecidedOutcome> parseDecidedOutcome(std::string_view text)
{
    // The input is GB18030 and is converted so the Chinese forms can be matched as UTF-8 literals.
    // Only plain spaces are trimmed.
    const std::string utf8 = gb18030ToUtf8(text);
    std::string_view view = utf8;
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ')
        view.remove_suffix(1);
    if (view == "honours" || view == "名单")
        return DecidedOutcome{DecidedOutcome::Kind::Honours, 0, {}};
    std::string_view places;
    if (view.starts_with("top:")) {
        places = view.substr(4);
    } else if (view.starts_with("前")) {
        places = view.substr(std::string_view("前").size());
        if (places.ends_with("名"))
            places.remove_suffix(std::string_view("名").size());
        // Anything other than digits after "前", with an optional "名" at the end, is not a place
        // count. The text then falls through to be read as a verdict.
        if (places.empty() || places.find_first_not_of("0123456789") != std::string_view::npos)
            places = {}; // a verdict that starts so, such as 前列
    }
    if (!places.empty() || view.starts_with("top:")) {
        // At most six digits keeps std::stoi within int range. "top:" with nothing after it is
        // rejected instead of being read as a verdict.
        if (places.empty() || places.size() > 6 ||
            places.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int count = std::stoi(std::string(places));
        if (count < 1)
            return std::nullopt;
        return DecidedOutcome{DecidedOutcome::Kind::Top, count, {}};
    }
    // After "rule:" any text is a verdict. Without that prefix, a colon marks an unknown kind and
    // the text is rejected.
    if (view.starts_with("rule:"))
        view.remove_prefix(5);
    else if (view.find(':') != std::string_view::npos)
        return std::nullopt;
    if (view.empty())
        return std::nullopt;
    // The verdict goes back to GB18030, the encoding the rules' flags are compared in.
    return DecidedOutcome{DecidedOutcome::Kind::Rule, 0, utf8ToGb18030(view)};
}

std::string decidedOutcomeLabel(const DecidedOutcome& outcome)
{
    switch (outcome.kind) {
    case DecidedOutcome::Kind::Top:
        return utf8ToGb18030("前") + std::to_string(outcome.places) + utf8ToGb18030("名");
    case DecidedOutcome::Kind::Rule:
        return outcome.flag;
    case DecidedOutcome::Kind::Honours:
        return utf8ToGb18030("名单");
    }
    return {};
}

std::string decidedOutcomeText(const DecidedOutcome& outcome)
{
    switch (outcome.kind) {
    case DecidedOutcome::Kind::Top:
        // This ASCII form is what parseDecidedOutcome reads back. The flag keeps its GB18030
        // bytes, which parsing converts as a whole.
        return "top:" + std::to_string(outcome.places);
    case DecidedOutcome::Kind::Rule:
        return "rule:" + outcome.flag;
    case DecidedOutcome::Kind::Honours:
        return "honours";
    }
    return {};
}

std::string marginParagraph(const DecisionMargin& margin)
{
    // No decided outcomes means the report carries no margin paragraph at all.
    if (margin.outcomes.empty())
        return {};
    if (!margin.ballots)
        return utf8ToGb18030("结论裕度：选票再怎样读错也不会改变结论");
    return utf8ToGb18030("结论裕度：至少 ") + std::to_string(*margin.ballots) +
           utf8ToGb18030(" 张选票有误才可能改变结论");
}
