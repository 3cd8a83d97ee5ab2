/*
 * Turns ballot records into choice lists and back: parsing splits a record into fields and reads
 * each field after the ballot number as one candidate's choice, and formatting joins a number and
 * its choices with '-'.
 */
#include "BallotRecord.h"

#include "Fields.h"

std::vector<std::int32_t> parseBallotRecord(std::string_view record, int candidateCount)
{
    std::vector<std::int32_t> choices(static_cast<std::size_t>(std::max(candidateCount, 0)), 0);
    std::vector<std::string_view> fields;
    fields.reserve(choices.size() + 1);
    forEachField(record, [&](std::string_view field) { fields.push_back(field); });
    // Example: "5-2-0-4" with 3 candidates gives {2, 0, 4}; with 2 candidates its four fields
    // don't match three, so {0, 0}.
    if (fields.size() != choices.size() + 1)
        return choices;
    for (std::size_t k = 1; k < fields.size(); ++k)
        choices[k - 1] = fields[k] == "0" ? 0 : strToInt(fields[k]);
    return choices;
}

std::string formatBallotRecord(std::int32_t ballotNumber, const std::vector<std::int32_t>& choices)
{
    std::string record = std::to_string(ballotNumber);
    record.reserve(record.size() + choices.size() * 3);
    for (const std::int32_t choice : choices) {
        record += '-';
        record += std::to_string(choice);
    }
    return record;
}
