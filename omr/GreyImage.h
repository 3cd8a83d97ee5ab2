#pragma once

#include <cstdint>
#include <vector>

namespace omr {

// An 8-bit grey picture, row after row without padding; how the reader hands out the picture of
// a row so that its callers need neither OpenCV nor Qt to hold one.
struct GreyImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
};

// A rectangle in a GreyImage's pixels.
struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

} // namespace omr
