#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A ballot is one record: the ballot number, then one choice per candidate (0 for none, else
// the option's column 1..M), joined by "-", e.g. "5-2-0-4".

// The choices of candidates 1..N. A record without exactly N + 1 fields reads as no marks
// (all zero). A choice field other than "0" is read as a whole number; the caller decides what
// a value outside 1..M means. A field that is not a number raises ConvertError.
std::vector<std::int32_t> parseBallotRecord(std::string_view record, int candidateCount);

std::string formatBallotRecord(std::int32_t ballotNumber, const std::vector<std::int32_t>& choices);
