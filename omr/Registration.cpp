#include "Registration.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace omr {
namespace {

// The square finder works on a copy of about this resolution: enough for squares of a few
// millimetres, and quick at any scan resolution.
constexpr double kSearchPixelsPerMm = 3.0;
// Blobs looked at near each corner, and how far their layout may stray from the printed one's
// (a few per cent of perspective and scale between the two directions).
constexpr size_t kCandidatesPerCorner = 4;
constexpr double kMaxShapeError = 0.04;
// Three squares have three distances to check instead of six: they must agree more closely, so
// that a QR code's finder pattern beside a lost square is not taken for it.
constexpr double kMaxShapeErrorOfThree = 0.012;

int percentile(const cv::Mat& grey, double fraction)
{
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    const double wanted = fraction * static_cast<double>(grey.total());
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[level];
        if (seen >= wanted)
            return level;
    }
    return 255;
}

struct Blob
{
    cv::Rect box; // in the search copy
    cv::Point2d center;
};

// The centre of the dark component inside `area` of the full image; its core's greys go to
// `inkSamples`. Nothing when the component is not a whole square of about `side` pixels.
std::optional<cv::Point2d> refineCenter(const cv::Mat& grey, cv::Rect area, int threshold,
                                        double side, std::vector<uchar>& inkSamples)
{
    area &= cv::Rect(0, 0, grey.cols, grey.rows);
    if (area.empty())
        return std::nullopt;
    const cv::Mat roi = grey(area);
    cv::Mat dark = roi < threshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const std::vector<cv::Point>* best = nullptr;
    double bestArea = 0;
    for (const auto& contour : contours) {
        const double a = cv::contourArea(contour);
        if (a > bestArea) {
            bestArea = a;
            best = &contour;
        }
    }
    if (!best)
        return std::nullopt;
    const cv::Moments m = cv::moments(*best);
    if (m.m00 <= 0)
        return std::nullopt;
    const cv::Rect inner = cv::boundingRect(*best);
    // A square cut by the edge of the scan has its centre elsewhere.
    if (area.x + inner.x <= 0 || area.y + inner.y <= 0 ||
        area.x + inner.x + inner.width >= grey.cols || area.y + inner.y + inner.height >= grey.rows)
        return std::nullopt;
    if (bestArea < 0.5 * side * side || bestArea > 2.0 * side * side)
        return std::nullopt;
    const cv::Rect core(inner.x + inner.width / 4, inner.y + inner.height / 4,
                        std::max(1, inner.width / 2), std::max(1, inner.height / 2));
    const cv::Mat coreRoi = roi(core & cv::Rect(0, 0, roi.cols, roi.rows));
    for (int y = 0; y < coreRoi.rows; ++y)
        for (int x = 0; x < coreRoi.cols; ++x)
            inkSamples.push_back(coreRoi.at<uchar>(y, x));
    return cv::Point2d(area.x + m.m10 / m.m00, area.y + m.m01 / m.m00);
}

// How far the distances between the chosen blobs (-1: a corner not chosen) stray from those of
// the printed squares at a common scale: the root of the mean squared relative difference.
double shapeError(const std::array<int, 4>& pick, const std::vector<Blob>& blobs,
                  const std::array<cv::Point2d, 4>& printed)
{
    double found[6], wanted[6];
    int n = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (pick[i] < 0 || pick[j] < 0)
                continue;
            found[n] = cv::norm(blobs[pick[i]].center - blobs[pick[j]].center);
            wanted[n] = cv::norm(printed[i] - printed[j]);
            ++n;
        }
    double foundSum = 0, wantedSum = 0;
    for (int i = 0; i < n; ++i) {
        foundSum += found[i];
        wantedSum += wanted[i];
    }
    if (n == 0 || foundSum <= 0 || wantedSum <= 0)
        return 1e9;
    const double scale = foundSum / wantedSum;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double relative = (found[i] - scale * wanted[i]) / (scale * wanted[i]);
        sum += relative * relative;
    }
    return std::sqrt(sum / n);
}

} // namespace

std::optional<SquareFinding> findRegistrationSquares(const cv::Mat& grey, const PageTemplate& page)
{
    if (grey.empty() || page.widthMm <= 0 || page.heightMm <= 0)
        return std::nullopt;
    const double roughScale =
        (grey.cols / page.widthMm + grey.rows / page.heightMm) / 2.0; // pixels per mm
    const double shrink = std::min(1.0, kSearchPixelsPerMm / roughScale);
    cv::Mat small;
    if (shrink < 1.0)
        cv::resize(grey, small, cv::Size(), shrink, shrink, cv::INTER_AREA);
    else
        small = grey;

    const int paper = percentile(small, 0.90);
    const int darkest = percentile(small, 0.002);
    if (paper - darkest < 40)
        return std::nullopt; // a blank or black page: nothing printed on it to find
    const int threshold = (paper + darkest) / 2;

    cv::Mat dark = small < threshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    double sideMm = 0;
    for (const RectMm& r : page.registration)
        sideMm += (r.width + r.height) / 8.0;
    const double smallScale = roughScale * shrink;
    const double expected = sideMm * smallScale;

    std::vector<Blob> blobs;
    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        // A square cut by the edge of the scan would give a wrong centre.
        if (box.x <= 0 || box.y <= 0 || box.x + box.width >= small.cols ||
            box.y + box.height >= small.rows)
            continue;
        if (box.width < 0.6 * expected || box.height < 0.6 * expected ||
            box.width > 1.6 * expected || box.height > 1.6 * expected)
            continue;
        const double fill = cv::countNonZero(dark(box)) / static_cast<double>(box.area());
        if (fill < 0.7)
            continue;
        const cv::Moments m = cv::moments(contour);
        if (m.m00 <= 0)
            continue;
        blobs.push_back({box, {m.m10 / m.m00, m.m01 / m.m00}});
    }

    // Corners in the image's own order; each looks near where the square would be on an upright
    // page and on one turned half a turn. Of the blobs near each corner (a QR code's finder
    // pattern can pass for a square), the four that lie as the printed squares do are taken.
    static constexpr int kOpposite[4] = {3, 2, 1, 0};
    const double reach = 0.25 * std::min(page.widthMm, page.heightMm) * smallScale;
    std::array<std::vector<int>, 4> nearBy;
    for (int corner = 0; corner < 4; ++corner) {
        const RectMm& upright = page.registration[corner];
        const RectMm& turned = page.registration[kOpposite[corner]];
        const cv::Point2d want(
            (upright.centerX() + page.widthMm - turned.centerX()) / 2.0 * smallScale,
            (upright.centerY() + page.heightMm - turned.centerY()) / 2.0 * smallScale);
        std::vector<std::pair<double, int>> byDistance;
        for (size_t i = 0; i < blobs.size(); ++i) {
            const double d = cv::norm(blobs[i].center - want);
            if (d < reach)
                byDistance.emplace_back(d, static_cast<int>(i));
        }
        std::sort(byDistance.begin(), byDistance.end());
        for (size_t i = 0; i < byDistance.size() && i < kCandidatesPerCorner; ++i)
            nearBy[corner].push_back(byDistance[i].second);
    }
    std::array<cv::Point2d, 4> printed;
    for (int corner = 0; corner < 4; ++corner)
        printed[corner] = {page.registration[corner].centerX(),
                           page.registration[corner].centerY()};
    // Four that lie as the printed squares do; failing that, three (the corner left out has
    // none of its own that fits).
    std::array<int, 4> chosen{-1, -1, -1, -1};
    const auto pickBest = [&](int leftOut, double limit) {
        double bestError = limit;
        bool any = false;
        std::array<std::vector<int>, 4> options = nearBy;
        if (leftOut >= 0)
            options[leftOut] = {-1};
        for (int a : options[0])
            for (int b : options[1])
                for (int c : options[2])
                    for (int d : options[3]) {
                        const std::array<int, 4> pick{a, b, c, d};
                        bool distinct = true;
                        for (int i = 0; i < 4; ++i)
                            for (int j = i + 1; j < 4; ++j)
                                distinct = distinct && (pick[i] < 0 || pick[i] != pick[j]);
                        if (!distinct)
                            continue;
                        const double error = shapeError(pick, blobs, printed);
                        if (error < bestError) {
                            bestError = error;
                            chosen = pick;
                            any = true;
                        }
                    }
        return any;
    };
    if (!pickBest(-1, kMaxShapeError)) {
        double best = kMaxShapeErrorOfThree;
        std::array<int, 4> bestPick{-1, -1, -1, -1};
        for (int leftOut = 0; leftOut < 4; ++leftOut) {
            if (pickBest(leftOut, best)) {
                best = shapeError(chosen, blobs, printed);
                bestPick = chosen;
            }
        }
        chosen = bestPick;
    }
    if (std::count(chosen.begin(), chosen.end(), -1) > 1)
        return std::nullopt;

    SquareFinding found;
    std::vector<uchar> inkSamples;
    for (int corner = 0; corner < 4; ++corner) {
        if (chosen[corner] < 0)
            continue;
        const cv::Rect box = blobs[chosen[corner]].box;
        const double back = 1.0 / shrink;
        const int pad = static_cast<int>(std::ceil(expected * 0.4 * back));
        const cv::Rect area(static_cast<int>(box.x * back) - pad,
                            static_cast<int>(box.y * back) - pad,
                            static_cast<int>(box.width * back) + 2 * pad,
                            static_cast<int>(box.height * back) + 2 * pad);
        const auto center = refineCenter(grey, area, threshold, expected * back, inkSamples);
        if (!center)
            continue;
        found.centers[corner] = *center;
        found.found[corner] = true;
    }
    if (std::count(found.found.begin(), found.found.end(), true) < 3)
        return std::nullopt;

    std::nth_element(inkSamples.begin(), inkSamples.begin() + inkSamples.size() / 2,
                     inkSamples.end());
    found.ink = inkSamples.empty() ? darkest : inkSamples[inkSamples.size() / 2];
    found.paper = paper;
    double px = 0, mm = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (found.found[i] && found.found[j]) {
                px += cv::norm(found.centers[i] - found.centers[j]);
                mm += cv::norm(printed[i] - printed[j]);
            }
    found.pixelsPerMm = mm > 0 ? px / mm : roughScale;
    return found;
}

cv::Matx33d pageToImage(const SquareFinding& squares, const PageTemplate& page, bool upsideDown)
{
    std::vector<cv::Point2f> from;
    std::vector<cv::Point2f> to;
    for (int corner = 0; corner < 4; ++corner) {
        const int inImage = upsideDown ? 3 - corner : corner;
        if (!squares.found[inImage])
            continue;
        from.emplace_back(static_cast<float>(page.registration[corner].centerX()),
                          static_cast<float>(page.registration[corner].centerY()));
        to.emplace_back(squares.centers[inImage]);
    }
    if (from.size() == 3) {
        const cv::Mat affine = cv::getAffineTransform(from, to);
        return cv::Matx33d(affine.at<double>(0, 0), affine.at<double>(0, 1),
                           affine.at<double>(0, 2), affine.at<double>(1, 0),
                           affine.at<double>(1, 1), affine.at<double>(1, 2), 0, 0, 1);
    }
    if (from.size() != 4)
        return cv::Matx33d::zeros();
    const cv::Mat h = cv::findHomography(from, to, 0);
    if (h.empty())
        return cv::Matx33d::zeros();
    return cv::Matx33d(h);
}

cv::Point2d mapPoint(const cv::Matx33d& homography, double xMm, double yMm)
{
    const cv::Vec3d p = homography * cv::Vec3d(xMm, yMm, 1.0);
    if (std::abs(p[2]) < 1e-12)
        return {std::nan(""), std::nan("")};
    return {p[0] / p[2], p[1] / p[2]};
}

bool isPlausible(const cv::Matx33d& homography, const PageTemplate& page)
{
    const RectMm& tl = page.registration[0];
    const RectMm& br = page.registration[3];
    const double w = br.centerX() - tl.centerX();
    const double h = br.centerY() - tl.centerY();
    if (w <= 0 || h <= 0)
        return false;
    const cv::Point2d a = mapPoint(homography, tl.centerX(), tl.centerY());
    const cv::Point2d b = mapPoint(homography, tl.centerX() + w, tl.centerY());
    const cv::Point2d c = mapPoint(homography, tl.centerX(), tl.centerY() + h);
    const cv::Point2d d = mapPoint(homography, tl.centerX() + w, tl.centerY() + h);
    for (const cv::Point2d& p : {a, b, c, d})
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    const double top = cv::norm(b - a);
    const double bottom = cv::norm(d - c);
    const double left = cv::norm(c - a);
    const double right = cv::norm(d - b);
    if (top <= 0 || bottom <= 0 || left <= 0 || right <= 0)
        return false;
    const auto near = [](double x, double y, double tolerance) {
        return x / y < 1 + tolerance && y / x < 1 + tolerance;
    };
    // A scan is a little out of square at most; anything more is a wrong square found.
    if (!near(top, bottom, 0.08) || !near(left, right, 0.08))
        return false;
    if (!near((top + bottom) / w, (left + right) / h, 0.08))
        return false;
    const cv::Point2d across = b - a;
    const cv::Point2d down = c - a;
    const double cosine = (across.x * down.x + across.y * down.y) / (top * left);
    if (std::abs(cosine) > 0.1)
        return false;
    // Upright or turned, never mirrored.
    return across.x * down.y - across.y * down.x > 0;
}

cv::Mat warpRegion(const cv::Mat& grey, const cv::Matx33d& homography, const RectMm& rect,
                   double marginMm, double pixelsPerMm)
{
    const cv::Size size(
        std::max(1, static_cast<int>(std::lround((rect.width + 2 * marginMm) * pixelsPerMm))),
        std::max(1, static_cast<int>(std::lround((rect.height + 2 * marginMm) * pixelsPerMm))));
    // Pixel (u, v) of the picture covers the millimetres around its centre (u + 0.5, v + 0.5).
    const double half = 0.5 / pixelsPerMm;
    const cv::Matx33d toMm(1.0 / pixelsPerMm, 0, rect.x - marginMm + half, 0, 1.0 / pixelsPerMm,
                           rect.y - marginMm + half, 0, 0, 1);
    cv::Mat out;
    cv::warpPerspective(grey, out, cv::Mat(homography * toMm), size,
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

} // namespace omr
