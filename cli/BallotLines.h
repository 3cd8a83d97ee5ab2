#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A ballots file for a new survey: one ballot per line, the choices for candidates 1..N joined
// by "-" ("2-0-4"), each 0 (no mark) or an option number 1..M. Blank lines are skipped; line
// ends may be CR LF, CR or LF.

struct BallotLineError
{
    std::size_t line = 0; // counted from 1
    std::string reason;   // UTF-8
};

// The choices of every ballot in file order. A line that breaks the rules raises
// BallotLineError for the first such line.
std::vector<std::vector<std::int32_t>> parseBallotLines(std::string_view text, int candidateCount,
                                                        int optionCount);
