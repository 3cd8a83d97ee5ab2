#pragma once

#include "TallyReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How many ballots the decision can bear: the fewest ballots that, read or keyed differently,
// could change any outcome marked as decided (settings.decided).
//
// What one ballot read differently can do: for every candidate on it, put the mark in another
// option's box or in none (a mark missed or one seen where there was none). So per candidate one
// ballot moves at most one count down and one count up, and one ballot can do that for every
// candidate at once. It may also make the ballot break a quota, or an invalid ballot keep it; for
// shares, rates and scores such a change moves a candidate's figure less than moving the mark on
// that ballot would, so it adds nothing, and for counts it is allowed for.
//
// The margin is worked out candidate by candidate: with d ballots changed, each candidate's
// figure can lie anywhere between its lowest and its highest with d of its marks moved, all
// candidates at once. Whether d chosen ballots hold the very marks every candidate needs is not
// asked, so the margin may be smaller than the truth, never larger: "at least N ballots" stays
// true. A candidate with no more ballots in its base than d can reach any figure.
//
// - the first K places (by the count of the option the report is sorted by, else by the score)
//   change when one outside them can reach or pass one inside; who stands where inside the K
//   does not count. Equal figures at the cut already leave the places open: one ballot decides.
// - a rule's verdict changes for a candidate when its figure can cross the threshold (with
//   several rules giving one verdict, a candidate loses it only when every rule that gives it can
//   let it go).
// - the honour list changes when one not named can reach one named; a tie at its cut is settled
//   by one ballot. A list in percent keeps the places it has.
//
// A grouped report's figures are weighted sums of groups' shares; it gets no margin.

struct OutcomeMargin
{
    DecidedOutcome outcome;
    // The fewest ballots that could change it; nothing when no number of them can.
    std::optional<std::int64_t> ballots;
};

struct DecisionMargin
{
    std::vector<OutcomeMargin> outcomes; // in the order of settings.decided
    // The least over the outcomes: nothing when none can change (or nothing is decided).
    std::optional<std::int64_t> ballots;
};

// The margin of a report made by makeTallyReport. Raises std::invalid_argument for a decided
// outcome the report cannot judge (a rule no rule gives, the honour list without one, the first
// places without an option to sort by or a score) and for a grouped report.
DecisionMargin decisionMargin(const TallyReport& report);

// Why an outcome cannot be judged by this report, in GB18030; nothing when it can.
std::optional<std::string> decidedOutcomeProblem(const ReportSettings& settings,
                                                 const DecidedOutcome& outcome);

// "top:3", "rule:不称职", "honours" and back (GB18030), as the command line and the companion
// write them; as typed in the settings, also "前3名", "前3", a verdict alone ("不称职") and
// "名单". Nothing for a text that is none of them.
std::optional<DecidedOutcome> parseDecidedOutcome(std::string_view text);
std::string decidedOutcomeText(const DecidedOutcome& outcome);
// As the settings show it: "前3名", "不称职", "名单".
std::string decidedOutcomeLabel(const DecidedOutcome& outcome);

// What the report says: "结论裕度：至少 N 张选票有误才可能改变结论", or why it says no number.
std::string marginParagraph(const DecisionMargin& margin);
