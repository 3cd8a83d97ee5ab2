#pragma once

#include <string>

class TallyTable;

// The table as comma-separated text: every cell followed by ",", every line ended by CR LF,
// each CR LF inside a line replaced by a blank. Texts are written as they are (no quoting).
std::string formatCsv(const TallyTable& table);

// Writes formatCsv(table) to the file safely (see writeFileAtomically); FileError on failure.
void writeCsvFile(const TallyTable& table, const std::string& path);
