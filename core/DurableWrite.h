#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Writing files so that what returned is on disk: the one write loop, flush and folder sync
// that the saved files and the recovery journal share. Paths are byte strings as the system
// takes them; failures raise FileError naming the file and the system's reason.

// Writes all of `bytes` at `offset` of a regular file, going on after interrupted and short
// writes. False, with errno set, when the system refuses.
bool writeAll(int fd, std::string_view bytes, std::uint64_t offset);

// Flushes the file to disk, flushing again when a signal interrupted the flush. False, with
// errno set, when the system refuses.
bool syncFile(int fd);

// Makes the names in a folder durable (a file renamed into it or removed from it). The files
// themselves are complete either way, so a folder that cannot be flushed is passed over.
void syncFolder(const std::string& folder);

// rename() that never replaces what stands at `to`: -1 with errno EEXIST instead. On a file
// system that cannot rename so, it looks first.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// The folder holding path: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// A file written whole or not at all, as Qt's QSaveFile writes: the bytes go to a temporary
// file in the same folder (a short name, whatever the target's length), which commit() flushes
// to disk and renames over the target. Until then, and when anything fails, the old file stays
// exactly as it was, and the temporary file goes with the AtomicFile; SIGINT, SIGTERM and SIGHUP
// during the writing remove it too, and a new AtomicFile removes what killed ones of the same
// target left.
//
// Symbolic links are followed; only a regular file is replaced (a folder, device, pipe, socket
// or a link to nothing is refused). A replaced file keeps its permissions, and its owner and
// group where the process may set them; a file with several hard links is replaced, so the
// other names keep the old contents. The temporary file is locked while it is written.
class AtomicFile
{
public:
    enum class IfExists
    {
        Replace,
        Fail, // a file, link or anything else at the name is never replaced: File exists
    };

    // Starts the file; newFileMode gives the permissions of a file made new (before the umask).
    explicit AtomicFile(const std::string& path, IfExists ifExists = IfExists::Replace,
                        mode_t newFileMode = 0666);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes to the new contents.
    void write(std::string_view bytes);

    // Flushes the new contents to disk and puts them at the target's name.
    void commit();

    // After commit: the file, still open for writing and locked, for its owner to go on with.
    int release();

private:
    std::string path_; // as the caller named it, for messages
    std::string target_;
    std::string folder_;
    std::string tempPath_;
    int fd_ = -1;
    int signalSlot_ = -1;
    std::uint64_t size_ = 0;
    IfExists ifExists_;
    bool committed_ = false;
};

// Replaces or creates the file with `bytes` through an AtomicFile.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Raises FileError, as writing would, when path is no place for a file (a folder, a device, a
// pipe, a socket or a link that leads nowhere); asked before work that a refused write would
// waste.
void checkWritableTarget(const std::string& path);

// Hooks for the tests of the writers; the program never calls them.
namespace DurableWriteTesting {

// Arms a fault for the writes above (a saved file's bytes, a journal and its steps): once
// `afterBytes` more bytes are written, `stalled` is called when given (a test sends itself a
// signal there, or waits to be killed); then the write fails with the errno value `error`, as a
// full disk makes it fail, or goes on when `error` is 0. Used once; nullopt removes it.
struct WriteFault
{
    std::size_t afterBytes = 0;
    int error = 0;
    void (*stalled)() = nullptr;
};
void setWriteFault(std::optional<WriteFault> fault);

// The next `count` flushes of a file fail with the errno value `error` instead of flushing:
// EINTR as a signal can interrupt one on a network file system, EIO as a failing disk reports.
// A count of 0 removes the fault.
void setSyncFault(int count, int error);

} // namespace DurableWriteTesting
