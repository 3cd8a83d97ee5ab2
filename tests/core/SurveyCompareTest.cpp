/*
 * Tests compareBallots, which pairs the ballots of two survey documents by position and reports
 * each differing mark as a BallotDifference. They also cover the helpers that turn a difference
 * into display text and that pick the differing candidates of one ballot. Both sides always share
 * one set of three candidates and three options, so only the ballot records vary. Results are
 * checked through a one-line-per-difference listing.
 */
#include "SurveyCompare.h"

#include "Errors.h"
#include "Gb.h"
#include "SurveyDocument.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Names = std::vector<std::string>;

SurveyDocument example(Names ballots)
{
    SurveyDocument doc;
    doc.candidates = {gb("张三"), gb("李四"), gb("王五")};
    doc.options = {gb("优秀"), gb("称职"), gb("不称职")};
    doc.ballots = std::move(ballots);
    return doc;
}

// The differences as one line each, "ballot candidate ours theirs" ("-" for a whole ballot).
std::string listing(const std::vector<BallotDifference>& differences)
{
    std::ostringstream out;
    for (const BallotDifference& d : differences) {
        out << d.ballot << ' ';
        // A whole-ballot difference has no candidate; the side missing the ballot prints -1 and
        // the other 0, as in "2 - 0 -1".
        if (d.candidate)
            out << *d.candidate;
        else
            out << '-';
        out << ' ' << d.ours << ' ' << d.theirs << ';';
    }
    return out.str();
}

struct CompareCase
{
    // Lets gtest print the case name rather than the struct's bytes in failure messages.
    friend void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Names ours;
    Names theirs;
    const char* listing;
};

class CompareBallotsCases : public testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareBallotsCases, ListsEveryDifferenceByPosition)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(listing(compareBallots(example(c.ours), example(c.theirs))), c.listing);
}

// Example: ballot 3 in MarksDifferOnTwoBallots, 0-0-0 against 2-0-1, gives candidate 0 (0 vs 2)
// and candidate 2 (0 vs 1). In WrongFieldCountReadsAsNoMarks, "1-1-2" has two choices for three
// candidates and reads as all unmarked.
INSTANTIATE_TEST_SUITE_P(
    , CompareBallotsCases,
    testing::Values(
        CompareCase{"Agree", {"1-1-2-0", "2-3-1-1"}, {"1-1-2-0", "2-3-1-1"}, ""},
        CompareCase{"NothingOnEitherSide", {}, {}, ""},
        CompareCase{"MarksDifferOnTwoBallots",
                    {"1-1-2-0", "2-3-1-1", "3-0-0-0"},
                    {"1-1-3-0", "2-3-1-1", "3-2-0-1"},
                    "1 1 2 3;3 0 0 2;3 2 0 1;"},
        CompareCase{
            "PositionCountsNotTheStoredNumber", {"1-1-2-0", "5-3-1-1"}, {"1-1-2-0", "2-3-1-1"}, ""},
        CompareCase{
            "OursLonger", {"1-1-1-1", "2-2-2-2", "3-3-3-3"}, {"1-1-1-1"}, "2 - 0 -1;3 - 0 -1;"},
        CompareCase{"TheirsLongerAfterADifference",
                    {"1-1-1-1"},
                    {"1-1-1-2", "2-2-2-2"},
                    "1 2 1 2;2 - -1 0;"},
        CompareCase{
            "WrongFieldCountReadsAsNoMarks", {"1-1-2", "2-0-0-0"}, {"1-0-0-0", "2-1-2"}, ""},
        CompareCase{
            "ChoiceOutsideTheOptionsIsStillADifference", {"1-1-9-0"}, {"1-1-2-0"}, "1 1 9 2;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompareBallotsTest, ChoiceThatIsNoNumberRaisesTheConversionError)
{
    // The differing pair must be parsed, and "x" is no number.
    EXPECT_THROW(compareBallots(example({"1-1-x-0"}), example({"1-1-2-0"})), ConvertError);
    EXPECT_NO_THROW(compareBallots(example({"1-1-x-0"}), example({"1-1-x-0"})))
        << "the same record on both sides is not read";
}

TEST(CompareBallotsTest, TextsOfEachSide)
{
    const Names options = example({}).options;
    const auto text = [&](const BallotDifference& d, bool ours) {
        return gb18030ToUtf8(differenceText(d, ours, options));
    };
    // Choice 0 reads as unmarked and choice n as option n-1, so theirs 3 shows the third option.
    const BallotDifference marks{4, 1, 0, 3};
    EXPECT_EQ(text(marks, true), "（未选）");
    EXPECT_EQ(text(marks, false), "不称职");
    // Choices beyond the option count, or negative, show as invalid with the raw number.
    const BallotDifference invalid{4, 1, 4, -1};
    EXPECT_EQ(text(invalid, true), "（无效的选择 4）");
    EXPECT_EQ(text(invalid, false), "（无效的选择 -1）") << "a stored -1 is no missing ballot";
    const BallotDifference onlyOurs{7, std::nullopt, 0, kNoBallot};
    EXPECT_EQ(text(onlyOurs, true), "（有此票）");
    EXPECT_EQ(text(onlyOurs, false), "（无此票）");
}

} // namespace

// Opening a ballot of the comparison points out the rows that differ on it, and no row of a
// ballot only one survey has.
TEST(CompareBallotsTest, CandidatesDifferingOnABallot)
{
    // Ballot 1 differs on candidates 0 (1 vs 2) and 2 (3 vs 1). Ballot 3 exists only on their
    // side, so it has no candidate rows.
    const std::vector<BallotDifference> differences =
        compareBallots(example({"1-1-2-3", "2-1-1-1"}), example({"1-2-2-1", "2-1-1-1", "3-0-0-0"}));
    EXPECT_EQ(candidatesDifferingOn(differences, 1), (std::vector<int>{0, 2}));
    EXPECT_TRUE(candidatesDifferingOn(differences, 2).empty());
    EXPECT_TRUE(candidatesDifferingOn(differences, 3).empty());
}
