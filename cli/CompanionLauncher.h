#pragma once

#include "Commands.h"

#include <filesystem>

// The paper commands of tallyvox-cli: the companion program is started in this process's place
// with the same arguments, so its output, messages and exit code are the command's own.
class CompanionLauncher : public PaperCommands
{
public:
    explicit CompanionLauncher(char** argv) : argv_(argv) {}

    int run(const ParsedArgs& args, std::ostream& out, std::ostream& err) override;

private:
    char** argv_;
};

// Where the companion is: beside the running program (the build tree), else in
// ../libexec/tallyvox/ from the program's folder (an installed tree, whatever its prefix).
// Empty when neither holds it.
std::filesystem::path findCompanion(const std::filesystem::path& program);
