/*
 * Takes the stamps that let a save notice another writer, and finds which ballots were added here
 * since a file was read. stampFile hashes every byte with the same FNV-1a steps as hashBytes, so a
 * stamp read from disk agrees with one hashed from the same bytes in memory. statusStamp sets only
 * the size and times and leaves the hash zero. In both, a missing file gives an empty answer
 * rather than an error.
 */
#include "FileBase.h"

#include "FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace {

// Keeps the record from its first "-" on and drops the ballot number before it; a record with no
// "-" compares as empty.
std::string_view choicesOf(std::string_view record)
{
    const std::size_t dash = record.find('-');
    return dash == std::string_view::npos ? std::string_view() : record.substr(dash);
}

} // namespace

std::uint64_t hashBytes(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char ch : bytes) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<FileStamp> statusStamp(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return stamp;
}

std::optional<FileStamp> stampFile(const std::string& path)
{
    // O_NONBLOCK stops the open from waiting on a pipe, and the regular-file check below then
    // refuses it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throwFileError("open", path, errno);
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        throwFileError("read", path, errno);
    if (!S_ISREG(st.st_mode))
        throwFileError("read", path, "Not a regular file");
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    std::uint64_t hash = 14695981039346656037ull;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError("read", path, errno);
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull; // as hashBytes
        }
    }
    stamp.hash = hash;
    return stamp;
}

std::optional<std::vector<std::string>> ballotsAddedSince(std::size_t baseBallots,
                                                          const std::vector<std::string>& ours,
                                                          const std::vector<std::string>& newer)
{
    // Example: with a base of 3, ours holding 5 records and newer holding 4, when the first three
    // match by their choices the answer is the last two of ours.
    if (ours.size() < baseBallots || newer.size() < baseBallots)
        return std::nullopt;
    for (std::size_t i = 0; i < baseBallots; ++i)
        if (choicesOf(ours[i]) != choicesOf(newer[i]))
            return std::nullopt;
    return std::vector<std::string>(ours.begin() + static_cast<std::ptrdiff_t>(baseBallots),
                                    ours.end());
}
