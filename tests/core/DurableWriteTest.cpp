#include "DurableWrite.h"

#include "Errors.h"
#include "RecoveryJournal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

JournalDocument smallDocument()
{
    JournalDocument doc;
    doc.candidates = {"A", "B"};
    doc.options = {"yes", "no"};
    doc.ballots = {"1-1-2"};
    return doc;
}

// Undoes a flush fault that a failed case did not use up.
struct SyncFault
{
    SyncFault(int count, int error) { DurableWriteTesting::setSyncFault(count, error); }
    ~SyncFault() { DurableWriteTesting::setSyncFault(0, 0); }
};

// A writer that flushes to disk: it writes under the fault, then checks what a success or a
// failure must leave.
struct Writer
{
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::function<void(const TempDir&)> write;
    std::function<void(const TempDir&)> expectWritten;
    std::function<void(const TempDir&, const std::string& message)> expectAsBefore;
};

// The saved files and the recovery journal share one flush: a flush that a signal interrupted is
// made again and the write succeeds; one that fails is reported with the system's reason, and
// what was on disk before stays as it was.
TEST(DurableWrite, EveryWriterRetriesAnInterruptedFlushAndReportsAFailedOne)
{
    std::unique_ptr<RecoveryJournal> journal;
    std::string journalBefore;
    const Writer writers[] = {
        {"save over a file", [](const TempDir& dir) { writeBytes(dir / "doc.svy", "old"); },
         [](const TempDir& dir) { writeFileAtomically(dir / "doc.svy", "new"); },
         [](const TempDir& dir) { EXPECT_EQ(readBytes(dir / "doc.svy"), "new"); },
         [](const TempDir& dir, const std::string& message) {
             EXPECT_EQ(message,
                       "Cannot create file \"" + dir / "doc.svy" + "\". Input/output error");
             EXPECT_EQ(readBytes(dir / "doc.svy"), "old");
             EXPECT_EQ(dir.listing(), "doc.svy");
         }},
        {"start a journal", [](const TempDir&) {},
         [&](const TempDir& dir) { journal = RecoveryJournal::create(dir / "r", smallDocument()); },
         [&](const TempDir&) {
             EXPECT_EQ(readBytes(journal->path()), formatJournal(smallDocument()));
         },
         [&](const TempDir& dir, const std::string& message) {
             EXPECT_EQ(message.rfind("Cannot create file \"" + dir / "r/", 0), 0u) << message;
             EXPECT_NE(message.find(".journal\". Input/output error"), std::string::npos)
                 << message;
             EXPECT_EQ(dir.listing(), "r");
             EXPECT_TRUE(std::filesystem::is_empty(dir / "r"));
         }},
        {"add a step",
         [&](const TempDir& dir) {
             journal = RecoveryJournal::create(dir / "r", smallDocument());
             journalBefore = readBytes(journal->path());
         },
         [&](const TempDir&) { journal->addBallot("2-2-1"); },
         [&](const TempDir&) {
             const std::string path = journal->path();
             journal.reset();
             const std::optional<RecoveryJournal::Recovered> recovered =
                 RecoveryJournal::reopen(path);
             ASSERT_TRUE(recovered);
             EXPECT_EQ(recovered->document.ballots, (std::vector<std::string>{"1-1-2", "2-2-1"}));
         },
         [&](const TempDir&, const std::string& message) {
             EXPECT_EQ(message,
                       "Cannot write file \"" + journal->path() + "\". Input/output error");
             EXPECT_TRUE(journal->broken());
             EXPECT_EQ(readBytes(journal->path()), journalBefore)
                 << "a step whose flush failed is taken back, not replayed";
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        {
            TempDir dir;
            writer.prepare(dir);
            {
                const SyncFault interrupted(3, EINTR);
                EXPECT_NO_THROW(writer.write(dir));
            }
            writer.expectWritten(dir);
            journal.reset();
        }
        {
            TempDir dir;
            writer.prepare(dir);
            try {
                const SyncFault failing(1, EIO);
                writer.write(dir);
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                writer.expectAsBefore(dir, e.what());
            }
            journal.reset();
        }
    }
}

// The bytes may come in pieces; nothing is at the name until commit, and a file that must be
// new never replaces what stands there. The journal goes on in the file once it is in place.
TEST(AtomicFile, WritesInPiecesAndReplacesOnlyWhenAllowed)
{
    TempDir dir;
    writeBytes(dir / "doc.svy", "old");
    {
        AtomicFile file(dir / "doc.svy");
        file.write("ab");
        file.write("");
        file.write("cd");
        EXPECT_EQ(readBytes(dir / "doc.svy"), "old");
        file.commit();
        EXPECT_EQ(readBytes(dir / "doc.svy"), "abcd");
    }
    {
        AtomicFile abandoned(dir / "doc.svy");
        abandoned.write("lost");
    }
    EXPECT_EQ(readBytes(dir / "doc.svy"), "abcd");
    EXPECT_EQ(dir.listing(), "doc.svy") << "an AtomicFile not committed leaves nothing";

    ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
    for (const char* name : {"doc.svy", "dangling"}) {
        SCOPED_TRACE(name);
        try {
            AtomicFile file(dir / name, AtomicFile::IfExists::Fail);
            ADD_FAILURE() << "started";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Cannot create file \"" + dir / name + "\". File exists");
        }
    }
    // Something put at the name while the file was written is not replaced either.
    {
        AtomicFile file(dir / "new.svy", AtomicFile::IfExists::Fail, 0600);
        file.write("mine");
        writeBytes(dir / "new.svy", "theirs");
        EXPECT_THROW(file.commit(), FileError);
    }
    EXPECT_EQ(readBytes(dir / "new.svy"), "theirs");
    EXPECT_EQ(dir.listing(), "dangling doc.svy new.svy");

    AtomicFile file(dir / "kept.svy", AtomicFile::IfExists::Fail, 0600);
    EXPECT_EQ(file.release(), -1) << "nothing to hand over before commit";
    file.write("first ");
    file.commit();
    const int fd = file.release();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(writeAll(fd, "second", 6));
    EXPECT_TRUE(syncFile(fd));
    ::close(fd);
    EXPECT_EQ(readBytes(dir / "kept.svy"), "first second");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir / "kept.svy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
