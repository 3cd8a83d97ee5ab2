/*
 * Checks the hyphen-joined ballot record. formatBallotRecord writes the ballot number first and
 * then each choice after a hyphen. parseBallotRecord skips the number and returns exactly as many
 * choices as there are candidates. When the fields after the number don't match that count, or the
 * record is empty, it returns all zeros instead of a partial row. Empty fields from doubled,
 * leading or trailing hyphens are skipped, and a field that is no integer throws ConvertError.
 */
#include "BallotRecord.h"

#include "Errors.h"
#include "SurveyDocument.h"

#include <gtest/gtest.h>

namespace {

using Choices = std::vector<std::int32_t>;

TEST(FormatBallotRecord, JoinsNumberAndChoices)
{
    EXPECT_EQ(formatBallotRecord(1, {0, 0, 0}), "1-0-0-0");
    EXPECT_EQ(formatBallotRecord(5, {2, 0, 4}), "5-2-0-4");
    EXPECT_EQ(formatBallotRecord(7, {}), "7");
}

struct ParseCase
{
    // Lets gtest print a failing case by its name instead of dumping its raw bytes.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* record;
    int candidates;
    Choices choices;
};

class ParseBallotRecordTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseBallotRecordTest, ReadsChoicesOrNoMarks)
{
    EXPECT_EQ(parseBallotRecord(GetParam().record, GetParam().candidates), GetParam().choices);
}

// For one_field_short, "5-2-0-4" holds three fields after the number 5 while four candidates are
// asked for, so four zeros come back. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ParseBallotRecordTest,
                         testing::Values(ParseCase{"three_candidates", "5-2-0-4", 3, {2, 0, 4}},
                                         ParseCase{"one_field_short", "5-2-0-4", 4, {0, 0, 0, 0}},
                                         ParseCase{"one_field_over", "5-2-0-4", 2, {0, 0}},
                                         ParseCase{"hyphen_run", "5--2-0-4", 3, {2, 0, 4}},
                                         ParseCase{"leading_hyphen", "-5-2-0-4", 3, {2, 0, 4}},
                                         ParseCase{"trailing_hyphen", "5-2-0-4-", 3, {2, 0, 4}},
                                         ParseCase{"empty_record", "", 3, {0, 0, 0}},
                                         ParseCase{"other_spelling_of_zero", "1-00-9", 2, {0, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseBallotRecord, ChoiceThatIsNoNumberRaisesConversionError)
{
    try {
        parseBallotRecord("3-1-x2-0", 3);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'x2' is not a valid integer value");
    }
}

// The formatted record "12-3-0-50-1" is read with four candidates, matching the four choices
// written.
TEST(BallotRecord, FormatThenParseGivesTheChoicesBack)
{
    const Choices choices{3, 0, 50, 1};
    EXPECT_EQ(parseBallotRecord(formatBallotRecord(12, choices), 4), choices);
}

} // namespace
