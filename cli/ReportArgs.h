#pragma once

#include "CliArgs.h"
#include "TallyReport.h"

#include <string>
#include <vector>

// A report option that does not fit the survey; the reason is UTF-8.
struct ReportArgError
{
    std::string reason;
};

// The report's settings from the command line (--title, --sort, --weights, --quota, --issued,
// --returned) for a survey with these options (GB18030) and this many candidates. Texts are
// UTF-8 arguments. --sort takes an option's name or number, or "综合得分" (with --weights);
// --quota takes OPTION=K and may be given more than once. Raises ReportArgError.
// Whether the command line gives any of the report's settings (a title aside); without them the
// settings kept with the survey count.
bool hasReportSettings(const ParsedArgs& args);

ReportSettings reportSettingsFromArgs(const ParsedArgs& args,
                                      const std::vector<std::string>& options,
                                      std::size_t candidateCount);
