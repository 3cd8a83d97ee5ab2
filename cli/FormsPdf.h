#pragma once

#include <string>
#include <vector>

// Writes the ballot sheets of a survey (names in GB18030) as one PDF file, for "forms". The
// title and the path are UTF-8. Drawing needs a running QGuiApplication. Throws std::length_error
// when a name is too long for a page, and std::runtime_error when the file cannot be written. The
// pages one sheet of the survey takes (names in GB18030). Throws as writeFormsPdf does for a name
// too long for a page.
int formsPagesPerSheet(const std::vector<std::string>& candidates,
                       const std::vector<std::string>& options);

struct PrintRun;

// The sheets of a print run (SheetCodes.h), in its order.
void writeFormsPdf(const std::vector<std::string>& candidates,
                   const std::vector<std::string>& options, const std::string& title,
                   const PrintRun& run, const std::string& outPath);
