/*
 * Parses the text of a ballots file into one choice list per ballot. parseBallotLines strips a
 * leading BOM and splits the text at CR LF, CR or LF. Every line is numbered from 1, blank ones
 * included, and each trimmed non-blank line goes to parseOneLine. That function splits the line at
 * each "-", checks the field count against the candidates and each field against the options. The
 * first bad line raises BallotLineError and stops the parse.
 */
#include "BallotLines.h"

#include "Fields.h"
#include "TextTable.h"

#include <algorithm>

namespace {

std::vector<std::int32_t> parseOneLine(std::string_view line, std::size_t number,
                                       int candidateCount, int optionCount)
{
    std::vector<std::string_view> fields;
    // When no dash is found, substr takes the rest of the line. So "2--4" gives an empty middle
    // field, and a trailing "-" gives an empty last field; both fail the digit check below.
    for (std::size_t start = 0;;) {
        const std::size_t dash = line.find('-', start);
        fields.push_back(line.substr(start, dash - start));
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (static_cast<int>(fields.size()) != candidateCount) {
        throw BallotLineError{number, "应有 " + std::to_string(candidateCount) + " 项选择，实有 " +
                                          std::to_string(fields.size()) + " 项"};
    }
    std::vector<std::int32_t> choices;
    for (const std::string_view field : fields) {
        // Accepting digits only rejects signs, spaces and empty fields, so 0 is the lowest
        // possible value and only the upper bound needs checking.
        const bool digits = !field.empty() && std::all_of(field.begin(), field.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        const auto value = digits ? tryStrToInt(field) : std::nullopt;
        if (!value || *value > optionCount) {
            throw BallotLineError{number, "“" + printable(field) + "”不是 0 到 " +
                                              std::to_string(optionCount) + " 之间的整数"};
        }
        choices.push_back(*value);
    }
    return choices;
}

} // namespace

std::vector<std::vector<std::int32_t>> parseBallotLines(std::string_view text, int candidateCount,
                                                        int optionCount)
{
    if (text.starts_with("\xEF\xBB\xBF")) // a byte-order mark some editors put first
        text.remove_prefix(3);
    std::vector<std::vector<std::int32_t>> ballots;
    std::size_t number = 1;
    // pos may equal text.size(), so a last line without a line end is still read. The loop leaves
    // through the break once end reaches the end of the text.
    for (std::size_t pos = 0; pos <= text.size(); ++number) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = trim(text.substr(pos, end - pos));
        if (!line.empty())
            ballots.push_back(parseOneLine(line, number, candidateCount, optionCount));
        if (end == text.size())
            break;
        // CR LF counts as one line end. For "1\r\n2", end is 1 and pos becomes 3; a lone CR or LF
        // advances by 1.
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return ballots;
}
