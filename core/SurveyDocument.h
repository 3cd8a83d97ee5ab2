#pragma once

#include "BallotLedger.h"
#include "FileBase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Column width and row height of a new survey, and of a file whose metrics line holds no
// whole number.
inline constexpr std::int32_t kDefaultColWidth = 65;
inline constexpr std::int32_t kDefaultRowHeight = 35;

// A survey held in memory: its names, passwords, grid metrics and every ballot keyed in. The
// survey being worked on is owned by a SurveySession, which makes every change to it; readers of
// other files (merging, comparing) hold plain ones.
struct SurveyDocument
{
    bool canModify = false;  // false: read-only, nothing may be changed or saved under its name
    bool modified = false;   // changes not yet written to the file
    bool tallyStale = false; // the ballots changed since the table was last counted
    std::string fileName;
    std::string openPassword;
    std::string modifyPassword;
    std::int32_t colWidth = 0;
    std::int32_t rowHeight = 0;
    std::vector<std::string> ballots;    // one ballot record per entry, in ballot order
    std::vector<std::string> candidates; // table rows 1..N
    std::vector<std::string> options;    // table columns 1..M
    // The facts kept for single ballots beside the file (BallotLedger.h), by position.
    BallotLedger ledger;
    // The file as it was opened or last saved here; nothing when not known (a new survey, a
    // journal of an earlier version). Kept by the survey session.
    std::optional<FileBase> base;
};

// Prepares the record for a new survey whose candidates and options are already filled in:
// no path, no passwords, default metrics, no ballots, modify rights, and unsaved.
void resetDocument(SurveyDocument& doc);
