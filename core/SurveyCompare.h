#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SurveyDocument;

// Comparing two keyings of one stack (double entry): two clerks key the same paper ballots into
// two files, and every place where the files disagree is checked against the paper. Ballots are
// compared by position, since the ballot numbers of a file are its positions anyway (they are
// renumbered on every save).

// The choice on the side that lacks the ballot, in a difference of a ballot only one survey has.
inline constexpr std::int32_t kNoBallot = -1;

struct BallotDifference
{
    std::size_t ballot = 0;               // 1-based position of the ballot
    std::optional<std::size_t> candidate; // 0-based; nothing: the ballot is in one survey only
    std::int32_t ours = 0;   // the choice in our survey (0 none, 1..M an option), or kNoBallot
    std::int32_t theirs = 0; // likewise in theirs
};

// Every difference, by ballot and then by candidate: one for each candidate whose choices differ
// on a ballot both surveys have, and one for each ballot only one of them has. The surveys must
// have the same candidates (see findNameMismatch). A record with the wrong number of fields
// reads as no marks, as counting reads it; a choice that is not a number raises ConvertError.
std::vector<BallotDifference> compareBallots(const SurveyDocument& ours,
                                             const SurveyDocument& theirs);

// The candidates (0-based) whose choices differ on that ballot (1-based), in order: the rows
// to point out when the ballot is opened for correcting. None for a ballot only one survey has.
std::vector<int> candidatesDifferingOn(const std::vector<BallotDifference>& differences,
                                       std::size_t ballot);

// （未选）, （无此票）, （有此票）
inline constexpr std::string_view kNoMarkText = "\xA3\xA8\xCE\xB4\xD1\xA1\xA3\xA9";
inline constexpr std::string_view kNoBallotText = "\xA3\xA8\xCE\xDE\xB4\xCB\xC6\xB1\xA3\xA9";
inline constexpr std::string_view kHasBallotText = "\xA3\xA8\xD3\xD0\xB4\xCB\xC6\xB1\xA3\xA9";

// What a choice shows (GB18030): the option's name, kNoMarkText for none, and for a number
// outside the options （无效的选择 N）, since counting skips it.
std::string markText(std::int32_t choice, const std::vector<std::string>& options);

// What one side of a difference shows: markText for a candidate's choice; kHasBallotText or
// kNoBallotText for a ballot only one survey has.
std::string differenceText(const BallotDifference& difference, bool ours,
                           const std::vector<std::string>& options);
