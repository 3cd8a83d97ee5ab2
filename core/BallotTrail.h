#pragma once

#include "BallotLedger.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Who did what to each ballot, and when: keyed, read from a scan, answered in the scan review,
// checked by keying again (核对 or a recheck) with what result, corrected, merged from another
// file. A ballot's trail is kept as its "trail" fact in the ballot ledger, so it follows the
// ballot through every change, the journal, save, Save As and merge. A deleted ballot takes its
// facts along, so its deletion is kept for the whole survey ("trail.deleted"), with its record.
//
// The clerks' error rates come from the checks: a check that found rows differing counts them
// against the clerk who keyed (or last corrected) the ballot before it.

inline constexpr std::string_view kTrailKind = "trail";
inline constexpr std::string_view kDeletedKey = "trail.deleted";

struct TrailEvent
{
    enum class Action
    {
        Keyed,
        Read,      // from a scan: detail names the file, page and sheet code
        Reviewed,  // answered in the scan review
        Checked,   // keyed again by 核对选票
        Rechecked, // keyed again by a recheck
        Corrected,
        Merged,  // came in with another file: detail names it
        Deleted, // only in the survey's list of deleted ballots: detail holds the record
    };
    Action action = Action::Keyed;
    std::string time;           // "2026-12-13 14:05"
    std::string who;            // the clerk, GB18030
    std::string detail;         // GB18030
    std::int64_t rows = 0;      // checks: the rows (candidates) compared
    std::int64_t differing = 0; // checks: the rows that differed

    bool operator==(const TrailEvent&) const = default;
};

// The events as one fact value (no line breaks) and back; a value that does not read gives the
// events that do.
std::string encodeTrail(const std::vector<TrailEvent>& events);
std::vector<TrailEvent> decodeTrail(std::string_view value);

// The ballot's trail in the ledger, first event first.
std::vector<TrailEvent> trailOf(const BallotLedger& ledger, std::size_t position);
// The facts that add event to the trail of the ballot at position (for addBallot, replaceBallot,
// setBallotFacts): its trail so far and the event.
BallotFacts withTrailEvent(const BallotLedger& ledger, std::size_t position,
                           const TrailEvent& event);

// The facts of ballots read from scans, about to be appended from position first, each given the
// event that it was read: its sheet fact (SheetCodes.h) names the code, the scan file and the
// page. A ballot whose sheet had doubts that the clerk answered in the review (answered[k]) gets
// that event too. `facts` grows to `count` when it holds fewer (ballots with no sheet fact).
void addReadEvents(std::vector<BallotFacts>& facts, std::size_t count, const BallotLedger& ledger,
                   std::size_t first, const std::string& clerk, const std::string& time,
                   const std::vector<bool>& answered = {});

// "2026-12-13 14:05  张三  录入", "… 核对：一致", "… 抽样复核：2 行不一致" (GB18030).
std::string trailEventText(const TrailEvent& event);

// One clerk's figures: ballots keyed (or read in and answered) and, of the ballots of theirs that
// were checked, the rows compared and those found differing; the rate per 1,000 rows.
struct ClerkRate
{
    std::string clerk;
    std::int64_t keyed = 0;
    std::int64_t checkedBallots = 0;
    std::int64_t rowsChecked = 0;
    std::int64_t rowsDiffering = 0;
    double perThousandRows() const
    {
        return rowsChecked == 0
                   ? 0.0
                   : 1000.0 * static_cast<double>(rowsDiffering) / static_cast<double>(rowsChecked);
    }
};

// The clerks of every ballot's trail, in the order of their names.
std::vector<ClerkRate> clerkRates(const BallotLedger& ledger, std::size_t ballotCount);

// The name of the system's user running the program ($USER, else the account's name), GB18030;
// "未署名" when there is none. The clerk when no other name is given.
std::string systemUserName();
