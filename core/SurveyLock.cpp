/*
 * Keeps an advisory lock file beside a survey, holding this process's id and host name. take
 * creates it exclusively. When one is already there, take reads its holder, and a lock that is
 * stale, this process's own or no lock file at all is unlinked and creation is tried once more.
 * release and the destructor unlink the file only while it still names this process.
 */
#include "SurveyLock.h"

#include "DurableWrite.h"
#include "FileIo.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string thisHost()
{
    char name[HOST_NAME_MAX + 1] = {};
    // gethostname gets one byte less than the zeroed buffer, so the name stays terminated even
    // when it is cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The holder written in a lock file: "PID\nHOST\n". Nothing for a file that is not a lock.
std::optional<LockHolder> readHolder(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO at the lock path from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    char text[512] = {};
    // A single read of at most 511 bytes, so a longer file is judged by its start alone.
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0)
        return std::nullopt;
    const std::string bytes(text, static_cast<std::size_t>(n));
    const std::size_t first = bytes.find('\n');
    if (first == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(bytes.c_str(), &end, 10);
    // The id must fill everything before the first newline and be positive: "12\n" passes, while
    // "12x\n" and "0\n" do not.
    if (end != bytes.c_str() + first || pid <= 0)
        return std::nullopt;
    const std::size_t second = bytes.find('\n', first + 1);
    // The host is the text between the first and second newline, or up to the end when there is no
    // second newline.
    return LockHolder{pid,
                      bytes.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                          : second - first - 1)};
}

// True when the holder may still be running: on another host nobody can tell, so it is taken
// as running; on this host, when its process exists.
bool running(const LockHolder& holder)
{
    if (holder.host != thisHost())
        return true;
    // Signal 0 only probes the process; EPERM means it exists under another user, so it still
    // counts as running.
    return ::kill(static_cast<pid_t>(holder.processId), 0) == 0 || errno == EPERM;
}

bool ownedHere(const LockHolder& holder)
{
    return holder.processId == static_cast<long>(::getpid()) && holder.host == thisHost();
}

} // namespace

SurveyLock::~SurveyLock()
{
    release();
}

std::string SurveyLock::lockPath(const std::string& surveyPath)
{
    const std::string folder = folderOf(surveyPath);
    const std::size_t slash = surveyPath.rfind('/');
    const std::string name = slash == std::string::npos ? surveyPath : surveyPath.substr(slash + 1);
    // "a/s.svy" gives the folder plus "/.s.svy.lock", and a bare "s.svy" gives ".s.svy.lock".
    return (slash == std::string::npos ? std::string() : folder + "/") + "." + name + ".lock";
}

std::optional<LockHolder> SurveyLock::heldElsewhere(const std::string& surveyPath)
{
    const std::optional<LockHolder> holder = readHolder(lockPath(surveyPath));
    if (!holder || ownedHere(*holder) || !running(*holder))
        return std::nullopt;
    return holder;
}

bool SurveyLock::take(const std::string& surveyPath)
{
    // Asking again for the lock already held succeeds without touching its file.
    if (surveyPath == surveyPath_)
        return true;
    release();
    const std::string path = lockPath(surveyPath);
    const std::string text = std::to_string(::getpid()) + "\n" + thisHost() + "\n";
    // The second attempt follows the removal of a stale lock; if another copy creates the file in
    // between, take gives up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL fails with EEXIST when any file is there, so two copies cannot both create the
        // lock.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (fd.get() >= 0) {
            // A partly written lock is removed rather than left behind with no readable holder.
            if (!writeAll(fd.get(), text, 0)) {
                ::unlink(path.c_str());
                return false;
            }
            surveyPath_ = surveyPath;
            return true;
        }
        if (errno != EEXIST)
            return false;
        // A lock is there: a running holder keeps it; a stale one, or a file that is no lock,
        // is taken over.
        const std::optional<LockHolder> holder = readHolder(path);
        if (holder && !ownedHere(*holder) && running(*holder))
            return false;
        struct stat st
        {
        };
        // Only a regular file is unlinked, never a directory or a symbolic link at the lock path.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        ::unlink(path.c_str());
    }
    return false;
}

void SurveyLock::release()
{
    if (surveyPath_.empty())
        return;
    const std::string path = lockPath(surveyPath_);
    const std::optional<LockHolder> holder = readHolder(path);
    // A lock taken over by another copy in the meantime no longer names this process and is left
    // alone.
    if (holder && ownedHere(*holder))
        ::unlink(path.c_str());
    surveyPath_.clear();
}
