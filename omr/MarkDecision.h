#pragma once

#include "BoxDarkness.h"

#include <vector>

namespace omr {

enum class BoxState
{
    Empty,
    Marked,
    Uncertain, // ink too faint to tell from paper, too light for a pen, or a speck
    Scribbled, // covered by a scribble well past its edges: a correction
};

// Why a candidate or a sheet goes to a person.
enum class Doubt
{
    None,
    MultipleMarks, // two or more boxes marked
    Uncertain,     // a box neither clearly marked nor clearly empty
    Scribbled,     // a box scribbled out
    Blank,         // a sheet with no mark in any row
    MissingPage,   // the sheet has a page that was not scanned
    Duplicate,     // the sheet number was read more than once
    AddedBefore,   // the sheet was added to the document by an earlier reading
    CopiesDiffer,  // the sheet was scanned twice and its copies read differently in this row
};

// The reason as the review file and the review dialog name it.
const char* doubtText(Doubt doubt);

// How one page separates empty boxes from marked ones, in the darkness measure of
// measureBox (the share of the box's inside covered by ink, 0..1).
struct MarkThresholds
{
    double empty = 0; // darkness of an empty box on this page
    double noise = 0; // spread of the empty boxes
    double lower = 0; // at most this is paper: below it a box is empty
    double upper = 0; // at least this is ink clearly above paper; between the two is too faint
    double grain = 0; // the paper's grain, pixel by pixel (BoxMeasure::grain), on this page
};

// Thresholds from the page's own boxes: most boxes of a ballot are empty, so the lower half
// gives the paper's own darkness and noise; ink counts from a number of times that noise above
// it, never less than an absolute floor that keeps specks of dust out.
// The grain is the median of the boxes' own.
MarkThresholds pageThresholds(const std::vector<double>& scores,
                              const std::vector<double>& grains = {});

// How dark a box's ink is on its own (BoxMeasure::strength less what the page's grain adds),
// as the decision compares it.
double inkStrength(const BoxMeasure& box, const MarkThresholds& thresholds);

// What one box holds, from its measure: paper, a mark, a scribble, or something a person must
// look at (ink too faint to tell from paper, ink lighter than any pen or pencil leaves, a speck).
BoxState classifyBox(const BoxMeasure& box, const MarkThresholds& thresholds);

struct CandidateDecision
{
    int choice = 0; // the option (1..M) or 0 for no mark; meaningless when doubtful
    Doubt doubt = Doubt::None;
};

// One candidate's row: `states[i]` and `scores[i]` (the box's darkness) belong to option
// `options[i]`. One mark among empty boxes is the choice; two boxes with ink clearly above paper,
// a scribble, or a row whose only ink is not a clear mark go to a person. A faint trace beside a
// mark is let pass only when the mark is many times stronger.
CandidateDecision decideCandidate(const std::vector<BoxState>& states,
                                  const std::vector<double>& scores,
                                  const std::vector<int>& options,
                                  const MarkThresholds& thresholds);

} // namespace omr
