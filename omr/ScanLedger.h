#pragma once

#include "BallotLedger.h"
#include "ScanJob.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

class SurveySession;

namespace omr {

// What the survey keeps of the sheets read from scans (SheetCodes.h): for each ballot added,
// its sheet's code (or number), the scan file its first page came from, that page and the
// file's SHA-256, so that the paper can be pulled and its picture shown again.

// The facts of the sheets (indices into the outcome's sheets), in the same order.
std::vector<BallotFacts> scannedSheetFacts(const ScanOutcome& outcome,
                                           const std::vector<int>& sheets);

// What the reader needs to know of the survey being read into: its sheets' layouts and, when
// kept, its identity (a sheet of another identity is not this survey's).
SurveySheets surveySheetsOf(const SurveySession& session);

// Refuses as "重复" every sheet already read into the survey: the coded sheets its ledger holds,
// and the sheets given (those this program added before in this run, numbered ones included).
void refuseSheetsInLedger(ScanOutcome& outcome, const SurveySession& session,
                          const std::set<int>& alsoAdded = {});

// The notes of a scan for its summary (UTF-8): sheets scanned twice that read the same and were
// added once, and a survey whose sheets are told by their names alone (no identity kept) when
// coded sheets were read.
std::vector<std::string> scanNotes(const ScanOutcome& outcome, const SurveySheets& survey);

// The scan file a ballot's sheet fact names, when it is still to be had: the file at its path
// when its SHA-256 is the one kept, else a file of that content found in the survey's folder or
// the folders below it (a few levels down). Nothing when there is none.
std::optional<std::string> findScanFile(const std::string& factText, const std::string& surveyPath);

} // namespace omr
