/*
 * Finds where two keyings of the same paper ballots disagree, and turns each difference into the
 * text shown for it. compareBallots pairs ballots by position: identical records are skipped
 * without parsing, and the rest are parsed and compared candidate by candidate. Ballots beyond the
 * shorter survey each give one whole-ballot difference. markText and differenceText render one
 * side of a difference, and candidatesDifferingOn picks out the candidate rows of one ballot.
 */
#include "SurveyCompare.h"

#include "BallotRecord.h"
#include "Charset.h"
#include "SurveyDocument.h"

#include <algorithm>

std::vector<BallotDifference> compareBallots(const SurveyDocument& ours,
                                             const SurveyDocument& theirs)
{
    // Both records are parsed with our candidate count, relying on the two surveys having the same
    // candidates.
    const int candidateCount = static_cast<int>(ours.candidates.size());
    const std::size_t shared = std::min(ours.ballots.size(), theirs.ballots.size());
    std::vector<BallotDifference> differences;
    for (std::size_t b = 0; b < shared; ++b) {
        if (ours.ballots[b] == theirs.ballots[b])
            continue; // the usual case, and then their numbers agree as well
        const std::vector<std::int32_t> our = parseBallotRecord(ours.ballots[b], candidateCount);
        const std::vector<std::int32_t> their =
            parseBallotRecord(theirs.ballots[b], candidateCount);
        for (std::size_t c = 0; c < our.size(); ++c) {
            if (our[c] != their[c])
                differences.push_back({b + 1, c, our[c], their[c]});
        }
    }
    // At most one of these two loops runs; with 5 of our ballots and 3 of theirs, ballots 4 and 5
    // get ours 0 and theirs kNoBallot, keeping the list ordered by ballot.
    for (std::size_t b = shared; b < ours.ballots.size(); ++b)
        differences.push_back({b + 1, std::nullopt, 0, kNoBallot});
    for (std::size_t b = shared; b < theirs.ballots.size(); ++b)
        differences.push_back({b + 1, std::nullopt, kNoBallot, 0});
    return differences;
}

std::string markText(std::int32_t choice, const std::vector<std::string>& options)
{
    if (choice == 0)
        return std::string(kNoMarkText);
    // Choice N names option N - 1: choice 2 with three options shows options[1]; negative or
    // larger numbers fall through to the invalid text.
    if (choice >= 1 && static_cast<std::size_t>(choice) <= options.size())
        return options[static_cast<std::size_t>(choice) - 1];
    return utf8ToGb18030("（无效的选择 " + std::to_string(choice) + "）");
}

std::string differenceText(const BallotDifference& difference, bool ours,
                           const std::vector<std::string>& options)
{
    const std::int32_t choice = ours ? difference.ours : difference.theirs;
    // Without a candidate this is a whole-ballot difference, where the side holding kNoBallot
    // lacks the ballot.
    if (!difference.candidate)
        return std::string(choice == kNoBallot ? kNoBallotText : kHasBallotText);
    return markText(choice, options);
}

std::vector<int> candidatesDifferingOn(const std::vector<BallotDifference>& differences,
                                       std::size_t ballot)
{
    std::vector<int> candidates;
    // The candidates come out in the order compareBallots emitted them, which is ascending within
    // a ballot.
    for (const BallotDifference& d : differences)
        if (d.ballot == ballot && d.candidate)
            candidates.push_back(static_cast<int>(*d.candidate));
    return candidates;
}
