#pragma once

#include "PageReader.h"

#include <string>
#include <vector>

namespace omr {

// What the reader needs of a survey's ballot sheets, from the same layout the sheets were
// printed with (A4, as they are printed).
SurveySheets surveySheets(const std::vector<std::string>& candidates,
                          const std::vector<std::string>& options);

} // namespace omr
