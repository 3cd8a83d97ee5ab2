#pragma once

#include "SurveyDocument.h"

#include <optional>
#include <string>
#include <string_view>

// The two passwords stored in a survey file; empty for none.
struct Passwords
{
    std::string open;
    std::string modify;
};

// 非预期的文件格式！: what the user is told of a file that is not a survey.
inline constexpr std::string_view kUnexpectedFormatMessage =
    "\xB7\xC7\xD4\xA4\xC6\xDA\xB5\xC4\xCE\xC4\xBC\xFE\xB8\xF1\xCA\xBD\xA3\xA1";

// Survey files. Paths are byte strings as the system takes them (UTF-8 on Linux). Every line of
// a survey file is an enciphered line (see Des.h) ended by CR LF: the file marker, the two
// passwords (under the empty key), the grid metrics, the candidate and option names, three
// reserved marker lines, then one line per ballot, numbered 1, 2, 3 in file order. Readers also
// take lower-case hex and lines ended by a lone CR or LF.

// The whole text of the survey file for doc; ballot lines are renumbered by position. Raises
// TallyError when a line ends in a zero byte (it could not be read back).
std::string formatSurveyFile(const SurveyDocument& doc);

// Writes doc.fileName safely (see writeFileAtomically); FileError on failure. Changes nothing
// in doc.
void saveSurveyFile(const SurveyDocument& doc);

// The header check: the two stored passwords, when the file has at least 10 lines and lines 1
// and 2 decipher (under the empty key) to "#1..." and "#2...". Nothing for anything else. A file
// that cannot be opened or read raises FileError. Reads only as far as it must: a foreign file is
// refused as soon as its first lines show it.
std::optional<Passwords> readFilePasswords(const std::string& path);

// The header check over file bytes already in memory; same answer as readFilePasswords.
std::optional<Passwords> readPasswordHeader(std::string_view fileBytes);

// The file check: true when the markers of lines 0 and 3 to 9 and the numbers 1, 2, 3... of the
// ballot lines all decipher correctly under the document key (the modify password, or else the
// open password). FileError when the file cannot be opened or read.
bool verifySurveyFile(const std::string& path, const Passwords& passwords);

// Reads a checked survey file into doc: path, passwords, metrics (the defaults for a metrics
// line without a whole number), names and ballots; Modified false, tallyStale true. canModify and
// the table are the caller's. On any failure doc is left as it was.
void loadSurveyFile(const std::string& path, const Passwords& passwords, SurveyDocument& doc);
