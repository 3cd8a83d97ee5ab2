#pragma once

#include <iosfwd>

struct ParsedArgs;

// trail FILE [--ballot N] [--clerks]: the trail of every ballot (or one), the ballots deleted, or
// the clerks' error rates.
int trailCommand(const ParsedArgs& args, std::ostream& out, std::ostream& err);
