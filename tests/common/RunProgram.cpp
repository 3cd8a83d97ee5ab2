/*
 * Runs a program as a child process with posix_spawn, waits for it, and returns its exit code with
 * the text it wrote to standard output and standard error, captured in files. CaptureDir makes a
 * private temporary folder with mkdtemp and removes it, files and all, when runProgram returns, so
 * both files are read before then.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder for the captured output, removed afterwards.
class CaptureDir
{
public:
    CaptureDir()
    {
        // mkdtemp rewrites the six X characters in place, which is why the string's own buffer is
        // passed.
        std::string pattern = (fs::temp_directory_path() / "tallyvox-run-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~CaptureDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

} // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdoutPath)
{
    const CaptureDir dir;
    // A given stdoutPath is truncated and written by the child but never read back here.
    const std::string outPath = stdoutPath.empty() ? dir / "out" : stdoutPath;
    const std::string errPath = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers point into all, which must outlive the spawn; posix_spawn does not search
    // PATH, so program must be a path.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramResult result;
    // A child ended by signal 9, for example, gives 128 + 9 = 137.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdoutPath.empty())
        result.out = readAll(outPath);
    result.err = readAll(errPath);
    return result;
}
