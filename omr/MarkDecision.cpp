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
// Paper ends this many times the page's noise above its empty boxes, and ink clearly above
// paper begins at kInkNoises times the noise; each never below its floor. The ink floor keeps
// specks of dust and the grain of the paper from counting.
constexpr double kPaperNoises = 4;
constexpr double kPaperFloor = 0.008;
constexpr double kInkNoises = 8;
constexpr double kInkFloor = 0.02;
// A mark's ink is at least this dark (of the paper-to-black range, its darkest pixels less the
// paper's grain): a pencil tick barely pressed or a pen running dry, a fifth of black, is still a
// vote when it reaches across the box; fainter than this, a stroke can be the trace of a mark
// rubbed out, and goes to a person.
constexpr double kMinStrength = 0.2;
// The darkest pixels of a box are lifted by the paper's grain about this many times its spread.
constexpr double kGrainLift = 2.0;
// A mark reaches across at least this share of the box's inside; a dot or a short dash less.
constexpr double kMinSpread = 0.5;
// A box is scribbled out when strokes cross its line in kScribbleCrossings places or more on two
// sides or more, or kScribbleCrossingsOnOneSide times on one side: a correction, not a vote. A
// scribble spills past the box all round. A tick or a cross whose stroke ends a little past the
// line crosses it once at most; a cross larger than the box crosses at the corners, a circle
// drawn round the box not at all; and where the mark of the next row reaches this box's line,
// the strokes inside meet it on that one side only. A box filled in (kFilled of it covered) is a
// neat fill unless strokes cross its line in kFilledCrossings places: the edge of a dark fill
// can pass for a stroke where it meets the line.
constexpr int kScribbleCrossings = 2;
constexpr int kScribbleSides = 2;
constexpr int kScribbleCrossingsOnOneSide = 4;
constexpr double kFilled = 0.6;
constexpr int kFilledCrossings = 3;

// A faint trace in the row of a mark passes only when the mark is this many times stronger.
constexpr double kDominance = 4;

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
    case Doubt::Scribbled:
        return "涂改";
    case Doubt::Blank:
        return "空白";
    case Doubt::MissingPage:
        return "缺页";
    case Doubt::Duplicate:
    case Doubt::AddedBefore:
        return "重复";
    case Doubt::CopiesDiffer:
        return "两份不同";
    case Doubt::None:
        break;
    }
    return "";
}

MarkThresholds pageThresholds(const std::vector<double>& scores, const std::vector<double>& grains)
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
    t.lower = t.empty + std::max(kPaperFloor, kPaperNoises * t.noise);
    t.upper = t.empty + std::max(kInkFloor, kInkNoises * t.noise);
    t.grain = median(grains);
    return t;
}

double inkStrength(const BoxMeasure& box, const MarkThresholds& thresholds)
{
    return box.strength - kGrainLift * thresholds.grain;
}

BoxState classifyBox(const BoxMeasure& box, const MarkThresholds& thresholds)
{
    if (box.darkness < thresholds.lower)
        return BoxState::Empty;
    if (box.darkness < thresholds.upper)
        return BoxState::Uncertain;
    const bool filled = box.darkness - thresholds.empty >= kFilled;
    const bool spilled =
        box.crossedSides >= kScribbleSides || box.crossings >= kScribbleCrossingsOnOneSide;
    if (spilled && box.crossings >= (filled ? kFilledCrossings : kScribbleCrossings))
        return BoxState::Scribbled;
    if (inkStrength(box, thresholds) < kMinStrength || box.spread < kMinSpread)
        return BoxState::Uncertain;
    return BoxState::Marked;
}

CandidateDecision decideCandidate(const std::vector<BoxState>& states,
                                  const std::vector<double>& scores,
                                  const std::vector<int>& options, const MarkThresholds& thresholds)
{
    CandidateDecision decision;
    int marked = 0;
    int inked = 0; // boxes with ink clearly above paper, marks or not
    bool scribbled = false;
    double strongest = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        const double excess = (i < scores.size() ? scores[i] : 0) - thresholds.empty;
        if (states[i] == BoxState::Marked) {
            ++marked;
            decision.choice = i < options.size() ? options[i] : 0;
            strongest = std::max(strongest, excess);
        }
        scribbled = scribbled || states[i] == BoxState::Scribbled;
        if (i < scores.size() && scores[i] >= thresholds.upper)
            ++inked;
    }
    bool unclear = false;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] != BoxState::Uncertain)
            continue;
        const double excess = (i < scores.size() ? scores[i] : 0) - thresholds.empty;
        // A faint trace beside a mark many times stronger (a pen resting on the paper) does not
        // make the row doubtful; ink clearly above paper in two boxes always does.
        const bool faint = i < scores.size() && scores[i] < thresholds.upper;
        if (!(marked == 1 && faint && kDominance * excess <= strongest))
            unclear = true;
    }
    if (scribbled)
        decision.doubt = Doubt::Scribbled;
    else if (marked >= 2)
        decision.doubt = Doubt::MultipleMarks;
    else if (unclear || inked > marked)
        decision.doubt = Doubt::Uncertain;
    if (decision.doubt != Doubt::None || marked == 0)
        decision.choice = 0;
    return decision;
}

} // namespace omr
