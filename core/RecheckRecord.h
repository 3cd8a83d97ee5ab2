#pragma once

#include "Fraction.h"
#include "SurveyCompanion.h"
#include "TallyReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SurveyDocument;

// A recheck carried out: the plan it followed and what keying the drawn ballots again found.
// Kept with the survey (the companion's "recheck." entries) together with a digest of the
// ballots it checked, so that the report claims it only while the ballots are those very ones and
// the decision the one it was sized to.
struct RecheckRecord
{
    std::string seed;
    Fraction confidence;
    std::int64_t margin = 0;
    std::int64_t sampleSize = 0;
    std::vector<std::int64_t> positions; // drawn, in the order drawn
    std::int64_t checked = 0;            // ballots keyed again so far
    std::vector<std::int64_t> differing; // positions whose keying again differed
    std::string decided;                 // the decided outcomes it was sized to, as kept
    std::string ballotsDigest;           // of the ballots when it was carried out
    std::string clerk;                   // who keyed the ballots again (GB18030)
    std::string time;                    // when it ended, "2026-12-13 14:05"

    bool complete() const { return checked >= sampleSize; }
    bool clean() const { return complete() && differing.empty(); }
};

// SHA-256 of the ballots' records, each followed by a line end, in lowercase hex.
std::string ballotsDigest(const std::vector<std::string>& ballots);

// The decided outcomes as one text ("top:3;rule:不称职"), for telling whether a recheck was sized
// to the decision in force.
std::string decidedText(const std::vector<DecidedOutcome>& decided);

void storeRecheck(const RecheckRecord& record, SurveyCompanion& companion);
// Nothing when the companion holds no recheck, or one that cannot be read back.
std::optional<RecheckRecord> loadRecheck(const SurveyCompanion& companion);

class SurveySession;

// The recheck kept beside a saved survey's file; nothing for an untitled one, one without a
// recheck, or a companion that is damaged or another survey's.
std::optional<RecheckRecord> keptRecheck(const SurveyDocument& doc);
// The recheck the session keeps with its survey.
std::optional<RecheckRecord> keptRecheck(const SurveySession& session);
// Keeps it with the session's survey: written beside the file at once while the survey is as its
// file holds it, else with the next save; carried by Save As. Raises FileError.
void keepRecheck(SurveySession& session, const RecheckRecord& record);

// What the report may say of a recheck: one that is complete, found no difference, checked these
// very ballots and was sized to this decision. Nothing otherwise.
std::optional<RecheckClaim> recheckClaim(const std::optional<RecheckRecord>& record,
                                         const std::vector<std::string>& ballots,
                                         const ReportSettings& settings);

// What the recheck kept with the survey came to, for the plan to say (GB18030): no difference
// (and whether it still stands for these ballots and this decision), differences found (widen the
// sample or check everything), or not finished. Empty for none.
std::string recheckStatusText(const std::optional<RecheckRecord>& record,
                              const std::vector<std::string>& ballots,
                              const ReportSettings& settings);
