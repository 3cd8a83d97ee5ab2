#include "Csv.h"

#include "Charset.h"
#include "Counting.h"
#include "FileIo.h"
#include "SurveyFile.h"
#include "TallyTable.h"

std::string formatCsv(const TallyTable& table)
{
    std::string out;
    std::string line;
    for (int r = 0; r < table.rowCount(); ++r) {
        line.clear();
        for (int c = 0; c < table.colCount(); ++c) {
            line += table.cell(c, r);
            line += ',';
        }
        // A CR LF made of the end of one cell and the start of the next counts too.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
                out += ' ';
                ++i;
            } else {
                out += line[i];
            }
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
