#pragma once

#include "Gb.h"
#include "TallyReport.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// What the report tests build their cases from.

// Ballots numbered 1, 2, 3... from rows of choices.
inline std::vector<ReportBallot> Ballots(const std::vector<std::vector<std::int32_t>>& rows)
{
    std::vector<ReportBallot> ballots;
    for (const auto& choices : rows)
        ballots.push_back({static_cast<std::int32_t>(ballots.size() + 1), choices});
    return ballots;
}

// Names written in UTF-8, as the core keeps them (GB18030).
inline std::vector<std::string> Texts(std::initializer_list<const char*> utf8)
{
    std::vector<std::string> texts;
    for (const char* text : utf8)
        texts.push_back(gb(text));
    return texts;
}
