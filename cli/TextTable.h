#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text for a terminal. Everything here takes and gives UTF-8.

// The text with every byte that is not valid UTF-8 replaced by U+FFFD and every control
// character (C0, DEL, C1) replaced by "?", so that names read from a file can never move the
// cursor or switch a terminal's modes.
std::string printable(std::string_view utf8);

// Columns a text takes on a terminal: East Asian wide and full-width characters count two,
// combining marks none, everything else one.
int displayWidth(std::string_view utf8);

// Rows of cells as aligned text, one line per row ending in "\n": the first column left-aligned,
// the others right-aligned, two blanks between columns, no blanks at the end of a line. Cells
// are passed through Printable first.
std::string formatAligned(const std::vector<std::vector<std::string>>& rows);
