#include "SheetCode.h"

#include "Gb.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Names = std::vector<std::string>;

TEST(SurveyFingerprint, IsFnv1aOverTheCountedNames)
{
    // FNV-1a 64 of the bytes "1;1:a1;1:b", worked by hand from the published constants.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : std::string("1;1:a1;1:b")) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    EXPECT_EQ(surveyFingerprint({"a"}, {"b"}), h);
    // The published FNV-1a 64 test vector for "a", through the same hex formatting.
    EXPECT_EQ(formatFingerprint(0xaf63dc4c8601ec8cULL), "AF63DC4C8601EC8C");
    EXPECT_EQ(formatFingerprint(0), "0000000000000000");
}

TEST(SurveyFingerprint, ChangesWithAnyNameOrderOrListBoundary)
{
    const Names candidates = {gb("张三"), gb("李四")};
    const Names options = {gb("同意"), gb("反对")};
    const std::uint64_t base = surveyFingerprint(candidates, options);
    EXPECT_EQ(surveyFingerprint(candidates, options), base);
    const std::pair<Names, Names> others[] = {
        {{gb("李四"), gb("张三")}, options},                  // order
        {{gb("张三"), gb("李五")}, options},                  // one name
        {{gb("张三"), gb("李四"), gb("王五")}, options},      // one more
        {{gb("张三")}, {gb("李四"), gb("同意"), gb("反对")}}, // a name moved between lists
        {{gb("张三李四")}, options},                          // two names run together
        {candidates, {gb("反对"), gb("同意")}},
    };
    for (const auto& [c, o] : others)
        EXPECT_NE(surveyFingerprint(c, o), base);
}

TEST(SheetCode, RoundTripsAtTheLimits)
{
    // Every version ever printed still reads.
    const int k7q2 = *codedSheetNumber("K7Q2");
    const SheetCode codes[] = {
        {kNumberedSheetVersion, 0x0123456789ABCDEFULL, 12, 1, 3},
        {kNumberedSheetVersion, 0, 1, 1, 1},
        {kNumberedSheetVersion, ~0ULL, kMaxSheetNumber, kMaxSheetPages, kMaxSheetPages},
        {1, 0x0123456789ABCDEFULL, 12, 1, 3},
        {1, ~0ULL, kMaxSheetNumber, kMaxSheetPages, kMaxSheetPages},
        {kSheetCodeVersion, 0x0123456789ABCDEFULL, k7q2, 1, 3, "K7Q2M3XP"},
        {kSheetCodeVersion, 0, *codedSheetNumber("2222"), 1, 1, "22222222"},
        {kSheetCodeVersion, ~0ULL, *codedSheetNumber("ZZZZ"), kMaxSheetPages, kMaxSheetPages,
         "ZZZZZZZZ"},
    };
    for (const SheetCode& code : codes) {
        const std::string payload = formatSheetCode(code);
        EXPECT_EQ(parseSheetCode(payload), code) << payload;
    }
    EXPECT_EQ(formatSheetCode(codes[0]), "TV2:0123456789ABCDEF:12:1/3");
    EXPECT_EQ(formatSheetCode(codes[3]), "TV1:0123456789ABCDEF:12:1/3");
    EXPECT_EQ(formatSheetCode(codes[5]), "TV3:0123456789ABCDEF:K7Q2M3XP:K7Q2:1/3");
}

// Codes stand as numbers that never meet the sheet numbers of versions 1 and 2 and sort as the
// codes do; labels give them back.
TEST(SheetCode, CodesAndNumbersAsLabels)
{
    EXPECT_EQ(codedSheetNumber("2222"), kCodedSheetBase);
    EXPECT_EQ(codedSheetNumber("ZZZZ"), kCodedSheetBase + kSheetCodeCount - 1);
    EXPECT_GT(kCodedSheetBase, kMaxSheetNumber);
    for (const char* bad : {"", "K7Q", "K7Q2X", "K7O2", "K7Q1", "k7q2", "K7QU"})
        EXPECT_EQ(codedSheetNumber(bad), std::nullopt) << bad;
    EXPECT_LT(*codedSheetNumber("A222"), *codedSheetNumber("B222"));
    EXPECT_LT(*codedSheetNumber("9ZZZ"), *codedSheetNumber("A222"));
    EXPECT_EQ(sheetLabel(*codedSheetNumber("K7Q2")), "K7Q2");
    EXPECT_EQ(sheetLabel(12), "0012");
    EXPECT_EQ(sheetLabel(123456), "123456");
}

TEST(SheetCode, FormatRefusesNumbersOutOfRange)
{
    const SheetCode bad[] = {
        {kNumberedSheetVersion, 1, 0, 1, 1},
        {kNumberedSheetVersion, 1, kMaxSheetNumber + 1, 1, 1},
        {kNumberedSheetVersion, 1, 1, 0, 1},
        {kNumberedSheetVersion, 1, 1, 2, 1},
        {kNumberedSheetVersion, 1, 1, 1, 1000},
        {kSheetCodeVersion, 1, 12, 1, 1, "K7Q2M3XP"}, // a number where a code belongs
        {kSheetCodeVersion, 1, kCodedSheetBase, 1, 1, "K7Q2"},       // a short identity
        {kSheetCodeVersion, 1, kCodedSheetBase, 1, 1, "K7Q2M3X0"},   // a look-alike
        {kSheetCodeVersion, 1, kCodedSheetBase, 1, 2, ""},
        {kSheetCodeVersion + 1, 1, 1, 1, 1},
        {0, 1, 1, 1, 1},
    };
    for (const SheetCode& code : bad)
        EXPECT_THROW(formatSheetCode(code), std::invalid_argument);
}

TEST(SheetCode, ParseRefusesAnythingButTheExactForm)
{
    const char* const refused[] = {
        "",
        "TV1:0123456789ABCDEF:12:1/3 ", // trailing blank
        " TV1:0123456789ABCDEF:12:1/3", // leading blank
        "TV4:0123456789ABCDEF:12:1/3",  // a version not known
        "TV3:0123456789ABCDEF:12:1/3",  // a number where version 3 has identity and code
        "TV3:0123456789ABCDEF:K7Q2M3XP:K7Q:1/3",
        "TV3:0123456789ABCDEF:K7Q2M3X:K7Q2:1/3",
        "TV3:0123456789ABCDEF:K7Q2M3XP:K7O2:1/3",
        "TV3:0123456789ABCDEF:K7Q2M3XP:K7Q2:4/3",
        "TV3:0123456789ABCDEF:K7Q2M3XP:K7Q2:1/3 ",
        "TV3:0123456789abcdef:K7Q2M3XP:K7Q2:1/3",
        "TV0:0123456789ABCDEF:12:1/3",
        "TV2:0123456789abcdef:12:1/3", // the body of version 2 as strict as that of 1
        "TV2:0123456789ABCDEF:12:4/3",
        "TV2:0123456789ABCDEF:12:1/3 ",
        "TV01:0123456789ABCDEF:12:1/3", // leading zero in the version
        "tv1:0123456789ABCDEF:12:1/3",  // lower-case prefix
        "TV1:0123456789abcdef:12:1/3",  // lower-case hex
        "TV1:0123456789ABCDE:12:1/3",   // 15 hex digits
        "TV1:0123456789ABCDEF0:12:1/3", // 17 hex digits
        "TV1:0123456789ABCDEG:12:1/3",  // not hex
        "TV1:0123456789ABCDEF:012:1/3", // leading zero
        "TV1:0123456789ABCDEF:0:1/3",   // sheet 0
        "TV1:0123456789ABCDEF:1000000:1/3",
        "TV1:0123456789ABCDEF:-12:1/3",
        "TV1:0123456789ABCDEF:+12:1/3",
        "TV1:0123456789ABCDEF:12:4/3", // page past the count
        "TV1:0123456789ABCDEF:12:0/3",
        "TV1:0123456789ABCDEF:12:1/0",
        "TV1:0123456789ABCDEF:12:1/1000",
        "TV1:0123456789ABCDEF:12:1", // no count
        "TV1:0123456789ABCDEF:12:1/3/4",
        "TV1:0123456789ABCDEF:12:1/3:5",
        "TV1:0123456789ABCDEF:99999999999999999999:1/3",
        "https://example.com/",
    };
    for (const char* payload : refused)
        EXPECT_EQ(parseSheetCode(payload), std::nullopt) << payload;
    EXPECT_EQ(parseSheetCode(std::string("TV1:0123456789ABCDEF:12:1/3\0", 28)), std::nullopt);
}

} // namespace
