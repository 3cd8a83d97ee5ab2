#pragma once

#include "SurveyFile.h"

#include <string>

class PasswordAsker;
struct SurveyDocument;

// Reading a survey file for use, as the Open command does and as merging and comparing do for
// each other file: the header check, the password step, the file check and the load.

enum class OpeningOutcome
{
    Opened,    // passed every check (and, for openSurveyFile, read)
    NotSurvey, // the header check or the file check refused it: kUnexpectedFormatMessage
    Refused,   // the password step refused it and has told the user why
};

struct OpeningCheck
{
    OpeningOutcome outcome = OpeningOutcome::NotSurvey;
    Passwords passwords;       // the stored ones, when the header check passed
    bool modifyRights = false; // the outcome of the password step
};

// The header check, the password step (asking through asker) and the file check. FileError when
// the file cannot be read.
OpeningCheck checkSurveyOpening(const std::string& path, PasswordAsker& asker);

// The checks, then the file read into doc with canModify from the password step. On any outcome
// but Opened, and on any error, doc is left exactly as it was.
OpeningOutcome openSurveyFile(const std::string& path, PasswordAsker& asker, SurveyDocument& doc);
