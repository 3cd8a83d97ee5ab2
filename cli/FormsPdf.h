#pragma once

#include <string>
#include <vector>

// Writes the ballot sheets of a survey (names in GB18030) as one PDF file, for "forms". The
// title and the path are UTF-8. Drawing needs a running QGuiApplication. Throws std::length_error
// when a name is too long for a page, and std::runtime_error when the file cannot be written.
void writeFormsPdf(const std::vector<std::string>& candidates,
                   const std::vector<std::string>& options, const std::string& title,
                   int firstSheet, int sheetCount, const std::string& outPath);
