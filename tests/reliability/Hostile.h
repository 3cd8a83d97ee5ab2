#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tools for putting the program in front of hostile files and file systems.

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, std::string_view bytes);

// Runs work in a child process as the unprivileged user "nobody" (uid and gid 65534) and gives
// back the text it returned, or what it threw. Root passes every permission check, and the tests
// run as root, so this is how they meet a file or folder that the user may not touch. When the
// tests do not run as root, work runs as is.
std::string runAsNobody(const std::function<std::string()>& work);
inline constexpr unsigned kNobody = 65534;

// A small tmpfs mounted on a new folder for as long as the object lives, to fill up. Not
// mounted when the machine does not allow it (not root, or no mount rights in a container).
class SmallDisk
{
public:
    SmallDisk(std::filesystem::path where, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

// The number of bytes this process has read through read(2) and its kin so far.
std::size_t bytesReadSoFar();
