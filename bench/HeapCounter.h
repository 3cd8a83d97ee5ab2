#pragma once

#include <cstddef>

// Counts the bytes held through operator new in this program, and their peak.
namespace HeapCounter {

std::size_t Current();
std::size_t Peak();
// Starts a new peak from what is held now.
void ResetPeak();

} // namespace HeapCounter
