/*
 * Reads survey files and reports failures as FileError in the program's GB18030 text. Every read
 * starts at openForReading, which retries open on EINTR and passes only regular files. LineReader
 * holds one chunk in buffer_: begin_ and end_ mark its unread bytes, and pos_ is the file offset
 * just after the chunk. Fill loads the next chunk, and takeLine consumes bytes up to a CR or LF.
 * Reads use pread at explicit offsets.
 */
#include "FileIo.h"

#include "Charset.h"
#include "Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error)
{
    // The system's message is in the locale's encoding, so it goes through UTF-8 to GB18030, as
    // the path does.
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    utf8ToGb18030(localeTextToUtf8(std::system_category().message(error))));
}

[[noreturn]] void throwFileError(const char* what, const std::string& path, const char* reason)
{
    throw FileError(std::string("Cannot ") + what + " file \"" + utf8ToGb18030(path) + "\". " +
                    reason);
}

int openForReading(const std::string& path, off_t& size)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwFileError("open", path, errno);
    // Closes the descriptor if a check below throws; release hands it to the caller only once
    // every check has passed.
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

namespace {

constexpr std::size_t kDefaultChunk = 64 * 1024;
std::size_t gChunkSize = kDefaultChunk;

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
    // Fill has just returned true at this point, so begin_ is 0 and the byte after the CR is the
    // first byte of the new chunk.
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
    // The extra 2 allows for the line break, which lineLength includes because begin_ already
    // stands past it.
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
    // Shrinks the text when the file got shorter after its size was taken.
    bytes.resize(have);
    return bytes;
}

namespace FileIoTesting {

void setReadChunkSize(std::size_t bytes)
{
    // A chunk size of 0 is not allowed, because a zero-length buffer would make every Fill answer
    // as if at the end of the file.
    gChunkSize = bytes == 0 ? kDefaultChunk : bytes;
}

} // namespace FileIoTesting
