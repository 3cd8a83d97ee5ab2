/*
 * Tests the survey file format: ten header lines (marker, open and modify passwords, column width,
 * row height, candidates, options and the #7 to #9 lines), then one numbered ballot per line, each
 * line enciphered to hex and ended by a line break. Writer output is compared byte for byte with
 * files built here through encipherLine. Hand-made, damaged and foreign files then go to the
 * header check (readFilePasswords, readPasswordHeader), the full check (verifySurveyFile) and the
 * loader. Many reads repeat under several chunk sizes to show that chunking never changes an
 * answer.
 */
#include "SurveyFile.h"

#include "Counting.h"
#include "Des.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"
#include "Gb.h"
#include "SurveyDocument.h"
#include "TallyTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

const std::string kMarker = "#0KxDireVoruvudFile";

// The plaintext lines of the three-candidate survey used throughout: two ballots.
Lines exampleLines(const std::string& open = "", const std::string& modify = "")
{
    // "#365" and "#435" hold 65 and 35: what a survey built through resetDocument saves, and the
    // defaults the loader falls back to.
    return {kMarker,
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
            "2-3-1-1"};
}

// The defaults are what saveSurveyFile produces, as the byte-for-byte comparisons below require.
struct Style
{
    std::string eol = "\r\n";
    bool lowerCase = false;
};

// A survey file made by hand, not by the writer: each plaintext line enciphered under its key
// (the empty key for lines 1 and 2) and written with the given line ends and letter case.
std::string handFile(const Lines& plain, const std::string& open = "",
                     const std::string& modify = "", const Style& style = {})
{
    // The modify password wins as key: open "a" with modify "b" enciphers under "b", and both
    // empty give the empty key.
    const std::string key = modify.empty() ? open : modify;
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        std::string hex = encipherLine(plain[i], i == 1 || i == 2 ? "" : key);
        if (style.lowerCase)
            for (char& ch : hex)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        out += hex + style.eol;
    }
    return out;
}

struct Survey
{
    SurveyDocument doc;

    Survey(const Lines& candidates, const Lines& options, const Lines& ballots)
    {
        doc.candidates = candidates;
        doc.options = options;
        // Ballots are set after resetDocument, so the given list is the one that gets saved.
        resetDocument(doc);
        doc.ballots = ballots;
    }
};

// Unpacks the header check's answer for the tests that compare both passwords.
bool takePasswords(std::optional<Passwords> stored, std::string& open, std::string& modify)
{
    // On refusal, open and modify keep their earlier values, which the foreign-file test checks
    // with "kept".
    if (!stored)
        return false;
    open = std::move(stored->open);
    modify = std::move(stored->modify);
    return true;
}

Survey exampleSurvey()
{
    return Survey({gb("张三"), gb("李四"), gb("王五")}, {gb("优秀"), gb("称职"), gb("不称职")},
                  {"1-1-2-0", "2-3-1-1"});
}

Lines deciphered(const std::string& fileBytes, const std::string& key)
{
    Lines plain;
    const std::vector<std::string_view> lines = splitLines(fileBytes);
    for (std::size_t i = 0; i < lines.size(); ++i)
        plain.push_back(decipherLine(lines[i], i == 1 || i == 2 ? "" : key));
    return plain;
}

class ChunkSize
{
public:
    // Sets the chunk size the file readers use. The destructor sets it back to 0, so a failing
    // test leaves no small chunk for later ones.
    explicit ChunkSize(std::size_t bytes) { FileIoTesting::setReadChunkSize(bytes); }
    ~ChunkSize() { FileIoTesting::setReadChunkSize(0); }
};

TEST(SaveSurveyFile, WritesTheExampleLineByLine)
{
    TempDir dir;
    Survey s = exampleSurvey();
    s.doc.fileName = dir / "example.svy";
    saveSurveyFile(s.doc);
    const std::string bytes = readBytes(s.doc.fileName);
    // Exact equality means any change of key, padding, letter case or line end shows up here.
    EXPECT_EQ(bytes, handFile(exampleLines()));
    // Pinned lines, computed independently with openssl enc -des-ecb -nopad -K 0000000000000000.
    EXPECT_EQ(bytes.substr(0, 68), "E20E7A3FDE9F5FFE1A556302F8AB604DBF56E539D9FD016E\r\n"
                                   "9D4F5F5ADA06A7EC\r\n");
    EXPECT_EQ(splitLines(bytes).at(10), "402903A69FBEE76D");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Only the target file remains, so saving leaves no temporary file beside it.
    EXPECT_EQ(dir.listing(), "example.svy");
}

TEST(SaveSurveyFile, RenumbersBallots)
{
    Survey s = exampleSurvey();
    // Stored numbers give way to positions and empty fields are dropped: "12--0-0-2-" at position
    // 3 saves as "3-0-0-2".
    s.doc.ballots = {"5-1-2-0", "9-3-1-1", "12--0-0-2-"};
    const Lines plain = deciphered(formatSurveyFile(s.doc), "");
    ASSERT_EQ(plain.size(), 13u);
    EXPECT_EQ(plain[5], gb("#5-张三-李四-王五"));
    EXPECT_EQ(plain[6], gb("#6-优秀-称职-不称职"));
    EXPECT_EQ(Lines(plain.begin() + 10, plain.end()), (Lines{"1-1-2-0", "2-3-1-1", "3-0-0-2"}));
}

TEST(SurveyFile, DocumentKeyFollowsThePasswords)
{
    struct Case
    {
        std::string open;
        std::string modify;
        std::string key;
    } cases[] = {
        {"", "", ""},
        {"open", "", "open"},
        {"", "modify", "modify"},
        {"open", "modify", "modify"},
        {gb("开门"), gb("修改密码很长的"), gb("修改密码很长的")},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open + "/" + c.modify);
        Survey s = exampleSurvey();
        s.doc.openPassword = c.open;
        s.doc.modifyPassword = c.modify;
        s.doc.fileName = dir / "keyed.svy";
        saveSurveyFile(s.doc);
        const std::string bytes = readBytes(s.doc.fileName);
        EXPECT_EQ(bytes, handFile(exampleLines(c.open, c.modify), c.open, c.modify));
        EXPECT_EQ(deciphered(bytes, c.key)[0], kMarker);

        std::string open = "?", modify = "?";
        ASSERT_TRUE(takePasswords(readFilePasswords(s.doc.fileName), open, modify));
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(modify, c.modify);
        EXPECT_TRUE(verifySurveyFile(s.doc.fileName, {open, modify}));
        // The full check must fail on a wrong modify password, even though the header check reads
        // the passwords without any key.
        EXPECT_EQ(verifySurveyFile(s.doc.fileName, {"", "other"}), false);
    }
}

TEST(SurveyFile, SavedSurveyLoadsBackWhole)
{
    // "X" then 张三: the two bytes of 三 straddle the first block boundary of line 5.
    ASSERT_EQ(gb("#5-X-张三").substr(7, 2), gb("三"));
    // Stale numbers 4, 7 and 9 must come back as 1, 2 and 3. Passwords in both fields and
    // non-default metrics must survive the round trip.
    Survey s({"X", gb("张三"), gb("欧阳娜娜")}, {gb("同意"), gb("不同意")},
             {"4-1-2-0", "7-0-0-2", "9-2-2-1"});
    s.doc.openPassword = gb("开");
    s.doc.modifyPassword = "m0d";
    s.doc.colWidth = 120;
    s.doc.rowHeight = 50;
    TempDir dir;
    s.doc.fileName = dir / "whole.svy";
    saveSurveyFile(s.doc);

    SurveyDocument loaded;
    // These preset values show what loading replaces (ballots, modified) and what it leaves alone
    // (canModify).
    loaded.canModify = true;
    loaded.modified = true;
    loaded.ballots = {"old"};
    loadSurveyFile(s.doc.fileName, {s.doc.openPassword, s.doc.modifyPassword}, loaded);
    EXPECT_EQ(loaded.fileName, s.doc.fileName);
    EXPECT_EQ(loaded.openPassword, s.doc.openPassword);
    EXPECT_EQ(loaded.modifyPassword, s.doc.modifyPassword);
    EXPECT_EQ(loaded.colWidth, 120);
    EXPECT_EQ(loaded.rowHeight, 50);
    EXPECT_EQ(loaded.candidates, s.doc.candidates);
    EXPECT_EQ(loaded.options, s.doc.options);
    EXPECT_EQ(loaded.ballots, (Lines{"1-1-2-0", "2-0-0-2", "3-2-2-1"}));
    EXPECT_FALSE(loaded.modified);
    EXPECT_TRUE(loaded.tallyStale);
    EXPECT_TRUE(loaded.canModify) << "left to the caller";

    // Without ballots: exactly the 10 header lines, and an empty list back.
    s.doc.ballots.clear();
    saveSurveyFile(s.doc);
    // Ten lines is the smallest valid file; it must still verify and load.
    EXPECT_EQ(splitLines(readBytes(s.doc.fileName)).size(), 10u);
    ASSERT_TRUE(verifySurveyFile(s.doc.fileName, {s.doc.openPassword, s.doc.modifyPassword}));
    loadSurveyFile(s.doc.fileName, {s.doc.openPassword, s.doc.modifyPassword}, loaded);
    EXPECT_TRUE(loaded.ballots.empty());
}

// Big surveys are enciphered and deciphered in parts on several threads; the lines must still
// come in order, and a failure in any part must stop the whole operation.
TEST(SurveyFile, ManyBallotsKeepTheirOrderAndFailuresStopEverything)
{
    Survey s = exampleSurvey();
    s.doc.ballots.clear();
    Lines plain = exampleLines();
    plain.resize(10);
    for (int i = 0; i < 3001; ++i) {
        const std::string choices =
            std::to_string(i % 4) + "-" + std::to_string(i / 4 % 4) + "-" + std::to_string(i % 3);
        // Stored numbers 7i+5 (5, 12, 19, ...) are stale; the file must carry i+1 in order.
        s.doc.ballots.push_back(std::to_string(7 * i + 5) + "-" + choices); // stale numbers
        plain.push_back(std::to_string(i + 1) + "-" + choices);
    }
    s.doc.modifyPassword = "m";
    TempDir dir;
    s.doc.fileName = dir / "big.svy";
    saveSurveyFile(s.doc);
    const std::string saved = readBytes(s.doc.fileName);
    plain[2] = "#2m";
    EXPECT_EQ(saved, handFile(plain, "", "m"));
    ASSERT_TRUE(verifySurveyFile(s.doc.fileName, {"", "m"}));
    SurveyDocument loaded;
    loadSurveyFile(s.doc.fileName, {"", "m"}, loaded);
    EXPECT_EQ(loaded.ballots, Lines(plain.begin() + 10, plain.end()));

    // A ballot near the end that cannot be written: nothing is written.
    s.doc.ballots[2990] += std::string(1, '\0');
    try {
        saveSurveyFile(s.doc);
        ADD_FAILURE() << "no exception";
    } catch (const TallyError& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
    }
    EXPECT_EQ(readBytes(s.doc.fileName), saved);
    EXPECT_EQ(dir.listing(), "big.svy");

    // A ballot line near the end that went bad after the check: the document stays as it was.
    std::string damaged = saved;
    // Ten bytes from the end lies inside the hex of the last ballot, "3001-0-2-0": two blocks, 32
    // digits before CR LF. 'Z' is no hex digit.
    damaged[damaged.size() - 10] = 'Z';
    writeBytes(dir / "damaged.svy", damaged);
    // No fresh verify runs first, so the loader's own failure must keep loaded as the previous
    // load left it.
    EXPECT_THROW(loadSurveyFile(dir / "damaged.svy", {"", "m"}, loaded), TallyError);
    EXPECT_EQ(loaded.fileName, s.doc.fileName);
    EXPECT_EQ(loaded.ballots.size(), 3001u);
}

// Files written here by hand, as another program or an editor might leave them.
TEST(VerifySurveyFile, HandWrittenFiles)
{
    const Lines example = exampleLines();
    const Lines ballots = {"1-1-2-0", "2-3-1-1"};
    // Replaces a plaintext line before enciphering. withRawLine below replaces an enciphered line
    // with raw text, to damage the file below the cipher.
    const auto with = [&](std::size_t line, const std::string& text) {
        Lines plain = example;
        plain[line] = text;
        return handFile(plain);
    };
    const auto withRawLine = [&](std::size_t line, const std::string& raw) {
        const std::string file = handFile(example);
        const std::vector<std::string_view> lines = splitLines(file);
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.append(i == line ? std::string_view(raw) : lines[i]).append("\r\n");
        return out;
    };
    // The cases show the rules: ballot numbers must run 1, 2, ... in file order, with no zero, no
    // leading zero and nothing but a dash after them. Dashes before a number are skipped, yet the
    // loaded ballot keeps its stored text.
    Lines swapped = example;
    std::swap(swapped[10], swapped[11]);
    Lines tenLines(example.begin(), example.begin() + 10);
    Lines nineLines(example.begin(), example.begin() + 9);
    Lines gap = example;
    gap.erase(gap.begin() + 10);
    Lines extraFields = example;
    extraFields[11] = "2-3-1-1-1-1";

    struct Case
    {
        const char* what;
        std::string bytes;
        bool verifies;
        Lines loadedBallots;
    } cases[] = {
        {"CR LF", handFile(example), true, ballots},
        {"LF only", handFile(example, "", "", {"\n"}), true, ballots},
        {"lone CR", handFile(example, "", "", {"\r"}), true, ballots},
        {"lower-case hex", handFile(example, "", "", {"\r\n", true}), true, ballots},
        {"anything after #0", with(0, "#0 another program"), true, ballots},
        {"exactly ten lines", handFile(tenLines), true, {}},
        {"too many choice fields", handFile(extraFields), true, {"1-1-2-0", "2-3-1-1-1-1"}},
        {"empty line after the last ballot", handFile(example) + "\r\n", false, {}},
        {"two ballots swapped", handFile(swapped), false, {}},
        {"ballot removed from the middle", handFile(gap), false, {}},
        {"nine lines", handFile(nineLines), false, {}},
        {"marker of line 7 wrong", with(7, "#8"), false, {}},
        {"metrics line without marker", with(3, "65"), false, {}},
        {"dashes before the number", with(10, "--1-1-2-0"), true, {"--1-1-2-0", "2-3-1-1"}},
        {"number after a whole block of dashes",
         with(10, "---------1-1"),
         true,
         {"---------1-1", "2-3-1-1"}},
        {"number alone", with(10, "1"), true, {"1", "2-3-1-1"}},
        {"ballot numbered 0", with(10, "0-1-2-0"), false, {}},
        {"number with a leading zero", with(10, "01-1-2-0"), false, {}},
        {"number followed by a quote", with(10, "1'-1-2-0"), false, {}},
        {"number followed by a zero byte", with(10, std::string("1\0-1", 4)), false, {}},
        {"number running into the next block", with(10, "12345678-1"), false, {}},
        {"ballot without fields", with(10, "---"), false, {}},
        {"ballot line not hex", withRawLine(11, "XYZ0000000000000"), false, {}},
        {"ballot line of half a block", withRawLine(11, "0123456789AB"), false, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "hand.svy", c.bytes);
        // Chunks of 1 and 5 bytes cut lines and line ends at many places.
        for (std::size_t chunk : {0, 1, 5}) {
            ChunkSize size(chunk);
            std::string open = "?", modify = "?";
            // The header check ignores ballots, so it refuses only the nine-line file.
            EXPECT_EQ(takePasswords(readFilePasswords(dir / "hand.svy"), open, modify),
                      c.bytes != handFile(nineLines));
            EXPECT_EQ(verifySurveyFile(dir / "hand.svy", {"", ""}), c.verifies)
                << "chunk " << chunk;
            if (!c.verifies)
                continue;
            SurveyDocument doc;
            loadSurveyFile(dir / "hand.svy", {"", ""}, doc);
            EXPECT_EQ(doc.ballots, c.loadedBallots);
            EXPECT_EQ(doc.candidates, (Lines{gb("张三"), gb("李四"), gb("王五")}));
            EXPECT_EQ(doc.options, (Lines{gb("优秀"), gb("称职"), gb("不称职")}));
        }
    }
    // No line break after the last line: the writer ends every line, so the file was cut there.
    writeBytes(dir / "hand.svy", handFile(example).substr(0, handFile(example).size() - 2));
    for (std::size_t chunk : {0, 1, 5}) {
        ChunkSize size(chunk);
        // Other bad files make the check answer false; a cut file throws instead.
        EXPECT_THROW(verifySurveyFile(dir / "hand.svy", {"", ""}), DamagedSurveyError);
    }
}

TEST(VerifySurveyFile, WrongKeyFails)
{
    TempDir dir;
    // Password lines swapped for those of another password: the rest no longer deciphers.
    std::string bytes = handFile(exampleLines("", "right"), "", "right");
    const std::vector<std::string_view> lines = splitLines(bytes);
    std::string forged;
    for (std::size_t i = 0; i < lines.size(); ++i)
        forged.append(i == 2 ? encipherLine("#2wrong", "") : std::string(lines[i])).append("\r\n");
    writeBytes(dir / "forged.svy", forged);
    std::string open, modify;
    ASSERT_TRUE(takePasswords(readFilePasswords(dir / "forged.svy"), open, modify));
    EXPECT_EQ(modify, "wrong");
    EXPECT_FALSE(verifySurveyFile(dir / "forged.svy", {open, modify}));
    writeBytes(dir / "right.svy", bytes);
    EXPECT_FALSE(verifySurveyFile(dir / "right.svy", {"", ""}));
    EXPECT_FALSE(verifySurveyFile(dir / "right.svy", {"right", "other"}))
        << "the modify password is the key";
    EXPECT_TRUE(verifySurveyFile(dir / "right.svy", {"", "right"}));
}

TEST(LoadSurveyFile, MetricsWithoutAWholeNumberTakeTheDefaults)
{
    struct Case
    {
        std::string colLine;
        std::string rowLine;
        std::int32_t col;
        std::int32_t row;
    } cases[] = {
        {"#3120", "#460", 120, 60},  {"#3abc", "#4", 65, 35},         {"#3 80", "#480px", 65, 35},
        {"#3-40", "#4+20", -40, 20}, {"#399999999999", "#4", 65, 35},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colLine + " " + c.rowLine);
        Lines plain = exampleLines();
        plain[3] = c.colLine;
        plain[4] = c.rowLine;
        writeBytes(dir / "m.svy", handFile(plain));
        ASSERT_TRUE(verifySurveyFile(dir / "m.svy", {"", ""}));
        SurveyDocument doc;
        loadSurveyFile(dir / "m.svy", {"", ""}, doc);
        EXPECT_EQ(doc.colWidth, c.col);
        EXPECT_EQ(doc.rowHeight, c.row);
    }
}

TEST(LoadSurveyFile, FailureLeavesTheDocumentAsItWas)
{
    TempDir dir;
    Survey s = exampleSurvey();
    s.doc.fileName = "current.svy";
    s.doc.modified = true;
    const SurveyDocument before = s.doc;
    const auto same = [&] {
        EXPECT_EQ(s.doc.fileName, before.fileName);
        EXPECT_EQ(s.doc.ballots, before.ballots);
        EXPECT_EQ(s.doc.candidates, before.candidates);
        EXPECT_EQ(s.doc.colWidth, before.colWidth);
        EXPECT_TRUE(s.doc.modified);
    };
    // Changed after its check: a ballot line that is not hex, or fewer lines.
    writeBytes(dir / "bad.svy", handFile(exampleLines()) + "NOT HEX\r\n");
    // The loader checks the file itself; no verify runs before these calls.
    EXPECT_THROW(loadSurveyFile(dir / "bad.svy", {"", ""}, s.doc), TallyError);
    same();
    // Three lines, fewer than the ten header lines.
    writeBytes(dir / "short.svy", handFile(Lines(3, "#0")));
    EXPECT_THROW(loadSurveyFile(dir / "short.svy", {"", ""}, s.doc), TallyError);
    same();
    EXPECT_THROW(loadSurveyFile(dir / "missing.svy", {"", ""}, s.doc), FileError);
    same();
}

TEST(ReadFilePasswords, RefusesFilesThatAreNoSurvey)
{
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(random());
    Lines keyedPasswords = exampleLines();
    static const char pngStart[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10";
    const std::string png(pngStart, sizeof pngStart - 1);
    std::string secondLineKeyed = handFile(exampleLines());
    {
        const std::vector<std::string_view> lines = splitLines(secondLineKeyed);
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.append(i == 2 ? encipherLine("#2", "key") : std::string(lines[i])).append("\n");
        secondLineKeyed = out;
    }
    struct Case
    {
        const char* what;
        std::string bytes;
        bool fileCheckRefuses = true; // the file check does not look at the password lines
    } cases[] = {
        {"empty file", ""},
        {"text file", "Dear voter,\nthis is a letter.\n\n\n\n\n\n\n\n\n\nBye\n"},
        {"image", png + std::string(2000, '\x7F')},
        {"noise", noise},
        {"ten lines of hex that are no survey",
         std::string(10, '\n').insert(1, "0123456789ABCDEF")},
        {"password line under a key", secondLineKeyed, false},
        {"password line with a non-hex pair", handFile(exampleLines()).insert(50, "Z"), false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "foreign", c.bytes);
        std::string open = "kept", modify = "kept";
        // The file reader and readPasswordHeader on the same bytes must both refuse, and neither
        // may touch open or modify.
        EXPECT_FALSE(takePasswords(readFilePasswords(dir / "foreign"), open, modify));
        EXPECT_FALSE(takePasswords(readPasswordHeader(c.bytes), open, modify));
        EXPECT_EQ(open + modify, "keptkept");
        EXPECT_EQ(verifySurveyFile(dir / "foreign", {"", ""}), !c.fileCheckRefuses);
    }
    std::string open, modify;
    // A missing path or a directory is an I/O failure, reported as FileError rather than a
    // refusal.
    EXPECT_THROW(takePasswords(readFilePasswords(dir / "missing"), open, modify), FileError);
    EXPECT_THROW(takePasswords(readFilePasswords(dir.path().string()), open, modify), FileError);
    EXPECT_THROW(verifySurveyFile(dir / "missing", {"", ""}), FileError);
}

// The header check reads only as much as it needs; it must still answer exactly as the plain
// reading of the whole file, whatever the chunks and wherever the file ends.
TEST(ReadFilePasswords, AgreesWithTheWholeFileReading)
{
    // The three bases differ in passwords, letter case and line end.
    std::vector<std::string> files = {
        handFile(exampleLines(gb("开门"), "m"), gb("开门"), "m"),
        handFile(exampleLines(), "", "", {"\n", true}),
        handFile(exampleLines("pw"), "pw", "", {"\r"}),
    };
    std::mt19937 random(11);
    const std::string noise = "\r\n0aFG \x00";
    for (int i = 0; i < 60; ++i) {
        // Each mutant replaces one random byte of a base file with a character from noise.
        std::string mutated = files[i % 3];
        mutated[random() % mutated.size()] = noise[random() % noise.size()];
        files.push_back(mutated);
    }
    TempDir dir;
    int checked = 0;
    for (const std::string& full : files) {
        // Every length of the unmutated files; the mutated ones whole.
        const bool mutated = &full - files.data() >= 3;
        // Every prefix from empty to whole, so the header check meets the file ending at each
        // byte.
        for (std::size_t length = mutated ? full.size() : 0; length <= full.size(); ++length) {
            const std::string bytes = full.substr(0, length);
            // A new name each time: truncating a file in place can wait for the disk.
            const std::string path = dir / std::to_string(checked);
            writeBytes(path, bytes);
            std::string wantOpen, wantModify;
            // readPasswordHeader on the in-memory bytes gives the reference answer.
            const bool want = takePasswords(readPasswordHeader(bytes), wantOpen, wantModify);
            for (std::size_t chunk : {1, 2, 3, 16, 0}) {
                ChunkSize size(chunk);
                std::string open, modify;
                ASSERT_EQ(takePasswords(readFilePasswords(path), open, modify), want)
                    << testing::PrintToString(bytes) << " chunk " << chunk;
                EXPECT_EQ(open, wantOpen);
                EXPECT_EQ(modify, wantModify);
                ++checked;
            }
            ::unlink(path.c_str());
        }
    }
    // Each pair of prefix and chunk size counts once; the bound shows the prefix loops actually
    // ran.
    EXPECT_GT(checked, 3000);
}

// Holes of sparse files are zero bytes: no line breaks. A multi-gigabyte one is not read.
TEST(ReadFilePasswords, RefusesHolesOfSparseFilesAsLinesTooLong)
{
    TempDir dir;
    // 8 << 30 bytes, which is 8 GiB.
    const off_t hole = off_t{8} << 30;
    const std::string header = handFile(exampleLines("o", "m"), "o", "m");
    // In this header every line is hex plus CR LF, so endOfLine(0) is 50.
    const auto endOfLine = [&](int line) { // offset just after line `line`
        std::size_t pos = 0;
        for (int i = 0; i <= line; ++i)
            pos = header.find("\r\n", pos) + 2;
        return pos;
    };
    const std::size_t afterLine0 = endOfLine(0);
    const std::size_t nineLines = endOfLine(8);
    // Writes before at offset 0 and skips holeSize bytes. The file then either ends there through
    // ftruncate or has after written beyond the hole.
    const auto sparse = [&](const std::string& before, off_t holeSize, const std::string& after) {
        const std::string path = dir / "sparse";
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, before.data(), before.size(), 0),
                  static_cast<ssize_t>(before.size()));
        const off_t at = static_cast<off_t>(before.size()) + holeSize;
        if (after.empty())
            EXPECT_EQ(::ftruncate(fd, at), 0);
        else
            EXPECT_EQ(::pwrite(fd, after.data(), after.size(), at),
                      static_cast<ssize_t>(after.size()));
        ::fsync(fd); // the data is placed on disk, so the holes are what the file system says
        ::close(fd);
        return path;
    };
    std::string open, modify;
    // A huge line 0, then a good header: no survey has a line of 8 GiB (nor of 1 MiB).
    EXPECT_FALSE(takePasswords(readFilePasswords(sparse("", hole, header.substr(afterLine0 - 2))),
                               open, modify));
    // Nine good lines and a hole: the hole is line 9.
    EXPECT_FALSE(takePasswords(readFilePasswords(sparse(header.substr(0, nineLines), hole, "")),
                               open, modify));
    // A hole after the header is not the header check's business (the file check refuses it).
    EXPECT_TRUE(takePasswords(readFilePasswords(sparse(header, hole, "\r\n")), open, modify));
    EXPECT_EQ(open + "/" + modify, "o/m");
    // The full check reads on into the hole and refuses it.
    EXPECT_FALSE(verifySurveyFile(dir / "sparse", {"o", "m"}));
    // A hole where line 1 should be: refused without reading it.
    EXPECT_FALSE(takePasswords(
        readFilePasswords(sparse(header.substr(0, afterLine0), hole, "\r\n")), open, modify));
    EXPECT_FALSE(takePasswords(readFilePasswords(sparse("", hole, "")), open, modify));
}

} // namespace
