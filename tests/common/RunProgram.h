#pragma once

#include <string>
#include <vector>

// Runs a program with arguments as a separate process and gives back its exit code (128 plus the
// signal when a signal ended it) and what it wrote to standard output and standard error.
// With stdoutPath, standard output goes to that file instead (/dev/full, say) and out stays empty.
struct ProgramResult
{
    int code = -1;
    std::string out;
    std::string err;
};
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdoutPath = {});
