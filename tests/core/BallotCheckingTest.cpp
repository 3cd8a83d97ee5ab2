#include "BallotChecking.h"

#include "Gb.h"

#include <gtest/gtest.h>

namespace {
using Choices = std::vector<std::int32_t>;
using Summary = BallotChecking::Summary;
using Differed = BallotChecking::Differed;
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
    // The ballot that differed is named with the row that differed when compared.
    EXPECT_EQ(check.summary(), (Summary{2, 1, 0, 3, {Differed{3, {0}, false}}}));
}

// The ballots a recheck drew are checked in the order drawn, and the check ends after the last.
TEST(BallotChecking, GivenBallotsInTheOrderGiven)
{
    BallotChecking check(std::vector<int>{7, 2, 5});
    EXPECT_EQ(check.position(), 7);
    EXPECT_EQ(check.compare({1}, "7-1"), V::Agreed);
    EXPECT_EQ(check.position(), 2);
    EXPECT_EQ(check.compare({2}, "2-1"), V::Differs);
    check.keepStored();
    EXPECT_EQ(check.position(), 5);
    EXPECT_EQ(check.compare({1}, "5-1"), V::Agreed);
    EXPECT_TRUE(check.finished());
    EXPECT_EQ(check.summary(), (Summary{3, 2, 0, 5, {Differed{2, {0}, false}}}));
    EXPECT_TRUE(BallotChecking(std::vector<int>{}).finished());
}

TEST(BallotChecking, KeepingTheStoredBallotOrAdoptingTheKeyedOne)
{
    const struct
    {
        const char* name;
        bool adopt;
        Summary summary;
    } cases[] = {
        {"keep the stored ballot", false, {1, 0, 0, 1, {Differed{1, {0, 1}, false}}}},
        {"store the keyed marks", true, {1, 0, 1, 1, {Differed{1, {0, 1}, true}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BallotChecking check(1, 2);
        ASSERT_EQ(check.compare({2, 1}, "1-1-2"), V::Differs);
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
    check.keepStored();
    EXPECT_EQ(check.summary().differed, (std::vector{Differed{1, {}, false, true}}));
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

// The summary names what differed: the ballots by position (and sheet number where known), the
// candidates whose marks differed, and what became of each.
TEST(BallotChecking, SummaryTexts)
{
    Summary summary{10, 8, 1, 10, {Differed{3, {0, 2}, true}, Differed{7, {1}, false}}};
    EXPECT_EQ(BallotChecking::summaryText(summary),
              gb("核对了 10 张选票：8 张与原录入一致，2 张不一致，改正了其中 1 张。最后核对的是第 "
                 "10 张，下次可从第 11 张接着核对。"));
    EXPECT_EQ(BallotChecking::summaryText({3, 3, 0, 5, {}}),
              gb("核对了 3 张选票：3 张与原录入一致，改正了 0 张。最后核对的是第 5 张，下次可从第 "
                 "6 张接着核对。"));

    const std::vector<std::string> names{gb("张三"), gb("李四"), gb("王五"),
                                         gb("赵六"), gb("钱七"), gb("孙八")};
    const struct
    {
        Differed differed;
        std::optional<int> sheet;
        const char* text;
    } cases[] = {
        {{3, {0, 2}, true}, std::nullopt, "第 3 张：张三、王五不一致，已改正"},
        {{7, {1}, false}, 12, "第 7 张（第 0012 号选票）：李四不一致，保留原录入"},
        {{9, {}, true, true}, std::nullopt, "第 9 张：原录入已损坏，已改正"},
        {{9, {1}, false, true}, 10234, "第 9 张（第 10234 号选票）：原录入已损坏，保留原录入"},
        {{4, {0, 1, 2, 3, 4}, true},
         std::nullopt,
         "第 4 张：张三、李四、王五、赵六、钱七不一致，已改正"},
        {{4, {0, 1, 2, 3, 4, 5}, true},
         std::nullopt,
         "第 4 张：张三、李四、王五、赵六、钱七等 6 位候选人不一致，已改正"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BallotChecking::differedText(c.differed, names, c.sheet), gb(c.text));
    }
}
