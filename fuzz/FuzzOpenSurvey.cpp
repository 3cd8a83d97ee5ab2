// Arbitrary file contents through the Open command's steps: header check, password step with a
// fixed entry, file check, load, layout and count; a loaded survey is then saved and must open
// again. The first input byte chooses the form of the rest:
//   even: the rest is the file, byte for byte;
//   odd:  the rest is plain lines cut at LF, which are enciphered as the writer would (lines 1
//         and 2 under the empty key, the others under the key their passwords give) so that the
//         fuzzer reaches the readers' handling of names, metrics and ballots; bit 1 chooses LF
//         instead of CR LF line ends, bit 2 lower-case hex, bit 3 stretches the line whose number
//         the next byte gives (modulo the count) past the longest line a reader takes, by
//         repeating its hex text, and bit 4 leaves the last line break out (a cut file).
// What is checked: a survey that opens holds lines of at most the longest allowed, at most
// 2,000 candidates and 500 options, and can be saved (nothing in it ends in a zero byte); a
// survey refused as damaged is one that ends without a line break or holds such a zero byte.
// Memory is bounded by running with -rss_limit_mb=512 (scripts/fuzz).
#include "Counting.h"
#include "Des.h"
#include "Errors.h"
#include "FileIo.h"
#include "PasswordStep.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kEntry = "fz1";

class FixedAsker : public PasswordAsker
{
public:
    std::string askPassword() override { return std::string(kEntry); }
    bool askWhetherToEnterModifyPassword() override { return true; }
    void tell(const std::string&) override {}
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Files in memory where the system offers it: the target writes one or two per input.
const char* scratch()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::string tempPath(const char* stem)
{
    std::string path = std::string(scratch()) + "/tallyvox-fuzz-" + stem + "-" +
                       std::to_string(static_cast<long>(getpid())) + ".svy";
    return path;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    check(std::fclose(f) == 0);
}

std::string encipherPlainLines(std::string_view plain, bool lfOnly, bool lowerCase,
                               std::optional<std::uint8_t> stretch, bool cut)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= plain.size()) {
        const std::size_t end = plain.find('\n', start);
        std::string line(plain.substr(start, end == std::string_view::npos ? plain.size() - start
                                                                           : end - start));
        while (!line.empty() && line.back() == '\0')
            line.pop_back(); // cannot be enciphered
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const auto password = [&](std::size_t i, const char* marker) {
        return lines.size() > i && lines[i].rfind(marker, 0) == 0 ? lines[i].substr(2)
                                                                  : std::string();
    };
    const std::string open = password(1, "#1");
    const std::string modify = password(2, "#2");
    const std::string& key = modify.empty() ? open : modify;

    std::string file;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string hex = encipherLine(lines[i], i == 1 || i == 2 ? std::string() : key);
        if (lowerCase)
            for (char& ch : hex)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (stretch && i == *stretch % lines.size() && !hex.empty()) {
            const std::string block = hex;
            while (hex.size() <= kLongestLine)
                hex += block;
        }
        file += hex;
        if (!cut || i + 1 < lines.size())
            file += lfOnly ? "\n" : "\r\n";
    }
    return file;
}

// The Open command's steps on the file at path; answers whether the survey was loaded.
bool openLikeTheWindow(const std::string& path, SurveyDocument& doc, TallyTable& table)
{
    const std::optional<Passwords> stored = readFilePasswords(path);
    if (!stored)
        return false;
    FixedAsker asker;
    const PasswordStepResult step = runPasswordStep(stored->open, stored->modify, asker);
    if (!step.goOn)
        return false;
    try {
        if (!verifySurveyFile(path, *stored))
            return false;
        doc.canModify = step.modifyRights;
        loadSurveyFile(path, *stored, doc);
    } catch (const DamagedSurveyError& e) {
        // "Cut" only for a file that ends without a line break; otherwise a name or ballot ends
        // in a zero byte (a cut file may show that first).
        const std::string bytes = readWholeFile(path);
        const bool cut = bytes.back() != '\r' && bytes.back() != '\n';
        check(cut || std::string_view(e.what()) != kCutFileMessage);
        return false;
    }
    check(!doc.modified && doc.tallyStale && doc.fileName == path);
    check(doc.candidates.size() <= 2000 && doc.options.size() <= 500);
    for (const std::string& ballot : doc.ballots)
        check(ballot.size() <= kLongestLine / 2);
    layOutTallyTable(table, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    try {
        countBallots(doc, table);
    } catch (const ConvertError&) {
        // A damaged choice: the window shows the message and goes on with what was counted.
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = tempPath("open");
    static const std::string copy = tempPath("copy");
    static const struct Cleanup
    {
        ~Cleanup()
        {
            std::remove(path.c_str());
            std::remove(copy.c_str());
        }
    } cleanup;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        std::optional<std::uint8_t> stretch;
        std::string_view plain = rest;
        if ((data[0] & 8) && !plain.empty()) {
            stretch = static_cast<std::uint8_t>(plain[0]);
            plain.remove_prefix(1);
        }
        writeFile(path, encipherPlainLines(plain, data[0] & 2, data[0] & 4, stretch, data[0] & 16));
    } else {
        writeFile(path, rest);
    }

    TallyTable table;
    table.setCell(0, 0, std::string(kCornerText));
    SurveyDocument doc;
    if (!openLikeTheWindow(path, doc, table))
        return 0;

    // What was loaded can be saved, and the saved file opens again with the same ballots.
    doc.fileName = copy;
    // A survey that opens can be saved: whatever would end a line in a zero byte was refused.
    saveSurveyFile(doc);
    TallyTable table2;
    SurveyDocument again;
    // The same passwords are stored, so the same entry opens the copy.
    check(openLikeTheWindow(copy, again, table2));
    check(again.ballots.size() == doc.ballots.size());
    check(again.colWidth == doc.colWidth && again.rowHeight == doc.rowHeight);
    return 0;
}
