/*
 * Tests a journal that records a whole document when created and then one line per change, so a
 * killed program's edits can be rebuilt by reopen. Most tests change a JournalDocument in memory,
 * record the same change on the journal, and drop the journal object without removing its file.
 * They then expect reopen to rebuild the same document and hand back a journal that continues the
 * file. Others cover enciphered lines, torn and damaged files that reopen cuts away or sets aside
 * as .damaged, the lock that keeps a live journal from being taken over, the folder listing, and
 * write faults injected through DurableWriteTesting.
 */
#include "RecoveryJournal.h"

#include "Des.h"
#include "DurableWrite.h"
#include "FileIo.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A document with names and passwords that hold the bytes a naive format would trip over.
JournalDocument sampleDocument()
{
    JournalDocument doc;
    doc.fileName = "/home/user/\xE8\xAF\x84\xE4\xBC\x98-1.svy"; // "评优-1.svy", UTF-8
    doc.openPassword = "op";
    doc.colWidth = 65;
    doc.rowHeight = 35;
    // The NUL inside needs the explicit length; colons, leading digits, a quote and a lone '-' put
    // separator-like bytes into names.
    doc.candidates = {"\xD5\xC5\xC8\xFD", "a:b", "12:x", std::string("n\0ul", 4)};
    doc.options = {"\xD3\xC5\xD0\xE3", "'q", "-"};
    doc.ballots = {"1-1-2-0-3", "2-0-0-0-0", "7-3-1-1-2"};
    return doc;
}

// A change made to the document in memory and then recorded as a step.
using Step = std::function<void(JournalDocument&, RecoveryJournal&)>;

const std::vector<std::pair<const char*, Step>>& everyKindOfStep()
{
    // Built once; the steps run in this order and each acts on the document the earlier ones left,
    // so reordering changes what is tested.
    static const std::vector<std::pair<const char*, Step>> steps = {
        {"add",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.ballots.push_back("4-2-2-0-1");
             j.addBallot(d.ballots.back());
         }},
        {"replace",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.ballots[1] = "2-1-1-1-1";
             // Journal positions are 1-based: ballot index 1 in memory is position 2.
             j.replaceBallot(2, d.ballots[1]);
         }},
        {"delete first",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.ballots.erase(d.ballots.begin());
             j.deleteBallot(1);
         }},
        {"metrics",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.colWidth = 200;
             // The smallest 32-bit int, written this way because 2147483648 alone does not fit in
             // int.
             d.rowHeight = -2147483647 - 1;
             j.setGridMetrics(d.colWidth, d.rowHeight);
         }},
        {"modify password",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.openPassword = "";
             // Setting a modify password changes the key that later lines are enciphered under,
             // which the next step then exercises.
             d.modifyPassword = "\xC3\xDC\xC2\xEB:9";
             j.setPasswords(d.openPassword, d.modifyPassword);
         }},
        {"add under the new key",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.ballots.push_back("9-0-0-0-0");
             j.addBallot(d.ballots.back());
         }},
        {"file name",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.fileName = "/tmp/other.svy";
             j.setFileName(d.fileName);
         }},
        {"delete last",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.ballots.pop_back();
             // After pop_back, size() + 1 is the 1-based position of the ballot just removed.
             j.deleteBallot(d.ballots.size() + 1);
         }},
        {"no passwords",
         [](JournalDocument& d, RecoveryJournal& j) {
             d.openPassword.clear();
             d.modifyPassword.clear();
             j.setPasswords("", "");
         }},
    };
    return steps;
}

RecoveryJournal::Recovered reopenOrFail(const std::string& path)
{
    // reopen gives nullopt when the journal is locked; throwing makes the test fail loudly instead
    // of dereferencing an empty optional.
    std::optional<RecoveryJournal::Recovered> recovered = RecoveryJournal::reopen(path);
    if (!recovered)
        throw std::runtime_error("the journal is locked");
    return std::move(*recovered);
}

std::vector<std::string> splitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Only lines ended by CRLF are kept; any bytes after the last CRLF are dropped.
    for (std::size_t end; (end = bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(bytes.substr(pos, end - pos));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// After every step the journal gives back exactly the document as changed so far, and the
// journal taken over goes on from there.
TEST(RecoveryJournal, GivesBackTheDocumentAfterEveryStep)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "recovery", doc);
    // A journal still held open is listed as left behind.
    EXPECT_EQ(RecoveryJournal::leftBehind(dir / "recovery"),
              std::vector<std::string>{journal->path()});
    for (const auto& [name, step] : everyKindOfStep()) {
        SCOPED_TRACE(name);
        step(doc, *journal);
        const std::string path = journal->path();
        // Dropping the object without remove leaves the file and frees its lock, so reopen may
        // take it over.
        journal.reset(); // as a killed program would leave it
        RecoveryJournal::Recovered recovered = reopenOrFail(path);
        EXPECT_EQ(recovered.document, doc);
        journal = std::move(recovered.journal);
    }
    journal->remove();
    EXPECT_EQ(dir.listing(), "recovery") << "remove deletes the journal, the folder stays";
    EXPECT_TRUE(RecoveryJournal::leftBehind(dir / "recovery").empty());
}

TEST(RecoveryJournal, StartsFromTheWholeDocumentInAPrivateFolder)
{
    TempDir dir;
    // The nested folder does not exist yet, so create has to make every level of it.
    const std::string folder = dir / "data/app/recovery";
    JournalDocument doc = sampleDocument();
    doc.ballots.assign(1000, "5-1-2-3-0");
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(folder, doc);
    // The freshly created file is exactly formatJournal of the document, all 1000 ballots
    // included.
    EXPECT_EQ(readBytes(journal->path()), formatJournal(doc));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Owner-only permissions: 0700 on the folder and 0600 on the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(journal->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(journal->path().rfind(folder + "/", 0), 0u);
    EXPECT_EQ(journal->path().substr(journal->path().size() - 8), ".journal");
    const std::string path = journal->path();
    journal.reset();
    EXPECT_EQ(reopenOrFail(path).document, doc);
}

// Every line is enciphered like a survey line: the passwords under the empty key, the rest
// under the document key, so the journal shows no name or ballot in plain text.
TEST(RecoveryJournal, LinesAreEncipheredUnderTheDocumentKey)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    doc.modifyPassword = "mod";
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", doc);
    journal->addBallot("8-1-1-1-1");
    const std::vector<std::string> lines = splitLines(readBytes(journal->path()));
    // Eight header lines, three ballot lines and one line for the added ballot.
    ASSERT_EQ(lines.size(), 8u + 3 + 1);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
    // Deciphered, each line starts with '#' and its position before its content, e.g. "#1op" for
    // the open password.
    EXPECT_EQ(decipherLine(lines[1], "").substr(0, 4), "#1op");
    EXPECT_EQ(decipherLine(lines[2], "").substr(0, 5), "#2mod");
    EXPECT_EQ(decipherLine(lines[0], "mod").substr(0, 17), "#0TallyvoxJournal");
    EXPECT_EQ(decipherLine(lines[5], "mod").substr(0, 2), "#5");
    // A step line starts with 'A' for an added ballot and reads back only under the modify
    // password.
    EXPECT_EQ(decipherLine(lines.back(), "mod").substr(0, 10), "A8-1-1-1-1");
    EXPECT_NE(decipherLine(lines.back(), "").substr(0, 10), "A8-1-1-1-1");
}

// A step whose write was cut off (the program killed during it) is dropped, and the journal
// goes on after the last whole step.
TEST(RecoveryJournal, DropsATornLastStep)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    // The journal returned by create is destroyed at the end of the statement, leaving only its
    // file.
    const std::string path = RecoveryJournal::create(dir / "r", doc)->path();
    const std::string whole = readBytes(path);
    std::string step;
    {
        RecoveryJournal::Recovered recovered = reopenOrFail(path);
        recovered.journal->addBallot("4-1-1-1-1");
        // The bytes that addBallot appended form exactly one whole step.
        step = readBytes(path).substr(whole.size());
    }
    ASSERT_GT(step.size(), 2u);
    // Every cut short of the whole step, from one byte up to all but one, must be treated as torn.
    for (std::size_t cut = 1; cut < step.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeBytes(path, whole + step.substr(0, cut));
        RecoveryJournal::Recovered recovered = reopenOrFail(path);
        EXPECT_EQ(recovered.document, doc);
        // reopen truncates the file to the last whole step, so later steps do not land after the
        // broken bytes.
        EXPECT_EQ(readBytes(path), whole) << "the torn line is cut away";
        recovered.journal->addBallot("5-2-2-2-2");
        recovered.journal.reset();
        JournalDocument expected = doc;
        expected.ballots.push_back("5-2-2-2-2");
        EXPECT_EQ(reopenOrFail(path).document, expected);
    }
}

// A journal that cannot be read back as written is refused whole and renamed, never applied in
// part.
TEST(RecoveryJournal, RefusesADamagedJournalAndSetsItAside)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    std::string whole;
    {
        std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", doc);
        journal->setPasswords("", "k");
        journal->addBallot("4-1-1-1-1");
        whole = readBytes(journal->path());
        journal->remove();
    }
    const std::vector<std::string> lines = splitLines(whole);
    // Header and three ballots from create, then the password step and the added ballot: ballots
    // sit at 8 to 10, the password step at 11 and the add at 12.
    ASSERT_EQ(lines.size(), 13u);
    auto flipped = [&](std::size_t line, std::size_t digit) {
        std::vector<std::string> copy = lines;
        char& ch = copy[line][digit];
        // Toggles one hex digit between '0' and '1'; any other digit becomes '0', which is still a
        // change.
        ch = ch == '0' ? '1' : '0';
        return joinLines(copy);
    };
    auto without = [&](std::size_t line) {
        std::vector<std::string> copy = lines;
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(line));
        return joinLines(copy);
    };
    auto swapped = [&](std::size_t a, std::size_t b) {
        std::vector<std::string> copy = lines;
        std::swap(copy[a], copy[b]);
        return joinLines(copy);
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"header only in part", joinLines({lines.begin(), lines.begin() + 7})},
        {"a ballot line missing", without(9)},
        {"a password step missing", without(11)},
        {"two ballots swapped", swapped(8, 9)},
        {"a lone LF",
         [&] {
             std::string bytes = whole;
             // Removes only the '\r' of the first CRLF, leaving a lone LF.
             bytes.erase(bytes.find("\r\n"), 1);
             return bytes;
         }()},
        {"a line not whole blocks",
         [&] {
             std::vector<std::string> copy = lines;
             // Two hex digits short, the line no longer holds whole blocks.
             copy[9].resize(copy[9].size() - 2);
             return joinLines(copy);
         }()},
        {"not hex",
         [&] {
             std::vector<std::string> copy = lines;
             copy[9][3] = 'x';
             return joinLines(copy);
         }()},
    };
    // Flips the first and last digit of every line, so damage at either end of any line must be
    // refused.
    for (std::size_t line = 0; line < lines.size(); ++line)
        for (std::size_t digit : {std::size_t{0}, lines[line].size() - 1})
            cases.push_back({"line " + std::to_string(line) + " digit " + std::to_string(digit),
                             flipped(line, digit)});

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempDir r;
        // A journal-style name shows that the .damaged copy keeps the stem and swaps only the
        // extension.
        const std::string path = r / "20260101-000000-abcdefgh.journal";
        writeBytes(path, bytes);
        try {
            RecoveryJournal::reopen(path);
            ADD_FAILURE() << "not refused";
        } catch (const JournalDamaged& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.keptAs(), r / "20260101-000000-abcdefgh.damaged");
        }
        // The set-aside file holds the bytes exactly as they were found.
        EXPECT_EQ(readBytes(r / "20260101-000000-abcdefgh.damaged"), bytes) << "kept as it was";
        EXPECT_TRUE(RecoveryJournal::leftBehind(r.path().string()).empty());
    }
}

TEST(RecoveryJournal, StepsThatDoNotFitTheDocumentAreDamage)
{
    // A step the writer could never have made after this header: each is refused.
    JournalDocument doc = sampleDocument();
    doc.ballots = {"1-1-1-1-1"};
    // Positions 2 and 0 do not exist with one ballot; the journal accepts these steps when they
    // are written, and reopen must refuse them.
    const std::function<void(RecoveryJournal&)> steps[] = {
        [](RecoveryJournal& j) { j.deleteBallot(2); },
        [](RecoveryJournal& j) { j.deleteBallot(0); },
        [](RecoveryJournal& j) { j.replaceBallot(2, "2-0-0-0-0"); },
    };
    for (const auto& step : steps) {
        TempDir dir;
        std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", doc);
        const std::string path = journal->path();
        step(*journal);
        journal.reset();
        EXPECT_THROW(RecoveryJournal::reopen(path), JournalDamaged);
    }
}

TEST(RecoveryJournal, ADamagedJournalNeverReplacesOneKeptBefore)
{
    TempDir dir;
    const std::string path = dir / "x.journal";
    for (const char* bytes : {"first\r\n", "second\r\n", "third"}) {
        writeBytes(path, bytes);
        EXPECT_THROW(RecoveryJournal::reopen(path), JournalDamaged);
    }
    // An earlier .damaged file is never overwritten: later ones get -1 and -2 before the
    // extension.
    EXPECT_EQ(dir.listing(), "x-1.damaged x-2.damaged x.damaged");
    EXPECT_EQ(readBytes(dir / "x.damaged"), "first\r\n");
}

// A journal that a running program writes is not offered to another: the lock says so.
TEST(RecoveryJournal, AJournalInUseIsNotTakenOver)
{
    TempDir dir;
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", sampleDocument());
    EXPECT_EQ(RecoveryJournal::reopen(journal->path()), std::nullopt);
    const std::string path = journal->path();
    journal.reset();
    std::optional<RecoveryJournal::Recovered> taken = RecoveryJournal::reopen(path);
    ASSERT_TRUE(taken);
    EXPECT_EQ(RecoveryJournal::reopen(path), std::nullopt) << "taken over, it is in use again";
}

TEST(RecoveryJournal, LeftBehindListsJournalsNewestFirstAndClearsUnfinishedOnes)
{
    TempDir dir;
    for (const char* name : {"20260101-000000-aaaaaaaa.journal", "20260301-000000-aaaaaaaa.journal",
                             "20260201-000000-aaaaaaaa.journal", "old.damaged", "notes.txt",
                             "20260401-000000-unfinish.tmp", "20260401-000000-inuse123.tmp"})
        writeBytes(dir / name, "x");
    // An exclusive flock on the .tmp file marks it as being in use by another writer.
    const int inUse = ::open((dir / "20260401-000000-inuse123.tmp").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(inUse, LOCK_EX), 0);
    // Journals come sorted by name, the later name first; .damaged files, other files and .tmp
    // files are not listed.
    EXPECT_EQ(RecoveryJournal::leftBehind(dir.path().string()),
              (std::vector<std::string>{dir / "20260301-000000-aaaaaaaa.journal",
                                        dir / "20260201-000000-aaaaaaaa.journal",
                                        dir / "20260101-000000-aaaaaaaa.journal"}));
    // The listing deleted the unlocked .tmp file and kept the locked one.
    EXPECT_EQ(dir.listing(), "20260101-000000-aaaaaaaa.journal 20260201-000000-aaaaaaaa.journal "
                             "20260301-000000-aaaaaaaa.journal 20260401-000000-inuse123.tmp "
                             "notes.txt old.damaged");
    ::close(inUse);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(RecoveryJournal::leftBehind(dir / "missing").empty());
}

// A step that cannot be written leaves the file as it was before the step and says why; the
// journal is then broken until a new one replaces it.
TEST(RecoveryJournal, AFailedStepLeavesTheJournalAsItWas)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", doc);
    const std::string before = readBytes(journal->path());
    // The fault strikes at the start of the write and after 20 bytes, a partial write.
    for (std::size_t afterBytes : {0, 20}) {
        DurableWriteTesting::setWriteFault(
            DurableWriteTesting::WriteFault{afterBytes, ENOSPC, nullptr});
        try {
            journal->addBallot("4-1-1-1-1");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            // The error names the file and gives the system's text for ENOSPC.
            EXPECT_EQ(e.what(),
                      "Cannot write file \"" + journal->path() + "\". No space left on device");
        }
        EXPECT_TRUE(journal->broken());
        EXPECT_EQ(readBytes(journal->path()), before);
        // A later step also throws and leaves the file unchanged.
        EXPECT_THROW(journal->addBallot("5-1-1-1-1"), FileError);
        EXPECT_EQ(readBytes(journal->path()), before);
        journal->remove();
        // A new journal built from the same document replaces the broken one before the next
        // fault.
        journal = RecoveryJournal::create(dir / "r", doc);
    }
    // A new journal that cannot be written leaves nothing behind.
    journal->remove();
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{100, EIO, nullptr});
    // Failing after 100 bytes with EIO, create throws, and the folder r stays behind empty.
    EXPECT_THROW(RecoveryJournal::create(dir / "r", doc), FileError);
    EXPECT_EQ(dir.listing(), "r");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "r"));
}

} // namespace

// What else the recovery folder may hold never stops the search for journals: links, pipes and
// folders named like journals are not listed (a pipe is never opened: that would wait for a
// writer), and a journal that is huge is refused after reading no more than a line's bound,
// then set aside like a damaged one.
TEST(RecoveryJournal, SkipsWhatIsNoJournalAndBoundsAHugeOne)
{
    TempDir dir;
    const std::string folder = dir / "r";
    const std::string valid = RecoveryJournal::create(folder, sampleDocument())->path();
    const std::string huge = folder + "/20000101-000000-huge0000.journal";
    {
        Fd fd(::open(huge.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(::ftruncate(fd.get(), off_t(3) << 30), 0); // 3 GiB, sparse
    }
    // A link to a real journal, a link to itself, pipes named as a journal and as its .tmp, and a
    // folder named as a journal.
    ASSERT_EQ(::symlink(valid.c_str(), (folder + "/30000101-000000-link0000.journal").c_str()), 0);
    ASSERT_EQ(::symlink("loop.journal", (folder + "/loop.journal").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/30000101-000000-fifo0000.journal").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder + "/30000101-000000-fifo0000.journal.tmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder + "/30000101-000000-dir00000.journal").c_str(), 0700), 0);

    // Only the real journal and the huge regular file are listed, the later name first.
    EXPECT_EQ(RecoveryJournal::leftBehind(folder), (std::vector<std::string>{valid, huge}));
    try {
        RecoveryJournal::reopen(huge);
        ADD_FAILURE() << "a 3 GiB journal was taken";
    } catch (const JournalDamaged& damaged) {
        // The huge file is renamed to .damaged like any damaged journal.
        EXPECT_EQ(damaged.keptAs(), folder + "/20000101-000000-huge0000.damaged");
    }
    // Called on a pipe by its path, reopen refuses it as damaged.
    EXPECT_THROW(RecoveryJournal::reopen(folder + "/30000101-000000-fifo0000.journal"),
                 JournalDamaged);
    // With the huge file set aside, the real journal is the only one left.
    EXPECT_EQ(RecoveryJournal::leftBehind(folder), std::vector<std::string>{valid});
    EXPECT_EQ(reopenOrFail(valid).document, sampleDocument());
}

// The journal keeps its starting point, the file as opened or saved, in the line after the
// header, and gives it back with the steps after it. A document without one is written as
// journals always were, so those of earlier versions restore unchanged.
TEST(RecoveryJournal, KeepsTheBaseOfItsFile)
{
    TempDir dir;
    JournalDocument doc = sampleDocument();
    const std::string plain = formatJournal(doc);
    // The stamp uses extreme values such as 999999999 and the largest unsigned 64-bit number, so
    // any narrowing on the way through would show.
    doc.base =
        FileBase{doc.fileName, FileStamp{4096, 1765600000, 999999999, 18446744073709551615u}, 2};
    std::unique_ptr<RecoveryJournal> journal = RecoveryJournal::create(dir / "r", doc);
    journal->addBallot("4-1-1-1-1");
    doc.ballots.push_back("4-1-1-1-1");
    const std::string path = journal->path();
    journal.reset();
    EXPECT_EQ(reopenOrFail(path).document, doc);
    // The base takes exactly two more lines than the same journal without it.
    EXPECT_EQ(splitLines(readBytes(path)).size(), splitLines(plain).size() + 2);

    const std::string earlier = dir / "earlier.journal";
    // A file laid out with no base line, written directly rather than through create.
    std::ofstream(earlier, std::ios::binary) << plain;
    EXPECT_EQ(reopenOrFail(earlier).document.base, std::nullopt);
}
