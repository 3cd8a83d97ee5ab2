#pragma once

#include <cstddef>

// Counts the bytes held through operator new in this program, and their peak.
namespace HeapCounter {

std::size_t current();
std::size_t peak();
// Starts a new peak from what is held now.
void resetPeak();

} // namespace HeapCounter
