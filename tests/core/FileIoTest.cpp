/*
 * Checks file reading and writing. splitLines and LineReader are held to the same line-ending
 * table across forced read chunk sizes, and readWholeFile to its failure messages.
 * writeFileAtomically is then driven through injected write faults, a full file system, killed and
 * signalled children, the longest names, targets that are not regular files, a piped standard
 * output, and kept ownership. Cases that crash, signal or mount run in a forked child that reports
 * through its exit status; 77 means the environment cannot run the case and the parent skips it.
 */
#include "FileIo.h"

#include "Counting.h"
#include "Csv.h"
#include "DurableWrite.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Reads through LineReader until readLine returns false, so the streaming reader is checked rather
// than splitLines.
Lines readerLines(const std::string& path)
{
    LineReader reader(path);
    Lines lines;
    std::string line;
    while (reader.readLine(line))
        lines.push_back(line);
    return lines;
}

// Overrides LineReader's read chunk size for as long as it lives; the destructor puts back 0,
// which the loop at 576 also passes as the reader's normal setting.
class ChunkSize
{
public:
    explicit ChunkSize(std::size_t bytes) { FileIoTesting::setReadChunkSize(bytes); }
    ~ChunkSize() { FileIoTesting::setReadChunkSize(0); }
};

// A trailing break adds no empty line ("a\n" is one line), but each break counts on its own: in
// "a\r\r\nb" the lone CR ends "a", the CRLF ends an empty line, and the unterminated "b" is still
// a line.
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
        // The views point into c.text, which outlives them; they are copied into strings only for
        // the comparison.
        const std::vector<std::string_view> views = splitLines(c.text);
        EXPECT_EQ(Lines(views.begin(), views.end()), c.lines);
        writeBytes(dir / "f", c.text);
        // Chunks of 1 to 3 bytes make a CRLF straddle two reads. With 1, the CR of "a\r\n" arrives
        // alone, and the reader must not end a second line when the LF follows.
        for (std::size_t chunk : {1, 2, 3, 0}) {
            ChunkSize size(chunk);
            EXPECT_EQ(readerLines(dir / "f"), c.lines) << "chunk " << chunk;
            LineReader reader(dir / "f");
            // skipLine must count exactly the lines readLine returns, empty ones included.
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
    // Built with an explicit length so the NUL byte is kept; together with the 0xFF byte it shows
    // the read is byte-exact.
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
        // Opening a LineReader must refuse the same three paths.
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
    // The 07777 mask also compares the setuid, setgid and sticky bits, not just the read and write
    // bits.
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
        std::optional<DurableWriteTesting::WriteFault> fault;
        const char* reason;
    } cases[] = {
        {"disk full half way", "old.svy", DurableWriteTesting::WriteFault{100, ENOSPC},
         "No space left on device"},
        {"write error at once", "old.svy", DurableWriteTesting::WriteFault{0, EIO},
         "Input/output error"},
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
        // Cases with std::nullopt fail on the file system itself, with no injected fault.
        DurableWriteTesting::setWriteFault(c.fault);
        try {
            // 5000 bytes, so a fault set part way through the write hits before the end.
            writeFileAtomically(path, std::string(5000, 'n'));
            ADD_FAILURE() << "no exception";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Cannot create file \"" + path + "\". " + c.reason);
        }
        // Cleared before the checks, so that readBytes and the next case run without the fault.
        DurableWriteTesting::setWriteFault(std::nullopt);
        EXPECT_EQ(readBytes(dir / "old.svy"), oldBytes);
        // Even when the target is a folder or the parent path is wrong, no temporary file may be
        // left beside old.svy.
        EXPECT_EQ(dir.listing(), "folder old.svy");
    }
}

// The same on a real, small file system that runs full (needs root and mount namespaces; the
// mount is private to a child process).
TEST(WriteFileAtomically, FullFileSystemLeavesTheOldFile)
{
    TempDir dir;
    // The mount change must stay in a child, so that the parent's view of the test folder is
    // untouched.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes a new mount namespace, marks every mount private so the tmpfs does not spread
        // outside it, then mounts a 64 KiB tmpfs over the test folder. Any failure exits with 77,
        // which the parent turns into a skip.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const std::string path = dir / "doc.svy";
        writeBytes(path, "old");
        int result = 1;
        try {
            // 512 KiB cannot fit into 64 KiB, so the save must run out of space.
            writeFileAtomically(path, std::string(512 * 1024, 'x'));
        } catch (const FileError& e) {
            const std::string expected =
                "Cannot create file \"" + path + "\". No space left on device";
            result = e.what() == expected ? 0 : 2;
        }
        // Later checks run only after a matching message, so the first check that fails decides
        // the exit code, as read at 711.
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

// A save of `target` in a child process that stops in the middle of writing: killed at once
// (SIGKILL, nothing can clean up), or left waiting until the caller kills it. Answers the
// child's process id and the temporary file it left.
std::pair<pid_t, std::string> StartSaveThatStops(const TempDir& dir, const std::string& name,
                                                 bool wait)
{
    // Static because the fault callbacks are captureless lambdas turned into function pointers
    // with unary +, and they can reach only static data.
    static int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    const std::string before = dir.listing();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // An error number of 0 makes the fault run the callback. The waiting child tells the
        // parent through the pipe and then pauses forever; the other child kills itself, so
        // nothing can clean up.
        DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{
            10, 0, wait ? +[] {
                ::write(ready[1], "r", 1);
                for (;;)
                    ::pause();
            }
                        : +[] { ::raise(SIGKILL); }});
        // _exit(1) is reached only if the save somehow returns.
        writeFileAtomically(dir / name, std::string(100, 'x'));
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte;
    if (wait) {
        // Blocks until the child is inside its save, so its temporary file already exists when the
        // folder is scanned.
        if (::read(ready[0], &byte, 1) != 1)
            throw std::runtime_error("the save did not start");
    } else {
        // Waits for the killed child so it is reaped and its temporary file is on disk.
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(ready[0]);
    // The new temporary file is the ".tvx-" name that was absent from the listing taken before the
    // fork. The check is a substring search in the space-separated listing.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(".tvx-", 0) == 0 && before.find(file) == std::string::npos)
            return {child, file};
    }
    throw std::runtime_error("no temporary file");
}

// Unlike TempDir::listing, this gives a set, so kept and removed names can be compared whatever
// their order.
std::set<std::string> Names(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Saves killed on the way leave their temporary files; the next save of the same target removes
// them, in the program's present and former naming, and nothing else: not another target's, not
// one a running save holds, not the user's own files.
TEST(WriteFileAtomically, RemovesTheStaleTemporaryFilesOfItsTarget)
{
    TempDir dir;
    writeBytes(dir / "doc.svy", "old");
    // One save of doc.svy stays running and holds its temporary file, one is killed, and one
    // killed save belongs to other.svy.
    const auto [running, busy] = StartSaveThatStops(dir, "doc.svy", true);
    const std::string killed = StartSaveThatStops(dir, "doc.svy", false).second;
    const std::string others = StartSaveThatStops(dir, "other.svy", false).second;
    // These look like temporary files but must survive the next save of doc.svy: names of other
    // shapes, another target's, a backup, and a ".tvx-" name that no save made.
    std::set<std::string> kept = {".doc.svy.notes.tmp", ".doc.svy.ABCDEFGH.tmp",
                                  ".other.svy.abcdefgh.tmp", "doc.svy.bak",
                                  ".tvx-0123456789ab-abcdefgh.tmp"};
    for (const std::string& name : kept)
        writeBytes(dir / name, "mine");
    // These two stand in the earlier naming: the target's name, eight characters, then .tmp.
    for (const char* formerName : {".doc.svy.k3x9a2mq.tmp", ".doc.svy.00000000.tmp"})
        writeBytes(dir / formerName, "stale");
    // The 6 are doc.svy, the three files left by the children, and the two former-style names.
    EXPECT_EQ(Names(dir).size(), kept.size() + 6);

    writeFileAtomically(dir / "doc.svy", "new");
    EXPECT_EQ(readBytes(dir / "doc.svy"), "new");
    // The save removed the killed child's file and both former-style names; busy stays because the
    // running save still holds it.
    kept.insert({"doc.svy", busy, others});
    EXPECT_EQ(Names(dir), kept);

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    writeFileAtomically(dir / "doc.svy", "newer");
    kept.erase(busy);
    EXPECT_EQ(Names(dir), kept) << "no longer held, it is stale";
}

// SIGINT, SIGTERM and SIGHUP in the middle of a save end the program as before, without the
// temporary file; a program that ignores the signal goes on and saves.
TEST(WriteFileAtomically, SignalsDuringASaveRemoveItsTemporaryFile)
{
    // Static so that the captureless callback can read it in the forked child.
    static int signalToRaise = 0;
    struct Case
    {
        int signal;
        bool ignored;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? ", ignored" : ""));
        TempDir dir;
        writeBytes(dir / "doc.svy", "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.ignored)
                ::signal(c.signal, SIG_IGN);
            signalToRaise = c.signal;
            DurableWriteTesting::setWriteFault(
                DurableWriteTesting::WriteFault{1000, 0, [] { ::raise(signalToRaise); }});
            writeFileAtomically(dir / "doc.svy", std::string(5000, 'n'));
            // Still ignored after the save: the writer gave the signal back as it found it.
            struct sigaction action
            {
            };
            ::sigaction(c.signal, nullptr, &action);
            ::_exit(action.sa_handler == SIG_IGN ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Ignored: the child exits with 0 and the new bytes are saved. Otherwise the child dies of
        // that very signal, and the old bytes stay.
        if (c.ignored) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(readBytes(dir / "doc.svy"), std::string(5000, 'n'));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
            EXPECT_EQ(readBytes(dir / "doc.svy"), "old");
        }
        // In every case the folder holds only doc.svy, so no temporary file is left.
        EXPECT_EQ(dir.listing(), "doc.svy");
    }
}

// A name of 255 bytes (85 Chinese characters) is as long as a name may be; the temporary file
// beside it must be shorter.
TEST(WriteFileAtomically, SavesBesideTheLongestNames)
{
    TempDir dir;
    std::string stem;
    // 83 times 3 bytes is 249, plus "ab.svy" or "abc.sv" (6 bytes) gives 255.
    for (int i = 0; i < 83; ++i)
        stem += "\xE8\xAF\x84"; // 评, three bytes in UTF-8
    for (const std::string& name : {stem + "ab.svy", stem + "abc.sv"}) {
        ASSERT_EQ(name.size(), 255u);
        writeFileAtomically(dir / name, "first");
        writeFileAtomically(dir / name, "second");
        EXPECT_EQ(readBytes(dir / name), "second");
    }
    // The CSV writer is checked beside a 255-byte name as well.
    TallyTable table;
    layOutTallyTable(table, {"X"}, {"A", "B"}, 65, 35);
    const std::string csv = dir / (stem + "ab.csv");
    ASSERT_EQ(std::filesystem::path(csv).filename().string().size(), 255u);
    writeCsvFile(table, csv);
    EXPECT_EQ(readBytes(csv), formatCsv(table));
}

// Only regular files are replaced: anything else that stands at the name (after following
// links) is refused by name and left as it was, and so is a link that leads nowhere.
TEST(WriteFileAtomically, RefusesTargetsThatAreNotRegularFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("missing.svy", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/x.svy", (dir / "dangling-folder").c_str()), 0);
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
    // mknod of a character device succeeds only as root; without it the "null" case is skipped.
    const bool device = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    struct Case
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"fifo", "Not a regular file"},
        {"to-fifo", "Not a regular file"},
        {"null", "Not a regular file"},
        {"dangling", "Broken symbolic link"},
        {"dangling-folder", "Broken symbolic link"},
        {"folder", "Is a directory"},
        {"to-folder", "Is a directory"},
    };
    // A refused write may not add or remove anything in the folder.
    const std::string before = dir.listing();
    for (const Case& c : cases) {
        if (std::string(c.name) == "null" && !device)
            continue; // mknod needs root
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        struct stat was
        {
        };
        // lstat, not stat, so the link itself is compared: an unchanged inode and mode show that
        // nothing was put in its place.
        ASSERT_EQ(::lstat(path.c_str(), &was), 0);
        try {
            writeFileAtomically(path, "data");
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Cannot create file \"" + path + "\". " + c.reason);
        }
        struct stat is
        {
        };
        ASSERT_EQ(::lstat(path.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(dir.listing(), before);
    }
}

// /dev/stdout when standard output is a pipe (tallyvox-cli save-as ... /dev/stdout --force). The
// test uses a link of its own made as /dev/stdout is, so that a writer that gets it wrong
// replaces that link and not the machine's /dev/stdout.
TEST(WriteFileAtomically, RefusesStandardOutputThatIsAPipe)
{
    TempDir dir;
    const std::string stdoutLink = dir / "stdout";
    // /proc/self/fd/1 resolves in whichever process opens it, so in the child it leads to the
    // pipe.
    ASSERT_EQ(::symlink("/proc/self/fd/1", stdoutLink.c_str()), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        int result = 1;
        try {
            writeFileAtomically(stdoutLink, "data");
        } catch (const FileError& e) {
            result = std::string(e.what()) ==
                             "Cannot create file \"" + stdoutLink + "\". Not a regular file"
                         ? 0
                         : 2;
        }
        ::_exit(result);
    }
    ::close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another message";
    char byte;
    // A result of 0 is end of file with no byte written into the pipe.
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), 0) << "nothing reached the pipe";
    ::close(pipeFds[0]);
    EXPECT_EQ(dir.listing(), "stdout");
    EXPECT_TRUE(std::filesystem::is_symlink(stdoutLink));
}

// Like Qt's QSaveFile, a replaced file keeps its owner and group where the process may set
// them (root may set any), and its permissions.
TEST(WriteFileAtomically, KeepsOwnerGroupAndPermissions)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    TempDir dir;
    const std::string path = dir / "doc.svy";
    writeBytes(path, "old");
    // Gives the file to a non-root user and group, so that keeping them is visible after the save.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    writeFileAtomically(path, "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(path), "new");
}

TEST(WriteCsvFile, WritesTheTableAndReportsFailures)
{
    TempDir dir;
    TallyTable table;
    layOutTallyTable(table, {"X"}, {"A", "B"}, 65, 35);
    table.setCell(1, 1, "3");
    writeCsvFile(table, dir / "t.csv");
    EXPECT_EQ(readBytes(dir / "t.csv"), formatCsv(table));
    // The folder "no" does not exist, so the CSV file cannot be created.
    EXPECT_THROW(writeCsvFile(table, dir / "no/t.csv"), FileError);
}

} // namespace
