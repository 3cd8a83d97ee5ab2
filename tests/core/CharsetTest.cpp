/*
 * Checks conversion between UTF-8 and GB18030 in both directions. GBK text maps byte for byte.
 * Characters outside GBK still round-trip instead of turning into question marks. Bad input
 * becomes a replacement mark rather than vanishing.
 */
#include "Charset.h"

#include <gtest/gtest.h>

namespace {

TEST(Charset, GbkTextReadsAndWritesByteForByte)
{
    const std::string gbk = "\xCD\xB3\xBC\xC6\xB1\xED"; // 统计表
    EXPECT_EQ(gb18030ToUtf8(gbk), "统计表");
    EXPECT_EQ(utf8ToGb18030("统计表"), gbk);
    EXPECT_EQ(utf8ToGb18030("abc-1"), "abc-1");
}

TEST(Charset, CharactersOutsideGbkStillRoundTrip)
{
    for (const char* text : {"€", "😀", "𠀀", "ü", "한"}) {
        SCOPED_TRACE(text);
        const std::string bytes = utf8ToGb18030(text);
        EXPECT_NE(bytes.find_first_not_of('?'), std::string::npos);
        EXPECT_EQ(gb18030ToUtf8(bytes), text);
    }
}

TEST(Charset, BadInputIsReplacedNotDropped)
{
    EXPECT_EQ(gb18030ToUtf8("a\xFF"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(gb18030ToUtf8("a\xCD"), "a\xEF\xBF\xBD") << "a character cut at the end";
    // An incomplete UTF-8 sequence becomes a single '?' in GB18030.
    EXPECT_EQ(utf8ToGb18030("a\xC3"), "a?");
}

} // namespace
