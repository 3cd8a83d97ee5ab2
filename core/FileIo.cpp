#include "FileIo.h"

#include "Charset.h"
#include "Counting.h"
#include "Errors.h"
#include "FileIo.h"
#include "SurveyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kDefaultChunk = 64 * 1024;
std::size_t gChunkSize = kDefaultChunk;
std::optional<FileIoTesting::WriteFault> gWriteFault;

// Messages are GB18030 text like every other text of the program; paths come as the system
// gives them (UTF-8), the reason in the locale's encoding (UTF-8 Chinese under zh_CN.UTF-8).
[[noreturn]] void throwFileError(const char* what, const std::string& path, int error)
{
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    utf8ToGb18030(localeTextToUtf8(std::system_category().message(error))));
}

[[noreturn]] void throwFileError(const char* what, const std::string& path, const char* reason)
{
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    reason);
}

class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

std::string tempSuffix()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, ' ');
    for (char& ch : suffix)
        ch = kChars[random() % (sizeof kChars - 1)];
    return suffix;
}

// The temporary file of a save; removed again unless it took the target's name.
class TempFile
{
public:
    TempFile(const std::string& folder, const std::string& name, const std::string& target)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder + "/." + name + "." + tempSuffix() + ".tmp";
            const int fd =
                ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                fd_ = fd;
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
};

} // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    // A link is followed, so that the file it points to is replaced and the link stays a link.
    std::string target = path;
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        throwFileError("create", path, EISDIR);

    // The rename below needs only the folder's permission. A file that the user may not write
    // (made read-only, or someone else's) is refused here and stays as it is, as it would with
    // a write in place.
    if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT)
        throwFileError("create", path, errno);

    TempFile temp(folder.empty() ? "/" : folder, name, path);
    // A replaced file keeps its permissions; a new one gets the usual ones (0666 less umask).
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(temp.Fd(), st.st_mode & 07777);
    if (!writeAll(temp.Fd(), bytes) || ::fsync(temp.Fd()) != 0 || !temp.close())
        throwFileError("create", path, errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throwFileError("create", path, errno);
    temp.committed();
    // Make the new name itself durable; the file is complete either way.
    const int dir =
        ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
