// The bad inputs of the reliability table met through the command line: the exit code and the
// message a script sees, and that the files stay as they were.
#include "Charset.h"
#include "Des.h"
#include "Hostile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

const std::string kNotSurvey = "非预期的文件格式！";
// What runAsNobody answers when "nobody" may not start the program (a build inside root's home).
const std::string kCannotRun = "threw: cannot start " TALLYVOX_CLI;

std::string handFile(const Lines& plain)
{
    std::string out;
    for (const auto& line : plain)
        out += encipherLine(line, "") + "\r\n";
    return out;
}

Lines plainLines()
{
    return {"#0KxDireVoruvudFile",
            "#1",
            "#2",
            "#365",
            "#435",
            utf8ToGb18030("#5-张三-李四-王五-赵六-钱七-孙八"),
            utf8ToGb18030("#6-优秀-称职-不称职"),
            "#7",
            "#8",
            "#9",
            "1-1-2-0-3-1-2",
            "2-3-1-1-0-0-2"};
}

std::string randomBytes(std::size_t count)
{
    std::mt19937 random(99);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

struct CliCase
{
    friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string bytes;
    const char* command;
    int code;
    std::string message;
};

class CliBadInput : public testing::TestWithParam<CliCase>
{
};

TEST_P(CliBadInput, ExitsWithTheMessageAndLeavesTheFile)
{
    const CliCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir / "picked.svy";
    writeBytes(path, c.bytes);
    const std::vector<std::string> args =
        std::string(c.command) == "export"
            ? std::vector<std::string>{c.command, path, dir / "out.csv"}
            : std::vector<std::string>{c.command, path};
    const ProgramResult r = runProgram(TALLYVOX_CLI, args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(path), c.bytes);
}

Lines withBallot(const std::string& ballot)
{
    Lines lines = plainLines();
    lines[11] = ballot;
    return lines;
}

Lines withNames(const std::string& candidates)
{
    Lines lines = plainLines();
    lines[5] = candidates;
    return lines;
}

const std::string kCut = "文件在一行的中间结束，可能已被截断，因此不能打开。";

const std::string kGood = handFile(plainLines());

INSTANTIATE_TEST_SUITE_P(
    Rows, CliBadInput,
    testing::Values(
        CliCase{"empty_file", "", "verify", 2, kNotSurvey},
        CliCase{"png_image", "\x89PNG\r\n\x1A\n" + randomBytes(100), "show", 2, kNotSurvey},
        CliCase{"random_bytes", randomBytes(64 * 1024), "verify", 2, kNotSurvey},
        CliCase{"cut_in_a_ballot_line", kGood.substr(0, kGood.size() - 20), "verify", 2, kCut},
        CliCase{"cut_at_a_block_boundary", kGood.substr(0, kGood.size() - 18), "show", 2, kCut},
        CliCase{"name_ending_in_a_zero_byte", handFile(withNames(std::string("#5-A-B\0-", 8))),
                "verify", 2, "文件中的候选人名称以零字节结尾，这样的文档无法保存，因此不能打开。"},
        CliCase{"zero_byte_in_a_choice", handFile(withBallot(std::string("2-3-1\0-1-0-0-2", 14))),
                "show", 5, "'1?' is not a valid integer value"},
        CliCase{"non_numeric_choice", handFile(withBallot("2-3-x-1-0-0-2")), "show", 5,
                "'x' is not a valid integer value"},
        CliCase{"non_numeric_choice_export", handFile(withBallot("2-3-x-1-0-0-2")), "export", 5,
                "'x' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliBadInputFiles, FolderAndUnreadableFileGiveTheFileError)
{
    ScratchDir dir;
    const std::string folder = dir / "folder.svy";
    std::filesystem::create_directory(folder);
    ProgramResult r = runProgram(TALLYVOX_CLI, {"verify", folder});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("Cannot open file \"" + folder + "\". Is a directory"), std::string::npos)
        << r.err;

    const std::string locked = dir / "locked.svy";
    writeBytes(locked, kGood);
    ::chmod(locked.c_str(), 0);
    const std::string told = runAsNobody([&] {
        const ProgramResult n = runProgram(TALLYVOX_CLI, {"show", locked});
        return std::to_string(n.code) + " " + n.err;
    });
    if (told == kCannotRun)
        GTEST_SKIP() << kCannotRun;
    EXPECT_EQ(told, "4 Cannot open file \"" + locked + "\". Permission denied\n");
    EXPECT_EQ(readBytes(locked), kGood);
}

// save-as over a file the user made read-only: refused with the file error, the old file kept.
TEST(CliBadInputFiles, SaveAsOverAReadOnlyFileKeepsIt)
{
    ScratchDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    const std::string source = dir / "source.svy";
    const std::string target = dir / "target.svy";
    writeBytes(source, kGood);
    const std::string old = handFile(withBallot("2-1-1-1-1-1-1"));
    writeBytes(target, old);
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::string told = runAsNobody([&] {
        const ProgramResult n = runProgram(TALLYVOX_CLI, {"save-as", source, target, "--force"});
        return std::to_string(n.code) + " " + n.err;
    });
    if (told == kCannotRun)
        GTEST_SKIP() << kCannotRun;
    EXPECT_EQ(told, "4 Cannot create file \"" + target + "\". Permission denied\n");
    EXPECT_EQ(readBytes(target), old);
}

// A header, then a hole of 4 GiB inside line 3, then the rest: refused at once, not read whole.
TEST(CliBadInputFiles, AHoleInALineIsRefusedWithoutReadingIt)
{
    ScratchDir dir;
    const std::string path = dir / "holed.svy";
    const std::size_t line3 = [] {
        std::size_t at = 0;
        for (int i = 0; i < 3; ++i)
            at = kGood.find("\r\n", at) + 2;
        return at;
    }();
    writeBytes(path, kGood.substr(0, line3 + 16));
    const std::string rest = kGood.substr(line3 + 16);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), off_t{4} << 30),
              static_cast<ssize_t>(rest.size()));
    ::close(fd);
    for (const char* command : {"verify", "show"}) {
        const ProgramResult r = runProgram(TALLYVOX_CLI, {command, path});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err, kNotSurvey + "\n");
    }
}

// One option name of 256 KiB beside 500 candidates: every row is cut to the terminal's width
// (80 columns when output is no terminal) with "…", instead of every row padded to that name.
TEST(CliBadInputFiles, AHugeNameIsCutAndTheTableWrittenRowByRow)
{
    ScratchDir dir;
    Lines lines = plainLines();
    lines[5] = "#5";
    for (int i = 0; i < 500; ++i)
        lines[5] += "-c" + std::to_string(i);
    lines[6] = "#6-" + std::string(256 * 1024, 'w') + "-" + utf8ToGb18030("称职\u202E反转");
    lines.resize(10);
    const std::string path = dir / "wide.svy";
    writeBytes(path, handFile(lines));
    ::unsetenv("COLUMNS");
    const ProgramResult r = runProgram(TALLYVOX_CLI, {"show", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_LT(r.out.size(), std::size_t{200} * 1024);
    EXPECT_NE(r.out.find(std::string(79, 'w') + "…"), std::string::npos);
    EXPECT_EQ(r.out.find(std::string(80, 'w')), std::string::npos);
    // The bidirectional control is masked like the other control characters.
    EXPECT_NE(r.out.find("称职?反转"), std::string::npos);
    EXPECT_EQ(r.out.find("\u202E"), std::string::npos);
}

// new, save-as and export onto a folder: told it is a folder, not that the file exists.
TEST(CliBadInputFiles, AFolderAsTheTargetIsNamedAsAFolder)
{
    ScratchDir dir;
    const std::string folder = dir / "只读目录";
    std::filesystem::create_directory(folder);
    const std::string source = dir / "source.svy";
    writeBytes(source, kGood);
    const std::string told = "Cannot create file \"" + folder + "\". Is a directory\n";
    for (const auto& args :
         {std::vector<std::string>{"new", folder, "--candidate", "A", "--option", "x", "--force"},
          std::vector<std::string>{"new", folder, "--candidate", "A", "--option", "x"},
          std::vector<std::string>{"save-as", source, folder},
          std::vector<std::string>{"export", source, folder}}) {
        const ProgramResult r = runProgram(TALLYVOX_CLI, args);
        EXPECT_EQ(r.code, 4) << args[0];
        EXPECT_EQ(r.err, told) << args[0];
    }
}

// The path and the reason of a file error read right in the terminal under C.UTF-8 and under
// zh_CN.UTF-8 (made by the locale_setup test; skipped with the reason where it cannot be made).
TEST(CliBadInputFiles, AFileErrorReadsRightUnderBothLocales)
{
    ScratchDir dir;
    const std::string missing = dir / "不存在的文件.svy";
    for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8"}) {
        SCOPED_TRACE(locale);
        const locale_t made = ::newlocale(LC_ALL_MASK, locale, nullptr);
        if (!made)
            GTEST_SKIP() << locale << " is not generated here (localedef needs root)";
        ::freelocale(made);
        ::setenv("LC_ALL", locale, 1);
        const ProgramResult r = runProgram(TALLYVOX_CLI, {"show", missing});
        ::unsetenv("LC_ALL");
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.err, "Cannot open file \"" + missing + "\". No such file or directory\n");
    }
}

// Running out of memory is told as such, with its own exit code: 2,000 × 500 names in a file of
// 10 KB ask for a table of a million cells, more than 30 MB of address space allow.
TEST(CliBadInputFiles, RunningOutOfMemoryIsToldAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    ScratchDir dir;
    Lines lines = plainLines();
    lines[5] = "#5";
    for (int i = 0; i < 2000; ++i)
        lines[5] += "-" + std::to_string(i);
    lines[6] = "#6";
    for (int i = 0; i < 500; ++i)
        lines[6] += "-" + std::to_string(i);
    lines.resize(10);
    const std::string path = dir / "huge table.svy";
    writeBytes(path, handFile(lines));
    const ProgramResult r = runProgram(
        "/bin/sh", {"-c", "ulimit -v 30000 && exec \"$0\" show \"$1\"", TALLYVOX_CLI, path});
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_EQ(r.err, "内存不足\n");
}

// --force onto something that is not a regular file, from every writer (the survey, the table,
// the workbook, and the PDF report and sheets): refused with the file error, naming it, and left
// as it was; a name of 255 bytes saves and exports beside itself.
TEST(CliBadInputFiles, WritesOnlyRegularFilesAndTheLongestNames)
{
    ScratchDir dir;
    const std::string source = dir / "source.svy";
    writeBytes(source, kGood);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string dangling = dir / "dangling.svy";
    ASSERT_EQ(::symlink("missing/x.svy", dangling.c_str()), 0);
    // A character device of the test's own (the null device's numbers), and a link to it; never
    // /dev/null itself, which a writer that failed this test would replace for the whole machine.
    // Making a device needs root; elsewhere the link leads to the folder's pipe.
    const std::string device = dir / "null";
    const bool madeDevice = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    const std::string deviceLink = dir / "null-link";
    ASSERT_EQ(::symlink(madeDevice ? device.c_str() : fifo.c_str(), deviceLink.c_str()), 0);
    std::vector<std::pair<std::string, const char*>> targets = {{fifo, "Not a regular file"},
                                                                {deviceLink, "Not a regular file"},
                                                                {dangling, "Broken symbolic link"}};
    if (madeDevice)
        targets.push_back({device, "Not a regular file"});
    std::vector<std::vector<std::string>> writers = {{"save-as"}, {"export"}};
#ifdef TALLYVOX_CLI_PAPER
    writers.push_back({"report"});
    writers.push_back({"forms", "--sheets", "1"});
#endif
    for (const auto& [target, reason] : targets) {
        for (const std::vector<std::string>& writer : writers) {
            SCOPED_TRACE(writer[0] + " " + target);
            std::vector<std::string> args = {writer[0], source, target, "--force"};
            args.insert(args.end(), writer.begin() + 1, writer.end());
            const ProgramResult r = runProgram(TALLYVOX_CLI, args);
            EXPECT_EQ(r.code, 4);
            EXPECT_EQ(r.err, "Cannot create file \"" + target + "\". " + reason + "\n");
        }
    }
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(deviceLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    if (madeDevice) {
        ASSERT_EQ(::lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    std::string stem;
    for (int i = 0; i < 83; ++i)
        stem += "\xE8\xAF\x84"; // 评
    for (const std::string& name : {stem + "ab.svy", stem + "ab.csv"}) {
        ASSERT_EQ(name.size(), 255u);
        const std::string target = dir / name;
        const char* command = name.ends_with(".svy") ? "save-as" : "export";
        const ProgramResult first = runProgram(TALLYVOX_CLI, {command, source, target});
        EXPECT_EQ(first.code, 0) << name << first.err;
        EXPECT_EQ(runProgram(TALLYVOX_CLI, {command, source, target, "--force"}).code, 0);
    }
    EXPECT_EQ(readBytes(dir / (stem + "ab.svy")), kGood);
}

#ifdef TALLYVOX_CLI_PAPER
// What is not a file among the scans, named on the command line or found in a folder, is named
// with its reason and never opened (a pipe would wait for a writer); nothing stops the run, and
// no library's raw warning reaches the terminal.
TEST(CliBadInputFiles, ScanNamesWhatIsNotAFile)
{
    ScratchDir dir;
    const std::string source = dir / "source.svy";
    writeBytes(source, kGood);
    const std::string fifo = dir / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string loop = dir / "loop.png";
    ASSERT_EQ(::symlink("loop.png", loop.c_str()), 0);
    const std::string folder = dir / "scans";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("missing.png", (folder + "/gone.png").c_str()), 0);
    // A TIFF whose first directory lies past its end: libtiff's own complaint stays off the
    // terminal, and the file is named in the program's words.
    const std::string tiff = dir / "bad.tif";
    writeBytes(tiff, std::string("II*\0\0\x10\0\0", 8));
    const ProgramResult r = runProgram(TALLYVOX_CLI, {"scan", source, "/dev/zero", fifo, loop,
                                                      folder, tiff, "--out", dir / "out.svy"});
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_EQ(r.err.find("TIFFFetch"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TIFFRead"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("“" + tiff + "”：无法读取图像文件\n"), std::string::npos) << r.err;
    for (const std::string& line : std::vector<std::string>{
             "“/dev/zero”：是设备，不是文件\n", "“" + fifo + "”：是管道，不是文件\n",
             "“" + loop + "”：符号链接循环\n", "“" + folder + "/pipe.png”：是管道，不是文件\n",
             "“" + folder + "/gone.png”：符号链接指向的文件不存在\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
}
#endif

} // namespace
