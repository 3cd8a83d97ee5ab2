#pragma once

#include <string>

class TallyTable;

// The table as comma-separated text: every cell followed by ",", every line ended by CR LF,
// each CR LF inside a line replaced by a blank. Texts are written as they are (no quoting).
std::string FormatCsv(const TallyTable& table);

// Writes FormatCsv(table) to the file safely (see WriteFileAtomically); EFileError on failure.
void WriteCsvFile(const TallyTable& table, const std::string& path);
