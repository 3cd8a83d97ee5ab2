/*
 * Test helpers for hostile conditions: a scratch folder under the system temp folder that is
 * deleted with everything in it when the object goes, whole-file byte reads and writes, a way to
 * run a callable as uid and gid kNobody, a size-capped tmpfs mount, and the process's read-byte
 * counter. runAsNobody forks only when the effective uid is 0. The child sends the callable's
 * string back through a pipe. Without root the callable runs in this process, and in both paths a
 * std::exception becomes text starting "threw: ".
 */
#include "Hostile.h"

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "tallyvox-hostile-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place through the string's writable buffer, so
    // pattern names the created folder once it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Children that run as "nobody" must be able to reach what lies inside.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps the destructor from throwing; a folder that is already gone or
    // cannot be removed is silently left.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // Streaming the whole rdbuf copies every byte in; an empty file gives an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, and so does a failed write, so flush's result
    // catches both.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string runAsNobody(const std::function<std::string()>& work)
{
    // Only std::exception is turned into text; an exception of any other type escapes guarded.
    const auto guarded = [&]() -> std::string {
        try {
            return work();
        } catch (const std::exception& e) {
            return std::string("threw: ") + e.what();
        }
    };
    // Without root the setgid and setuid calls would fail, so work runs here as the current user.
    if (::geteuid() != 0)
        return guarded();

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        // Groups are dropped and the gid is set before the uid, because after setuid to kNobody
        // the process may no longer change its groups or gid.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            answer = "could not become nobody";
        else
            answer = guarded();
        // write may take only part of the text, so the loop keeps going from done; on an error the
        // parent gets what was sent so far.
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0); // no exit handlers: the child shares the parent's test state
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // read returns 0 only once every write end is closed, which is why the parent closed its own
    // copy first; the child's copy closes when it exits.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The normal child path always exits 0, so a signal or another exit code means the child died
    // inside work, and any partial text is thrown away.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died";
    return answer;
}

SmallDisk::SmallDisk(fs::path where, std::size_t bytes) : where_(std::move(where))
{
    fs::create_directories(where_);
    // For example, bytes = 1048576 gives "size=1048576,mode=0777"; mode 0777 lets children running
    // as kNobody write there.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    // A failed mount is not an error here: mounted_ stays false and tests check mounted() before
    // relying on a full disk.
    mounted_ =
        ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while files on it are still open, so the destructor does not fail
    // on a busy mount.
    if (mounted_)
        ::umount2(where_.c_str(), MNT_DETACH);
}

std::size_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::size_t value = 0;
    // Each round reads a "key:" token and then its number; a missing file or no rchar line gives
    // 0.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}
