// The CSV writer on arbitrary tables. The input gives the table's size (two bytes) and then
// the cell texts, one after another, cut at zero bytes.
#include "Csv.h"
#include "TallyTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int cols = data[0] % 64;
    const int rows = data[1] % 64;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    TallyTable table(cols, rows);
    std::size_t cellTextBytes = 0;
    for (int r = 0; r < rows && !rest.empty(); ++r)
        for (int c = 0; c < cols && !rest.empty(); ++c) {
            const std::size_t end = rest.find('\0');
            const std::string_view cell = rest.substr(0, end);
            table.setCell(c, r, std::string(cell));
            cellTextBytes += cell.size();
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }

    const std::string csv = formatCsv(table);

    // Each row gives exactly one CR LF (the ones inside cells became blanks, and a quoted cell
    // ends in a quote), and a cell grows at most by its quotes doubled, two quotes around it and
    // an apostrophe.
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i + 1 < csv.size(); ++i)
        if (csv[i] == '\r' && csv[i + 1] == '\n')
            ++lineEnds;
    if (lineEnds != static_cast<std::size_t>(rows))
        std::abort();
    const std::size_t most = 2 * cellTextBytes + static_cast<std::size_t>(rows) * (4 * cols + 2);
    if (csv.size() > most)
        std::abort();
    if (rows > 0 && (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0))
        std::abort();
    return 0;
}
