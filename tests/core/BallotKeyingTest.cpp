#include "BallotKeying.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Types a string of keys ('0'-'9', ' ' for skip, '<' for back) and returns the choices they
// leave, as a window applying every step would hold them; refused keys are counted.
struct Keyed
{
    std::vector<int> choices;
    int refused = 0;
};

Keyed type(BallotKeying& keying, const std::string& keys, std::vector<int> choices = {})
{
    Keyed result{choices.empty() ? std::vector<int>(keying.candidates(), -1) : choices};
    for (char key : keys) {
        if (key == '<') {
            if (const auto candidate = keying.back())
                result.choices[*candidate] = 0;
            continue;
        }
        const BallotKeying::Step step = key == ' ' ? keying.skip() : keying.typeDigit(key - '0');
        if (step.outcome == BallotKeying::Outcome::Refused)
            ++result.refused;
        if (step.outcome == BallotKeying::Outcome::Marked)
            result.choices[step.candidate] = step.option;
    }
    return result;
}

} // namespace

TEST(BallotKeyingTest, OneDigitACandidate)
{
    BallotKeying keying(4, 5);
    EXPECT_EQ(keying.digitsPerCandidate(), 1);
    const Keyed keyed = type(keying, "3 06");
    EXPECT_EQ(keyed.choices, (std::vector<int>{3, 0, 0, -1}));
    EXPECT_EQ(keyed.refused, 1); // 6 of 5 options: the cursor stays on the last candidate
    EXPECT_EQ(keying.cursor(), 3);

    EXPECT_EQ(type(keying, "59", keyed.choices).choices, (std::vector<int>{3, 0, 0, 5}));
    EXPECT_TRUE(keying.pastEnd());
    EXPECT_EQ(type(keying, "1 ").refused, 2); // below the last row only Enter is left
}

TEST(BallotKeyingTest, TwoDigitsACandidateFromTenOptions)
{
    BallotKeying keying(4, 12);
    EXPECT_EQ(keying.digitsPerCandidate(), 2);
    EXPECT_EQ(keying.typeDigit(1).outcome, BallotKeying::Outcome::Waiting);
    EXPECT_EQ(keying.heldDigit(), 1);
    EXPECT_EQ(keying.cursor(), 0);
    keying.reset(4, 12);

    // 12, 00, then 2 is refused at once (no option from 20), 13 refused and dropped, 09.
    const Keyed keyed = type(keying, "120021309");
    EXPECT_EQ(keyed.choices, (std::vector<int>{12, 0, 9, -1}));
    EXPECT_EQ(keyed.refused, 2);
    EXPECT_EQ(keying.cursor(), 3);
    EXPECT_FALSE(keying.heldDigit());

    BallotKeying fifty(1, 50);
    EXPECT_EQ(type(fifty, "50").choices, (std::vector<int>{50}));
    BallotKeying ten(2, 10);
    EXPECT_EQ(type(ten, "1001").choices, (std::vector<int>{10, 1}));
}

TEST(BallotKeyingTest, BackDropsAHeldDigitThenStepsBackClearing)
{
    BallotKeying keying(3, 20);
    Keyed keyed = type(keying, "0715");
    EXPECT_EQ(keyed.choices, (std::vector<int>{7, 15, -1}));
    keyed = type(keying, "1<", keyed.choices); // the held 1 goes, the marks stay
    EXPECT_EQ(keyed.choices, (std::vector<int>{7, 15, -1}));
    EXPECT_EQ(keying.cursor(), 2);
    keyed = type(keying, "<<<", keyed.choices); // back to the first; a further back does nothing
    EXPECT_EQ(keyed.choices, (std::vector<int>{0, 0, -1}));
    EXPECT_EQ(keying.cursor(), 0);
}

TEST(BallotKeyingTest, MovingTheCursorDropsAHeldDigit)
{
    BallotKeying keying(3, 20);
    keying.typeDigit(1);
    keying.moveTo(7);
    EXPECT_EQ(keying.cursor(), 3);
    EXPECT_FALSE(keying.heldDigit());
    keying.moveTo(-2);
    EXPECT_EQ(keying.cursor(), 0);
}

TEST(BallotKeyingTest, DifferingCandidates)
{
    EXPECT_EQ(differingCandidates({1, 2, 3}, {1, 2, 3}), std::vector<int>{});
    EXPECT_EQ(differingCandidates({1, 0, 3}, {1, 2, 4}), (std::vector<int>{1, 2}));
    EXPECT_EQ(differingCandidates({1}, {1, 0, 2}), (std::vector<int>{2}));
}
