#pragma once

#include "BallotLedger.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class SurveySession;

// Reading marked ballot sheets for the scan command.
struct ScanSummary
{
    std::vector<std::vector<int>> ballots; // the sheets read without doubt, by sheet number
    std::vector<BallotFacts> facts;        // what the ledger keeps of each, in the same order
    int pages = 0;
    int sheets = 0;
    int review = 0;  // sheets that need a person
    int refused = 0; // pages (or files) refused
};

// Reads the images against the survey; tells every refused page, every doubt and every note
// on `err` and, when reviewCsv is given, writes the doubts there (UTF-8 with BOM). Sheets the
// survey's ledger already holds are "重复". Throws FileError when the review file cannot be
// written.
ScanSummary readScanFiles(const SurveySession& session, const std::vector<std::string>& images,
                          const std::optional<std::string>& reviewCsv, std::ostream& err);

// "读取 P 页，选票 S 张，添加 A 张，待核 R 张，拒绝 X 页"
std::string scanSummaryLine(const ScanSummary& summary);
