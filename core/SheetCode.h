#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the QR codes of a printed ballot page say, so that a scan is matched to its survey, its
// sheet and its page without doubt.
//
// The payload is plain ASCII, upper case, made only of characters of the QR code's
// alphanumeric mode (so the symbol stays small):
//
//     TV<version>:<body>
//
// The version names the sheet's layout (SheetLayout.h: the version of layOutSheet() the sheet
// was printed with) and the form of the body; it changes whenever either changes, and every
// earlier version keeps reading. Versions 1 and 2 have the same body:
//
//     TV2:<fingerprint>:<sheet>:<page>/<page count>
//     TV2:0123456789ABCDEF:12:1/3
//
// - fingerprint: surveyFingerprint() of the candidate and option names, 16 hex digits.
// - sheet: the sheet number, 1..kMaxSheetNumber; page and page count: 1 <= page <= count <=
//   kMaxSheetPages. Numbers are plain decimal: no sign, no leading zero, no blank.
//
// Version 3 sheets carry a random code instead of a number, and the survey's own identity:
//
//     TV3:<fingerprint>:<identity>:<code>:<page>/<page count>
//     TV3:0123456789ABCDEF:K7Q2M3XP:K7Q2:1/3
//
// - identity: kSurveyIdentityLength characters of kSheetCodeAlphabet, drawn at random when the
//   survey's sheets are first printed and kept beside it (SheetCodes.h);
// - code: kSheetCodeLength characters of kSheetCodeAlphabet, drawn at random for each sheet.
// Inside the program a code stands as a sheet number from kCodedSheetBase on (its value in the
// alphabet's digits), so that codes and the numbers of earlier versions never meet, and sheets
// sorted by number are sorted by code.
//
// parseSheetCode() accepts exactly what formatSheetCode() writes for a known version and
// nothing else: an unknown version, lower-case hex, leading zeros, a page beyond the count,
// anything before or after. A later version with another body gets a body reader of its own
// beside the one of versions 1 and 2.

inline constexpr int kSheetCodeVersion = 3;     // the version printed now
inline constexpr int kNumberedSheetVersion = 2; // the last version that carried sheet numbers
inline constexpr int kOldestSheetCodeVersion = 1;
inline constexpr int kMaxSheetNumber = 999999;
inline constexpr int kMaxSheetPages = 999;
// The most sheets one print run makes (the window's dialog and "forms" both hold to it).
inline constexpr int kMaxSheetCount = 10000;

// Characters without look-alikes (no 0/O, 1/I/L, U/V): 8 digits and 22 letters.
inline constexpr std::string_view kSheetCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int kSheetCodeLength = 4;
inline constexpr int kSurveyIdentityLength = 8;
inline constexpr int kCodedSheetBase = 1000000;
inline constexpr int kSheetCodeCount = 30 * 30 * 30 * 30; // every code of kSheetCodeLength

struct SheetCode
{
    int version = kSheetCodeVersion;
    std::uint64_t fingerprint = 0;
    int sheet = 1; // a number (versions 1, 2) or a code's number (version 3)
    int page = 1;
    int pageCount = 1;
    std::string identity; // version 3: the survey's identity

    bool operator==(const SheetCode&) const = default;
};

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the survey's names
// as GB18030 bytes, each list written as its count in decimal and ";", then every name as its
// length in bytes in decimal, ":" and its bytes:
//     <candidate count>;<len>:<name><len>:<name>...<option count>;<len>:<name>...
// so that no two different surveys give the same byte stream. A changed name, order, count or
// list gives another fingerprint (barring a 64-bit collision).
std::uint64_t surveyFingerprint(const std::vector<std::string>& candidates,
                                const std::vector<std::string>& options);

// The fingerprint as 16 upper-case hex digits, as the payload carries it.
std::string formatFingerprint(std::uint64_t fingerprint);

// The payload of a code. Throws std::invalid_argument for an unknown version or numbers out of
// range.
std::string formatSheetCode(const SheetCode& code);

std::optional<SheetCode> parseSheetCode(std::string_view payload);

// A code's number (kCodedSheetBase + its value); nothing for text that is not a code.
std::optional<int> codedSheetNumber(std::string_view code);
bool isCodedSheet(int sheet);
// "K7Q2" for a code's number, "0012" for a sheet number (at least four digits).
std::string sheetLabel(int sheet);
// Whether text is kSurveyIdentityLength characters of the alphabet.
bool validSurveyIdentity(std::string_view text);
