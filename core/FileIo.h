#pragma once

#include "DurableWrite.h" // writeFileAtomically, which the survey and table writers use

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

// The longest line a survey reader takes: 1 MiB of hex text, far more than any survey needs (a
// ballot line of 200 candidates is about 1,300 characters, a names line of 2,000 names far less
// than this). A longer line is the sign of a foreign or damaged file, and is not read on.
inline constexpr std::size_t kLongestLine = std::size_t(1) << 20;

// Reading files line by line without holding them whole, for the survey readers. Lines end at
// CR LF, a lone CR or a lone LF; a line break at the very end of a file makes no extra line.
// A line longer than kLongestLine ends the reading: the reader answers as at the end of the file
// and tooLong() tells why. Errors raise FileError naming the file and the system's reason.
class LineReader
{
public:
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line into `line` (its old text replaced). False at the end of the file, or when
    // the line runs past kLongestLine.
    bool readLine(std::string& line);

    // As readLine, but keepGoing(text so far) is asked whenever the line has grown by a chunk;
    // when it answers false the reader gives up on the line (and the rest of the file) and
    // readLineWhile answers nullopt. Lets a caller refuse a huge foreign line early.
    template <class KeepGoing>
    std::optional<bool> readLineWhile(std::string& line, KeepGoing&& keepGoing);

    // Passes over the next line without keeping it. False at the end of the file, or when the
    // line runs past kLongestLine.
    bool skipLine();

    // The last line read or skipped ran past kLongestLine.
    bool tooLong() const { return tooLong_; }

    // The last line read or skipped ended with a line break (false when the end of the file
    // ended it: the writer ends every line, the last included, so the file was cut there).
    bool lastLineEnded() const { return lastLineEnded_; }

private:
    bool Fill();
    // Appends the current line's bytes up to its end or the end of the buffer; true when the
    // line ended.
    bool takeLine(std::string* line);
    void endLineAfterCr();

    std::string path_;
    int fd_ = -1;
    off_t pos_ = 0;  // file offset of the next read
    off_t size_ = 0; // the size when the file was opened
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool tooLong_ = false;
    bool lastLineEnded_ = true;
};

template <class KeepGoing>
std::optional<bool> LineReader::readLineWhile(std::string& line, KeepGoing&& keepGoing)
{
    line.clear();
    if (begin_ == end_ && !Fill())
        return false;
    while (!takeLine(&line)) {
        if (line.size() > kLongestLine) {
            tooLong_ = true;
            return std::nullopt;
        }
        if (!keepGoing(std::string_view(line)))
            return std::nullopt;
        if (!Fill()) {
            lastLineEnded_ = false; // the end of the file ends the line
            return true;
        }
    }
    if (line.size() > kLongestLine) {
        tooLong_ = true;
        return std::nullopt;
    }
    lastLineEnded_ = true;
    return true;
}

// Raises FileError: Cannot WHAT file "PATH". REASON, the system's reason for the errno value in
// the program's text (GB18030), whatever the locale's encoding.
[[noreturn]] void throwFileError(const char* what, const std::string& path, int error);
// The same with a reason of the program's own ("Not a regular file").
[[noreturn]] void throwFileError(const char* what, const std::string& path, const char* reason);

// Opens a regular file for reading and gives its descriptor and size. Folders, devices and pipes
// are refused (FileError): reading them would fail, block or never end.
int openForReading(const std::string& path, off_t& size);

// Owns a file descriptor and closes it when it goes.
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

// Whole-file helpers. Failures raise FileError: Cannot open file "PATH". REASON (or read).
// Writing a whole file safely is writeFileAtomically, in DurableWrite.h.
std::string readWholeFile(const std::string& path);

namespace FileIoTesting {

// Reads in chunks of this many bytes from now on; 0 restores the normal size.
void setReadChunkSize(std::size_t bytes);

} // namespace FileIoTesting
