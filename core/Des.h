#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The line cipher of survey documents: DES (FIPS 46-3) in electronic codebook mode over lines
// padded with zero bytes to whole 8-byte blocks, written as uppercase hex text.
//
// A key string gives the 8 key bytes: a shorter one is padded with zero bytes, a longer one is
// cut after its eighth byte (which may split a two-byte character). Parity bits are ignored.
// The 16 subkeys are derived afresh from the key on every call; nothing is kept between lines.
// The subkey buffer belongs to the calling thread.

enum class DesDirection
{
    Encipher,
    Decipher
};

using DesBytes = std::array<std::uint8_t, 8>;

// The line as uppercase hex text, 16 digits per block; an empty line gives an empty text.
// A line ending in a zero byte raises Exception("Error: the last char is NULL char."), since
// deciphering drops every trailing zero byte.
std::string encipherLine(std::string_view line, std::string_view key);

// The line back from hex text (either letter case). Pairs are read from the start and an odd
// last digit is ignored unread; a trailing part shorter than a block is checked, then dropped.
// A character that is not a hex digit raises Exception("Error: not a Hex String"). A wrong key
// is not noticed: it gives other bytes.
std::string decipherLine(std::string_view hex, std::string_view key);

// The cipher bytes of a line: its zero-padded blocks, each enciphered.
std::string encipherBytes(std::string_view line, std::string_view key);

// Deciphers the whole blocks of the cipher bytes (a shorter tail is ignored) and drops every
// trailing zero byte of the result.
std::string decipherBytes(std::string_view cipher, std::string_view key);

// Reads hex digits ("0"-"9", "A"-"F", "a"-"f") as a number, most significant digit first.
// Anything else raises Exception("Error: not a Hex String").
std::uint64_t parseHexNumber(std::string_view text);

// Fills the calling thread's subkey buffer with K1..K16 for the 8 key bytes.
void desKeySchedule(const DesBytes& key);

// One block through the 16 rounds, with the subkeys of the last desKeySchedule call on this
// thread: K1 to K16 to encipher, K16 to K1 to decipher.
DesBytes desBlock(DesDirection direction, const DesBytes& input);

// encipherLine, appending the hex text to out (the survey writer builds a whole file this way).
void appendEncipheredLine(std::string& out, std::string_view line, std::string_view key);

// decipherLine into a buffer that the caller reuses from line to line. On failure out is left
// in an unspecified state.
void decipherLineInto(std::string& out, std::string_view hex, std::string_view key);

// For readers that need only the start of a line: checks every pair of the hex text as
// decipherLine does (same failure), deciphers at most `blocks` whole blocks into out (trailing
// zero bytes kept) and answers how many whole blocks the text has.
std::size_t decipherLineStart(std::string& out, std::string_view hex, std::string_view key,
                              std::size_t blocks);
