#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Calls visit(field) for every field of a "-"-separated text, in order. Runs of "-", CR and LF
// separate fields and never produce empty ones; a single or double quote opens a stretch, up to
// the next same quote or the end, in which "-", CR, LF and the other quote are ordinary
// characters. Quotes stay part of the field. No separator or quote can be the trailing byte of
// a GB18030 character, so scanning bytes never cuts a character.
template <class Visit> void forEachField(std::string_view text, Visit&& visit)
{
    const auto isSeparator = [](char ch) { return ch == '-' || ch == '\r' || ch == '\n'; };
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        while (pos < size && isSeparator(text[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < size && !isSeparator(text[pos])) {
            const char ch = text[pos++];
            if (ch == '"' || ch == '\'') {
                while (pos < size && text[pos] != ch)
                    ++pos;
                if (pos < size)
                    ++pos; // the closing quote
            }
        }
        if (pos > start)
            visit(text.substr(start, pos - start));
    }
}

// The fields of a "-"-separated text (ballot records, ballot lines, the name lines of a file).
std::vector<std::string> splitFields(std::string_view text);

// Reads a whole number: an optional sign and decimal digits, within the 32-bit range.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// As tryStrToInt, but anything else raises ConvertError with the text.
std::int32_t strToInt(std::string_view text);

// Removes bytes of code 0 to 32 (blanks and control characters) from both ends.
std::string_view trim(std::string_view text);

// The lines of a text: cut at CR LF, lone CR and lone LF; a final line break makes no extra
// line, an empty line between two others counts.
std::vector<std::string_view> splitLines(std::string_view text);
