#include "FileIo.h"

#include "Counting.h"
#include "Csv.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

Lines readerLines(const std::string& path)
{
    LineReader reader(path);
    Lines lines;
    std::string line;
    while (reader.readLine(line))
        lines.push_back(line);
    return lines;
}

class ChunkSize
{
public:
    explicit ChunkSize(std::size_t bytes) { FileIoTesting::setReadChunkSize(bytes); }
    ~ChunkSize() { FileIoTesting::setReadChunkSize(0); }
};

TEST(Lines, CutAtCrLfLoneCrAndLoneLf)
{
    struct Case
    {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\n", {"a"}},
        {"a\r", {"a"}},
        {"\r\n", {""}},
        {"a\n\n", {"a", ""}},
        {"\n\r", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"ab\r\n\r\ncd\r\n", {"ab", "", "cd"}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::vector<std::string_view> views = splitLines(c.text);
        EXPECT_EQ(Lines(views.begin(), views.end()), c.lines);
        writeBytes(dir / "f", c.text);
        for (std::size_t chunk : {1, 2, 3, 0}) {
            ChunkSize size(chunk);
            EXPECT_EQ(readerLines(dir / "f"), c.lines) << "chunk " << chunk;
            LineReader reader(dir / "f");
            std::size_t skipped = 0;
            while (reader.skipLine())
                ++skipped;
            EXPECT_EQ(skipped, c.lines.size()) << "chunk " << chunk;
        }
    }
}

TEST(ReadWholeFile, ReadsBytesAndNamesFileAndReasonOnFailure)
{
    TempDir dir;
    const std::string bytes("a\0b\r\n\xFF", 6);
    writeBytes(dir / "f", bytes);
    EXPECT_EQ(readWholeFile(dir / "f"), bytes);
    struct Case
    {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "missing",
         "Cannot open file \"" + dir / "missing" + "\". No such file or directory"},
        {dir.path().string(), "Cannot open file \"" + dir.path().string() + "\". Is a directory"},
        {"/dev/null", "Cannot open file \"/dev/null\". Not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            readWholeFile(c.path);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_THROW(LineReader{c.path}, FileError);
    }
}

TEST(WriteFileAtomically, ReplacesTheFileKeepingPermissionsAndLinks)
{
    TempDir dir;
    const std::string path = dir / "doc.svy";
    writeFileAtomically(path, "first");
    EXPECT_EQ(readBytes(path), "first");
    ::chmod(path.c_str(), 0640);
    writeFileAtomically(path, "second");
    EXPECT_EQ(readBytes(path), "second");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(::symlink("doc.svy", (dir / "link.svy").c_str()), 0);
    writeFileAtomically(dir / "link.svy", "third");
    EXPECT_EQ(readBytes(path), "third");
    ASSERT_EQ(::lstat((dir / "link.svy").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(dir.listing(), "doc.svy link.svy");
}

// Every failure leaves the old file as it was and no temporary file behind, and the message
// names the file and the reason.
TEST(WriteFileAtomically, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    struct Case
    {
        const char* what;
        std::string name; // inside the test folder
        std::optional<FileIoTesting::WriteFault> fault;
        const char* reason;
    } cases[] = {
        {"disk full half way", "old.svy", FileIoTesting::WriteFault{100, ENOSPC},
         "No space left on device"},
        {"write error at once", "old.svy", FileIoTesting::WriteFault{0, EIO}, "Input/output error"},
        {"target is a folder", "folder", std::nullopt, "Is a directory"},
        {"parent is a regular file", "old.svy/new.svy", std::nullopt, "Not a directory"},
        {"missing folder", "nowhere/new.svy", std::nullopt, "No such file or directory"},
    };
    const std::string oldBytes = "old contents\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir / "old.svy", oldBytes);
        std::filesystem::create_directory(dir / "folder");
        const std::string path = dir / c.name;
        FileIoTesting::setWriteFault(c.fault);
        try {
            writeFileAtomically(path, std::string(5000, 'n'));
            ADD_FAILURE() << "no exception";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Cannot create file \"" + path + "\". " + c.reason);
        }
        FileIoTesting::setWriteFault(std::nullopt);
        EXPECT_EQ(readBytes(dir / "old.svy"), oldBytes);
        EXPECT_EQ(dir.listing(), "folder old.svy");
    }
}

// The same on a real, small file system that runs full (needs root and mount namespaces; the
// mount is private to a child process).
TEST(WriteFileAtomically, FullFileSystemLeavesTheOldFile)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const std::string path = dir / "doc.svy";
        writeBytes(path, "old");
        int result = 1;
        try {
            writeFileAtomically(path, std::string(512 * 1024, 'x'));
        } catch (const FileError& e) {
            const std::string expected =
                "Cannot create file \"" + path + "\". No space left on device";
            result = e.what() == expected ? 0 : 2;
        }
        if (result == 0 && readBytes(path) != "old")
            result = 3;
        if (result == 0 && dir.listing() != "doc.svy")
            result = 4;
        ::umount(dir.path().c_str());
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: message, 3: old file, 4: temp left";
}

TEST(WriteCsvFile, WritesTheTableAndReportsFailures)
{
    TempDir dir;
    TallyTable table;
    layOutTallyTable(table, {"X"}, {"A", "B"}, 65, 35);
    table.setCell(1, 1, "3");
    writeCsvFile(table, dir / "t.csv");
    EXPECT_EQ(readBytes(dir / "t.csv"), formatCsv(table));
    EXPECT_THROW(writeCsvFile(table, dir / "no/t.csv"), FileError);
}

} // namespace
