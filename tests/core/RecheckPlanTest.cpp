#include "RecheckPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// Sample sizes worked out independently, in exact rational arithmetic with Python's
// fractions.Fraction and math.comb: the smallest n with
// Fraction(comb(N - M, n), comb(N, n)) <= 1 - confidence, found by halving over n. Several rows
// meet the bound exactly (1/20, 1/200), where a rounding step either way gives the wrong n.
TEST(RecheckPlan, SampleSizeIsTheExactHypergeometricFigure)
{
    const struct
    {
        std::int64_t population;
        std::int64_t wrong;
        const char* confidence;
        std::int64_t size;
    } cases[] = {
        {20, 1, "95", 19},         // 1/20 exactly
        {100, 5, "95", 45},        //
        {1000, 10, "95", 258},     //
        {1000, 10, "99", 368},     //
        {5000, 50, "90", 224},     //
        {100000, 100, "95", 2950}, //
        {100000, 1, "95", 95000},  // 1/20 exactly
        {10, 10, "95", 1},         // every ballot wrong: one shows it
        {1000, 3, "99.9", 900},    //
        {200, 199, "99.5%", 1},    // 1/200 exactly
        {60, 2, "50", 18},         //
        {1000, 0, "95", 1000},     // no margin: check every ballot
        {1000, 5000, "95", 1},     // more wrong than there are ballots
        {0, 3, "95", 0},           // nothing to draw from
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.population) + " " + std::to_string(c.wrong) + " " +
                     c.confidence);
        const auto confidence = parseConfidence(c.confidence);
        ASSERT_TRUE(confidence);
        EXPECT_EQ(recheckSampleSize(c.population, c.wrong, *confidence), c.size);
    }
}

TEST(RecheckPlan, ConfidenceIsAPercentStrictlyBetweenNoneAndAll)
{
    EXPECT_EQ(parseConfidence("95"), Fraction(19, 20));
    EXPECT_EQ(parseConfidence("99.9%"), Fraction(999, 1000));
    EXPECT_EQ(confidenceText(Fraction(999, 1000)), "99.9%");
    EXPECT_EQ(confidenceText(Fraction(19, 20)), "95%");
    for (const char* bad : {"0", "100", "120", "", "9 5", "95.", ".5", "-5", "abc", "1e2"})
        EXPECT_FALSE(parseConfidence(bad)) << bad;
}

// The draws computed with other tools: for k in 1..n, printf '%s' "SEED:k" | sha256sum, read as a
// number (Python int(hex, 16)) modulo the ballots left, picking from a list of the positions
// not yet drawn.
TEST(RecheckPlan, DrawsRepeatWithOtherTools)
{
    EXPECT_EQ(drawBallots("20261213", 10, 4), (std::vector<std::int64_t>{10, 4, 2, 3}));
    EXPECT_EQ(drawBallots("007", 1000, 5), (std::vector<std::int64_t>{934, 298, 987, 491, 81}));
    EXPECT_EQ(drawBallots("18446744073709551615", 100000, 3),
              (std::vector<std::int64_t>{11910, 4978, 76676}));
    // Drawing everything gives every position once; a shorter draw is the start of a longer one.
    const auto all = drawBallots("42", 500, 600);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), 500u);
    EXPECT_EQ(*std::min_element(all.begin(), all.end()), 1);
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), 500);
    const auto some = drawBallots("42", 500, 20);
    EXPECT_TRUE(std::equal(some.begin(), some.end(), all.begin()));
}

TEST(RecheckPlan, SeedsAreDigitsAsWritten)
{
    for (const char* good : {"0", "007", "18446744073709551615", "99999999999999999999"})
        EXPECT_TRUE(isValidSeed(good)) << good;
    for (const char* bad : {"", "12a", " 12", "-1", "123456789012345678901"})
        EXPECT_FALSE(isValidSeed(bad)) << bad;
    EXPECT_TRUE(isValidSeed(randomSeed()));
    EXPECT_NE(drawBallots("007", 1000, 5), drawBallots("7", 1000, 5));
}
