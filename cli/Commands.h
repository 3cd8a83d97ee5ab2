#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit codes of tallyvox-cli.
enum ExitCode : int
{
    kExitOk = 0,
    kExitUsage = 1,         // bad usage or refused input
    kExitNotSurvey = 2,     // not a survey file, or one that fails the file check (a cut one too)
    kExitWrongPassword = 3, // the password step refused to open the document
    kExitFileError = 4,     // a file that cannot be read or written
    kExitDamaged = 5,       // a document that cannot be counted
    kExitDiffer = 6,        // compare: the two keyings differ
    kExitNoMemory = 8,      // the work needs more memory than the system gives
};

// Runs one command line (the arguments after the program name; UTF-8). Results go to out,
// messages to err, both UTF-8. Answers the exit code.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
