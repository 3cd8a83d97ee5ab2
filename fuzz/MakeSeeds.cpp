// Writes the starting corpora of the fuzz targets: small valid and damaged inputs of each kind.
// Usage: fuzz_seeds OUTDIR  (one folder per target below OUTDIR).
#include "Charset.h"
#include "Counting.h"
#include "Des.h"
#include "FileIo.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>; // file name, bytes

void writeSeeds(const fs::path& dir, const Seeds& seeds)
{
    fs::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write seed " + (dir / name).string());
    }
}

std::string gb(const char* utf8)
{
    return utf8ToGb18030(utf8);
}

Seeds fieldSeeds()
{
    return {
        {"record", "5-2-0-4"},
        {"runs_and_ends", "-5--2-0-4-"},
        {"names", "#5-" + gb("张三-李四-王五")},
        {"quotes", "x-'a\"-b'-y-\"c"},
        {"line_breaks", "a\r\nb\rc\nd"},
        {"numbers", "2147483647-2147483648--2147483648-+7-007"},
        {"blanks", " \t a b \r\n"},
    };
}

// Column count, row count, then cell texts ended by zero bytes.
Seeds csvSeeds()
{
    const std::string z(1, '\0');
    return {
        {"tally", std::string("\x04\x03", 2) + gb("统计表") + z + "A" + z + "B" + z + gb("合计") +
                      z + "X" + z + "2" + z + z + "2" + z + "Y" + z + z + "1" + z + "1"},
        {"comma_quote_crlf",
         std::string("\x02\x02", 2) + "a,b" + z + "\"q\"" + z + "a\r\nb" + z + "\r" + z},
        {"empty", std::string("\x00\x00", 2)},
    };
}

// Key length byte, key, then hex text (or a line to encipher).
Seeds decipherSeeds()
{
    return {
        {"empty_key_marker", std::string(1, '\0') + encipherLine("#0KxDireVoruvudFile", "")},
        {"password_key",
         std::string(1, '\x03') + "abc" + encipherLine("#6-" + gb("优秀-称职"), "abc")},
        {"lower_case_odd", std::string(1, '\x08') + "12345678" + "0123456789abcdef0"},
        {"not_hex", std::string(1, '\x01') + "k" + "0G"},
        {"zero_at_end", std::string(1, '\0') + std::string("ab\0", 3)},
    };
}

using Lines = std::vector<std::string>;

Lines examplePlainLines(const std::string& open, const std::string& modify)
{
    return {"#0KxDireVoruvudFile",
            "#1" + open,
            "#2" + modify,
            "#365",
            "#435",
            gb("#5-张三-李四-王五"),
            gb("#6-优秀-称职-不称职"),
            "#7",
            "#8",
            "#9",
            "1-1-2-0",
            "2-3-1-1",
            "3-0-0-0"};
}

std::string join(const Lines& lines, const std::string& end)
{
    std::string out;
    for (const auto& line : lines)
        out += line + end;
    return out;
}

// A survey file as the writer makes it: lines 1 and 2 under the empty key, the rest under the
// modify password, or else the open password.
std::string surveyFile(const Lines& plain, const std::string& open, const std::string& modify)
{
    const std::string& key = modify.empty() ? open : modify;
    Lines hex;
    for (std::size_t i = 0; i < plain.size(); ++i)
        hex.push_back(encipherLine(plain[i], i == 1 || i == 2 ? std::string() : key));
    return join(hex, "\r\n") + "\r\n"; // the writer ends every line, the last too
}

// The example survey as the program's own writer saves it.
std::string writtenSurvey(const std::string& open, const std::string& modify)
{
    SurveyDocument doc;
    TallyTable table;
    doc.candidates = {gb("张三"), gb("李四"), gb("王五")};
    doc.options = {gb("优秀"), gb("称职"), gb("不称职")};
    resetDocument(doc);
    layOutTallyTable(table, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    doc.openPassword = open;
    doc.modifyPassword = modify;
    doc.ballots = {"1-1-2-0", "2-3-1-1", "3-0-0-0"};
    return formatSurveyFile(doc);
}

// Form byte 0: the file itself; form byte 1: plain lines for the target to encipher.
Seeds openSurveySeeds()
{
    const std::string file = "\x00";
    const std::string plain = "\x01";
    const std::string fixedEntry = "fz1"; // what the target types at the prompt
    Seeds seeds;
    for (const auto& [name, open, modify] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"no_passwords", "", ""},
             {"open_password", fixedEntry, ""},
             {"modify_password", "", fixedEntry},
             {"both_passwords", "other", fixedEntry},
             {"wrong_open_password", "other", ""}}) {
        const Lines lines = examplePlainLines(open, modify);
        seeds.emplace_back("file_" + name, file + writtenSurvey(open, modify));
        seeds.emplace_back("plain_" + name, plain + join(lines, "\n"));
    }
    const std::string good = writtenSurvey("", "");

    std::string flipped = good;
    flipped[good.find("\r\n", good.size() / 2) + 5] ^= 1;
    seeds.emplace_back("file_flipped_digit", file + flipped);
    seeds.emplace_back("file_cut_in_a_line", file + good.substr(0, good.size() - 9));
    std::string lfOnly = good;
    for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;)
        lfOnly.erase(at, 1);
    seeds.emplace_back("file_lf_only", file + lfOnly);
    std::string nine = good;
    for (int i = 0; i < 4; ++i)
        nine.erase(nine.rfind("\r\n", nine.size() - 3) + 2);
    seeds.emplace_back("file_nine_lines", file + nine);

    Lines damaged = examplePlainLines("", "");
    damaged[3] = "#3wide";
    damaged[5] = gb("#5-'张三-李四'-\"王五");
    damaged[11] = "2-x-1-1";
    damaged.push_back("4-1-2-3-4-5");
    seeds.emplace_back("plain_damaged", plain + join(damaged, "\n"));
    seeds.emplace_back("file_damaged", file + surveyFile(damaged, "", ""));
    return seeds;
}

// Candidate count byte, option count byte (each taken modulo its range), then the file.
Seeds ballotLineSeeds()
{
    const std::string threeByThree("\x02\x01", 2);
    return {
        {"good", threeByThree + "1-2-0\r\n3-0-1\r\n\r\n0-0-0\n"},
        {"too_few_fields", threeByThree + "1-2\n"},
        {"option_too_big", threeByThree + "1-2-4\n"},
        {"not_a_number", threeByThree + "1-x-0\r"},
        {"quotes_and_blanks", threeByThree + " 1-'2-0'\n2--1-1-\n"},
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
        writeSeeds(out / "fuzz_fields", fieldSeeds());
        writeSeeds(out / "fuzz_csv", csvSeeds());
        writeSeeds(out / "fuzz_decipher_line", decipherSeeds());
        writeSeeds(out / "fuzz_open_survey", openSurveySeeds());
        writeSeeds(out / "fuzz_ballot_lines", ballotLineSeeds());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
