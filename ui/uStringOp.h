#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empties list, then appends the pieces of text between occurrences of separator, in order.
// The last piece is appended even when empty, so "a\r\n" gives "a" and "".
void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& list);

// The number of occurrences of separator in text: the pieces SplitString yields, minus one.
int CountSeparators(std::string_view text, std::string_view separator);
