#pragma once

#include "RecheckPlan.h"

#include <iosfwd>
#include <string>
#include <vector>

struct ParsedArgs;
struct SurveyDocument;

// A recheck planned from the command line: the decision from the report's options (or the
// settings kept with the survey), --confidence and --seed (drawn from the system's random source
// and said when not given).
struct PlannedRecheck
{
    RecheckPlan plan;
    bool seedDrawn = false;
    std::string title;                   // GB18030: the report's title, or the survey's name
    std::vector<std::string> sheetCodes; // by position, empty where none
};

// Plans the recheck of the survey at args.positionals[0] and prints the plan and the pull list
// to out. Raises Failure for options that do not fit.
PlannedRecheck planRecheck(const ParsedArgs& args, std::ostream& out, std::ostream& err);

// recheck-plan without --pdf.
int recheckPlanCommand(const ParsedArgs& args, std::ostream& out, std::ostream& err);
