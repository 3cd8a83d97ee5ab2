// The survey file writer and its three readers.

#include "SurveyFile.h"

#include "Des.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// Lines 1 and 2 are under the empty key so that the passwords can be read before the user
// gives one; everything else is under the modify password, or else the open password.
std::string_view documentKey(std::string_view openPassword, std::string_view modifyPassword)
{
    return modifyPassword.empty() ? openPassword : modifyPassword;
}

namespace {

constexpr std::string_view kFileMarker = "#0KxDireVoruvudFile";
constexpr int kHeaderLines = 10;

void appendLine(std::string& out, std::string_view plain, std::string_view key)
{
    appendEncipheredLine(out, plain, key);
    out += "\r\n";
}

std::string_view decimalText(std::size_t value, char (&buffer)[24])
{
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// The readers take a line that is not hex text as an empty line.
void decipherOrEmpty(std::string& text, std::string_view hex, std::string_view key)
{
    try {
        decipherLineInto(text, hex, key);
    } catch (const TallyError&) {
        text.clear();
    }
}

bool hasMarker(std::string_view text, int line)
{
    return text.size() >= 2 && text[0] == '#' && text[1] == '0' + line;
}

// The password of a deciphered line 1 or 2, if the line carries that line's marker.
std::optional<std::string> passwordFromLine(std::string_view hex, int line)
{
    std::string text;
    decipherOrEmpty(text, hex, "");
    if (!hasMarker(text, line))
        return std::nullopt;
    return text.substr(2);
}

std::string_view afterMarker(std::string_view text)
{
    return text.size() >= 2 ? text.substr(2) : std::string_view();
}

// The 8 cipher bytes of the 16 hex digits at the start of text.
std::string hexBlock(std::string_view text)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(parseHexNumber(text.substr(2 * i, 2)));
    return bytes;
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
            if (!hasMarker(decipherBytes(hexBlock(text), ""), line_))
                return false;
        }
        return true;
    }

private:
    int line_;
    std::size_t checked_ = 0;
    std::optional<std::size_t> badAt_;
    bool markerChecked_ = false;
};

// True when the first field of a deciphered ballot line is the decimal text of number.
bool firstFieldIs(std::string_view text, std::string_view number)
{
    std::optional<std::string_view> first;
    forEachField(text, [&](std::string_view field) {
        if (!first)
            first = field;
    });
    return first && *first == number;
}

// The writer puts whole cipher blocks on every line, 16 hex digits each. Anything else was cut
// short: deciphering would quietly drop the broken block and hand on what stood before it (a
// ballot without its last choices), so the file check refuses such a line.
bool wholeBlocks(std::string_view hexLine)
{
    return hexLine.size() % 16 == 0;
}

// The file check of one ballot line, usually from its first block alone: the number stands
// at the start of the line. Answers as decipherOrEmpty followed by firstFieldIs would.
bool ballotLineNumberIs(std::string_view hex, std::string_view key, std::string_view number,
                        std::string& scratch)
{
    std::size_t blocks;
    try {
        blocks = decipherLineStart(scratch, hex, key, 1);
    } catch (const TallyError&) {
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
    decipherOrEmpty(scratch, hex, key);
    return firstFieldIs(scratch, number);
}

// How many parts a job of count lines is cut into: one per core, each of some size.
std::size_t partCount(std::size_t count)
{
    constexpr std::size_t kMinPerPart = 512;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / kMinPerPart, 1, std::min<std::size_t>(cores, 8));
}

// Runs work(part, begin, end) for each part of [0, count): the first part on the calling
// thread, the others on threads of their own, and waits for all. Each thread enciphers with
// its own subkey buffer. The exception of the first failing part is passed on.
template <class Work> void inParts(std::size_t count, std::size_t parts, Work&& work)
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
std::string formatBallotLines(const std::vector<std::string>& ballots, std::size_t begin,
                              std::size_t end, std::string_view key)
{
    std::size_t estimate = 0;
    for (std::size_t i = begin; i < end; ++i)
        estimate += (ballots[i].size() + 32) * 2;
    std::string out;
    out.reserve(estimate);
    std::string line;
    char buffer[24];
    for (std::size_t i = begin; i < end; ++i) {
        line = decimalText(i + 1, buffer);
        bool first = true;
        forEachField(ballots[i], [&](std::string_view field) {
            if (!std::exchange(first, false))
                line.append("-").append(field);
        });
        appendLine(out, line, key);
    }
    return out;
}

// The table holds a cell for every candidate and option pair, so a names line of a few hundred
// kilobytes could ask for gigabytes. The program itself stores at most 200 candidates and 50
// options; names with "-" in them (possible in older files) come back as several, so these
// bounds leave a wide margin and still keep the table to about a million cells.
constexpr std::size_t kMostStoredCandidates = 2000;
constexpr std::size_t kMostStoredOptions = 500;

bool atMostFields(std::string_view text, std::size_t limit)
{
    std::size_t count = 0;
    forEachField(text, [&](std::string_view) { ++count; });
    return count <= limit;
}

// True when the last field of text (beyond the first `keep` fields) ends in a zero byte. The
// writer puts that field at the end of its line, where a zero byte cannot be stored: deciphering
// takes trailing zero bytes for padding. Names lines keep no field (text after the marker),
// ballot lines one (the number, which the writer puts back itself).
bool lastFieldEndsInZero(std::string_view text, std::size_t keep)
{
    std::string_view last;
    std::size_t count = 0;
    forEachField(text, [&](std::string_view field) {
        last = field;
        ++count;
    });
    return count > keep && last.back() == '\0';
}

// lastFieldEndsInZero for an enciphered ballot line of whole blocks, mostly from its last block:
// the last field can end in a zero byte only when the text ends in separators after it.
bool ballotLineEndsInZero(std::string_view hex, std::string_view key, std::string& scratch)
{
    if (hex.empty())
        return false;
    const std::string tail = decipherBytes(hexBlock(hex.substr(hex.size() - 16)), key);
    if (!tail.empty() && tail.back() != '-' && tail.back() != '\r' && tail.back() != '\n')
        return false;
    decipherOrEmpty(scratch, hex, key);
    return lastFieldEndsInZero(scratch, 1);
}

std::string zeroEndMessage(std::string_view what)
{
    // 文件中的 … 以零字节结尾，这样的文档无法保存，因此不能打开。
    constexpr std::string_view kBefore = "\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4";
    constexpr std::string_view kAfter =
        "\xD2\xD4\xC1\xE3\xD7\xD6\xBD\xDA\xBD\xE1\xCE\xB2\xA3\xAC\xD5\xE2\xD1\xF9"
        "\xB5\xC4\xCE\xC4\xB5\xB5\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6\xA3\xAC\xD2\xF2"
        "\xB4\xCB\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xA1\xA3";
    return std::string(kBefore).append(what).append(kAfter);
}

[[noreturn]] void throwZeroEndedNames(int line)
{
    // 候选人名称 (line 5) or 选项名称 (line 6)
    throw DamagedSurveyError(zeroEndMessage(line == 5 ? "\xBA\xF2\xD1\xA1\xC8\xCB\xC3\xFB\xB3\xC6"
                                                      : "\xD1\xA1\xCF\xEE\xC3\xFB\xB3\xC6"));
}

[[noreturn]] void throwZeroEndedBallot(std::size_t number)
{
    // 第 N 张选票
    throw DamagedSurveyError(
        zeroEndMessage("\xB5\xDA " + std::to_string(number) + " \xD5\xC5\xD1\xA1\xC6\xB1"));
}

[[noreturn]] void throwCut()
{
    throw DamagedSurveyError(std::string(kCutFileMessage));
}

} // namespace

std::string formatSurveyFile(const SurveyDocument& doc)
{
    const std::string_view key = documentKey(doc.openPassword, doc.modifyPassword);
    std::string out;
    appendLine(out, kFileMarker, key);
    appendLine(out, "#1" + doc.openPassword, "");
    appendLine(out, "#2" + doc.modifyPassword, "");
    appendLine(out, "#3" + std::to_string(doc.colWidth), key);
    appendLine(out, "#4" + std::to_string(doc.rowHeight), key);

    std::string names = "#5";
    for (const std::string& name : doc.candidates)
        names.append("-").append(name);
    appendLine(out, names, key);
    names = "#6";
    for (const std::string& name : doc.options)
        names.append("-").append(name);
    appendLine(out, names, key);
    appendLine(out, "#7", key);
    appendLine(out, "#8", key);
    appendLine(out, "#9", key);

    const std::size_t parts = partCount(doc.ballots.size());
    std::vector<std::string> ballotLines(parts);
    inParts(doc.ballots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        ballotLines[part] = formatBallotLines(doc.ballots, begin, end, key);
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

void saveSurveyFile(const SurveyDocument& doc)
{
    writeFileAtomically(doc.fileName, formatSurveyFile(doc));
}

std::optional<Passwords> readPasswordHeader(std::string_view fileBytes)
{
    const std::vector<std::string_view> lines = splitLines(fileBytes);
    if (lines.size() < kHeaderLines)
        return std::nullopt;
    std::optional<std::string> open = passwordFromLine(lines[1], 1);
    std::optional<std::string> modify = passwordFromLine(lines[2], 2);
    if (!open || !modify)
        return std::nullopt;
    return Passwords{std::move(*open), std::move(*modify)};
}

std::optional<Passwords> readFilePasswords(const std::string& path)
{
    LineReader reader(path);
    std::string line1;
    std::string line2;
    if (!reader.skipLine())
        return std::nullopt;
    if (reader.readLineWhile(line1, PasswordLineCheck(1)) != true)
        return std::nullopt;
    if (reader.readLineWhile(line2, PasswordLineCheck(2)) != true)
        return std::nullopt;
    for (int i = 3; i < kHeaderLines; ++i)
        if (!reader.skipLine())
            return std::nullopt;
    std::optional<std::string> open = passwordFromLine(line1, 1);
    std::optional<std::string> modify = passwordFromLine(line2, 2);
    if (!open || !modify)
        return std::nullopt;
    return Passwords{std::move(*open), std::move(*modify)};
}

bool verifySurveyFile(const std::string& path, const Passwords& passwords)
{
    const std::string key(documentKey(passwords.open, passwords.modify));
    LineReader reader(path);
    std::string line;
    std::string text;
    for (int i = 0; i < kHeaderLines; ++i) {
        if (i == 1 || i == 2) {
            if (!reader.skipLine())
                return false;
            continue;
        }
        if (!reader.readLine(line) || !wholeBlocks(line))
            return false;
        decipherOrEmpty(text, line, key);
        if (!hasMarker(text, i))
            return false;
        if ((i == 5 && !atMostFields(afterMarker(text), kMostStoredCandidates)) ||
            (i == 6 && !atMostFields(afterMarker(text), kMostStoredOptions)))
            return false;
        if ((i == 5 || i == 6) && lastFieldEndsInZero(afterMarker(text), 0))
            throwZeroEndedNames(i);
    }
    char buffer[24];
    for (std::size_t number = 1; reader.readLine(line); ++number) {
        // Checked first: a line cut at a block boundary would pass what follows.
        if (!reader.lastLineEnded())
            throwCut();
        if (!wholeBlocks(line) || !ballotLineNumberIs(line, key, decimalText(number, buffer), text))
            return false;
        if (ballotLineEndsInZero(line, key, text))
            throwZeroEndedBallot(number);
    }
    if (reader.tooLong())
        return false;
    if (!reader.lastLineEnded())
        throwCut(); // the last header line
    return true;
}

void loadSurveyFile(const std::string& path, const Passwords& passwords, SurveyDocument& doc)
{
    // Copies first: the arguments may be fields of doc itself.
    std::string fileName = path;
    std::string open = passwords.open;
    std::string modify = passwords.modify;
    const std::string key(documentKey(open, modify));

    // The whole file at once: its ballot lines are deciphered in parts, side by side. Its
    // status is taken first, so that a write while it is read shows later as a change.
    std::optional<FileStamp> stamp = statusStamp(fileName);
    const std::string bytes = readWholeFile(fileName);
    const std::vector<std::string_view> lines = splitLines(bytes);
    if (lines.size() < kHeaderLines)
        throw TallyError(std::string(kUnexpectedFormatMessage)); // shorter than when it was checked
    if (bytes.back() != '\r' && bytes.back() != '\n')
        throwCut();
    std::string text;
    decipherLineInto(text, lines[3], key);
    const std::int32_t colWidth = tryStrToInt(afterMarker(text)).value_or(kDefaultColWidth);
    decipherLineInto(text, lines[4], key);
    const std::int32_t rowHeight = tryStrToInt(afterMarker(text)).value_or(kDefaultRowHeight);
    decipherLineInto(text, lines[5], key);
    if (lastFieldEndsInZero(afterMarker(text), 0))
        throwZeroEndedNames(5);
    std::vector<std::string> candidates = splitFields(afterMarker(text));
    decipherLineInto(text, lines[6], key);
    if (lastFieldEndsInZero(afterMarker(text), 0))
        throwZeroEndedNames(6);
    std::vector<std::string> options = splitFields(afterMarker(text));

    std::vector<std::string> ballots(lines.size() - kHeaderLines);
    inParts(ballots.size(), partCount(ballots.size()),
            [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    decipherLineInto(ballots[i], lines[kHeaderLines + i], key);
            });
    for (std::size_t i = 0; i < ballots.size(); ++i)
        if (lastFieldEndsInZero(ballots[i], 1))
            throwZeroEndedBallot(i + 1);

    doc.fileName = std::move(fileName);
    doc.openPassword = std::move(open);
    doc.modifyPassword = std::move(modify);
    doc.colWidth = colWidth;
    doc.rowHeight = rowHeight;
    doc.candidates = std::move(candidates);
    doc.options = std::move(options);
    const std::size_t ballotCount = ballots.size();
    doc.ballots = std::move(ballots);
    doc.ledger = {}; // kept beside the file: read by whoever needs it
    doc.modified = false;
    doc.tallyStale = true;
    if (stamp) {
        stamp->hash = hashBytes(bytes);
        doc.base = FileBase{doc.fileName, *stamp, ballotCount};
    } else {
        doc.base.reset();
    }
}
