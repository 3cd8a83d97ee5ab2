#include "Csv.h"

#include "Charset.h"
#include "Counting.h"
#include "FileIo.h"
#include "SurveyFile.h"
#include "TallyTable.h"

// One cell as written: a CR LF inside becomes a blank (a row stays one line, as the export
// always wrote it); a text that starts like a formula gets an apostrophe in front, so that a
// spreadsheet shows it as text and never runs it; and a cell holding a comma, a quote or a line
// break is quoted with its quotes doubled (RFC 4180). Other cells are written as they are.
void appendCsvCell(std::string& out, std::string_view cell)
{
    std::string text;
    text.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') {
            text += ' ';
            ++i;
        } else {
            text += cell[i];
        }
    }
    const bool formula = !text.empty() && (text.front() == '=' || text.front() == '+' ||
                                           text.front() == '-' || text.front() == '@');
    const bool quoted = formula || text.find_first_of(",\"\r\n") != std::string::npos;
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (const char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

std::string formatCsv(const TallyTable& table)
{
    std::string out;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            appendCsvCell(out, table.cell(c, r));
            out += ',';
        }
        out += "\r\n";
    }
    return out;
}

std::string encodeCsv(std::string_view gb18030Text, CsvEncoding encoding)
{
    if (encoding == CsvEncoding::Gb18030)
        return std::string(gb18030Text);
    return "\xEF\xBB\xBF" + gb18030ToUtf8(gb18030Text);
}

void writeCsvFile(const TallyTable& table, const std::string& path, CsvEncoding encoding)
{
    writeFileAtomically(path, encodeCsv(formatCsv(table), encoding));
}
