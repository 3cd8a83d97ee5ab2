#include "DurableWrite.h"

#include "FileIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::optional<DurableWriteTesting::WriteFault> gWriteFault;
int gSyncFaults = 0;
int gSyncError = 0;

} // namespace

bool writeAll(int fd, std::string_view bytes, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t count = bytes.size() - done;
        if (gWriteFault) {
            if (gWriteFault->afterBytes == 0) {
                const DurableWriteTesting::WriteFault fault = *std::exchange(gWriteFault, {});
                if (fault.stalled)
                    fault.stalled();
                if (fault.error != 0) {
                    errno = fault.error;
                    return false;
                }
                continue;
            }
            count = std::min(count, gWriteFault->afterBytes);
        }
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, count, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (gWriteFault)
            gWriteFault->afterBytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncFile(int fd)
{
    for (;;) {
        int result;
        if (gSyncFaults > 0) {
            --gSyncFaults;
            errno = gSyncError;
            result = -1;
        } else {
            result = ::fsync(fd);
        }
        if (result == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void syncFolder(const std::string& folder)
{
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        syncFile(dir.get());
}

int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace rename: look first.
    struct stat st
    {
    };
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Temporary files are named ".tvx-HHHHHHHHHHHH-RRRRRRRR.tmp": H a hash of the target's name,
// so that a save finds the temporary files its target's interrupted saves left, R random. The
// name stays short whatever the target's (a 255-byte name must still be savable).
constexpr std::string_view kTempPrefix = ".tvx-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kHashDigits = 12;
constexpr std::size_t kRandomChars = 8;
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string nameHash(std::string_view name)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char ch : name) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(kHashDigits, '0');
    for (std::size_t i = 0; i < kHashDigits; ++i)
        text[i] = kHex[(hash >> (4 * i)) & 0xF];
    return text;
}

std::string randomChars(std::size_t count)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string chars(count, ' ');
    for (char& ch : chars)
        ch = kRandomAlphabet[random() % kRandomAlphabet.size()];
    return chars;
}

bool allOf(std::string_view text, std::string_view alphabet)
{
    return text.find_first_not_of(alphabet) == std::string_view::npos;
}

// True for the name of a temporary file that a save of `name` makes: ours, or, as the program
// used to name them, ".NAME.XXXXXXXX.tmp".
bool isTempOf(std::string_view entry, std::string_view name, std::string_view hash)
{
    if (entry.size() < kTempSuffix.size() ||
        entry.substr(entry.size() - kTempSuffix.size()) != kTempSuffix)
        return false;
    entry.remove_suffix(kTempSuffix.size());
    const std::size_t ours = kTempPrefix.size() + kHashDigits + 1 + kRandomChars;
    if (entry.size() == ours && entry.substr(0, kTempPrefix.size()) == kTempPrefix &&
        entry.substr(kTempPrefix.size(), kHashDigits) == hash &&
        entry[kTempPrefix.size() + kHashDigits] == '-' &&
        allOf(entry.substr(ours - kRandomChars), kRandomAlphabet))
        return true;
    const std::size_t old = 1 + name.size() + 1 + kRandomChars;
    return entry.size() == old && entry[0] == '.' && entry.substr(1, name.size()) == name &&
           entry[1 + name.size()] == '.' &&
           allOf(entry.substr(old - kRandomChars), kRandomAlphabet);
}

// Removes what earlier saves of the same target left when they were killed. A temporary file
// that a running save holds (locked) is left alone, and so is one the user does not own.
void removeStaleTempFiles(const std::string& folder, const std::string& name)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const std::string hash = nameHash(name);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempOf(entry->d_name, name, hash))
            continue;
        Fd fd(::openat(dirFd, entry->d_name,
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st
        {
        };
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// SIGINT, SIGTERM and SIGHUP while a temporary file is written remove it before the program
// ends as it would have. Only signals that would end the program anyway are caught; a program
// that handles or ignores them itself is left to do so.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kCleanupSlots = 8;
char gCleanupPaths[kCleanupSlots][PATH_MAX];
std::atomic<bool> gCleanupUsed[kCleanupSlots];
std::mutex gCleanupMutex;
int gSlotsInUse = 0;
struct sigaction gFormerActions[std::size(kCleanupSignals)];
bool gCaught[std::size(kCleanupSignals)] = {};

extern "C" void removeTempFilesAndEnd(int signal)
{
    const int savedErrno = errno;
    for (std::size_t i = 0; i < kCleanupSlots; ++i)
        if (gCleanupUsed[i].load())
            ::unlink(gCleanupPaths[i]);
    struct sigaction plain
    {
    };
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal); // delivered once this handler returns: the program ends as it would have
    errno = savedErrno;
}

void catchSignals()
{
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        struct sigaction action
        {
        };
        action.sa_handler = removeTempFilesAndEnd;
        ::sigfillset(&action.sa_mask);
        gCaught[i] = ::sigaction(kCleanupSignals[i], nullptr, &gFormerActions[i]) == 0 &&
                     !(gFormerActions[i].sa_flags & SA_SIGINFO) &&
                     gFormerActions[i].sa_handler == SIG_DFL &&
                     ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
}

void releaseSignals()
{
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i)
        if (std::exchange(gCaught[i], false))
            ::sigaction(kCleanupSignals[i], &gFormerActions[i], nullptr);
}

// Registers path for removal on those signals; the slot to give back, or -1 when there is no
// room (the file is then left for the next save of its target to remove).
int removeOnSignal(const std::string& path)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    if (path.size() >= PATH_MAX)
        return -1;
    const std::lock_guard lock(gCleanupMutex);
    for (std::size_t i = 0; i < kCleanupSlots; ++i) {
        if (gCleanupUsed[i].load())
            continue;
        std::memcpy(gCleanupPaths[i], path.c_str(), path.size() + 1);
        gCleanupUsed[i].store(true);
        if (gSlotsInUse++ == 0)
            catchSignals();
        return static_cast<int>(i);
    }
    return -1;
}

void giveBackSlot(int slot)
{
    if (slot < 0)
        return;
    const std::lock_guard lock(gCleanupMutex);
    gCleanupUsed[slot].store(false);
    if (--gSlotsInUse == 0)
        releaseSignals();
}

// The file a save replaces: path itself, or the file its symbolic links lead to (the links stay
// links). Only regular files are written: a folder, a device, a pipe or a socket is refused by
// name, and so is a link that leads nowhere, instead of a new file taking its place.
std::string replacedFile(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwFileError("create", path, EISDIR);
        if (!S_ISREG(st.st_mode))
            throwFileError("create", path, "Not a regular file");
    } else if (errno == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        throwFileError("create", path, "Broken symbolic link");
    } else {
        return path; // a new file, or a reason the temporary file will meet too
    }
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            throwFileError("create", path, errno);
        std::string target = real;
        std::free(real);
        return target;
    }
    return path;
}

// A replaced file keeps its owner and group where the process may set them (root may; a user
// may set a group they belong to), then its permissions. A new file gets the usual ones.
void keepOwnerAndPermissions(int fd, const std::string& target)
{
    struct stat st
    {
    };
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
}

} // namespace

AtomicFile::AtomicFile(const std::string& path, IfExists ifExists, mode_t newFileMode)
    : path_(path), ifExists_(ifExists)
{
    struct stat st
    {
    };
    if (ifExists == IfExists::Fail && ::lstat(path.c_str(), &st) == 0)
        throwFileError("create", path, EEXIST);
    target_ = ifExists == IfExists::Replace ? replacedFile(path) : path;
    folder_ = folderOf(target_);
    const std::string name = target_.substr(target_.rfind('/') + 1);
    if (name.empty())
        throwFileError("create", path, EISDIR);

    // The rename at the end needs only the folder's permission. A file that the user may not
    // write (made read-only, or someone else's) is refused here and stays as it is, as it would
    // with a write in place.
    if (::access(target_.c_str(), W_OK) != 0 && errno != ENOENT)
        throwFileError("create", path, errno);

    removeStaleTempFiles(folder_, name);
    const std::string hash = nameHash(name);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == 100)
            throwFileError("create", path, EEXIST);
        tempPath_ = folder_ + "/" + std::string(kTempPrefix) + hash + "-" +
                    randomChars(kRandomChars) + std::string(kTempSuffix);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                     newFileMode);
        if (fd_ < 0 && errno != EEXIST && errno != EINTR)
            throwFileError("create", path, errno);
    }
    // Locked while it exists, so that another save of the same target never takes it for stale.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    signalSlot_ = removeOnSignal(tempPath_);
    keepOwnerAndPermissions(fd_, target_);
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(tempPath_.c_str());
    giveBackSlot(signalSlot_);
}

void AtomicFile::write(std::string_view bytes)
{
    if (committed_ || !writeAll(fd_, bytes, size_))
        throwFileError("create", path_, committed_ ? EBADF : errno);
    size_ += bytes.size();
}

void AtomicFile::commit()
{
    if (committed_ || !syncFile(fd_))
        throwFileError("create", path_, committed_ ? EBADF : errno);
    const int renamed = ifExists_ == IfExists::Replace
                            ? ::rename(tempPath_.c_str(), target_.c_str())
                            : renameWithoutReplacing(tempPath_, target_);
    if (renamed != 0)
        throwFileError("create", path_, errno);
    committed_ = true;
    giveBackSlot(std::exchange(signalSlot_, -1));
    syncFolder(folder_);
}

int AtomicFile::release()
{
    return committed_ ? std::exchange(fd_, -1) : -1;
}

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

namespace DurableWriteTesting {

void setWriteFault(std::optional<WriteFault> fault)
{
    gWriteFault = fault;
}

void setSyncFault(int count, int error)
{
    gSyncFaults = count;
    gSyncError = error;
}

} // namespace DurableWriteTesting

void checkWritableTarget(const std::string& path)
{
    replacedFile(path);
}
