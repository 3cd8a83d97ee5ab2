// The window program killed while ballots are keyed: a child process builds the main window
// offscreen over a data folder of its own, runs a script of steps through the window's own
// functions (printing a line as each returns) and is killed with SIGKILL at a chosen point. A
// second child then starts over the same data folder, answers Yes to the recovery question and
// saves. What it saves must be, byte for byte, what a save right after the last returned step
// would have written.

#include "BallotRecord.h"
#include "Charset.h"
#include "KeyedSurvey.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A child process whose standard output is read line by line.
class Child
{
public:
    Child(const std::vector<std::string>& args, const std::string& dataHome)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all = {KEYING_CHILD};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dataHome, "QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e) {
            const std::string_view var = *e;
            if (!var.starts_with("XDG_DATA_HOME=") && !var.starts_with("QT_QPA_PLATFORM="))
                env.emplace_back(var);
        }
        std::vector<char*> envp;
        for (std::string& var : env)
            envp.push_back(var.data());
        envp.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&pid_, KEYING_CHILD, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        fd_ = out[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start " + all[0]);
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fd_);
    }

    // The lines printed until `last` (included) or the end of the output; a minute at most.
    std::vector<std::string> linesUntil(const std::string& last)
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                lines.push_back(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                if (lines.back() == last)
                    return lines;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                lines.push_back("(timed out)");
                return lines;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return lines;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void killHard()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // The exit code, or 128 plus the signal.
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// The document the script should leave, built the way the ballot window builds it.
struct Expected
{
    SurveyDocument doc;
    int steps = 0; // the lines "added", "deleted" ... that the child prints
};

Expected keyedDocument(const std::vector<std::string>& script, const std::string& savedPath)
{
    Expected expected;
    SurveyDocument& doc = expected.doc;
    for (const std::string& step : script) {
        auto arg = [&](int i) {
            std::size_t pos = 0;
            for (int k = 0; k < i; ++k)
                pos = step.find(':', pos) + 1;
            return step.substr(pos, step.find(':', pos) - pos);
        };
        if (step == "new") {
            for (const std::string& name : KeyedSurvey::kCandidates)
                doc.candidates.push_back(utf8ToGb18030(name));
            for (const std::string& name : KeyedSurvey::kOptions)
                doc.options.push_back(utf8ToGb18030(name));
            resetDocument(doc);
        } else if (step == "add") {
            const int n = static_cast<int>(doc.ballots.size()) + 1;
            doc.ballots.push_back(formatBallotRecord(n, KeyedSurvey::choices(n)));
        } else if (step.starts_with("delete:")) {
            doc.ballots.erase(doc.ballots.begin() + (std::stoi(arg(1)) - 1));
        } else if (step.starts_with("change:")) {
            const int p = std::stoi(arg(1));
            doc.ballots[p - 1] = formatBallotRecord(p, KeyedSurvey::changedChoices());
        } else if (step.starts_with("passwords:")) {
            doc.openPassword = arg(1);
            doc.modifyPassword = arg(2);
        } else if (step.starts_with("metrics:")) {
            doc.colWidth = std::stoi(arg(1));
            doc.rowHeight = std::stoi(arg(2));
        } else if (step == "save") {
            doc.fileName = savedPath;
        } else {
            continue; // "stop:N" prints nothing
        }
        ++expected.steps;
    }
    return expected;
}

struct KillCase
{
    const char* name;
    std::vector<std::string> script;
    bool stalls;    // killed inside a journal write (else once every step returned)
    bool recovered; // something is offered on the next start
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> repeat(int times, const std::string& step)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), step);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class KilledWhileKeying : public testing::TestWithParam<KillCase>
{
};

TEST_P(KilledWhileKeying, RecoversEveryReturnedStepAndNothingElse)
{
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string savedPath = dir / "saved.svy";
    std::vector<std::string> script = c.script;
    // The step that stalls is not expected: it never returned.
    std::vector<std::string> returned = script;
    if (c.stalls)
        returned.pop_back();
    const Expected expected = keyedDocument(returned, savedPath);

    std::vector<std::string> args = {"key", savedPath};
    args.insert(args.end(), script.begin(), script.end());
    {
        Child keying(args, dataHome);
        const std::vector<std::string> lines = keying.linesUntil(c.stalls ? "stalled" : "ready");
        ASSERT_EQ(lines.back(), c.stalls ? "stalled" : "ready") << testing::PrintToString(lines);
        ASSERT_EQ(static_cast<int>(lines.size()) - 1, expected.steps)
            << testing::PrintToString(lines);
        keying.killHard();
    }
    const std::string savedBefore =
        std::filesystem::exists(savedPath) ? readBytes(savedPath) : std::string();

    const std::string recoveredPath = dir / "recovered.svy";
    // A survey with passwords asks for one before it is restored: the modify password.
    std::vector<std::string> recoverArgs = {"recover", recoveredPath};
    const std::string& password = expected.doc.modifyPassword.empty() ? expected.doc.openPassword
                                                                      : expected.doc.modifyPassword;
    if (!password.empty())
        recoverArgs.push_back(password);
    Child recovery(recoverArgs, dataHome);
    const std::vector<std::string> lines = recovery.linesUntil("done");
    EXPECT_EQ(recovery.wait(), 0);
    ASSERT_FALSE(lines.empty());
    if (!c.recovered) {
        EXPECT_EQ(lines, (std::vector<std::string>{"nothing", "done"}));
        EXPECT_FALSE(std::filesystem::exists(recoveredPath));
    } else {
        const std::string name = expected.doc.fileName.empty() ? "未命名" : expected.doc.fileName;
        // Of a protected survey nothing is shown before its password.
        const std::string question =
            password.empty() ? "文档 " + name + "\\r\\n发现上次未保存的选票（共 " +
                                   std::to_string(expected.doc.ballots.size()) + " 票），是否恢复？"
                             : "文档 " + name + "\\r\\n发现上次未保存的选票，是否恢复？";
        EXPECT_EQ(lines, (std::vector<std::string>{"asked " + question, "restored", "done"}));
        SurveyDocument saved = expected.doc;
        saved.fileName = recoveredPath;
        EXPECT_EQ(readBytes(recoveredPath), formatSurveyFile(saved))
            << "the survey saved after recovery is the one keyed";
    }
    // The file saved while keying is left as that save wrote it.
    if (std::find(returned.begin(), returned.end(), "save") != returned.end()) {
        const std::vector<std::string> untilSave(
            returned.begin(), std::find(returned.begin(), returned.end(), "save") + 1);
        EXPECT_EQ(savedBefore, formatSurveyFile(keyedDocument(untilSave, savedPath).doc));
        EXPECT_EQ(readBytes(savedPath), savedBefore);
    }
    // Saved, the document has no journal any more: a third start offers nothing.
    Child third({"recover", dir / "third.svy"}, dataHome);
    EXPECT_EQ(third.linesUntil("done"), (std::vector<std::string>{"nothing", "done"}));
}

const std::vector<std::string> kNew = {"new"};

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledWhileKeying,
    testing::Values(
        KillCase{"RightAfterNew", kNew, false, true},
        KillCase{"RightAfterAnAdd", kNew + repeat(5, "add"), false, true},
        KillCase{"InTheMiddleOfAnAdd",
                 kNew + repeat(5, "add") + repeat(1, "stop:30") + repeat(1, "add"), true, true},
        KillCase{"AfterDeleteAndChange",
                 kNew + repeat(6, "add") + std::vector<std::string>{"delete:2", "change:3"}, false,
                 true},
        KillCase{"AfterPasswordsAndMetrics",
                 kNew + repeat(2, "add") +
                     std::vector<std::string>{"passwords:op:mp", "metrics:80:40"} +
                     repeat(2, "add"),
                 false, true},
        KillCase{"InTheMiddleOfStartingTheJournal", std::vector<std::string>{"stop:100", "new"},
                 true, false},
        KillCase{"AfterASaveAndMoreAdds",
                 kNew + repeat(3, "add") + repeat(1, "save") + repeat(2, "add"), false, true},
        KillCase{"InTheFirstAddAfterASave",
                 kNew + repeat(3, "add") + std::vector<std::string>{"save", "stop:100", "add"},
                 true, false}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

} // namespace
