#pragma once

#include "PageTemplate.h"

#include <opencv2/core.hpp>

namespace omr {

struct BoxMeasure
{
    // How dark the inside of the box is, 0 (paper) .. 1 (covered in ink).
    double darkness = 0;
    // How dark the printed line of the box is where it was found, on the same scale: near 1
    // when the line is where the page's squares put it.
    double outline = 0;
    // How far the line was found from where the squares put it, in millimetres.
    double shiftMm = 0;
    // The shape of the ink inside, for telling a mark from a speck and from a faint trace: how
    // dark the ink itself is (the mean of the darkest 3 % of the inside, on the same scale), and
    // how far it reaches across the inside (the larger of its width and height between the 2nd
    // and 98th percentile of its pixels, as a share of the inside's side; 0 for a few pixels).
    double strength = 0;
    double spread = 0;
    // How many strokes cross the line along the middle of its sides (ink just inside and just
    // outside it at the same place): a tick, a cross or a circle crosses it once at most, a
    // scribble spilling past the box again and again.
    int crossings = 0;
    // How many of the four sides those crossings are on.
    int crossedSides = 0;
    // The grain of the paper round the box: the spread of its pixels' darkness (1.4826 times
    // their median absolute deviation), which lifts the darkest pixels of any box.
    double grain = 0;
};

// Measures one box: finds its printed line near where the page's homography puts it, then takes
// the mean, over the box inside that line, of each pixel's darkness between the paper around the
// box and the page's black. The paper is taken around the box itself, side by side, so a grey
// cast or the shadow of a fold darkens nothing.
BoxMeasure measureBox(const cv::Mat& grey, const cv::Matx33d& pageToImage, const RectMm& box,
                      int ink, double pixelsPerMm);

// The part of a box that is measured: inside the printed line, clear of it by a margin that
// allows for a pen's line over the box's line.
RectMm measuredArea(const RectMm& box);

} // namespace omr
