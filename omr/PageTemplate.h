#pragma once

#include <array>
#include <vector>

namespace omr {

// A rectangle on the printed page, in millimetres from the page's top-left corner.
struct RectMm
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }
};

// One answer box: the candidate it belongs to (0-based, across the whole survey) and the option
// it gives (1-based, the option's column in the tally table).
struct BoxSpot
{
    int candidate = 0;
    int option = 0;
    RectMm rect;
};

// What the reader needs to know of one printed page of a ballot sheet.
struct PageTemplate
{
    double widthMm = 0;
    double heightMm = 0;
    // The filled registration squares: top-left, top-right, bottom-left, bottom-right.
    std::array<RectMm, 4> registration{};
    std::vector<RectMm> qrCodes;
    std::vector<BoxSpot> boxes;
    // The candidates whose rows are on this page, in order, each with the band of its row
    // across the table (its name and its boxes).
    std::vector<int> candidates;
    std::vector<RectMm> rowBands;
};

} // namespace omr
