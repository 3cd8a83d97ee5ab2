#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of tallyvox-cli: a command, its positional arguments and its options.
// Options take "--name VALUE" or "--name=VALUE"; "--" ends the options.

struct OptionSpec
{
    std::string_view name; // with the leading "--"
    bool takesValue = true;
    bool repeatable = false;
};

struct CommandSpec
{
    std::string_view name;
    std::vector<std::string_view> positionals; // their names in the usage line
    std::vector<OptionSpec> options;
    std::string_view usage;   // the usage line(s) and what the command does
    bool lastRepeats = false; // the last positional may be given more than once
    // An option that, when given, stands in for the first positional (report --group).
    std::string_view replacesFirst;
};

const std::vector<CommandSpec>& commandSpecs();
const CommandSpec* findCommand(std::string_view name);
std::string programUsage();

struct ParsedArgs
{
    const CommandSpec* command = nullptr; // nullptr: the program's own --help or --version
    bool help = false;
    bool version = false;
    std::vector<std::string> positionals;
    std::map<std::string, std::vector<std::string>, std::less<>> options;

    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    // The value of a single-valued option, if given.
    std::optional<std::string> value(std::string_view option) const;
    std::vector<std::string> values(std::string_view option) const;
};

// Bad usage: the reason (UTF-8) and the command whose usage to show (nullptr: the program's).
struct UsageError
{
    std::string reason;
    const CommandSpec* command = nullptr;
};

// Reads the arguments after the program name. Raises UsageError.
ParsedArgs parseArgs(const std::vector<std::string>& args);
