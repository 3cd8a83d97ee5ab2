// The line cipher beside OpenSSL's DES-ECB on the same lines: 600 bytes each, a fresh key
// schedule for every line, hex text included, both directions.

#include "Des.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <openssl/des.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 600 is a multiple of 8, so each line fills 75 DES blocks exactly and its hex text is 1200
// characters.
constexpr std::size_t kLineBytes = 600;
constexpr int kLineCount = 64;

struct Data
{
    std::vector<std::string> lines;
    std::vector<std::string> hex;
    std::vector<std::string> keys;
};

// Built once on first use; the fixed seed 42 makes every run measure the same lines and keys. Each
// line is its number followed by "-n" pieces with n from 0 to 50, cut to 600 bytes, and a dash
// left last is turned into 1. The hex text comes from the line cipher, so the OpenSSL checks below
// compare against it.
const Data& theData()
{
    static const Data data = [] {
        Data d;
        std::mt19937 random(42);
        for (int i = 0; i < kLineCount; ++i) {
            std::string line = std::to_string(i + 1);
            while (line.size() < kLineBytes)
                line += "-" + std::to_string(random() % 51);
            line.resize(kLineBytes);
            if (line.back() == '-')
                line.back() = '1';
            d.keys.push_back("pw" + std::to_string(random() % 1000000));
            d.hex.push_back(encipherLine(line, d.keys.back()));
            d.lines.push_back(std::move(line));
        }
        return d;
    }();
    return data;
}

// The OpenSSL side: same padding, key rule and hex text as the line cipher.
constexpr char kDigits[] = "0123456789ABCDEF";

// Only the first 8 bytes of the key count and a shorter key is padded with zero bytes; the keys
// here, "pw" and up to six digits, are 3 to 8 bytes long.
void openSslKey(const std::string& key, DES_key_schedule& schedule)
{
    DES_cblock bytes = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), 8));
    DES_set_key_unchecked(&bytes, &schedule); // passwords carry no parity bits
}

// The line is padded with zero bytes to a whole number of 8-byte blocks, each block is enciphered
// alone, and each output byte becomes two upper-case hex digits, high half first: 600 bytes give
// 75 blocks and 1200 characters, 601 bytes would give 76.
std::string openSslEncipherLine(const std::string& line, const std::string& key)
{
    DES_key_schedule schedule;
    openSslKey(key, schedule);
    const std::size_t blocks = (line.size() + 7) / 8;
    std::string padded = line;
    padded.resize(blocks * 8, '\0');
    std::string hex(blocks * 16, '0');
    for (std::size_t b = 0; b < blocks; ++b) {
        DES_cblock out;
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(padded.data() + 8 * b), &out, &schedule,
                        DES_ENCRYPT);
        for (int i = 0; i < 8; ++i) {
            hex[16 * b + 2 * i] = kDigits[out[i] >> 4];
            hex[16 * b + 2 * i + 1] = kDigits[out[i] & 15];
        }
    }
    return hex;
}

// A digit table, as fast a hex reader as the line cipher's own.
const signed char* hexTable()
{
    // 256 entries, one per byte value: -1 for anything not a hex digit, with both upper and lower
    // case accepted.
    static const auto table = [] {
        std::array<signed char, 256> t;
        t.fill(-1);
        for (int d = 0; d < 10; ++d)
            t['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d)
            t['A' + d] = t['a' + d] = static_cast<signed char>(10 + d);
        return t;
    }();
    return table.data();
}

std::string openSslDecipherLine(const std::string& hex, const std::string& key)
{
    DES_key_schedule schedule;
    openSslKey(key, schedule);
    const signed char* digit = hexTable();
    std::string bytes(hex.size() / 2, '\0');
    // The digits are ORed into bad, so a single -1 makes it negative; the one check after the loop
    // replaces a test per character.
    int bad = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = digit[static_cast<unsigned char>(hex[2 * i])];
        const int lo = digit[static_cast<unsigned char>(hex[2 * i + 1])];
        bad |= hi | lo;
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    if (bad < 0)
        throw std::runtime_error("not hex");
    // Bytes past the last whole block are dropped, and after deciphering the trailing zero bytes
    // of the padding are stripped.
    const std::size_t blocks = bytes.size() / 8;
    std::string line(blocks * 8, '\0');
    for (std::size_t b = 0; b < blocks; ++b)
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(bytes.data() + 8 * b),
                        reinterpret_cast<DES_cblock*>(line.data() + 8 * b), &schedule, DES_DECRYPT);
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    return line;
}

// Cycles through the 64 lines in turn; DoNotOptimize keeps the result from being discarded, and
// 600 plain bytes are counted per iteration in both directions so the figures compare.
template <class Cipher> void runEncipher(benchmark::State& state, Cipher cipher)
{
    const Data& d = theData();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string hex = cipher(d.lines[i], d.keys[i]);
        benchmark::DoNotOptimize(hex);
        i = (i + 1) % kLineCount;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kLineBytes);
}

template <class Cipher> void runDecipher(benchmark::State& state, Cipher cipher)
{
    const Data& d = theData();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string line = cipher(d.hex[i], d.keys[i]);
        benchmark::DoNotOptimize(line);
        i = (i + 1) % kLineCount;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kLineBytes);
}

void BM_EncipherLine(benchmark::State& state)
{
    runEncipher(state,
                [](const std::string& l, const std::string& k) { return encipherLine(l, k); });
}

void BM_EncipherLine_OpenSSL(benchmark::State& state)
{
    // Both sides must write the same text, or the comparison means nothing.
    const Data& d = theData();
    // Only the first line is compared; on a mismatch the benchmark is reported as an error.
    if (openSslEncipherLine(d.lines[0], d.keys[0]) != d.hex[0])
        state.SkipWithError("OpenSSL and the line cipher disagree");
    runEncipher(state, openSslEncipherLine);
}

void BM_DecipherLine(benchmark::State& state)
{
    runDecipher(state,
                [](const std::string& h, const std::string& k) { return decipherLine(h, k); });
}

void BM_DecipherLine_OpenSSL(benchmark::State& state)
{
    const Data& d = theData();
    if (openSslDecipherLine(d.hex[0], d.keys[0]) != d.lines[0])
        state.SkipWithError("OpenSSL and the line cipher disagree");
    runDecipher(state, openSslDecipherLine);
}

} // namespace

BENCHMARK(BM_EncipherLine);
BENCHMARK(BM_EncipherLine_OpenSSL);
BENCHMARK(BM_DecipherLine);
BENCHMARK(BM_DecipherLine_OpenSSL);
