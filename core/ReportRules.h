#pragma once

#include "TallyReport.h"

#include <cstddef>
#include <cstdint>

// The steps of making a report that single and grouped reports share.

// Raises std::invalid_argument for settings that do not fit a survey of optionCount options.
void checkReportSettings(const ReportSettings& settings, std::size_t optionCount);

// A line's base (its valid ballots less those giving an excluded option), its shares of every
// option that is not excluded and of every rate, all of that base.
void computeShares(const ReportSettings& settings, std::int64_t valid, CandidateLine& line);

// 名次 from the scores, equal scores sharing one (1, 2, 2, 4).
void rankByScore(TallyReport& report);

// The verdicts of the rules for every line, and the honour list.
void applyRulesAndHonours(TallyReport& report);
