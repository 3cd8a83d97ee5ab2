// The survey file writer and its three readers (declared in FileOp.h).

#include "Des.h"
#include "Fields.h"
#include "FileIo.h"
#include "FileOp.h"
#include "TallyTable.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr std::string_view kFileMarker = "#0KxDireVoruvudFile";
constexpr int kHeaderLines = 10;
constexpr std::int32_t kDefaultColWidth = 65;
constexpr std::int32_t kDefaultRowHeight = 35;

// The "非预期的文件格式！" of the Open command, for a file that changed after its check.
constexpr std::string_view kUnexpectedFormat =
    "\xB7\xC7\xD4\xA4\xC6\xDA\xB5\xC4\xCE\xC4\xBC\xFE\xB8\xF1\xCA\xBD\xA3\xA1";

// Lines 1 and 2 are under the empty key so that the passwords can be read before the user
// gives one; everything else is under the modify password, or else the open password.
std::string_view DocumentKey(std::string_view openPassword, std::string_view modifyPassword)
{
    return modifyPassword.empty() ? openPassword : modifyPassword;
}

void AppendLine(std::string& out, std::string_view plain, std::string_view key)
{
    AppendEncipheredLine(out, plain, key);
    out += "\r\n";
}

std::string_view DecimalText(std::size_t value, char (&buffer)[24])
{
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// The readers take a line that is not hex text as an empty line.
void DecipherOrEmpty(std::string& text, std::string_view hex, std::string_view key)
{
    try {
        DecipherLineInto(text, hex, key);
    } catch (const Exception&) {
        text.clear();
    }
}

bool HasMarker(std::string_view text, int line)
{
    return text.size() >= 2 && text[0] == '#' && text[1] == '0' + line;
}

// The password of a deciphered line 1 or 2, if the line carries that line's marker.
std::optional<std::string> PasswordFromLine(std::string_view hex, int line)
{
    std::string text;
    DecipherOrEmpty(text, hex, "");
    if (!HasMarker(text, line))
        return std::nullopt;
    return text.substr(2);
}

std::string_view AfterMarker(std::string_view text)
{
    return text.size() >= 2 ? text.substr(2) : std::string_view();
}

// While line 1 or 2 of a file grows: false as soon as it can no longer pass, so that a huge
// foreign line is never read whole. A character that is not a hex digit fails once its pair is
// complete (an odd last character is never looked at); the first block gives the marker.
class PasswordLineCheck
{
public:
    explicit PasswordLineCheck(int line) : line_(line) {}

    bool operator()(std::string_view text)
    {
        for (; checked_ < text.size(); ++checked_) {
            const char ch = text[checked_];
            const bool hex =
                (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
            if (!hex && !badAt_)
                badAt_ = checked_;
        }
        if (badAt_ && (*badAt_ % 2 == 1 || text.size() > *badAt_ + 1))
            return false;
        if (!markerChecked_ && text.size() >= 16 && !badAt_) {
            markerChecked_ = true;
            if (!HasMarker(DecipherBytes(HexBlock(text), ""), line_))
                return false;
        }
        return true;
    }

private:
    static std::string HexBlock(std::string_view text)
    {
        std::string bytes(8, '\0');
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(ParseHexNumber(text.substr(2 * i, 2)));
        return bytes;
    }

    int line_;
    std::size_t checked_ = 0;
    std::optional<std::size_t> badAt_;
    bool markerChecked_ = false;
};

// True when the first field of a deciphered ballot line is the decimal text of number.
bool FirstFieldIs(std::string_view text, std::string_view number)
{
    std::optional<std::string_view> first;
    ForEachField(text, [&](std::string_view field) {
        if (!first)
            first = field;
    });
    return first && *first == number;
}

// The writer puts whole cipher blocks on every line, 16 hex digits each. Anything else was cut
// short: deciphering would quietly drop the broken block and hand on what stood before it (a
// ballot without its last choices), so the file check refuses such a line.
bool WholeBlocks(std::string_view hexLine)
{
    return hexLine.size() % 16 == 0;
}

// The file check of one ballot line, usually from its first block alone: the number stands
// at the start of the line. Answers as DecipherOrEmpty followed by FirstFieldIs would.
bool BallotLineNumberIs(std::string_view hex, std::string_view key, std::string_view number,
                        std::string& scratch)
{
    std::size_t blocks;
    try {
        blocks = DecipherLineStart(scratch, hex, key, 1);
    } catch (const Exception&) {
        return false; // not hex: an empty line
    }
    if (blocks == 0)
        return false;
    const auto separator = [](char ch) { return ch == '-' || ch == '\r' || ch == '\n'; };
    // A zero byte may be padding, which ends the text; that needs the whole line.
    if (scratch.find('\0') == std::string::npos) {
        std::size_t pos = 0;
        while (pos < scratch.size() && separator(scratch[pos]))
            ++pos;
        for (std::size_t digit = 0; pos < scratch.size(); ++pos, ++digit) {
            if (separator(scratch[pos]))
                return digit == number.size();
            if (digit == number.size() || scratch[pos] != number[digit])
                return false; // longer, or another character (a quote too) than the number
        }
    }
    DecipherOrEmpty(scratch, hex, key);
    return FirstFieldIs(scratch, number);
}

// How many parts a job of count lines is cut into: one per core, each of some size.
std::size_t PartCount(std::size_t count)
{
    constexpr std::size_t kMinPerPart = 512;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / kMinPerPart, 1, std::min<std::size_t>(cores, 8));
}

// Runs work(part, begin, end) for each part of [0, count): the first part on the calling
// thread, the others on threads of their own, and waits for all. Each thread enciphers with
// its own subkey buffer. The exception of the first failing part is passed on.
template <class Work> void InParts(std::size_t count, std::size_t parts, Work&& work)
{
    const auto bound = [&](std::size_t part) { return count * part / parts; };
    std::vector<std::exception_ptr> errors(parts);
    const auto run = [&](std::size_t part) {
        try {
            work(part, bound(part), bound(part + 1));
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    for (; started < parts; ++started) {
        try {
            threads.emplace_back(run, started);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the calling thread does the rest
        }
    }
    run(0);
    for (std::size_t part = started; part < parts; ++part)
        run(part);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

// The enciphered ballot lines of ballots [begin, end), numbered by position.
std::string BallotLines(const std::vector<std::string>& ballots, std::size_t begin, std::size_t end,
                        std::string_view key)
{
    std::size_t estimate = 0;
    for (std::size_t i = begin; i < end; ++i)
        estimate += (ballots[i].size() + 32) * 2;
    std::string out;
    out.reserve(estimate);
    std::string line;
    char buffer[24];
    for (std::size_t i = begin; i < end; ++i) {
        line = DecimalText(i + 1, buffer);
        bool first = true;
        ForEachField(ballots[i], [&](std::string_view field) {
            if (!std::exchange(first, false))
                line.append("-").append(field);
        });
        AppendLine(out, line, key);
    }
    return out;
}

// The table holds a cell for every candidate and option pair, so a names line of a few hundred
// kilobytes could ask for gigabytes. The program itself stores at most 200 candidates and 50
// options; names with "-" in them (possible in older files) come back as several, so these
// bounds leave a wide margin and still keep the table to about a million cells.
constexpr std::size_t kMostStoredCandidates = 2000;
constexpr std::size_t kMostStoredOptions = 500;

bool AtMostFields(std::string_view text, std::size_t limit)
{
    std::size_t count = 0;
    ForEachField(text, [&](std::string_view) { ++count; });
    return count <= limit;
}

} // namespace

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch != '\r' && ch != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string FormatSurveyFile(const TSurveyDocument& doc)
{
    const std::string_view key = DocumentKey(doc.OpenPassword, doc.ModifyPassword);
    std::string out;
    AppendLine(out, kFileMarker, key);
    AppendLine(out, "#1" + doc.OpenPassword, "");
    AppendLine(out, "#2" + doc.ModifyPassword, "");
    AppendLine(out, "#3" + std::to_string(doc.ColWidth), key);
    AppendLine(out, "#4" + std::to_string(doc.RowHeight), key);

    // The table's headings are what the user sees; the lists may hold a cancelled new survey.
    std::string names = "#5";
    if (const TallyTable* table = doc.Table) {
        for (int r = 1; r < table->RowCount(); ++r)
            names.append("-").append(table->Cell(0, r));
    } else {
        for (const std::string& name : doc.Candidates)
            names.append("-").append(name);
    }
    AppendLine(out, names, key);
    names = "#6";
    if (const TallyTable* table = doc.Table) {
        for (int c = 1; c < table->ColCount() - 1; ++c)
            names.append("-").append(table->Cell(c, 0));
    } else {
        for (const std::string& name : doc.Options)
            names.append("-").append(name);
    }
    AppendLine(out, names, key);
    AppendLine(out, "#7", key);
    AppendLine(out, "#8", key);
    AppendLine(out, "#9", key);

    const std::size_t parts = PartCount(doc.Ballots.size());
    std::vector<std::string> ballotLines(parts);
    InParts(doc.Ballots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        ballotLines[part] = BallotLines(doc.Ballots, begin, end, key);
    });
    std::size_t size = out.size();
    for (const std::string& lines : ballotLines)
        size += lines.size();
    out.reserve(size);
    for (std::string& lines : ballotLines) {
        out += lines;
        std::string().swap(lines);
    }
    return out;
}

void SaveSurveyFile(const TSurveyDocument& doc)
{
    WriteFileAtomically(doc.FileName, FormatSurveyFile(doc));
}

bool ReadPasswordHeader(std::string_view fileBytes, std::string& openPassword,
                        std::string& modifyPassword)
{
    const std::vector<std::string_view> lines = SplitLines(fileBytes);
    if (lines.size() < kHeaderLines)
        return false;
    std::optional<std::string> open = PasswordFromLine(lines[1], 1);
    std::optional<std::string> modify = PasswordFromLine(lines[2], 2);
    if (!open || !modify)
        return false;
    openPassword = std::move(*open);
    modifyPassword = std::move(*modify);
    return true;
}

bool ReadFilePasswords(const std::string& path, std::string& openPassword,
                       std::string& modifyPassword)
{
    LineReader reader(path);
    std::string line1;
    std::string line2;
    if (!reader.SkipLine())
        return false;
    if (reader.ReadLineWhile(line1, PasswordLineCheck(1)) != true)
        return false;
    if (reader.ReadLineWhile(line2, PasswordLineCheck(2)) != true)
        return false;
    for (int i = 3; i < kHeaderLines; ++i)
        if (!reader.SkipLine())
            return false;
    std::optional<std::string> open = PasswordFromLine(line1, 1);
    std::optional<std::string> modify = PasswordFromLine(line2, 2);
    if (!open || !modify)
        return false;
    openPassword = std::move(*open);
    modifyPassword = std::move(*modify);
    return true;
}

bool VerifySurveyFile(const std::string& path, const std::string& openPassword,
                      const std::string& modifyPassword)
{
    const std::string key(DocumentKey(openPassword, modifyPassword));
    LineReader reader(path);
    std::string line;
    std::string text;
    for (int i = 0; i < kHeaderLines; ++i) {
        if (i == 1 || i == 2) {
            if (!reader.SkipLine())
                return false;
            continue;
        }
        if (!reader.ReadLine(line) || !WholeBlocks(line))
            return false;
        DecipherOrEmpty(text, line, key);
        if (!HasMarker(text, i))
            return false;
        if ((i == 5 && !AtMostFields(AfterMarker(text), kMostStoredCandidates)) ||
            (i == 6 && !AtMostFields(AfterMarker(text), kMostStoredOptions)))
            return false;
    }
    char buffer[24];
    for (std::size_t number = 1; reader.ReadLine(line); ++number) {
        if (!WholeBlocks(line) || !BallotLineNumberIs(line, key, DecimalText(number, buffer), text))
            return false;
    }
    return true;
}

void LoadSurveyFile(const std::string& path, const std::string& openPassword,
                    const std::string& modifyPassword, TSurveyDocument& doc)
{
    // Copies first: the arguments may be fields of doc itself.
    std::string fileName = path;
    std::string open = openPassword;
    std::string modify = modifyPassword;
    const std::string key(DocumentKey(open, modify));

    // The whole file at once: its ballot lines are deciphered in parts, side by side.
    const std::string bytes = ReadWholeFile(fileName);
    const std::vector<std::string_view> lines = SplitLines(bytes);
    if (lines.size() < kHeaderLines)
        throw Exception(std::string(kUnexpectedFormat)); // shorter than when it was checked
    std::string text;
    DecipherLineInto(text, lines[3], key);
    const std::int32_t colWidth = TryStrToInt(AfterMarker(text)).value_or(kDefaultColWidth);
    DecipherLineInto(text, lines[4], key);
    const std::int32_t rowHeight = TryStrToInt(AfterMarker(text)).value_or(kDefaultRowHeight);
    DecipherLineInto(text, lines[5], key);
    std::vector<std::string> candidates = SplitFields(AfterMarker(text));
    DecipherLineInto(text, lines[6], key);
    std::vector<std::string> options = SplitFields(AfterMarker(text));

    std::vector<std::string> ballots(lines.size() - kHeaderLines);
    InParts(ballots.size(), PartCount(ballots.size()),
            [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    DecipherLineInto(ballots[i], lines[kHeaderLines + i], key);
            });

    doc.FileName = std::move(fileName);
    doc.OpenPassword = std::move(open);
    doc.ModifyPassword = std::move(modify);
    doc.ColWidth = colWidth;
    doc.RowHeight = rowHeight;
    doc.Candidates = std::move(candidates);
    doc.Options = std::move(options);
    doc.Ballots = std::move(ballots);
    doc.Modified = false;
    doc.TallyStale = true;
}
