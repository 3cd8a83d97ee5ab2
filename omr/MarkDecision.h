#pragma once

#include <vector>

namespace omr {

enum class BoxState
{
    Empty,
    Marked,
    Uncertain,
};

// Why a candidate or a sheet goes to a person.
enum class Doubt
{
    None,
    MultipleMarks, // two or more boxes marked
    Uncertain,     // a box neither clearly marked nor clearly empty
    MissingPage,   // the sheet has a page that was not scanned
    Duplicate,     // the sheet number was read more than once
    AddedBefore,   // the sheet was added to the document by an earlier reading
};

// The reason as the review file and the review dialog name it.
const char* doubtText(Doubt doubt);

// How one page separates empty boxes from marked ones, in the darkness measure of
// measureBox (the share of the box's inside covered by ink, 0..1).
struct MarkThresholds
{
    double empty = 0; // darkness of an empty box on this page
    double noise = 0; // spread of the empty boxes
    double lower = 0; // at most this is empty
    double upper = 0; // at least this is marked; between the two is uncertain
};

// Thresholds from the page's own boxes: most boxes of a ballot are empty, so the lower half
// gives the paper's own darkness and noise, and the clearly inked boxes give the strength of
// this voter's pen.
MarkThresholds pageThresholds(const std::vector<double>& scores);

BoxState classifyBox(double score, const MarkThresholds& thresholds);

struct CandidateDecision
{
    int choice = 0; // the option (1..M) or 0 for no mark; meaningless when doubtful
    Doubt doubt = Doubt::None;
};

// One candidate's row: `states[i]` belongs to option `options[i]`.
CandidateDecision decideCandidate(const std::vector<BoxState>& states,
                                  const std::vector<int>& options);

} // namespace omr
