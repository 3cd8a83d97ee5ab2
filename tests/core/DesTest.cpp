/*
 * Tests the DES block cipher and the hex line encoding built on it. desKeySchedule sets the
 * subkeys, and desBlock then enciphers or deciphers one 8-byte block with them. encipherLine
 * zero-pads a line to whole blocks, enciphers each block and writes upper-case hex digits, and
 * decipherLine reverses this. The key rules, the refusal of a trailing zero byte, the hex parsing
 * and the per-thread subkeys each have their own test.
 */
#include "Des.h"

#include "Errors.h"
#include "Gb.h"
#include "SurveyDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the first 16 hex digits as 8 bytes, two digits per byte, so "0101010101010101" gives eight
// bytes of 0x01.
DesBytes fromHex(std::string_view hex)
{
    DesBytes bytes{};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(parseHexNumber(hex.substr(2 * i, 2)));
    return bytes;
}

// Holds C strings that point either at literals or at strings kept in the static texts vector.
struct KnownAnswer
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// The DES validation vectors of NBS Special Publication 500-20 (reprinted as NIST SP 800-20,
// Appendix A): the variable-plaintext, variable-key, permutation-operation and
// substitution-table tests; and the ECB example of FIPS 81 ("Now is the time for all ").
std::vector<KnownAnswer> publishedVectors()
{
    // Variable plaintext: key 0101010101010101, plaintext with only bit 1, 2, ... 64 set.
    static const char* const variablePlain[64] = {
        "95F8A5E5DD31D900", "DD7F121CA5015619", "2E8653104F3834EA", "4BD388FF6CD81D4F",
        "20B9E767B2FB1456", "55579380D77138EF", "6CC5DEFAAF04512F", "0D9F279BA5D87260",
        "D9031B0271BD5A0A", "424250B37C3DD951", "B8061B7ECD9A21E5", "F15D0F286B65BD28",
        "ADD0CC8D6E5DEBA1", "E6D5F82752AD63D1", "ECBFE3BD3F591A5E", "F356834379D165CD",
        "2B9F982F20037FA9", "889DE068A16F0BE6", "E19E275D846A1298", "329A8ED523D71AEC",
        "E7FCE22557D23C97", "12A9F5817FF2D65D", "A484C3AD38DC9C19", "FBE00A8A1EF8AD72",
        "750D079407521363", "64FEED9C724C2FAF", "F02B263B328E2B60", "9D64555A9A10B852",
        "D106FF0BED5255D7", "E1652C6B138C64A5", "E428581186EC8F46", "AEB5F5EDE22D1A36",
        "E943D7568AEC0C5C", "DF98C8276F54B04B", "B160E4680F6C696F", "FA0752B07D9C4AB8",
        "CA3A2B036DBC8502", "5E0905517BB59BCF", "814EEB3B91D90726", "4D49DB1532919C9F",
        "25EB5FC3F8CF0621", "AB6A20C0620D1C6F", "79E90DBC98F92CCA", "866ECEDD8072BB0E",
        "8B54536F2F3E64A8", "EA51D3975595B86B", "CAFFC6AC4542DE31", "8DD45A2DDF90796C",
        "1029D55E880EC2D0", "5D86CB23639DBEA9", "1D1CA853AE7C0C5F", "CE332329248F3228",
        "8405D1ABE24FB942", "E643D78090CA4207", "48221B9937748A23", "DD7C0BBD61FAFD54",
        "2FBC291A570DB5C4", "E07C30D7E4E26E12", "0953E2258E8E90A1", "5B711BC4CEEBF2EE",
        "CC083F1E6D9E85F6", "D2FD8867D50D2DFE", "06E7EA22CE92708F", "166B40B44ABA4BD6",
    };
    // Variable key: plaintext 0, key 0101010101010101 with one more non-parity bit set.
    static const char* const variableKey[56] = {
        "95A8D72813DAA94D", "0EEC1487DD8C26D5", "7AD16FFB79C45926", "D3746294CA6A6CF3",
        "809F5F873C1FD761", "C02FAFFEC989D1FC", "4615AA1D33E72F10", "2055123350C00858",
        "DF3B99D6577397C8", "31FE17369B5288C9", "DFDD3CC64DAE1642", "178C83CE2B399D94",
        "50F636324A9B7F80", "A8468EE3BC18F06D", "A2DC9E92FD3CDE92", "CAC09F797D031287",
        "90BA680B22AEB525", "CE7A24F350E280B6", "882BFF0AA01A0B87", "25610288924511C2",
        "C71516C29C75D170", "5199C29A52C9F059", "C22F0A294A71F29F", "EE371483714C02EA",
        "A81FBD448F9E522F", "4F644C92E192DFED", "1AFA9A66A6DF92AE", "B3C1CC715CB879D8",
        "19D032E64AB0BD8B", "3CFAA7A7DC8720DC", "B7265F7F447AC6F3", "9DB73B3C0D163F54",
        "8181B65BABF4A975", "93C9B64042EAA240", "5570530829705592", "8638809E878787A0",
        "41B9A79AF79AC208", "7A9BE42F2009A892", "29038D56BA6D2745", "5495C6ABF1E5DF51",
        "AE13DBD561488933", "024D1FFA8904E389", "D1399712F99BF02E", "14C1D7C1CFFEC79E",
        "1DE5279DAE3BED6F", "E941A33F85501303", "DA99DBBC9A03F379", "B7FC92F91D8E92E9",
        "AE8E5CAA3CA04E85", "9CC62DF43B6EED74", "D863DBB5C59A91A0", "A1AB2190545B91D7",
        "0875041E64C570F7", "5A594528BEBEF1CC", "FCDB3291DE21F0C0", "869EFD7F9F265A09",
    };
    // Fixed vectors appended after the generated ones: 32 permutation entries, 19 substitution
    // entries and 3 ECB entries, matching the count asserted below.
    static const KnownAnswer fixed[] = {
        // Permutation operation: plaintext 0.
        {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
        {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
        {"10071034C8980120", "0000000000000000", "83BC8EF3A6570183"},
        {"1046103489988020", "0000000000000000", "DF725DCAD94EA2E9"},
        {"1086911519190101", "0000000000000000", "E652B53B550BE8B0"},
        {"1086911519580101", "0000000000000000", "AF527120C485CBB0"},
        {"5107B01519580101", "0000000000000000", "0F04CE393DB926D5"},
        {"1007B01519190101", "0000000000000000", "C9F00FFC74079067"},
        {"3107915498080101", "0000000000000000", "7CFD82A593252B4E"},
        {"3107919498080101", "0000000000000000", "CB49A2F9E91363E3"},
        {"10079115B9080140", "0000000000000000", "00B588BE70D23F56"},
        {"3107911598090140", "0000000000000000", "406A9A6AB43399AE"},
        {"1007D01589980101", "0000000000000000", "6CB773611DCA9ADA"},
        {"9107911589980101", "0000000000000000", "67FD21C17DBB5D70"},
        {"9107D01589190101", "0000000000000000", "9592CB4110430787"},
        {"1007D01598980120", "0000000000000000", "A6B7FF68A318DDD3"},
        {"1007940498190101", "0000000000000000", "4D102196C914CA16"},
        {"0107910491190401", "0000000000000000", "2DFA9F4573594965"},
        {"0107910491190101", "0000000000000000", "B46604816C0E0774"},
        {"0107940491190401", "0000000000000000", "6E7E6221A4F34E87"},
        {"19079210981A0101", "0000000000000000", "AA85E74643233199"},
        {"1007911998190801", "0000000000000000", "2E5A19DB4D1962D6"},
        {"10079119981A0801", "0000000000000000", "23A866A809D30894"},
        {"1007921098190101", "0000000000000000", "D812D961F017D320"},
        {"100791159819010B", "0000000000000000", "055605816E58608F"},
        {"1004801598190101", "0000000000000000", "ABD88E8B1B7716F1"},
        {"1004801598190102", "0000000000000000", "537AC95BE69DA1E1"},
        {"1004801598190108", "0000000000000000", "AED0F6AE3C25CDD8"},
        {"1002911598100104", "0000000000000000", "B3E35A5EE53E7B8D"},
        {"1002911598190104", "0000000000000000", "61C79C71921A2EF8"},
        {"1002911598100201", "0000000000000000", "E2F5728F0995013C"},
        {"1002911698100101", "0000000000000000", "1AEAC39A61F0A464"},
        // Substitution tables.
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
        {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
        {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
        {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
        {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
        {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
        {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
        {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
        {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
        {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
        // FIPS 81, ECB mode example.
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
        {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    };

    // The vector is static so the c_str pointers stored in the answers stay valid after return.
    // The reserve keeps the 120 strings pushed by this call from reallocating it and moving
    // strings whose pointers are already stored.
    static std::vector<std::string> texts; // keeps the generated key and plaintext texts alive
    std::vector<KnownAnswer> all;
    texts.reserve(256);
    // Bit 1 is the most significant bit. Bit 1 gives 8000000000000000 and bit 64 gives
    // 0000000000000001, ORed onto the base and printed as 16 upper-case digits.
    const auto bitText = [](int bit, std::uint64_t base) {
        const std::uint64_t value = base | (std::uint64_t{1} << (64 - bit));
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(value));
        return std::string(buffer);
    };
    // Uses the fixed key with each of the 64 single-bit plaintexts in turn.
    for (int bit = 1; bit <= 64; ++bit) {
        texts.push_back(bitText(bit, 0));
        all.push_back({"0101010101010101", texts.back().c_str(), variablePlain[bit - 1]});
    }
    // next counts the variable-key answers separately, because the skipped parity positions leave
    // 56 of the 64 bits.
    int next = 0;
    for (int bit = 1; bit <= 64; ++bit) {
        // Bits 8, 16, ... 64 are the low bit of each key byte. Bit 7, for example, turns the base
        // into 0301010101010101.
        if (bit % 8 == 0)
            continue; // parity positions are not part of the key
        texts.push_back(bitText(bit, 0x0101010101010101));
        all.push_back({texts.back().c_str(), "0000000000000000", variableKey[next++]});
    }
    all.insert(all.end(), std::begin(fixed), std::end(fixed));
    return all;
}

TEST(DesBlock, ReproducesThePublishedVectorsInBothDirections)
{
    const std::vector<KnownAnswer> vectors = publishedVectors();
    // The total is 174: 64 plaintext, 56 key, 32 permutation, 19 substitution and 3 ECB.
    ASSERT_EQ(vectors.size(), 64u + 56u + 32u + 19u + 3u);
    for (const KnownAnswer& v : vectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        // The schedule is set before both desBlock calls, since desBlock works with the subkeys
        // the last desKeySchedule call left.
        desKeySchedule(fromHex(v.key));
        EXPECT_EQ(desBlock(DesDirection::Encipher, fromHex(v.plain)), fromHex(v.cipher));
        // Deciphering the expected cipher must give back the plaintext, so both directions are
        // checked against one answer.
        EXPECT_EQ(desBlock(DesDirection::Decipher, fromHex(v.cipher)), fromHex(v.plain));
    }
}

// Whole enciphered lines, computed at authoring time with
//   openssl enc -des-ecb -nopad -K <key as hex> (the line zero-padded to whole blocks).
TEST(EncipherLine, MatchesIndependentlyComputedLines)
{
    // Each hex is the expected upper-case output. A key under 8 bytes counts as zero-padded, and a
    // longer one is cut after 8 bytes.
    struct Case
    {
        const char* name;
        std::string line;
        std::string key;
        const char* hex;
    } cases[] = {
        {"file marker, empty key", "#0KxDireVoruvudFile", "",
         "E20E7A3FDE9F5FFE1A556302F8AB604DBF56E539D9FD016E"},
        {"password line, empty key", "#1", "", "9DF53097FB2E5769"},
        {"short key padded with zeros", "#0KxDireVoruvudFile", "secret",
         "4F46B2EF29AD886302B0485D5151CD68F79B1FEB6342977C"},
        {"two-byte names, long key cut after 8 bytes", gb("#5-张三-李四"), gb("一二三四五"),
         "A3CEE20C2A05A5FAB661D2F4CA82D52E"},
        {"ballot line", "1-1-2-0", "", "402903A69FBEE76D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round trip must return the line without its padding zeros.
        EXPECT_EQ(encipherLine(c.line, c.key), c.hex);
        EXPECT_EQ(decipherLine(c.hex, c.key), c.line);
    }
}

TEST(EncipherLine, PadsToWholeBlocksAndRoundTrips)
{
    // A zero byte inside the line survives the round trip.
    const std::string zeroInside("a\0b", 3);
    // The 15 bytes fill two blocks, and the character split across the block boundary comes back
    // whole.
    const std::string straddling = "1234567" + gb("张三李四"); // 张 spans bytes 7 and 8
    struct Case
    {
        std::string line;
        std::size_t hexLength;
    } cases[] = {
        {"", 0},
        {"x", 16},
        {"12345678", 16}, // a whole block gets no padding
                          // block
        {"123456789", 32},
        {zeroInside, 16},
        {straddling, 32},
        {std::string(600, 'q'), 1200},
    };
    // Repeats every case under an empty key, a one-byte key and a four-byte key of high bytes. The
    // hex length is two digits per byte of whole blocks: 9 bytes pad to 16, giving 32 digits, and
    // 600 bytes make 75 blocks, giving 1200.
    for (const std::string key : {"", "k", "\xD5\xC5\xC8\xFD"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("line of " + std::to_string(c.line.size()) + " bytes, key " + key);
            const std::string hex = encipherLine(c.line, key);
            EXPECT_EQ(hex.size(), c.hexLength);
            EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_EQ(decipherLine(hex, key), c.line);
        }
    }
}

TEST(EncipherLine, RefusesALineEndingInAZeroByte)
{
    // The padding is zero bytes, so a trailing zero could not be told from padding on reading.
    // Such a line is refused, and out must be left as it was.
    std::string out = "kept";
    try {
        appendEncipheredLine(out, std::string("abc\0", 4), "");
        FAIL() << "no exception";
    } catch (const TallyError& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
    }
    EXPECT_EQ(out, "kept");
    // encipherLine refuses even a line of a single zero byte.
    EXPECT_THROW(encipherLine(std::string(1, '\0'), "key"), TallyError);
    // encipherBytes refuses too, even when the input already fills a whole block.
    EXPECT_THROW(encipherBytes(std::string(8, '\0'), "key"), TallyError);
}

TEST(EncipherLine, KeyRules)
{
    // Each pair of keys below must encipher this line identically.
    const std::string line = "#365";
    struct Case
    {
        const char* what;
        std::string a;
        std::string b;
    } same[] = {
        {"only the first 8 bytes count", "abcdefgh", "abcdefghIGNORED"},
        {"short key equals zero-padded key", "abc", std::string("abc\0\0\0\0\0", 8)},
        {"empty key equals eight zero bytes", "", std::string(8, '\0')},
        {"parity bits are ignored", "abcdefgh", "`cbedgfi"}, // each byte xor 1
        {"a two-byte character cut after byte 8", gb("a一二三四"), gb("a一二三") + "\xCB"},
    };
    // The parity case flips only the low bit of each byte, which the key schedule drops. The cut
    // case shows the eighth byte counts even when it is the first byte of a two-byte character.
    for (const Case& c : same) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encipherLine(line, c.a), encipherLine(line, c.b));
    }
    // 'h' and 'j' differ in a bit above the low one, so that bit is key material and changes the
    // output.
    EXPECT_NE(encipherLine(line, "abcdefgh"), encipherLine(line, "abcdefgj"));
}

TEST(DecipherLine, ReadsHexTextAsTheReadersMeetIt)
{
    // The five-byte line pads to one block of 16 hex digits.
    const std::string hex = encipherLine("1-2-0", "pw"); // one block, 16 digits
    std::string lower = hex;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Lower-case digits are accepted. A last unpaired character, or a tail of whole pairs shorter
    // than a block, is dropped. Fewer than 16 digits give an empty line.
    struct Case
    {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"lower case", lower, "1-2-0"},
        {"odd last digit ignored", hex + "7", "1-2-0"},
        {"odd last character ignored unread", hex + "Z", "1-2-0"},
        {"tail shorter than a block dropped", hex + "0A0B", "1-2-0"},
        {"empty text", "", ""},
        {"fewer than 16 digits give nothing", hex.substr(0, 14), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decipherLine(c.text, "pw"), c.expected);
    }
    // Every digit pair is checked before short tails are dropped. So "0G" after a full block
    // throws, while "0A0B" there is ignored, and so does a leading space or a non-digit inside a
    // block.
    for (const std::string& bad :
         std::vector<std::string>{hex.substr(0, 15) + "G", hex + "0G", hex + "G0", " " + hex,
                                  hex.substr(0, 8) + "-" + hex.substr(9)}) {
        SCOPED_TRACE(bad);
        try {
            decipherLine(bad, "pw");
            ADD_FAILURE() << "no exception";
        } catch (const TallyError& e) {
            EXPECT_STREQ(e.what(), "Error: not a Hex String");
        }
    }
}

TEST(DecipherLine, WrongKeyGivesOtherBytesWithoutError)
{
    // Nothing in the line records which key enciphered it, so a wrong key simply yields other
    // bytes without an error.
    const std::string hex = encipherLine("#0KxDireVoruvudFile", "right");
    std::string text;
    EXPECT_NO_THROW(text = decipherLine(hex, "wrong"));
    EXPECT_NE(text, "#0KxDireVoruvudFile");
    // encipherBytes and decipherBytes work on raw bytes. Three extra bytes after the enciphered
    // block are shorter than a block and are dropped.
    EXPECT_EQ(decipherBytes(encipherBytes("abc", "k"), "k"), "abc");
    EXPECT_EQ(decipherBytes(encipherBytes("abc", "k") + "xyz", "k"), "abc") << "short tail";
}

TEST(ParseHexNumber, ReadsDigitsOfBothCasesAndRefusesOthers)
{
    // An empty string reads as 0, and eight digits fill 32 bits. A space, a sign, a 0x prefix or a
    // high byte throws TallyError.
    EXPECT_EQ(parseHexNumber(""), 0u);
    EXPECT_EQ(parseHexNumber("0"), 0u);
    EXPECT_EQ(parseHexNumber("ff"), 255u);
    EXPECT_EQ(parseHexNumber("Ab"), 171u);
    EXPECT_EQ(parseHexNumber("10"), 16u);
    EXPECT_EQ(parseHexNumber("DEADbeef"), 0xDEADBEEFu);
    for (const char* bad : {"g", "1 ", "-1", "0x1", "\xA1"})
        EXPECT_THROW(parseHexNumber(bad), TallyError) << bad;
}

// Two threads encipher with different keys at the same time. If they shared subkeys, one thread's
// key schedule would corrupt blocks of the other thread's 75-block lines.
TEST(EncipherLine, EachThreadHasItsOwnSubkeys)
{
    const std::string line(600, 'v');
    const std::string expectA = encipherLine(line, "keyA");
    const std::string expectB = encipherLine(line, "keyB");
    int wrong = 0;
    // wrong is touched only by the other thread until the join below.
    std::thread other([&] {
        for (int i = 0; i < 300; ++i)
            wrong += encipherLine(line, "keyB") != expectB;
    });
    int wrongHere = 0;
    for (int i = 0; i < 300; ++i)
        wrongHere += encipherLine(line, "keyA") != expectA;
    other.join();
    // Any line that came out different in either thread counts as a failure.
    EXPECT_EQ(wrong + wrongHere, 0);
}

} // namespace
