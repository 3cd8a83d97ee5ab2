/*
 * Checks the text helpers used when reading records. splitFields runs over a table of named cases
 * through a parameterized suite, with one test generated per case. strToInt and tryStrToInt are
 * held to the signed 32-bit range and to a single error message for every refused text. trim is
 * checked on blanks, control bytes and a two-byte space that must survive.
 */
#include "Fields.h"

#include "Errors.h"
#include "SurveyDocument.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

struct SplitCase
{
    // Makes gtest print only the case's name in failure output, instead of the raw bytes of its
    // text and fields, some of which are not printable.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string text;
    Fields fields;
};

class SplitFieldsTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitFieldsTest, CutsAsTheRuleSays)
{
    EXPECT_EQ(splitFields(GetParam().text), GetParam().fields);
}

// The last argument turns each case's name into the generated test name, so the names must be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFieldsTest,
    testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"only_hyphens", "---", {}},
        SplitCase{"record", "5-2-0-4", {"5", "2", "0", "4"}},
        SplitCase{"runs_and_ends", "-5--2-0-4-", {"5", "2", "0", "4"}},
        SplitCase{"cr_lf_separate", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        SplitCase{"double_quote_hides_hyphen", "#5-\"a-b\"c-d", {"#5", "\"a-b\"c", "d"}},
        SplitCase{"single_quote_hides_other_quote", "x-'a\"-b'-y", {"x", "'a\"-b'", "y"}},
        SplitCase{"unclosed_quote_runs_to_end", "a-'b-c-d", {"a", "'b-c-d"}},
        SplitCase{"quote_inside_field", "ab'c-d'e-f", {"ab'c-d'e", "f"}},
        // 张三 and 李四 in GBK: no trailing byte is a separator.
        SplitCase{"two_byte_names",
                  "#5-\xD5\xC5\xC8\xFD-\xC0\xEE\xCB\xC4",
                  {"#5", "\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrToInt, ReadsSignedDecimalsWithinThirtyTwoBits)
{
    EXPECT_EQ(strToInt("0"), 0);
    EXPECT_EQ(strToInt("65"), 65);
    EXPECT_EQ(strToInt("007"), 7);
    EXPECT_EQ(strToInt("+12"), 12);
    EXPECT_EQ(strToInt("-35"), -35);
    EXPECT_EQ(strToInt("2147483647"), 2147483647);
    // The lowest value is compared with INT32_MIN because the literal 2147483648 alone does not
    // fit an int, so it cannot simply be negated.
    EXPECT_EQ(strToInt("-2147483648"), INT32_MIN);
}

TEST(StrToInt, RefusesEverythingElseWithTheConversionMessage)
{
    // Each text must fail both ways: tryStrToInt gives an empty optional and strToInt throws
    // ConvertError quoting the text as given. For "1a" the message is "'1a' is not a valid integer
    // value"; "2147483648" is one above the range, and "-2147483649" one below it.
    for (const char* text : {"", "-", "+", " 1", "1 ", "1a", "0x10", "$10", "2147483648",
                             "-2147483649", "99999999999999999999", "1.0", "\xD2\xBB"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tryStrToInt(text).has_value());
        try {
            strToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(Trim, RemovesBlanksAndControlsButNotFullWidthSpace)
{
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    // Built with an explicit length of 3 so the leading NUL byte is part of the text instead of
    // ending it; both the NUL and 0x1f must be trimmed as controls.
    EXPECT_EQ(trim(std::string_view("\0x\x1f", 3)), "x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("\xA1\xA1"
                   "a"),
              "\xA1\xA1"
              "a"); // the GBK full-width space stays
}

} // namespace
