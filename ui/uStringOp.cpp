/*
 * Splits text on a separator into pieces and counts separators by splitting. CountSeparators
 * relies on SplitString always appending at least one piece, even for empty text.
 */
#include "uStringOp.h"

void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& list)
{
    list.clear();
    if (separator.empty()) {
        // An empty separator occurs nowhere useful; the whole text is one piece.
        list.emplace_back(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        list.emplace_back(text.substr(start, at - start));
        // Searching resumes after the whole separator, so matches never overlap: "aaa" split on
        // "aa" gives "" and "a".
        start = at + separator.size();
    }
    list.emplace_back(text.substr(start));
}

int CountSeparators(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    SplitString(text, separator, pieces);
    return static_cast<int>(pieces.size()) - 1;
}
