// The bad inputs of the reliability table met through the command line: the exit code and the
// message a script sees, and that the files stay as they were.
#include "Charset.h"
#include "Des.h"
#include "Hostile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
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

const std::string kGood = handFile(plainLines());

INSTANTIATE_TEST_SUITE_P(
    Rows, CliBadInput,
    testing::Values(CliCase{"empty_file", "", "verify", 2, kNotSurvey},
                    CliCase{"png_image", "\x89PNG\r\n\x1A\n" + randomBytes(100), "show", 2,
                            kNotSurvey},
                    CliCase{"random_bytes", randomBytes(64 * 1024), "verify", 2, kNotSurvey},
                    CliCase{"cut_in_a_ballot_line", kGood.substr(0, kGood.size() - 20), "verify", 2,
                            kNotSurvey},
                    CliCase{"non_numeric_choice", handFile(withBallot("2-3-x-1-0-0-2")), "show", 5,
                            "'x' is not a valid integer value"},
                    CliCase{"non_numeric_choice_export", handFile(withBallot("2-3-x-1-0-0-2")),
                            "export", 5, "'x' is not a valid integer value"}),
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

} // namespace
