#pragma once

#include "PageTemplate.h"

#include <array>
#include <opencv2/core.hpp>
#include <optional>

namespace omr {

// Where the registration squares of a page lie in a scan: all four, or three when the fourth
// fell off the scan (a page skewed and shifted in the scanner) or is covered.
struct SquareFinding
{
    // Centres in image pixels, by the image's own corners: top-left, top-right, bottom-left,
    // bottom-right. A page upside down has its bottom-right square in the top-left corner.
    std::array<cv::Point2d, 4> centers;
    std::array<bool, 4> found{}; // which corners' squares were found (three or four)
    double pixelsPerMm = 0;
    int ink = 0;   // grey level inside the squares: the page's black
    int paper = 0; // grey level of the page's paper
};

// Finds the filled squares near the corners of a scanned page whose printed geometry is
// `page`: all four, or three when no four lie as the printed ones do. Nothing when fewer than
// three are found.
std::optional<SquareFinding> findRegistrationSquares(const cv::Mat& grey, const PageTemplate& page);

// The homography from page millimetres to image pixels, taking the page upright or turned
// half a turn: through four squares, or an affine map through three.
cv::Matx33d pageToImage(const SquareFinding& squares, const PageTemplate& page, bool upsideDown);

// Whether a homography keeps the page a plausible sheet of paper: no folding over, sides in
// about the proportions of the printed page.
bool isPlausible(const cv::Matx33d& homography, const PageTemplate& page);

// Maps a point in millimetres through a homography.
cv::Point2d mapPoint(const cv::Matx33d& homography, double xMm, double yMm);

// The region `rect` (millimetres, widened by `marginMm` on each side) straightened into its own
// grey picture at `pixelsPerMm`.
cv::Mat warpRegion(const cv::Mat& grey, const cv::Matx33d& homography, const RectMm& rect,
                   double marginMm, double pixelsPerMm);

} // namespace omr
