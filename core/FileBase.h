#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a survey file looked like when it was opened or last saved here, so that a save can tell
// whether someone else (another clerk's copy of the program, a merge, a scan) wrote the file
// since: its size, modification time and a hash of its bytes.
struct FileStamp
{
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t hash = 0; // FNV-1a over the bytes

    bool operator==(const FileStamp&) const = default;
};

// The file as it stood, and how many of the document's ballots came from it (the ones before
// are the file's; those after were added here since).
struct FileBase
{
    std::string path;
    FileStamp stamp;
    std::size_t ballots = 0;

    bool operator==(const FileBase&) const = default;
};

// The hash of a stamp.
std::uint64_t hashBytes(std::string_view bytes);
// The stamp of a file whose bytes were read after its status (size, times) was taken; nothing
// when path is not there. Reading the status first means a write in between shows as a change.
std::optional<FileStamp> statusStamp(const std::string& path);

// The file's stamp; nothing when there is no file at path. Other failures raise FileError.
std::optional<FileStamp> stampFile(const std::string& path);

// The ballots added here since the base, when the base's ballots stand unchanged both in the
// document and in the newer file (compared by their choices: the numbers are renumbered on
// save); nothing when either side changed or removed one of them.
std::optional<std::vector<std::string>> ballotsAddedSince(std::size_t baseBallots,
                                                          const std::vector<std::string>& ours,
                                                          const std::vector<std::string>& newer);
