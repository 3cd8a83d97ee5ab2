#include "BallotSheetNumbers.h"

#include <gtest/gtest.h>

namespace {
using Kind = SurveyChangeKind;

std::vector<std::optional<int>> sheetsOf(const BallotSheetNumbers& numbers, std::size_t count)
{
    std::vector<std::optional<int>> sheets;
    for (std::size_t position = 1; position <= count; ++position)
        sheets.push_back(numbers.sheetOf(position));
    return sheets;
}
} // namespace

// Two keyed ballots, then three read from sheets 12, 14 and 15: a deletion before them moves
// their numbers up with them, one of them deleted takes its number away, a corrected or a new
// ballot changes nothing, and another survey knows none.
TEST(BallotSheetNumbers, FollowTheBallotsThroughTheSurveysChanges)
{
    const std::optional<int> none;
    BallotSheetNumbers numbers;
    numbers.appended(3, {12, 14, 15});
    EXPECT_EQ(sheetsOf(numbers, 6),
              (std::vector<std::optional<int>>{none, none, 12, 14, 15, none}));

    numbers.follow({Kind::BallotDeleted, 1});
    numbers.follow({Kind::BallotDeleted, 3}); // sheet 14's ballot
    numbers.follow({Kind::BallotReplaced, 2});
    numbers.follow({Kind::BallotAdded, 4});
    numbers.follow({Kind::BallotDeleted, 9}); // beyond the sheets known: nothing moves
    EXPECT_EQ(sheetsOf(numbers, 4), (std::vector<std::optional<int>>{none, 12, 15, none}));

    numbers.appended(4, {3});
    EXPECT_EQ(numbers.sheetOf(4), 3);
    numbers.follow({Kind::Opened});
    EXPECT_EQ(sheetsOf(numbers, 4), (std::vector<std::optional<int>>(4, none)));
    EXPECT_EQ(numbers.sheetOf(0), none);
}
