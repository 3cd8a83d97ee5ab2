#include "FileIo.h"

#include "Charset.h"
#include "Counting.h"
#include "Errors.h"
#include "FileIo.h"
#include "SurveyFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error)
{
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    utf8ToGb18030(localeTextToUtf8(std::system_category().message(error))));
}

namespace {

constexpr std::size_t kDefaultChunk = 64 * 1024;
std::size_t gChunkSize = kDefaultChunk;
std::optional<FileIoTesting::WriteFault> gWriteFault;

[[noreturn]] void throwFileError(const char* what, const std::string& path, const char* reason)
{
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    reason);
}
using ::throwFileError; // the errno form, declared in FileIo.h

// Opens a regular file for reading. Folders, devices and pipes are refused: reading them would
// fail, block or never end.
int openForReading(const std::string& path, off_t& size)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwFileError("open", path, errno);
    Fd guard(fd);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throwFileError("open", path, errno);
    if (S_ISDIR(st.st_mode))
        throwFileError("open", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throwFileError("open", path, "Not a regular file");
    size = st.st_size;
    return guard.release();
}

ssize_t readAt(int fd, char* data, std::size_t count, off_t pos)
{
    ssize_t n;
    do
        n = ::pread(fd, data, count, pos);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

LineReader::LineReader(const std::string& path) : path_(path)
{
    fd_ = openForReading(path, size_);
    buffer_.resize(gChunkSize);
}

LineReader::~LineReader()
{
    ::close(fd_);
}

bool LineReader::Fill()
{
    const ssize_t n = readAt(fd_, buffer_.data(), buffer_.size(), pos_);
    if (n < 0)
        throwFileError("read", path_, errno);
    pos_ += n;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return n > 0;
}

bool LineReader::takeLine(std::string* line)
{
    const char* data = buffer_.data();
    std::size_t i = begin_;
    while (i < end_ && data[i] != '\r' && data[i] != '\n')
        ++i;
    if (line)
        line->append(data + begin_, i - begin_);
    if (i == end_) {
        begin_ = end_;
        return false;
    }
    begin_ = i + 1;
    if (data[i] == '\r')
        endLineAfterCr();
    return true;
}

void LineReader::endLineAfterCr()
{
    // CR LF is one line break, also when the chunk ends between the two.
    if (begin_ == end_ && !Fill())
        return;
    if (buffer_[begin_] == '\n')
        ++begin_;
}

bool LineReader::readLine(std::string& line)
{
    return readLineWhile(line, [](std::string_view) { return true; }) == true;
}

bool LineReader::skipLine()
{
    if (begin_ == end_ && !Fill())
        return false;
    // A line is given up once it runs past the longest a survey can need, so a hole in a sparse
    // file (zero bytes, no line break) is read for at most that long.
    const off_t start = pos_ - static_cast<off_t>(end_ - begin_);
    const auto lineLength = [&] { return pos_ - static_cast<off_t>(end_ - begin_) - start; };
    while (!takeLine(nullptr)) {
        if (pos_ - start > static_cast<off_t>(kLongestLine)) {
            tooLong_ = true;
            return false;
        }
        if (!Fill()) {
            lastLineEnded_ = false;
            return true;
        }
    }
    if (lineLength() > static_cast<off_t>(kLongestLine) + 2) {
        tooLong_ = true;
        return false;
    }
    lastLineEnded_ = true;
    return true;
}

std::string readWholeFile(const std::string& path)
{
    off_t size = 0;
    Fd fd(openForReading(path, size));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // As big as the file was: usually its end. Look before making room for more.
            char probe[4096];
            const ssize_t n = readAt(fd.get(), probe, sizeof probe, static_cast<off_t>(have));
            if (n < 0)
                throwFileError("read", path, errno);
            if (n == 0)
                break;
            bytes.append(probe, static_cast<std::size_t>(n)); // the file grew
            have += static_cast<std::size_t>(n);
            continue;
        }
        const ssize_t n =
            readAt(fd.get(), bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (n < 0)
            throwFileError("read", path, errno);
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

namespace {

// write() for the whole text, with the test fault applied.
bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t count = bytes.size() - done;
        if (gWriteFault) {
            if (done >= gWriteFault->afterBytes) {
                if (gWriteFault->stalled) {
                    std::exchange(gWriteFault, std::nullopt)->stalled();
                    continue;
                }
                errno = gWriteFault->error;
                return false;
            }
            count = std::min(count, gWriteFault->afterBytes - done);
        }
        const ssize_t n = ::write(fd, bytes.data() + done, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary files are named ".tvx-HHHHHHHHHHHH-RRRRRRRR.tmp": H a hash of the target's name,
// so that a save finds the temporary files its target's interrupted saves left, R random. The
// name stays short whatever the target's (a 255-byte name must still be savable).
constexpr std::string_view kTempPrefix = ".tvx-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kHashDigits = 12;
constexpr std::size_t krandomChars = 8;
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
    const std::size_t ours = kTempPrefix.size() + kHashDigits + 1 + krandomChars;
    if (entry.size() == ours && entry.substr(0, kTempPrefix.size()) == kTempPrefix &&
        entry.substr(kTempPrefix.size(), kHashDigits) == hash &&
        entry[kTempPrefix.size() + kHashDigits] == '-' &&
        allOf(entry.substr(ours - krandomChars), kRandomAlphabet))
        return true;
    const std::size_t old = 1 + name.size() + 1 + krandomChars;
    return entry.size() == old && entry[0] == '.' && entry.substr(1, name.size()) == name &&
           entry[1 + name.size()] == '.' &&
           allOf(entry.substr(old - krandomChars), kRandomAlphabet);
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

// SIGINT, SIGTERM and SIGHUP during a save remove the temporary file being written before the
// program ends as it would have. Only signals that would end the program anyway are caught; a
// program that handles or ignores them itself is left to do so.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kCleanupSlots = 8;
char gCleanupPaths[kCleanupSlots][PATH_MAX];
std::atomic<bool> gCleanupUsed[kCleanupSlots];
std::mutex gCleanupMutex;
int gSavesUnderWay = 0;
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

class RemoveOnSignal
{
public:
    explicit RemoveOnSignal(const std::string& path)
    {
        static_assert(std::atomic<bool>::is_always_lock_free);
        if (path.size() >= PATH_MAX)
            return;
        const std::lock_guard lock(gCleanupMutex);
        for (std::size_t i = 0; i < kCleanupSlots; ++i) {
            if (gCleanupUsed[i].load())
                continue;
            std::memcpy(gCleanupPaths[i], path.c_str(), path.size() + 1);
            gCleanupUsed[i].store(true);
            slot_ = static_cast<int>(i);
            break;
        }
        if (slot_ >= 0 && gSavesUnderWay++ == 0)
            catchSignals();
    }
    ~RemoveOnSignal()
    {
        if (slot_ < 0)
            return;
        const std::lock_guard lock(gCleanupMutex);
        gCleanupUsed[slot_].store(false);
        if (--gSavesUnderWay == 0)
            releaseSignals();
    }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    static void catchSignals()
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
    static void releaseSignals()
    {
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i)
            if (std::exchange(gCaught[i], false))
                ::sigaction(kCleanupSignals[i], &gFormerActions[i], nullptr);
    }

    int slot_ = -1;
};

// The temporary file of a save; removed again unless it took the target's name. It is locked
// while it exists, so that another save of the same target never takes it for stale.
class TempFile
{
public:
    TempFile(const std::string& folder, const std::string& name, const std::string& target)
    {
        const std::string hash = nameHash(name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder + "/" + std::string(kTempPrefix) + hash + "-" +
                    randomChars(krandomChars) + std::string(kTempSuffix);
            const int fd =
                ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                fd_ = fd;
                ::flock(fd_, LOCK_EX | LOCK_NB);
                removeOnSignal_.emplace(path_);
                return;
            }
            if (errno != EEXIST && errno != EINTR)
                throwFileError("create", target, errno);
        }
        throwFileError("create", target, EEXIST);
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }
    void committed() { committed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
    std::optional<RemoveOnSignal> removeOnSignal_;
};

// The file a save replaces: path itself, or the file its symbolic links lead to (the links stay
// links). Only regular files are written: a folder, a device, a pipe or a socket is refused by
// name, and so is a link that leads nowhere, instead of a new file taking its place.
std::string saveTarget(const std::string& path)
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

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string target = saveTarget(path);
    const std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (folder.empty())
        folder = "/";
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        throwFileError("create", path, EISDIR);

    // The rename below needs only the folder's permission. A file that the user may not write
    // (made read-only, or someone else's) is refused here and stays as it is, as it would with
    // a write in place.
    if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT)
        throwFileError("create", path, errno);

    removeStaleTempFiles(folder, name);
    TempFile temp(folder, name, path);
    keepOwnerAndPermissions(temp.Fd(), target);
    if (!writeAll(temp.Fd(), bytes) || ::fsync(temp.Fd()) != 0 || !temp.close())
        throwFileError("create", path, errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throwFileError("create", path, errno);
    temp.committed();
    // Make the new name itself durable; the file is complete either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace FileIoTesting {

void setReadChunkSize(std::size_t bytes)
{
    gChunkSize = bytes == 0 ? kDefaultChunk : bytes;
}

void setWriteFault(std::optional<WriteFault> fault)
{
    gWriteFault = fault;
}

} // namespace FileIoTesting
