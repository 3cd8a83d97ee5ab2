/*
 * Checks the SHA-256 digest against standard vectors, from the empty input to a million bytes.
 * Also checks that hashing a file in pieces gives the same digest as hashing its bytes at once.
 */
#include "Sha256.h"

#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

// Digests from FIPS 180-4's examples and sha256sum: a wrong word order or padding shows here.
TEST(Sha256, KnownDigests)
{
    struct Case
    {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toHex(sha256(c.input)), c.hex) << c.input.size() << " bytes";
}

TEST(Sha256, FileInPiecesMatchesWholeAndRefusesFolders)
{
    TempDir dir;
    // 204807 bytes is odd, so the file cannot end on a power-of-two piece boundary. The varying
    // bytes make any misplaced piece change the digest.
    std::string bytes(200 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 % 251);
    const std::string path = dir / "scan.bin";
    writeBytes(path, bytes);
    EXPECT_EQ(sha256OfFile(path), sha256(bytes));
    EXPECT_THROW(sha256OfFile(dir.path().string()), FileError);
    EXPECT_THROW(sha256OfFile(dir / "missing"), FileError);
}
