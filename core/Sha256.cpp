/*
 * Keeps nettle's SHA-256 context behind a heap-held State, so the header sees only a pointer and
 * needs no nettle include. A hasher takes bytes through update() and gives a digest with finish().
 * sha256() does this for one string, and sha256OfFile() does it for a file read in 64 KiB pieces.
 * toHex() turns a digest into lowercase text.
 */
#include "Sha256.h"

#include "FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

struct Sha256::State
{
    sha256_ctx ctx;
};

Sha256::Sha256() : state_(new State)
{
    sha256_init(&state_->ctx);
}

Sha256::~Sha256()
{
    delete state_;
}

void Sha256::update(std::string_view bytes)
{
    sha256_update(&state_->ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest{};
    sha256_digest(&state_->ctx, digest.size(), digest.data()); // also starts over
    return digest;
}

Sha256Digest sha256(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string toHex(const Sha256Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // Each byte gives two digits, high nibble first: 0x3a gives "3a".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

Sha256Digest sha256OfFile(const std::string& path)
{
    off_t size = 0;
    Fd guard(openForReading(path, size));
    const int fd = guard.get();
    Sha256 hasher;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read cut short by a signal is tried again; any other failure raises FileError.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwFileError("read", path, errno);
        if (got == 0)
            break;
        hasher.update(std::string_view(buffer.data(), std::size_t(got)));
    }
    return hasher.finish();
}
