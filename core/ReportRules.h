#pragma once

#include "SurveyCompanion.h"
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

struct SurveyDocument;

// The report's settings kept with a saved survey; none for an untitled one or one without a
// companion. Raises CompanionError for a companion that is damaged or another survey's.
ReportSettings keptReportSettings(const SurveyDocument& doc);
// Keeps the settings with a saved survey (its companion written safely). Raises FileError.
void keepReportSettings(const SurveyDocument& doc, const ReportSettings& settings);

// The report's settings as the survey's companion keeps them ("report." entries), and back. What
// no longer fits the survey (an option renamed away) is left out when read back; the stroke
// order is worked out again by whoever uses it.
void storeReportSettings(const ReportSettings& settings, const std::vector<std::string>& options,
                         SurveyCompanion& companion);
ReportSettings loadReportSettings(const SurveyCompanion& companion,
                                  const std::vector<std::string>& options,
                                  std::size_t candidateCount);
