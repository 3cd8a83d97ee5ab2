#include "BallotChecking.h"

#include <gtest/gtest.h>

namespace {
using Choices = std::vector<std::int32_t>;
using Summary = BallotChecking::Summary;
using V = BallotChecking::Verdict;
} // namespace

// A stack of three stored ballots checked from the second: one agrees, one differs and is
// corrected; the check ends after the last ballot.
TEST(BallotChecking, CountsWhatAgreedAndWhatWasChanged)
{
    BallotChecking check(2, 3);
    EXPECT_EQ(check.position(), 2);
    EXPECT_EQ(check.compare({1, 3, 3}, "2-1-3-3"), V::Agreed);
    EXPECT_FALSE(check.finished());
    EXPECT_EQ(check.position(), 3);

    EXPECT_EQ(check.compare({1, 0, 2}, "3-0-0-2"), V::Differs);
    EXPECT_TRUE(check.resolving());
    EXPECT_EQ(check.differing(), std::vector<int>{0});
    EXPECT_EQ(check.stored(), (Choices{0, 0, 2}));
    check.keyedChanged({0, 0, 2}); // corrected on screen: nothing differs any more
    EXPECT_TRUE(check.differing().empty());
    check.adopted(false);
    EXPECT_TRUE(check.finished());
    EXPECT_FALSE(check.resolving());
    EXPECT_EQ(check.summary(), (Summary{2, 1, 0, 3}));
}

TEST(BallotChecking, KeepingTheStoredBallotOrAdoptingTheKeyedOne)
{
    const struct
    {
        const char* name;
        bool adopt;
        Summary summary;
    } cases[] = {
        {"keep the stored ballot", false, {1, 0, 0, 1}},
        {"store the keyed marks", true, {1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BallotChecking check(1, 2);
        ASSERT_EQ(check.compare({2, 2}, "1-1-2"), V::Differs);
        if (c.adopt)
            check.adopted(true);
        else
            check.keepStored();
        EXPECT_EQ(check.summary(), c.summary);
        EXPECT_EQ(check.position(), 2);
        EXPECT_FALSE(check.finished());
    }
}

// A damaged record agrees with no keying, not even one without marks.
TEST(BallotChecking, ADamagedRecordAlwaysDiffers)
{
    BallotChecking check(1, 1);
    EXPECT_EQ(check.compare({0, 0}, "1-x-0"), V::Differs);
    EXPECT_TRUE(check.differing().empty());
    EXPECT_EQ(check.stored(), (Choices{0, 0}));
}

// Keeping or adopting does nothing while both versions are not shown; the first position is kept
// within the ballots.
TEST(BallotChecking, AnswersOutOfTurnAreIgnored)
{
    BallotChecking check(9, 2);
    EXPECT_EQ(check.position(), 2);
    check.keepStored();
    check.adopted(true);
    EXPECT_EQ(check.summary(), Summary{});
    EXPECT_EQ(BallotChecking(0, 0).position(), 1);
}
