#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TallyTable;

// The program's one general error: it carries only a message text. Whatever is not caught
// on the way reaches the window program's general error handler, which shows the message.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that should have been a whole number: "'%s' is not a valid integer value".
class EConvertError : public Exception
{
public:
    explicit EConvertError(const std::string& text);
};

// A file that cannot be opened, read, created or written. The message names the file and
// the system's reason.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

// The one document held in memory. Every window and every file operation works on it.
struct TSurveyDocument
{
    bool CanModify = false;  // false: read-only, nothing may be changed or saved under its name
    bool Modified = false;   // changes not yet written to the file
    bool TallyStale = false; // the ballots changed since the table was last counted
    std::string FileName;
    std::string OpenPassword;
    std::string ModifyPassword;
    std::int32_t ColWidth = 0;
    std::int32_t RowHeight = 0;
    std::vector<std::string> Ballots;    // one ballot record per entry, in ballot order
    std::vector<std::string> Candidates; // table rows 1..N
    std::vector<std::string> Options;    // table columns 1..M
    TallyTable* Table = nullptr;         // the main window's table; not owned
};

// The process-wide document record of the window program.
extern TSurveyDocument SurveyDocument;
