#pragma once

#include "Commands.h"
#include "SurveyDocument.h"
#include "SurveyOpening.h"
#include "SurveySession.h"
#include "TallyReport.h"
#include "TallyTable.h"

#include <iosfwd>
#include <string>
#include <string_view>

struct ParsedArgs;

// What the commands of tallyvox-cli and of its companion share: refusals with their exit codes,
// arguments turned into the program's text, and opening a survey through the password step.

// A refusal with its exit code; the message (UTF-8) may be empty when it was told already.
struct Failure
{
    int code;
    std::string message;
};

// An argument as the program's GB18030 text. Raises Failure (bad usage) for malformed UTF-8.
std::string argumentText(const std::string& utf8, std::string_view what);

// The clerk written into the ballots' trail: --clerk, else the system's user (GB18030).
std::string clerkName(const ParsedArgs& args);
// The time a trail event is written with: "2026-12-13 14:05", local time.
std::string trailTime();

// Refuses to write over a folder, and over an existing file unless --force was given.
void refuseExistingUnlessForced(const ParsedArgs& args, const std::string& path);

// Warns on err when another running program (a window or tallyvox-cli) has the survey at path
// open: what is written here, it finds changed when it saves.
void warnIfOpenElsewhere(const std::string& path, std::ostream& err);

// A whole number from min to max given to an option. Raises Failure (bad usage).
int numberArgument(const std::string& text, std::string_view option, int min, int max);

// A survey read from a file, with its table laid out as the main window lays it out. Commands
// that change it ask its session; it keeps no journal.
struct OpenedSurvey
{
    SurveySession session;
    TallyTable table;

    const SurveyDocument& doc() const { return session.document(); }
};

// The header check, the password step (answered by --password) and the file check of opening a
// document. Raises Failure when it would not open; messages of the step go to err.
OpeningCheck checkOpening(const std::string& path, const ParsedArgs& args, std::ostream& err);

// Opens the document into survey, counted when count is true.
void openSurvey(const std::string& path, const ParsedArgs& args, std::ostream& err,
                OpenedSurvey& survey, bool count);

struct NameMismatch;

// The refusal of a file whose names differ from those of the first file.
Failure nameMismatchFailure(const NameMismatch& mismatch, const std::string& path,
                            const std::string& firstPath);

// The report's settings for a survey: those of the command line, or, when it gives none, those
// kept with the survey (a companion that cannot be used is told on err and left aside). Raises
// Failure (bad usage) for settings that do not fit.
ReportSettings reportSettingsFor(const ParsedArgs& args, const SurveyDocument& doc,
                                 std::ostream& err);

// The report of a survey's ballots with the given settings.
TallyReport surveyReport(const SurveyDocument& doc, ReportSettings settings);
