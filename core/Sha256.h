#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4), from nettle. Used where a digest must be repeatable with other tools:
// the content of a scan file, the draws of a recheck from a seed anyone can see.
using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything given so far; the hasher starts over afterwards.
    Sha256Digest finish();

private:
    struct State;
    State* state_;
};

Sha256Digest sha256(std::string_view bytes);

// Lowercase hexadecimal, as sha256sum prints it.
std::string toHex(const Sha256Digest& digest);

// The digest of a file's bytes, read in pieces. Raises FileError when it cannot be read.
Sha256Digest sha256OfFile(const std::string& path);
