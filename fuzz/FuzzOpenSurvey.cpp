// Arbitrary file contents through the Open command's steps: header check, password step with a
// fixed entry, file check, load, layout and count; a loaded survey is then saved and must open
// again. The first input byte chooses the form of the rest:
//   even: the rest is the file, byte for byte;
//   odd:  the rest is plain lines cut at LF, which are enciphered as the writer would (lines 1
//         and 2 under the empty key, the others under the key their passwords give) so that the
//         fuzzer reaches the readers' handling of names, metrics and ballots; bit 1 chooses LF
//         instead of CR LF line ends, bit 2 lower-case hex.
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

std::string encipherPlainLines(std::string_view plain, bool lfOnly, bool lowerCase)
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
        file += hex;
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
    if (!verifySurveyFile(path, *stored))
        return false;
    doc.canModify = step.modifyRights;
    loadSurveyFile(path, *stored, doc);
    check(!doc.modified && doc.tallyStale && doc.fileName == path);
    check(doc.openPassword == open && doc.modifyPassword == modify);
    layOutTallyTable(table, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    try {
        countBallots(doc);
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
    if (data[0] & 1)
        writeFile(path, encipherPlainLines(rest, data[0] & 2, data[0] & 4));
    else
        writeFile(path, rest);

    TallyTable table;
    table.setCell(0, 0, std::string(kCornerText));
    SurveyDocument doc;
    doc.table = &table;
    if (!openLikeTheWindow(path, doc, table))
        return 0;

    // What was loaded can be saved, and the saved file opens again with the same ballots.
    doc.fileName = copy;
    try {
        saveSurveyFile(doc);
    } catch (const FileError&) {
        std::abort();
    } catch (const TallyError& e) {
        // A name or choice that ends in a zero byte cannot be enciphered as a line's end.
        check(std::string_view(e.what()) == "Error: the last char is NULL char.");
        return 0;
    }
    TallyTable table2;
    SurveyDocument again;
    again.table = &table2;
    // The same passwords are stored, so the same entry opens the copy.
    check(openLikeTheWindow(copy, again, table2));
    check(again.ballots.size() == doc.ballots.size());
    check(again.colWidth == doc.colWidth && again.rowHeight == doc.rowHeight);
    return 0;
}
