#include "MarkDecision.h"

#include <algorithm>
#include <cmath>

namespace omr {
namespace {

// Bounds that keep the page's own figures sane. An empty box never reads darker than this on
// a scan a person could still read; a page whose empties do is read with every doubt raised.
constexpr double kMaxEmpty = 0.05;
constexpr double kMaxNoise = 0.02;
constexpr double kMinNoise = 0.003;
// Ink above the page's empties that is not taken for paper: at least six times the page's
// noise, never less than kMinInk and never more than kMaxInk, so that a faint stroke or a dot
// (a few hundredths of the box) always goes to a person, however noisy the page.
constexpr double kMinInk = 0.012;
constexpr double kMaxInk = 0.02;
// The least ink taken for a mark, raised a little on a page of strong marks: a plain tick
// covers a seventh of the box's inside or more, a filled box nearly all of it; a dot or a
// short stroke a tenth at most.
constexpr double kMinMark = 0.11;
constexpr double kMaxMark = 0.125;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    double m = values[mid];
    if (values.size() % 2 == 0) {
        m = (m + *std::max_element(values.begin(), values.begin() + mid)) / 2.0;
    }
    return m;
}

} // namespace

const char* doubtText(Doubt doubt)
{
    switch (doubt) {
    case Doubt::MultipleMarks:
        return "多选";
    case Doubt::Uncertain:
        return "模糊";
    case Doubt::MissingPage:
        return "缺页";
    case Doubt::Duplicate:
    case Doubt::AddedBefore:
        return "重复";
    case Doubt::None:
        break;
    }
    return "";
}

MarkThresholds pageThresholds(const std::vector<double>& scores)
{
    MarkThresholds t;
    if (scores.empty()) {
        t.empty = 0;
        t.noise = kMinNoise;
    } else {
        std::vector<double> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        const std::vector<double> lowerHalf(sorted.begin(),
                                            sorted.begin() + (sorted.size() + 1) / 2);
        t.empty = median(lowerHalf);
        std::vector<double> deviations;
        for (double s : lowerHalf)
            deviations.push_back(std::abs(s - t.empty));
        t.noise = 1.4826 * median(deviations);
    }
    t.empty = std::clamp(t.empty, 0.0, kMaxEmpty);
    t.noise = std::clamp(t.noise, kMinNoise, kMaxNoise);
    t.lower = t.empty + std::clamp(6 * t.noise, kMinInk, kMaxInk);

    std::vector<double> inked;
    for (double s : scores)
        if (s > t.lower)
            inked.push_back(s);
    const double strength = inked.empty() ? 0 : median(inked) - t.empty;
    t.upper = t.empty + std::clamp(0.3 * strength, kMinMark, kMaxMark);
    t.upper = std::max(t.upper, t.lower + kMinInk);
    return t;
}

BoxState classifyBox(double score, const MarkThresholds& thresholds)
{
    if (score >= thresholds.upper)
        return BoxState::Marked;
    if (score <= thresholds.lower)
        return BoxState::Empty;
    return BoxState::Uncertain;
}

CandidateDecision decideCandidate(const std::vector<BoxState>& states,
                                  const std::vector<int>& options)
{
    CandidateDecision decision;
    int marked = 0;
    bool uncertain = false;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] == BoxState::Marked) {
            ++marked;
            decision.choice = i < options.size() ? options[i] : 0;
        } else if (states[i] == BoxState::Uncertain) {
            uncertain = true;
        }
    }
    if (marked >= 2)
        decision.doubt = Doubt::MultipleMarks;
    else if (uncertain)
        decision.doubt = Doubt::Uncertain;
    if (decision.doubt != Doubt::None || marked == 0)
        decision.choice = 0;
    return decision;
}

} // namespace omr
