/*
 * Splits survey text into fields and lines, trims blanks and reads whole numbers within the 32-bit
 * range. splitFields copies each field it is given, while trim and splitLines return views that
 * last only as long as the text they were cut from. strToInt is tryStrToInt that raises
 * ConvertError where there is no value.
 */
#include "Fields.h"

#include "Errors.h"

std::vector<std::string> splitFields(std::string_view text)
{
    std::vector<std::string> fields;
    forEachField(text, [&](std::string_view field) { fields.emplace_back(field); });
    return fields;
}

std::optional<std::int32_t> tryStrToInt(std::string_view text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the smallest 32-bit value fits.
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch < '0' || ch > '9')
            return std::nullopt;
        // Example: "-2147483648" ends at -2147483648, which equals INT32_MIN and passes.
        // "2147483648" reaches the same value but is rejected after the negation below, because
        // 2147483648 is above INT32_MAX.
        value = value * 10 - (ch - '0');
        if (value < INT32_MIN)
            return std::nullopt;
    }
    if (!negative) {
        value = -value;
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t strToInt(std::string_view text)
{
    if (const auto value = tryStrToInt(text))
        return *value;
    throw ConvertError(std::string(text));
}

std::string_view trim(std::string_view text)
{
    const auto blank = [](char ch) { return static_cast<unsigned char>(ch) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch != '\r' && ch != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one break, so "a\r\nb" gives "a" and "b" with no empty line between
        // them.
        i += (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}
