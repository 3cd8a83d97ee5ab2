#pragma once

#include "Errors.h"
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

// 文件在一行的中间结束，可能已被截断，因此不能打开。: a survey whose last line has no line break.
inline constexpr std::string_view kCutFileMessage =
    "\xCE\xC4\xBC\xFE\xD4\xDA\xD2\xBB\xD0\xD0\xB5\xC4\xD6\xD0\xBC\xE4\xBD\xE1\xCA\xF8\xA3\xAC"
    "\xBF\xC9\xC4\xDC\xD2\xD1\xB1\xBB\xBD\xD8\xB6\xCF\xA3\xAC\xD2\xF2\xB4\xCB\xB2\xBB\xC4\xDC"
    "\xB4\xF2\xBF\xAA\xA1\xA3";

// A survey file that passes the header check but cannot be opened as it stands, for a reason the
// user should know rather than "not a survey": the message (GB18030) says which.
//  - It ends in the middle of a line (kCutFileMessage). The writer ends every line, the last
//    included, with CR LF, so the file was cut, possibly at a cipher-block boundary, where the
//    last ballot would read as a shorter, different one.
//  - A name or a ballot ends in a zero byte: such a document could be opened but never saved
//    (see formatSurveyFile), so the ballots keyed into it would be stuck.
class DamagedSurveyError : public TallyError
{
public:
    using TallyError::TallyError;
};

// Survey files. Paths are byte strings as the system takes them (UTF-8 on Linux). Every line of
// a survey file is an enciphered line (see Des.h) ended by CR LF: the file marker, the two
// passwords (under the empty key), the grid metrics, the candidate and option names, three
// reserved marker lines, then one line per ballot, numbered 1, 2, 3 in file order. Readers also
// take lower-case hex and lines ended by a lone CR or LF.

// The key every line of a survey after the two password lines is under: the modify password, or
// else the open password.
std::string_view documentKey(std::string_view openPassword, std::string_view modifyPassword);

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
// open password), every line is at most kLongestLine long, and the names lines hold at most
// 2,000 candidates and 500 options. DamagedSurveyError when the file otherwise passes but ends
// in the middle of a line or a name or ballot ends in a zero byte. FileError when the file cannot
// be opened or read.
bool verifySurveyFile(const std::string& path, const Passwords& passwords);

// Reads a checked survey file into doc: path, passwords, metrics (the defaults for a metrics
// line without a whole number), names and ballots; Modified false, tallyStale true. canModify and
// the table are the caller's. Raises DamagedSurveyError as verifySurveyFile does (the file may
// have changed since it was checked). On any failure doc is left as it was.
void loadSurveyFile(const std::string& path, const Passwords& passwords, SurveyDocument& doc);
