#pragma once

#include <stdexcept>
#include <string>

// The program's one general error: it carries only a message text (GB18030). Whatever is not
// caught on the way reaches the window program's command guard, which shows the message.
class TallyError : public std::runtime_error
{
public:
    explicit TallyError(const std::string& message) : std::runtime_error(message) {}
};

// A text that should have been a whole number: "'%s' is not a valid integer value", its control
// bytes (a zero byte among them) shown as "?".
class ConvertError : public TallyError
{
public:
    explicit ConvertError(const std::string& text);
};

// A file that cannot be opened, read, created or written. The message names the file and
// the system's reason.
class FileError : public TallyError
{
public:
    using TallyError::TallyError;
};
