#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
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
    kExitReview = 7,        // scan: sheets left for a person, or pages refused (OUT written)
    kExitNoMemory = 8,      // the work needs more memory than the system gives
};

struct ParsedArgs;

// The commands that need Qt (report and forms draw, scan reads scans) are carried out by the
// companion program tallyvox-cli-paper, so that tallyvox-cli itself links no Qt: it starts quickly,
// runs where no Qt is installed for the other commands, and fits in little memory.
bool isPaperCommand(std::string_view name);

// Whether this command line is carried out by the companion: a paper command, or an export in
// the order of the names' strokes (which needs ICU, kept out of tallyvox-cli like Qt).
bool needsCompanion(const ParsedArgs& args);

// Works out the order of names by their strokes: the indexes of the names, first to last.
using StrokeOrdering = std::vector<int> (*)(const std::vector<std::string>& names);

// The export command; the companion passes its stroke ordering, tallyvox-cli none.
int exportSurvey(const ParsedArgs& args, std::ostream& out, std::ostream& err,
                 StrokeOrdering strokes);

class PaperCommands
{
public:
    virtual ~PaperCommands() = default;
    // Carries out a command line that needsCompanion and answers its exit code; raises what
    // the other commands raise.
    virtual int run(const ParsedArgs& args, std::ostream& out, std::ostream& err) = 0;
};

// Runs one command line (the arguments after the program name; UTF-8). Results go to out,
// messages to err, both UTF-8. Answers the exit code.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           PaperCommands& paper);
