#pragma once

#include "Errors.h"

#include <map>
#include <string>

// What is kept with a survey beyond what its file holds (its file format is shared with older
// readers and stays as it is): a companion file beside it, NAME.svy.tvc, enciphered line by line
// as the survey is, under the survey's key (the modify password, else the open password). Its
// first line names the survey it belongs to by the fingerprint of its names, so a companion of
// another survey is never applied. Then one "key=value" line per entry; values are GB18030.
//
// It keeps the report's settings (keys starting "report."), so the report, the export and
// the command line count by the same rules; the facts kept for single ballots ("ballot.",
// BallotLedger.h); and entries of the whole survey (its identity, the sheet codes printed).

struct SurveyCompanion
{
    std::map<std::string, std::string> entries;
};

// A companion that cannot be used: damaged, or kept for another survey. The message (GB18030)
// says which; the survey itself opens all the same.
class CompanionError : public TallyError
{
public:
    using TallyError::TallyError;
};

// NAME.svy.tvc beside NAME.svy.
std::string companionPath(const std::string& surveyPath);

// The companion beside a survey of these names; empty when there is none. Raises CompanionError
// for one that is damaged or belongs to another survey, FileError for one that cannot be read.
SurveyCompanion readCompanion(const std::string& surveyPath, const std::string& key,
                              std::uint64_t fingerprint);

// Renames the companion beside a survey that could not be used (damaged, or another survey's),
// so that writing this survey's own loses nothing: NAME.svy.tvc.unused (or -1, -2, ...). The new
// path, or empty when there is none to rename. Raises FileError.
std::string setCompanionAside(const std::string& surveyPath);

// Writes the companion beside the survey safely (as surveys are written); an empty one removes
// the file. Raises FileError.
void writeCompanion(const std::string& surveyPath, const std::string& key,
                    std::uint64_t fingerprint, const SurveyCompanion& companion);
