#pragma once

#include "ComVar.h"

#include <string>
#include <string_view>
#include <vector>

// Prepares the record for a new survey whose candidates and options are already filled in:
// no path, no passwords, metrics 65 x 35, no ballots, modify rights, and unsaved.
void ResetDocument(TSurveyDocument& doc = SurveyDocument);

// Rewrites every count and total cell of doc.Table from doc.Ballots, from scratch. The table
// must already be laid out: its row and column counts say how many candidates and options
// there are. A ballot with the wrong number of fields, and a choice outside 1..M, add nothing;
// a choice that is not a number raises EConvertError, leaving what was counted before it.
void CountBallots(TSurveyDocument& doc = SurveyDocument);

// Survey files. Paths are byte strings as the system takes them (UTF-8 on Linux). Every line of
// a survey file is an enciphered line (see Des.h) ended by CR LF: the file marker, the two
// passwords (under the empty key), the grid metrics, the candidate and option names, three
// reserved marker lines, then one line per ballot, numbered 1, 2, 3 in file order. Readers also
// take lower-case hex and lines ended by a lone CR or LF.

// The whole text of the survey file for doc. Names come from the heading cells of doc.Table (or
// from the Candidates and Options lists when there is no table); ballot lines are renumbered by
// position. Raises Exception when a line ends in a zero byte (it could not be read back).
std::string FormatSurveyFile(const TSurveyDocument& doc = SurveyDocument);

// Writes doc.FileName safely (see WriteFileAtomically); EFileError on failure. Changes nothing
// in doc.
void SaveSurveyFile(const TSurveyDocument& doc = SurveyDocument);

// The header check: the two stored passwords, when the file has at least 10 lines and lines 1
// and 2 decipher (under the empty key) to "#1..." and "#2...". False for anything else, and the
// outputs are then left alone. A file that cannot be opened or read raises EFileError. Reads
// only as far as it must: a foreign file is refused as soon as its first lines show it.
bool ReadFilePasswords(const std::string& path, std::string& openPassword,
                       std::string& modifyPassword);

// The header check over file bytes already in memory; same answer as ReadFilePasswords.
bool ReadPasswordHeader(std::string_view fileBytes, std::string& openPassword,
                        std::string& modifyPassword);

// The file check: true when the markers of lines 0 and 3 to 9 and the numbers 1, 2, 3... of the
// ballot lines all decipher correctly under the document key (the modify password, or else the
// open password). EFileError when the file cannot be opened or read.
bool VerifySurveyFile(const std::string& path, const std::string& openPassword,
                      const std::string& modifyPassword);

// Reads a checked survey file into doc: path, passwords, metrics (65 and 35 for a metrics line
// without a whole number), names and ballots; Modified false, TallyStale true. CanModify and
// the table are the caller's. On any failure doc is left as it was.
void LoadSurveyFile(const std::string& path, const std::string& openPassword,
                    const std::string& modifyPassword, TSurveyDocument& doc = SurveyDocument);

// The lines of a text: cut at CR LF, lone CR and lone LF; a final line break makes no extra
// line, an empty line between two others counts.
std::vector<std::string_view> SplitLines(std::string_view text);

// Whole-file helpers. Failures raise EFileError: Cannot open file "PATH". REASON (or read,
// create).
std::string ReadWholeFile(const std::string& path);

// Replaces or creates the file safely: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. On failure the old file is left
// exactly as it was and no temporary file remains. A replaced file keeps its permissions.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
