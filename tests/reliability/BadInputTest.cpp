// The files a user may pick by mistake or find damaged, and the file systems a save may meet.
// For each: what the Open command's readers answer (and so what the user is told), and that
// nothing is lost: the file on disk and the document already open stay exactly as they were.
#include "Charset.h"
#include "Counting.h"
#include "Des.h"
#include "DurableWrite.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"
#include "Hostile.h"
#include "NameRules.h"
#include "PasswordStep.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string gb(const char* utf8)
{
    return utf8ToGb18030(utf8);
}

const std::string kNotSurvey = gb("非预期的文件格式！");

// A survey with its own table, as the main window holds one.
struct Survey
{
    TallyTable table;
    SurveyDocument doc;

    Survey() = default;
    Survey(const Lines& candidates, const Lines& options, const Lines& ballots)
    {
        doc.candidates = candidates;
        doc.options = options;
        resetDocument(doc);
        layOutTallyTable(table, candidates, options, doc.colWidth, doc.rowHeight);
        doc.ballots = ballots;
    }
    Survey(const Survey&) = delete;
};

void makeExample(Survey& s)
{
    // Six candidates make each ballot line two cipher blocks long.
    s.doc.candidates = {gb("张三"), gb("李四"), gb("王五"), gb("赵六"), gb("钱七"), gb("孙八")};
    s.doc.options = {gb("优秀"), gb("称职"), gb("不称职")};
    resetDocument(s.doc);
    layOutTallyTable(s.table, s.doc.candidates, s.doc.options, 65, 35);
    s.doc.ballots = {"1-1-2-0-3-1-2", "2-3-1-1-0-0-2", "3-2-2-2-1-1-1"};
}

// Everything of a document that a user could lose, its table included, as one comparable value.
std::string snapshot(const Survey& survey)
{
    const SurveyDocument& doc = survey.doc;
    std::string s = std::to_string(doc.canModify) + std::to_string(doc.modified) +
                    std::to_string(doc.tallyStale) + "|" + doc.fileName + "|" + doc.openPassword +
                    "|" + doc.modifyPassword + "|" + std::to_string(doc.colWidth) + "x" +
                    std::to_string(doc.rowHeight);
    for (const auto* list : {&doc.ballots, &doc.candidates, &doc.options}) {
        s += "|";
        for (const auto& entry : *list)
            s += entry + ";";
    }
    for (int r = 0; r < survey.table.rowCount(); ++r)
        for (int c = 0; c < survey.table.colCount(); ++c)
            s += "," + survey.table.cell(c, r);
    return s;
}

class ScriptedAsker : public PasswordAsker
{
public:
    explicit ScriptedAsker(std::string entry) : entry_(std::move(entry)) {}
    std::string askPassword() override { return entry_; }
    bool askWhetherToEnterModifyPassword() override { return !entry_.empty(); }
    void tell(const std::string& message) override { told += message; }
    std::string told;

private:
    std::string entry_;
};

// The Open command after its file dialog: header check, password step, file check, then the
// document is read and counted. Answers what the user is told (empty when nothing). A refusal
// leaves doc alone; the file error and the conversion error reach the user as their messages.
std::string openLikeTheWindow(const std::string& path, Survey& s, const std::string& entry = {})
{
    try {
        const std::optional<Passwords> stored = readFilePasswords(path);
        if (!stored)
            return kNotSurvey;
        ScriptedAsker asker(entry);
        const PasswordStepResult step = runPasswordStep(stored->open, stored->modify, asker);
        if (!step.goOn)
            return asker.told;
        if (!verifySurveyFile(path, *stored))
            return asker.told + kNotSurvey;
        s.doc.canModify = step.modifyRights;
        loadSurveyFile(path, *stored, s.doc);
        layOutTallyTable(s.table, s.doc.candidates, s.doc.options, s.doc.colWidth, s.doc.rowHeight);
        countBallots(s.doc, s.table);
        return asker.told;
    } catch (const TallyError& e) {
        return e.what();
    }
}

// The document the user has open when the bad file comes along: unsaved changes included.
class BadInput : public testing::Test
{
protected:
    void SetUp() override
    {
        makeExample(current_);
        current_.doc.fileName = dir_ / "current.svy";
        saveSurveyFile(current_.doc);
        current_.doc.ballots.push_back("4-1-1-1-1-1-1"); // keyed in, not saved yet
        current_.doc.modified = true;
        countBallots(current_.doc, current_.table);
        before_ = snapshot(current_);
    }

    std::string exampleFile(const std::string& open = {}, const std::string& modify = {})
    {
        Survey s;
        makeExample(s);
        s.doc.openPassword = open;
        s.doc.modifyPassword = modify;
        return formatSurveyFile(s.doc);
    }

    // Opens path over the current document and answers what the user is told; opening never
    // changes the file.
    std::string tryOpen(const std::string& path, const std::string& entry = {})
    {
        std::error_code noFile;
        const bool regular = fs::is_regular_file(path, noFile);
        const std::string bytes = regular ? readBytes(path) : std::string();
        const std::string told = openLikeTheWindow(path, current_, entry);
        if (regular) {
            EXPECT_EQ(readBytes(path), bytes) << "the file was changed by opening it";
        }
        return told;
    }

    void expectCurrentKept() { EXPECT_EQ(snapshot(current_), before_); }

    ScratchDir dir_;
    Survey current_;
    std::string before_;
};

// Files that are no survey at all, and surveys cut short: the format refusal, nothing else.
struct ForeignFile
{
    friend void PrintTo(const ForeignFile& f, std::ostream* os) { *os << f.name; }
    const char* name;
    std::string (*bytes)(const std::string& survey);
};

std::string png(const std::string&)
{
    // A complete 1 x 1 image: signature, IHDR, IDAT and IEND chunks.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xE9, 0xFA, 0xDC, 0xD8,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

std::string randomBytes(const std::string&)
{
    std::mt19937 random(20261212);
    std::string bytes(64 * 1024, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

std::string nineLines(const std::string& survey)
{
    const auto lines = splitLines(survey);
    std::string out;
    for (std::size_t i = 0; i < 9; ++i)
        out += std::string(lines[i]) + "\r\n";
    return out;
}

std::string cutInHeader(const std::string& survey)
{
    return survey.substr(0, survey.size() / 3);
}

class ForeignFileTest : public BadInput, public testing::WithParamInterface<ForeignFile>
{
};

TEST_P(ForeignFileTest, IsRefusedAsNoSurveyAndChangesNothing)
{
    const std::string path = dir_ / "picked.svy";
    writeBytes(path, GetParam().bytes(exampleFile()));
    EXPECT_EQ(tryOpen(path), kNotSurvey);
    expectCurrentKept();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ForeignFileTest,
    testing::Values(ForeignFile{"empty_file", [](const std::string&) { return std::string(); }},
                    ForeignFile{"nine_lines", nineLines},
                    ForeignFile{"text_file",
                                [](const std::string&) {
                                    return std::string("Minutes of the meeting\r\n\r\n") +
                                           std::string(20, '-') + "\r\n1. Ballots\r\n";
                                }},
                    ForeignFile{"png_image", png}, ForeignFile{"random_bytes", randomBytes},
                    ForeignFile{"survey_cut_in_the_header", cutInHeader}),
    [](const auto& info) { return std::string(info.param.name); });

// One flipped hex digit garbles the whole cipher block around it. In the first block of every
// line that block holds the line marker, the password prefix or the ballot number, so the file
// is refused, with or without passwords.
TEST_F(BadInput, AFlippedDigitInTheFirstBlockOfAnyLineIsRefused)
{
    for (const std::string open : {"", "pw1"}) {
        const std::string good = exampleFile(open);
        const auto lines = splitLines(good);
        ASSERT_EQ(lines.size(), 13u);
        const std::string path = dir_ / "flipped.svy";
        for (std::size_t line = 0; line < lines.size(); ++line)
            for (std::size_t digit = 0; digit < 16; ++digit) {
                std::string bad = good;
                const std::size_t at = lines[line].data() - good.data() + digit;
                bad[at] = bad[at] == '0' ? '1' : '0';
                writeBytes(path, bad);
                EXPECT_EQ(tryOpen(path, open), kNotSurvey) << "line " << line << " digit " << digit;
            }
    }
    expectCurrentKept();
}

// Behind the first block nothing in the format can tell a flipped digit from the real text: a
// ballot's later choices come out as other bytes. The file opens, every ballot is kept (the
// damaged one as read), and the worst the user meets is the conversion error while counting.
TEST_F(BadInput, AFlippedDigitLaterInABallotLineKeepsEveryBallot)
{
    const std::string good = exampleFile();
    const auto lines = splitLines(good);
    const std::string path = dir_ / "flipped.svy";
    for (std::size_t digit = 16; digit < lines[11].size(); ++digit) {
        std::string bad = good;
        const std::size_t at = lines[11].data() - good.data() + digit;
        bad[at] = bad[at] == '0' ? '1' : '0';
        writeBytes(path, bad);
        Survey s;
        const std::string told = openLikeTheWindow(path, s);
        EXPECT_TRUE(told.empty() || told.find("is not a valid integer value") != std::string::npos)
            << told;
        ASSERT_EQ(s.doc.ballots.size(), 3u);
        EXPECT_EQ(s.doc.ballots[0], "1-1-2-0-3-1-2");
        EXPECT_EQ(s.doc.ballots[1].substr(0, 8), "2-3-1-1-");
        EXPECT_EQ(s.doc.ballots[2], "3-2-2-2-1-1-1");
    }
}

// A hand-made ballot line with a choice that is no number: the user is told the conversion
// error, what was counted before it stays in the table, and the document is open and usable:
// it saves, damaged ballot included, and opens again the same way.
TEST_F(BadInput, ANonNumericChoiceIsReportedAndNothingIsDropped)
{
    Lines plain = {"#0KxDireVoruvudFile",
                   "#1",
                   "#2",
                   "#365",
                   "#435",
                   gb("#5-张三-李四"),
                   gb("#6-优秀-称职"),
                   "#7",
                   "#8",
                   "#9",
                   "1-1-2",
                   "2-2-x",
                   "3-1-1"};
    std::string file;
    for (const auto& line : plain)
        file += encipherLine(line, "") + "\r\n";
    const std::string path = dir_ / "damaged.svy";
    writeBytes(path, file);

    Survey s;
    EXPECT_EQ(openLikeTheWindow(path, s), "'x' is not a valid integer value");
    EXPECT_EQ(s.doc.ballots, (Lines{"1-1-2", "2-2-x", "3-1-1"}));
    EXPECT_EQ(s.doc.fileName, path);
    // Ballot 1 whole and the first choice of ballot 2; ballot 3 was never reached.
    EXPECT_EQ(s.table.cell(1, 1), "1");
    EXPECT_EQ(s.table.cell(2, 1), "1");
    EXPECT_EQ(s.table.cell(3, 1), "2");
    EXPECT_EQ(s.table.cell(2, 2), "1");
    EXPECT_EQ(s.table.cell(3, 2), "1");

    s.doc.fileName = dir_ / "resaved.svy";
    saveSurveyFile(s.doc);
    Survey again;
    EXPECT_EQ(openLikeTheWindow(s.doc.fileName, again), "'x' is not a valid integer value");
    EXPECT_EQ(again.doc.ballots, s.doc.ballots);
}

// A names line can ask for a table far beyond what the program makes (a few hundred kilobytes
// could ask for gigabytes of cells). Up to ten times the program's own limits opens; beyond that
// the file check refuses it before anything is laid out.
TEST_F(BadInput, AHugeTableIsRefusedBeforeItIsLaidOut)
{
    const auto names = [](const char* marker, int count) {
        std::string line = marker;
        for (int i = 1; i <= count; ++i)
            line += "-n" + std::to_string(i);
        return line;
    };
    struct Case
    {
        int candidates, options;
        bool opens;
    };
    const std::string path = dir_ / "wide.svy";
    for (const Case c : {Case{2000, 2, true}, Case{2001, 2, false}, Case{1, 500, true},
                         Case{1, 501, false}, Case{100000, 10000, false}}) {
        const Lines plain = {
            "#0KxDireVoruvudFile",  "#1", "#2", "#365", "#435", names("#5", c.candidates),
            names("#6", c.options), "#7", "#8", "#9",   "1-1"};
        std::string file;
        for (const auto& line : plain)
            file += encipherLine(line, "") + "\r\n";
        writeBytes(path, file);
        Survey s;
        EXPECT_EQ(openLikeTheWindow(path, s), c.opens ? "" : kNotSurvey)
            << c.candidates << " x " << c.options;
        EXPECT_EQ(s.table.rowCount(), c.opens ? c.candidates + 1 : 2);
    }
}

TEST_F(BadInput, AFolderIsRefusedWithTheFileError)
{
    const std::string folder = dir_ / "a folder.svy";
    fs::create_directory(folder);
    const std::string told = tryOpen(folder);
    EXPECT_EQ(told.rfind("Cannot open file \"" + folder + "\".", 0), 0u) << told;
    expectCurrentKept();
}

TEST_F(BadInput, AFileWithoutReadPermissionIsRefusedWithTheFileError)
{
    const std::string path = dir_ / "locked.svy";
    writeBytes(path, exampleFile());
    fs::permissions(path, fs::perms::none);
    const std::string told = runAsNobody([&] {
        const std::string answer = openLikeTheWindow(path, current_);
        return answer + (snapshot(current_) == before_ ? " [kept]" : " [changed]");
    });
    EXPECT_EQ(told, "Cannot open file \"" + path + "\". Permission denied [kept]");
    EXPECT_EQ(readBytes(path), exampleFile());
}

// A multi-gigabyte file, almost all of it a hole, picked by mistake: refused as no survey after
// reading a small part of it, whether something stands before the hole or not.
TEST_F(BadInput, AHugeSparseFileIsRefusedWithoutReadingItWhole)
{
    constexpr off_t kSize = off_t{6} << 30;
    for (const std::string start : {"Disk image\r\n", ""}) {
        const std::string path = dir_ / "disk image.svy";
        writeBytes(path, start);
        ASSERT_EQ(::truncate(path.c_str(), kSize), 0);

        const std::size_t before = bytesReadSoFar();
        EXPECT_EQ(openLikeTheWindow(path, current_), kNotSurvey);
        const std::size_t read = bytesReadSoFar() - before;
        EXPECT_LT(read, std::size_t{16} << 20) << "bytes read: " << read;
        RecordProperty(start.empty() ? "bytes_read_all_hole" : "bytes_read", std::to_string(read));
        EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(kSize));
    }
    expectCurrentKept();
}

// Hex lines of the plain lines under the empty key, each ended by CR LF.
std::string handFile(const Lines& plain)
{
    std::string out;
    for (const auto& line : plain)
        out += encipherLine(line, "") + "\r\n";
    return out;
}

// Plain lines of a survey, with the given names lines and ballot lines.
Lines plainSurvey(const std::string& candidates, const std::string& options, const Lines& ballots)
{
    Lines lines = {
        "#0KxDireVoruvudFile", "#1", "#2", "#365", "#435", candidates, options, "#7", "#8", "#9"};
    lines.insert(lines.end(), ballots.begin(), ballots.end());
    return lines;
}

const std::string kCut = std::string(kCutFileMessage);
const std::string kZeroName =
    gb("文件中的候选人名称以零字节结尾，这样的文档无法保存，因此不能打开。");
const std::string kZeroOption =
    gb("文件中的选项名称以零字节结尾，这样的文档无法保存，因此不能打开。");
const std::string kZeroBallot =
    gb("文件中的第 2 张选票以零字节结尾，这样的文档无法保存，因此不能打开。");

// Surveys that would open but must not: cut short (the writer ends every line with CR LF, so a
// last line without one was cut, at a block boundary too, where the last ballot reads as a
// shorter, different one), or with a name or ballot ending in a zero byte (it could never be
// saved again). Each is refused by name, by the file check and by the reader alike.
TEST_F(BadInput, ACutSurveyOrAZeroEndedNameIsRefusedByName)
{
    const std::string names5 = "#5-A-B-C-D";
    const std::string names6 = "#6-x-y-z";
    const std::string base = handFile(plainSurvey(names5, names6, {"1-1-2-3-0", "2-3-1-1-2"}));
    // Two blocks, "3-3-1-2-" and "1": cut after the first it reads as a ballot of three choices.
    const std::string ballot3 = encipherLine("3-3-1-2-1", "");
    ASSERT_EQ(ballot3.size(), 32u);
    ASSERT_EQ(decipherLine(ballot3.substr(0, 16), ""), "3-3-1-2-");
    const std::string whole = base + ballot3 + "\r\n";
    const std::string noBallots = handFile(plainSurvey(names5, names6, {}));
    const struct
    {
        const char* name;
        std::string bytes;
        std::string told;
    } rows[] = {
        {"cut at a block boundary", base + ballot3.substr(0, 16), kCut},
        {"cut in a block", base + ballot3.substr(0, 21), kCut},
        {"last line without its line break", whole.substr(0, whole.size() - 2), kCut},
        {"no ballots, last header line without its line break",
         noBallots.substr(0, noBallots.size() - 2), kCut},
        {"candidate name ending in a zero byte",
         handFile(plainSurvey(std::string("#5-A-B\0-", 8), names6, {"1-1-2"})), kZeroName},
        {"option name ending in a zero byte",
         handFile(plainSurvey(names5, std::string("#6-x-y\0\0-\r\n", 11), {})), kZeroOption},
        {"last ballot field ending in a zero byte",
         handFile(plainSurvey(names5, names6, {"1-1-2-3-0", std::string("2-3-1-1-2\0-", 11)})),
         kZeroBallot},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ / "damaged.svy";
        writeBytes(path, row.bytes);
        EXPECT_EQ(tryOpen(path), row.told);
        expectCurrentKept();
        // The reader alone (the file changed after its check) refuses it the same way.
        Survey s;
        const std::string sBefore = snapshot(s);
        try {
            loadSurveyFile(path, Passwords{}, s.doc);
            ADD_FAILURE() << "loaded";
        } catch (const DamagedSurveyError& e) {
            EXPECT_EQ(e.what(), row.told);
        }
        EXPECT_EQ(snapshot(s), sBefore);
    }
    // The whole file opens, and a zero byte inside a name (not at its end) is kept and saved.
    const std::string path = dir_ / "whole.svy";
    writeBytes(path, whole);
    EXPECT_EQ(openLikeTheWindow(path, current_), "");
    EXPECT_EQ(current_.doc.ballots.back(), "3-3-1-2-1");
    writeBytes(path, handFile(plainSurvey(std::string("#5-A-B\0C", 8), names6, {})));
    EXPECT_EQ(openLikeTheWindow(path, current_), "");
    EXPECT_EQ(current_.doc.candidates.back(), std::string("B\0C", 3));
}

// Lines far longer than any survey needs, as data or as the hole of a sparse file, in any line:
// refused as no survey after reading little more than the longest line allowed.
TEST_F(BadInput, ALineLongerThanAnySurveyNeedsIsRefusedWithoutReadingOn)
{
    const Lines plain = plainSurvey("#5-A-B", "#6-x-y", {"1-1-2", "2-2-1"});
    const std::string good = handFile(plain);
    const auto lines = splitLines(good);
    const auto upTo = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += std::string(lines[i]) + "\r\n";
        return out;
    };
    const auto from = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = n; i < lines.size(); ++i)
            out += std::string(lines[i]) + "\r\n";
        return out;
    };
    constexpr off_t kHole = off_t{4} << 30;
    for (const std::size_t line : {0u, 1u, 3u, 11u}) {
        SCOPED_TRACE("hole in line " + std::to_string(line));
        const std::string path = dir_ / "holed.svy";
        // Line `line` starts, then 4 GiB of nothing, then the rest of the file.
        writeBytes(path, upTo(line) + std::string(lines[line].substr(0, 16)));
        const std::string rest = std::string(lines[line].substr(16)) + "\r\n" + from(line + 1);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), kHole), static_cast<ssize_t>(rest.size()));
        ::close(fd);

        const std::size_t before = bytesReadSoFar();
        EXPECT_EQ(openLikeTheWindow(path, current_), kNotSurvey);
        const std::size_t read = bytesReadSoFar() - before;
        EXPECT_LT(read, 2 * kLongestLine + (std::size_t{1} << 20)) << "bytes read: " << read;
        expectCurrentKept();
    }
    // A ballot line of real hex text, longer than the longest line allowed.
    Lines longBallot = plain;
    longBallot.back() = "2";
    while (longBallot.back().size() < kLongestLine / 2 + 100)
        longBallot.back() += "-1";
    const std::string path = dir_ / "long.svy";
    writeBytes(path, handFile(longBallot));
    EXPECT_EQ(tryOpen(path), kNotSurvey);
    expectCurrentKept();
}

// Saving where it cannot succeed: the old file keeps every byte, no temporary file is left
// beside it, and the document in memory (Modified included) is what it was.
class FailedSave : public BadInput
{
protected:
    // Saves the current document over path as the user "nobody" and answers what was thrown.
    std::string saveAsNobody(const std::string& path)
    {
        current_.doc.fileName = path;
        before_ = snapshot(current_);
        return runAsNobody([&] {
            saveSurveyFile(current_.doc);
            return std::string("saved");
        });
    }

    void expectOldFileAlone(const fs::path& folder, const std::string& path, const std::string& old)
    {
        EXPECT_EQ(readBytes(path), old);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, (Lines{fs::path(path).filename().string()})) << "a temporary file remains";
        expectCurrentKept();
        EXPECT_TRUE(current_.doc.modified);
    }
};

TEST_F(FailedSave, IntoAFolderWithoutWritePermission)
{
    const fs::path folder = dir_.path() / "shared";
    fs::create_directory(folder);
    const std::string path = (folder / "survey.svy").string();
    const std::string old = exampleFile();
    writeBytes(path, old);
    // The file is the user's own; the folder is not theirs to change.
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    const std::string told = saveAsNobody(path);
    EXPECT_EQ(told.rfind("threw: Cannot create file \"", 0), 0u) << told;
    EXPECT_NE(told.find("Permission denied"), std::string::npos) << told;
    expectOldFileAlone(folder, path, old);
}

TEST_F(FailedSave, OverAReadOnlyFile)
{
    const fs::path folder = dir_.path() / "mine";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    const std::string path = (folder / "survey.svy").string();
    const std::string old = exampleFile();
    writeBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const std::string told = saveAsNobody(path);
    EXPECT_EQ(told, "threw: Cannot create file \"" + path + "\". Permission denied");
    expectOldFileAlone(folder, path, old);
}

// A disk that fills up half way through the file: a small tmpfs where the machine lets the
// tests mount one, otherwise the writer's injected fault, which fails the same way.
TEST_F(FailedSave, OntoAFullDisk)
{
    const fs::path folder = dir_.path() / "small disk";
    SmallDisk disk(folder, 64 * 1024);
    const std::string path = (folder / "survey.svy").string();
    const std::string old = exampleFile();
    writeBytes(path, old);
    // Enough ballots to need several times the room the disk has.
    for (int i = 5; i <= 20000; ++i)
        current_.doc.ballots.push_back(std::to_string(i) + "-1-2-3-0-1-2");
    if (!disk.mounted())
        DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{32 * 1024, ENOSPC});
    RecordProperty("full_disk", disk.mounted() ? "tmpfs" : "injected fault");

    current_.doc.fileName = path;
    before_ = snapshot(current_);
    try {
        saveSurveyFile(current_.doc);
        ADD_FAILURE() << "the save reported success";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    DurableWriteTesting::setWriteFault(std::nullopt);
    expectOldFileAlone(folder, path, old);
}

// Names with every kind of special character. Those the file format can carry come back byte
// for byte; those it cannot ("-", quotes, CR, LF) are refused when the survey is defined, with
// the name in the message, so they never reach a file.
TEST(SpecialNames, ComeBackExactlyOrAreRefusedUpFront)
{
    const Lines safe = {"a,b",
                        "x y",
                        "#5",
                        "%d%s%n",
                        "C:\\path\\",
                        "a|b&c<d>;",
                        "tab\there",
                        "(1)[2]{3}",
                        "!?*+=~`^$@",
                        gb("全角－减号"),
                        gb("“弯引号”"),
                        gb("😀表情"),
                        gb("𠀀"),
                        "\x7F\xFF",
                        "0",
                        "+1"};
    Survey s(safe, {gb("优秀"), gb("称职")}, {"1-1-2-0-1-2-1-2-1-2-1-2-1-2-1-2-1"});
    EXPECT_EQ(checkSurveyNames(safe, s.doc.options), std::nullopt);
    ScratchDir dir;
    s.doc.fileName = dir / "names.svy";
    saveSurveyFile(s.doc);
    Survey back;
    EXPECT_EQ(openLikeTheWindow(s.doc.fileName, back), "");
    EXPECT_EQ(back.doc.candidates, safe);

    for (const std::string bad : {"a-b", "it's", "say \"hi\"", "two\r\nlines", "end\n"}) {
        const auto problem = checkSurveyNames({gb("张三"), bad}, {gb("优秀"), gb("称职")});
        ASSERT_TRUE(problem.has_value()) << bad;
        EXPECT_EQ(problem->message, unsafeNameMessage(bad));
        const auto inOptions = checkSurveyNames({gb("张三")}, {gb("优秀"), bad});
        ASSERT_TRUE(inOptions.has_value()) << bad;
        EXPECT_EQ(inOptions->list, NameProblem::List::Options);
    }
}

// The largest survey the program is made for, with many ballots: saved and opened again,
// every count is right.
TEST(LargestSurvey, TwoHundredByFiftyWithOneHundredThousandBallots)
{
    constexpr int kCandidates = 200, kOptions = 50, kBallots = 100000;
    Lines candidates, options;
    for (int i = 1; i <= kCandidates; ++i)
        candidates.push_back(gb("候选人") + std::to_string(i));
    for (int j = 1; j <= kOptions; ++j)
        options.push_back(gb("选项") + std::to_string(j));
    std::vector<std::int64_t> expected((kCandidates + 1) * (kOptions + 2), 0);
    Lines ballots;
    ballots.reserve(kBallots);
    std::mt19937 random(7);
    for (int b = 1; b <= kBallots; ++b) {
        std::string record = std::to_string(b);
        for (int i = 1; i <= kCandidates; ++i) {
            const int choice = static_cast<int>(random() % (kOptions + 1));
            record += "-" + std::to_string(choice);
            if (choice != 0) {
                ++expected[i * (kOptions + 2) + choice];
                ++expected[i * (kOptions + 2) + kOptions + 1];
            }
        }
        ballots.push_back(std::move(record));
    }
    Survey s(candidates, options, std::move(ballots));
    ScratchDir dir;
    s.doc.fileName = dir / "large.svy";
    s.doc.modifyPassword = "big";
    saveSurveyFile(s.doc);

    Survey back;
    back.table.setCell(0, 0, std::string(kCornerText));
    EXPECT_EQ(openLikeTheWindow(s.doc.fileName, back, "big"), "");
    ASSERT_EQ(back.doc.ballots.size(), std::size_t{kBallots});
    EXPECT_EQ(back.doc.ballots, s.doc.ballots);
    ASSERT_EQ(back.table.rowCount(), kCandidates + 1);
    ASSERT_EQ(back.table.colCount(), kOptions + 2);
    for (int i = 1; i <= kCandidates; ++i)
        for (int j = 1; j <= kOptions + 1; ++j) {
            const std::int64_t n = expected[i * (kOptions + 2) + j];
            ASSERT_EQ(back.table.cell(j, i), n == 0 ? "" : std::to_string(n)) << i << "," << j;
        }
}

} // namespace
