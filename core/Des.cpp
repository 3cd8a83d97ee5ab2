#include "Des.h"

#include "Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

// DES from the tables of FIPS 46-3. The working tables are derived from the published ones at
// compile time:
//  - the halves L and R are kept rotated left by one bit, so that every 6-bit group of the
//    expansion E lies in one byte of either R or R rotated right by 4: E needs no table;
//  - each subkey is stored as two words holding groups 1,3,5,7 and 2,4,6,8 in those bytes;
//  - S-box and P are combined into eight tables of 64 words (the output already rotated);
//  - IP and its inverse are done by swapping bit groups between the halves;
//  - the key schedule uses PC-1 per key nibble and PC-2 per 7 bits of C and D.
// The static_asserts below check every derived layout against the published tables.

namespace {

constexpr int kIp[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr int kIpInverse[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25,
};

constexpr int kE[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

constexpr int kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr int kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr int kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr int kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Bit n (1 = most significant) of a value `width` bits wide, as a mask.
constexpr std::uint64_t bitMask(int n, int width)
{
    return std::uint64_t{1} << (width - n);
}

// Applies a published permutation table: output bit i is input bit table[i - 1].
template <std::size_t N>
constexpr std::uint64_t permute(std::uint64_t in, int inWidth, const int (&table)[N])
{
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (in & bitMask(table[i], inWidth))
            out |= bitMask(static_cast<int>(i) + 1, N);
    return out;
}

// Where bit `bit` (0 = first) of expansion group `group` (0..7) sits in the word it is read
// from: groups 1,3,5,7 come from R rotated right by 4, groups 2,4,6,8 from R itself, one
// group per byte from the top, in its low six bits.
constexpr int groupBitPosition(int group, int bit)
{
    return 24 - 8 * (group / 2) + 5 - bit;
}

// Position of bit n (1..32) of a half in its rotated-left-by-one form.
constexpr int rotatedHalfPosition(int n)
{
    return (33 - n) % 32;
}

constexpr bool expansionMatchesE()
{
    for (int group = 0; group < 8; ++group)
        for (int bit = 0; bit < 6; ++bit) {
            int position = rotatedHalfPosition(kE[group * 6 + bit]);
            if (group % 2 == 0)
                position = (position + 28) % 32; // R rotated right by 4 more
            if (position != groupBitPosition(group, bit))
                return false;
        }
    return true;
}
static_assert(expansionMatchesE(), "the byte-aligned groups must be the groups of E");

struct SpTables
{
    std::uint32_t t[8][64] = {};
};

constexpr SpTables makeSpTables()
{
    SpTables sp;
    for (int box = 0; box < 8; ++box)
        for (int x = 0; x < 64; ++x) {
            const int row = ((x >> 4) & 2) | (x & 1);
            const int col = (x >> 1) & 15;
            const std::uint64_t s = static_cast<std::uint64_t>(kS[box][row * 16 + col])
                                    << (28 - 4 * box);
            const auto p = static_cast<std::uint32_t>(permute(s, 32, kP));
            sp.t[box][x] = std::rotl(p, 1);
        }
    return sp;
}
constexpr SpTables kSp = makeSpTables();

// A subkey (48 bits, bit 1 most significant) in the two-word form read by the rounds, packed as
// (odd groups << 32) | even groups.
constexpr std::uint64_t cookSubkey(std::uint64_t k48)
{
    std::uint64_t cooked = 0;
    for (int i = 0; i < 48; ++i)
        if (k48 & bitMask(i + 1, 48)) {
            const int group = i / 6;
            const int shift = groupBitPosition(group, i % 6) + (group % 2 == 0 ? 32 : 0);
            cooked |= std::uint64_t{1} << shift;
        }
    return cooked;
}

struct KeyTables
{
    std::uint64_t pc1[16][16] = {}; // key nibble -> 56 bits C,D
    std::uint64_t pc2[8][128] = {}; // 7 bits of C (chunks 0..3) or D (4..7) -> cooked bits
};

constexpr KeyTables makeKeyTables()
{
    KeyTables kt;
    for (int nibble = 0; nibble < 16; ++nibble)
        for (std::uint64_t v = 0; v < 16; ++v)
            kt.pc1[nibble][v] = permute(v << (60 - 4 * nibble), 64, kPc1);
    for (int chunk = 0; chunk < 8; ++chunk)
        for (std::uint64_t v = 0; v < 128; ++v)
            kt.pc2[chunk][v] = cookSubkey(permute(v << (49 - 7 * chunk), 56, kPc2));
    return kt;
}
constexpr KeyTables kKeyTables = makeKeyTables();

// One step of the bit-group swaps: exchanges the bits of a selected by mask << n with the bits
// of b selected by mask. Each step undoes itself.
constexpr void swapBits(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t mask)
{
    const std::uint32_t t = ((a >> n) ^ b) & mask;
    b ^= t;
    a ^= t << n;
}

// IP on the block (l, r), leaving both halves rotated left by one.
constexpr void initialPermutation(std::uint32_t& l, std::uint32_t& r)
{
    swapBits(l, r, 4, 0x0f0f0f0f);
    swapBits(l, r, 16, 0x0000ffff);
    swapBits(r, l, 2, 0x33333333);
    swapBits(r, l, 8, 0x00ff00ff);
    r = std::rotl(r, 1);
    swapBits(l, r, 0, 0xaaaaaaaa);
    l = std::rotl(l, 1);
}

// The exact inverse of initialPermutation: rotated halves in, the block out.
constexpr void finalPermutation(std::uint32_t& l, std::uint32_t& r)
{
    l = std::rotr(l, 1);
    swapBits(l, r, 0, 0xaaaaaaaa);
    r = std::rotr(r, 1);
    swapBits(r, l, 8, 0x00ff00ff);
    swapBits(r, l, 2, 0x33333333);
    swapBits(l, r, 16, 0x0000ffff);
    swapBits(l, r, 4, 0x0f0f0f0f);
}

constexpr bool permutationsMatchTables()
{
    for (int n = 1; n <= 64; ++n) {
        const std::uint64_t in = bitMask(n, 64);
        auto l = static_cast<std::uint32_t>(in >> 32);
        auto r = static_cast<std::uint32_t>(in);
        initialPermutation(l, r);
        const std::uint64_t ip = permute(in, 64, kIp);
        if (l != std::rotl(static_cast<std::uint32_t>(ip >> 32), 1) ||
            r != std::rotl(static_cast<std::uint32_t>(ip), 1))
            return false;
        l = std::rotl(static_cast<std::uint32_t>(in >> 32), 1);
        r = std::rotl(static_cast<std::uint32_t>(in), 1);
        finalPermutation(l, r);
        if (((std::uint64_t{l} << 32) | r) != permute(in, 64, kIpInverse))
            return false;
    }
    return true;
}
static_assert(permutationsMatchTables(), "the bit-group swaps must be IP and its inverse");

using Subkeys = std::uint32_t[32]; // K1..K16, two words each

thread_local Subkeys tSubkeys;

void fillSubkeys(std::uint64_t key, Subkeys& out)
{
    std::uint64_t cd = 0;
    for (int nibble = 0; nibble < 16; ++nibble)
        cd |= kKeyTables.pc1[nibble][(key >> (60 - 4 * nibble)) & 15];
    auto c = static_cast<std::uint32_t>(cd >> 28);
    auto d = static_cast<std::uint32_t>(cd & 0x0fffffff);
    const auto& pc2 = kKeyTables.pc2;
    for (int n = 0; n < 16; ++n) {
        const int s = kShifts[n];
        c = ((c << s) | (c >> (28 - s))) & 0x0fffffff;
        d = ((d << s) | (d >> (28 - s))) & 0x0fffffff;
        const std::uint64_t k = pc2[0][c >> 21] | pc2[1][(c >> 14) & 127] | pc2[2][(c >> 7) & 127] |
                                pc2[3][c & 127] | pc2[4][d >> 21] | pc2[5][(d >> 14) & 127] |
                                pc2[6][(d >> 7) & 127] | pc2[7][d & 127];
        out[2 * n] = static_cast<std::uint32_t>(k >> 32);
        out[2 * n + 1] = static_cast<std::uint32_t>(k);
    }
}

inline std::uint32_t F(std::uint32_t r, const std::uint32_t* k)
{
    const auto& sp = kSp.t;
    std::uint32_t w = std::rotr(r, 4) ^ k[0];
    std::uint32_t f =
        sp[0][(w >> 24) & 63] | sp[2][(w >> 16) & 63] | sp[4][(w >> 8) & 63] | sp[6][w & 63];
    w = r ^ k[1];
    f |= sp[1][(w >> 24) & 63] | sp[3][(w >> 16) & 63] | sp[5][(w >> 8) & 63] | sp[7][w & 63];
    return f;
}

template <DesDirection direction> inline std::uint64_t crypt(std::uint64_t block, const Subkeys& ks)
{
    auto l = static_cast<std::uint32_t>(block >> 32);
    auto r = static_cast<std::uint32_t>(block);
    initialPermutation(l, r);
    // Each pair of rounds leaves L in l and R in r; no swapping between rounds.
    if constexpr (direction == DesDirection::Encipher) {
        for (int n = 0; n < 16; n += 2) {
            l ^= F(r, &ks[2 * n]);
            r ^= F(l, &ks[2 * n + 2]);
        }
    } else {
        for (int n = 15; n > 0; n -= 2) {
            l ^= F(r, &ks[2 * n]);
            r ^= F(l, &ks[2 * n - 2]);
        }
    }
    // The pre-output is R16 followed by L16.
    finalPermutation(r, l);
    return (std::uint64_t{r} << 32) | l;
}

// Two blocks through the rounds side by side: ECB blocks do not depend on each other, so the
// processor can overlap their table lookups.
template <DesDirection direction>
inline void cryptPair(std::uint64_t& a, std::uint64_t& b, const Subkeys& ks)
{
    auto la = static_cast<std::uint32_t>(a >> 32);
    auto ra = static_cast<std::uint32_t>(a);
    auto lb = static_cast<std::uint32_t>(b >> 32);
    auto rb = static_cast<std::uint32_t>(b);
    initialPermutation(la, ra);
    initialPermutation(lb, rb);
    if constexpr (direction == DesDirection::Encipher) {
        for (int n = 0; n < 16; n += 2) {
            la ^= F(ra, &ks[2 * n]);
            lb ^= F(rb, &ks[2 * n]);
            ra ^= F(la, &ks[2 * n + 2]);
            rb ^= F(lb, &ks[2 * n + 2]);
        }
    } else {
        for (int n = 15; n > 0; n -= 2) {
            la ^= F(ra, &ks[2 * n]);
            lb ^= F(rb, &ks[2 * n]);
            ra ^= F(la, &ks[2 * n - 2]);
            rb ^= F(lb, &ks[2 * n - 2]);
        }
    }
    finalPermutation(ra, la);
    finalPermutation(rb, lb);
    a = (std::uint64_t{ra} << 32) | la;
    b = (std::uint64_t{rb} << 32) | lb;
}

std::uint64_t loadBigEndian(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void storeBigEndian(std::uint64_t v, unsigned char* p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

std::uint64_t keyBytes(std::string_view key)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), 8));
    return loadBigEndian(bytes);
}

void checkLastByte(std::string_view line)
{
    // Deciphering drops every trailing zero byte, so such a line could not come back whole.
    if (!line.empty() && line.back() == '\0')
        throw TallyError("Error: the last char is NULL char.");
}

// Calls out(block) for every zero-padded block of the line, enciphered.
template <class Out> void encipherBlocks(std::string_view line, std::string_view key, Out&& out)
{
    checkLastByte(line);
    Subkeys& ks = tSubkeys;
    fillSubkeys(keyBytes(key), ks);
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t whole = line.size() / 8;
    const std::size_t total = (line.size() + 7) / 8;
    unsigned char last[8] = {};
    if (total > whole)
        std::memcpy(last, p + 8 * whole, line.size() % 8);
    const auto block = [&](std::size_t b) { return loadBigEndian(b < whole ? p + 8 * b : last); };
    std::size_t b = 0;
    for (; b + 2 <= total; b += 2) {
        std::uint64_t first = block(b);
        std::uint64_t second = block(b + 1);
        cryptPair<DesDirection::Encipher>(first, second, ks);
        out(first);
        out(second);
    }
    if (b < total)
        out(crypt<DesDirection::Encipher>(block(b), ks));
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct HexTables
{
    char pairs[256][2] = {};
    std::uint8_t value[256] = {}; // 0..15, or 0xFF for a character that is no hex digit
};

constexpr HexTables makeHexTables()
{
    HexTables t;
    for (int b = 0; b < 256; ++b) {
        t.pairs[b][0] = kHexDigits[b >> 4];
        t.pairs[b][1] = kHexDigits[b & 15];
        t.value[b] = 0xFF;
    }
    for (int d = 0; d < 10; ++d)
        t.value['0' + d] = static_cast<std::uint8_t>(d);
    for (int d = 0; d < 6; ++d) {
        t.value['A' + d] = static_cast<std::uint8_t>(10 + d);
        t.value['a' + d] = static_cast<std::uint8_t>(10 + d);
    }
    return t;
}
constexpr HexTables kHex = makeHexTables();

[[noreturn]] void throwNotHex()
{
    throw TallyError("Error: not a Hex String");
}

// Reads 2 * count hex digits into count bytes; any non-digit fails.
void parseHexBytes(const char* hex, std::size_t count, unsigned char* out)
{
    std::uint8_t bad = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t hi = kHex.value[static_cast<unsigned char>(hex[2 * i])];
        const std::uint8_t lo = kHex.value[static_cast<unsigned char>(hex[2 * i + 1])];
        bad |= hi | lo;
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    if (bad & 0xF0)
        throwNotHex();
}

void dropTrailingZeros(std::string& text)
{
    std::size_t size = text.size();
    while (size > 0 && text[size - 1] == '\0')
        --size;
    text.resize(size);
}

void decipherBlocksKeepingZeros(std::string& out, const unsigned char* cipher, std::size_t blocks,
                                std::string_view key)
{
    Subkeys& ks = tSubkeys;
    fillSubkeys(keyBytes(key), ks);
    out.resize(blocks * 8);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::size_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        std::uint64_t first = loadBigEndian(cipher + 8 * b);
        std::uint64_t second = loadBigEndian(cipher + 8 * b + 8);
        cryptPair<DesDirection::Decipher>(first, second, ks);
        storeBigEndian(first, dst + 8 * b);
        storeBigEndian(second, dst + 8 * b + 8);
    }
    if (b < blocks)
        storeBigEndian(crypt<DesDirection::Decipher>(loadBigEndian(cipher + 8 * b), ks),
                       dst + 8 * b);
}

void decipherBlocksInto(std::string& out, const unsigned char* cipher, std::size_t blocks,
                        std::string_view key)
{
    decipherBlocksKeepingZeros(out, cipher, blocks, key);
    dropTrailingZeros(out);
}

// The bytes of every pair of the hex text (an odd last character is not looked at).
const unsigned char* parsePairs(std::string_view hex)
{
    const std::size_t pairs = hex.size() / 2;
    thread_local std::string cipher;
    cipher.resize(pairs);
    parseHexBytes(hex.data(), pairs, reinterpret_cast<unsigned char*>(cipher.data()));
    return reinterpret_cast<const unsigned char*>(cipher.data());
}

} // namespace

std::uint64_t parseHexNumber(std::string_view text)
{
    std::uint64_t value = 0;
    for (const char ch : text) {
        const std::uint8_t digit = kHex.value[static_cast<unsigned char>(ch)];
        if (digit > 15)
            throwNotHex();
        value = value * 16 + digit;
    }
    return value;
}

void desKeySchedule(const DesBytes& key)
{
    fillSubkeys(loadBigEndian(key.data()), tSubkeys);
}

DesBytes desBlock(DesDirection direction, const DesBytes& input)
{
    const std::uint64_t in = loadBigEndian(input.data());
    const std::uint64_t out = direction == DesDirection::Encipher
                                  ? crypt<DesDirection::Encipher>(in, tSubkeys)
                                  : crypt<DesDirection::Decipher>(in, tSubkeys);
    DesBytes result;
    storeBigEndian(out, result.data());
    return result;
}

std::string encipherBytes(std::string_view line, std::string_view key)
{
    std::string result;
    result.reserve((line.size() + 7) / 8 * 8);
    encipherBlocks(line, key, [&](std::uint64_t block) {
        unsigned char bytes[8];
        storeBigEndian(block, bytes);
        result.append(reinterpret_cast<const char*>(bytes), 8);
    });
    return result;
}

std::string decipherBytes(std::string_view cipher, std::string_view key)
{
    std::string result;
    decipherBlocksInto(result, reinterpret_cast<const unsigned char*>(cipher.data()),
                       cipher.size() / 8, key);
    return result;
}

void appendEncipheredLine(std::string& out, std::string_view line, std::string_view key)
{
    checkLastByte(line);
    const std::size_t start = out.size();
    out.resize(start + (line.size() + 7) / 8 * 16);
    char* dst = out.data() + start;
    encipherBlocks(line, key, [&](std::uint64_t block) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            const char* pair = kHex.pairs[(block >> shift) & 0xFF];
            *dst++ = pair[0];
            *dst++ = pair[1];
        }
    });
}

std::string encipherLine(std::string_view line, std::string_view key)
{
    std::string hex;
    appendEncipheredLine(hex, line, key);
    return hex;
}

void decipherLineInto(std::string& out, std::string_view hex, std::string_view key)
{
    // Every pair is checked, also those of a tail too short for a block; an odd last digit is
    // not looked at.
    decipherBlocksInto(out, parsePairs(hex), hex.size() / 16, key);
}

std::size_t decipherLineStart(std::string& out, std::string_view hex, std::string_view key,
                              std::size_t blocks)
{
    const std::size_t whole = hex.size() / 16;
    decipherBlocksKeepingZeros(out, parsePairs(hex), std::min(blocks, whole), key);
    return whole;
}

std::string decipherLine(std::string_view hex, std::string_view key)
{
    std::string line;
    decipherLineInto(line, hex, key);
    return line;
}
