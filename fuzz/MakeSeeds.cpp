// Writes the starting corpora of the fuzz targets: small valid and damaged inputs of each kind.
// Usage: fuzz_seeds OUTDIR  (one folder per target below OUTDIR).
#include "Charset.h"
#include "Des.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>; // file name, bytes

void WriteSeeds(const fs::path& dir, const Seeds& seeds)
{
    fs::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write seed " + (dir / name).string());
    }
}

std::string Gb(const char* utf8)
{
    return Utf8ToGb18030(utf8);
}

Seeds FieldSeeds()
{
    return {
        {"record", "5-2-0-4"},
        {"runs_and_ends", "-5--2-0-4-"},
        {"names", "#5-" + Gb("张三-李四-王五")},
        {"quotes", "x-'a\"-b'-y-\"c"},
        {"line_breaks", "a\r\nb\rc\nd"},
        {"numbers", "2147483647-2147483648--2147483648-+7-007"},
        {"blanks", " \t a b \r\n"},
    };
}

// Column count, row count, then cell texts ended by zero bytes.
Seeds CsvSeeds()
{
    const std::string z(1, '\0');
    return {
        {"tally", std::string("\x04\x03", 2) + Gb("统计表") + z + "A" + z + "B" + z + Gb("合计") +
                      z + "X" + z + "2" + z + z + "2" + z + "Y" + z + z + "1" + z + "1"},
        {"comma_quote_crlf",
         std::string("\x02\x02", 2) + "a,b" + z + "\"q\"" + z + "a\r\nb" + z + "\r" + z},
        {"empty", std::string("\x00\x00", 2)},
    };
}

// Key length byte, key, then hex text (or a line to encipher).
Seeds DecipherSeeds()
{
    return {
        {"empty_key_marker", std::string(1, '\0') + EncipherLine("#0KxDireVoruvudFile", "")},
        {"password_key",
         std::string(1, '\x03') + "abc" + EncipherLine("#6-" + Gb("优秀-称职"), "abc")},
        {"lower_case_odd", std::string(1, '\x08') + "12345678" + "0123456789abcdef0"},
        {"not_hex", std::string(1, '\x01') + "k" + "0G"},
        {"zero_at_end", std::string(1, '\0') + std::string("ab\0", 3)},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    try {
        WriteSeeds(out / "fuzz_fields", FieldSeeds());
        WriteSeeds(out / "fuzz_csv", CsvSeeds());
        WriteSeeds(out / "fuzz_decipher_line", DecipherSeeds());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
