/*
 * Prepares UTF-8 text for a terminal. printable swaps control and bidirectional characters for
 * '?'. displayWidth counts columns from small tables of wide and zero-width ranges, and the table
 * helpers pad each cell to the widest entry in its column. Decoding and width both go through
 * decodeOne, which turns each bad byte into U+FFFD and moves on by one byte, so any input reaches
 * its end. fitToWidth cuts text to a width with an ellipsis, and terminalColumns finds the width
 * to fit to.
 */
#include "TextTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; advances pos. Overlong forms, surrogates and values
// beyond U+10FFFF are invalid and take one byte.
char32_t decodeOne(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte fixes the sequence length and the smallest value that length may encode. A
    // stray continuation byte (10xxxxxx) or a byte of 0xF8 and above falls to the else branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text takes one byte, like any other fault.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // For example, C0 80 decodes to 0, below the two-byte minimum of 0x80, so it counts as one
    // invalid byte; ED A0 80 decodes to 0xD800, a surrogate.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isControl(char32_t cp)
{
    // Bidirectional marks and embeddings count as control, so they cannot reorder the text that
    // follows them on the terminal.
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F ||
                      (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || bidi;
}

struct Range
{
    char32_t first, last;
};

bool inRanges(char32_t cp, const Range* begin, const Range* end)
{
    return std::any_of(begin, end, [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

int charWidth(char32_t cp)
{
    // Characters a terminal draws two columns wide: Hangul Jamo, CJK radicals, symbols and
    // punctuation, kana, CJK ideographs, Yi, Hangul syllables, compatibility ideographs,
    // vertical and small forms, full-width forms, common emoji, and the supplementary planes
    // of ideographs.
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
        {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    static constexpr Range kZero[] = {
        {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    };
    // Combining marks, zero-width characters and variation selectors take no column; a character
    // in neither table takes one, U+FFFD among them.
    if (inRanges(cp, std::begin(kZero), std::end(kZero)))
        return 0;
    return inRanges(cp, std::begin(kWide), std::end(kWide)) ? 2 : 1;
}

} // namespace

std::string printable(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = decodeOne(utf8, pos);
        // Invalid bytes have already become U+FFFD, so the output is valid UTF-8.
        appendUtf8(out, isControl(cp) ? U'?' : cp);
    }
    return out;
}

int displayWidth(std::string_view utf8)
{
    int width = 0;
    for (std::size_t pos = 0; pos < utf8.size();)
        width += charWidth(decodeOne(utf8, pos));
    return width;
}

std::string formatAligned(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::vector<std::string>> cells;
    std::vector<int> widths;
    for (const auto& row : rows) {
        auto& shown = cells.emplace_back();
        for (std::size_t c = 0; c < row.size(); ++c) {
            shown.push_back(printable(row[c]));
            if (widths.size() <= c)
                widths.push_back(0);
            // Widths are measured on the printable text that is actually shown. Rows may differ in
            // length, and a column's width covers only the rows that reach it.
            widths[c] = std::max(widths[c], displayWidth(shown.back()));
        }
    }
    std::string out;
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(static_cast<std::size_t>(widths[c] - displayWidth(row[c])), ' ');
            if (c > 0)
                line += "  ";
            // The first column is left-aligned and the rest are right-aligned, two spaces apart.
            line += c == 0 ? row[c] + pad : pad + row[c];
        }
        // Trailing spaces are cut; a line of nothing but spaces becomes empty, because npos + 1
        // wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

std::string fitToWidth(std::string_view utf8, int maxWidth)
{
    if (displayWidth(utf8) <= maxWidth)
        return std::string(utf8);
    std::string out;
    int width = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const int w = charWidth(decodeOne(utf8, pos));
        // One column is kept for the ellipsis: "你好世界" (8 columns) at width 5 keeps 你好 and becomes
        // "你好…", 5 columns.
        if (width + w > maxWidth - 1)
            break;
        width += w;
        out.append(utf8.substr(start, pos - start));
    }
    return out + "…";
}

int terminalColumns()
{
    winsize size{};
    // The terminal's own width when stdout is a terminal, then COLUMNS if it parses to a positive
    // number, otherwise 80.
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0)
            return value;
    }
    return 80;
}

namespace TextTableDetail {

std::string shownCell(std::string_view utf8, int maxCellWidth)
{
    // Control characters are replaced before the cut, so the cut counts the text as shown.
    return fitToWidth(printable(utf8), maxCellWidth);
}

void writeRow(std::ostream& out, const std::vector<std::string>& cells,
              const std::vector<int>& widths)
{
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::string pad(static_cast<std::size_t>(widths[c] - displayWidth(cells[c])), ' ');
        if (c > 0)
            line += "  ";
        line += c == 0 ? cells[c] + pad : pad + cells[c];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
}

} // namespace TextTableDetail
