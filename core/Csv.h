#pragma once

#include <string>
#include <string_view>

class TallyTable;

// The table as comma-separated text: every cell followed by ",", every line ended by CR LF,
// each CR LF inside a cell replaced by a blank. A cell holding a comma, a quote or a line break
// is quoted (RFC 4180); one starting with "=", "+", "-" or "@" is quoted behind an apostrophe,
// so that a spreadsheet shows it as text. Other cells are written byte for byte.
std::string formatCsv(const TallyTable& table);

// One cell as formatCsv writes it, appended to out (without the comma after it).
void appendCsvCell(std::string& out, std::string_view cell);

// How an exported file is encoded: GB18030 as the program keeps its text (what Excel on a
// Chinese Windows expects), or UTF-8 behind a byte-order mark, which LibreOffice, Excel on other
// systems and scripts recognise.
enum class CsvEncoding
{
    Gb18030,
    Utf8WithBom
};

// GB18030 text (as formatCsv gives it) in the encoding.
std::string encodeCsv(std::string_view gb18030Text, CsvEncoding encoding);

// Writes formatCsv(table) in the encoding to the file safely (see writeFileAtomically);
// FileError on failure.
void writeCsvFile(const TallyTable& table, const std::string& path,
                  CsvEncoding encoding = CsvEncoding::Gb18030);
