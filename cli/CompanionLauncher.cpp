/*
 * Hands a companion command line to tallyvox-cli-paper: the program is looked for beside the
 * running program, then in a libexec folder, and this process is replaced by it. Failure is raised
 * when it cannot be found or started.
 */
#include "CompanionLauncher.h"

#include "CliSupport.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <unistd.h>

namespace {
constexpr const char* kCompanionName = "tallyvox-cli-paper";
} // namespace

std::filesystem::path findCompanion(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / kCompanionName, folder / ".." / "libexec" / "tallyvox" / kCompanionName}) {
        // X_OK needs the file to exist and be executable.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int CompanionLauncher::run(const ParsedArgs&, std::ostream& out, std::ostream& err)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If /proc/self/exe cannot be read, no search is made.
    const std::filesystem::path companion = ec ? std::filesystem::path() : findCompanion(self);
    if (companion.empty()) {
        throw Failure{kExitFileError, std::string("找不到 ") + kCompanionName +
                                          "：这个命令需要它，请重新安装 tallyvox"};
    }
    // Nothing written so far may be lost when the process is replaced.
    out.flush();
    err.flush();
    ::execv(companion.c_str(), argv_);
    // execv returns only when it fails, so errno tells why.
    throw Failure{kExitFileError, "无法启动 " + companion.string() + "：" + std::strerror(errno)};
}
