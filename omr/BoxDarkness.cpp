#include "BoxDarkness.h"

#include "Registration.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace omr {
namespace {

// The paper around a box: this far beyond its line on every side.
constexpr double kSurroundMm = 2.0;
// The printed line and a margin inside it.
constexpr double kLineMm = 0.3;
constexpr double kInsetShare = 0.12;
// Darkness below this share of the paper-to-black range is noise of the paper or the scanner.
constexpr double kDeadZone = 0.03;
// Boxes are measured at the scan's resolution up to this many pixels a millimetre: a finer
// scan shows no more of a pen's mark.
constexpr double kMaxPixelsPerMm = 6.0;
// How far from where the squares put it the reader looks for a box's line.
constexpr double kSearchMm = 0.8;
// The paper beside a box's line is taken this far from it: clear of the line, blurred, and of
// the next box's line.
constexpr double kStripFromMm = 0.5;
constexpr double kStripToMm = 1.4;
// A pixel this dark (of the paper-to-black range) counts as ink for the shape of a mark: well
// above a scanner's noise, below the lightest ink a pen or pencil leaves.
constexpr double kInkPixel = 0.18;
// The ring outside the line looked at for the paper's grain and for strokes crossing the line,
// from the line.
constexpr double kRingToMm = 1.5;
// The share of the inside whose darkest pixels give the ink's own darkness.
constexpr double kStrengthShare = 0.03;
constexpr int kStrengthBins = 64;
// The paper's grain is measured up to kGrainRange of the paper-to-black range.
constexpr double kGrainRange = 0.25;
constexpr int kGrainBins = 250;
// Strokes crossing a side of the line are told apart by this much paper between them.
constexpr double kRunGapMm = 0.5;

int percentileOf(std::vector<uchar>& values, double fraction)
{
    if (values.empty())
        return 255;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
}

} // namespace

RectMm measuredArea(const RectMm& box)
{
    const double insetX = kLineMm + kInsetShare * box.width;
    const double insetY = kLineMm + kInsetShare * box.height;
    return {box.x + insetX, box.y + insetY, std::max(0.1, box.width - 2 * insetX),
            std::max(0.1, box.height - 2 * insetY)};
}

BoxMeasure measureBox(const cv::Mat& grey, const cv::Matx33d& pageToImage, const RectMm& box,
                      int ink, double pixelsPerMm)
{
    const double k = std::clamp(pixelsPerMm, 4.0, kMaxPixelsPerMm);
    const cv::Mat patch = warpRegion(grey, pageToImage, box, kSurroundMm, k);
    const int w = patch.cols;
    const int h = patch.rows;
    const auto px = [k](double mm) { return static_cast<int>(std::lround(mm * k)); };

    // The printed line: the shift that puts the most ink on the box's four edges.
    cv::Mat inverted;
    cv::subtract(cv::Scalar(255), patch, inverted);
    cv::Mat sums;
    cv::integral(inverted, sums, CV_64F);
    const auto sumRect = [&](int x0, int y0, int x1, int y1) { // inclusive
        x0 = std::clamp(x0, 0, w - 1);
        x1 = std::clamp(x1, 0, w - 1);
        y0 = std::clamp(y0, 0, h - 1);
        y1 = std::clamp(y1, 0, h - 1);
        if (x1 < x0 || y1 < y0)
            return 0.0;
        return sums.at<double>(y1 + 1, x1 + 1) - sums.at<double>(y0, x1 + 1) -
               sums.at<double>(y1 + 1, x0) + sums.at<double>(y0, x0);
    };
    const int left0 = px(kSurroundMm);
    const int top0 = px(kSurroundMm);
    const int right0 = std::min(w - 1, px(kSurroundMm + box.width));
    const int bottom0 = std::min(h - 1, px(kSurroundMm + box.height));
    const int reach = std::max(1, px(kSearchMm));
    double best = -1;
    int dxBest = 0, dyBest = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int l = left0 + dx, r = right0 + dx, t = top0 + dy, b = bottom0 + dy;
            double s = sumRect(l, t, r, t) + sumRect(l, b, r, b) + sumRect(l, t + 1, l, b - 1) +
                       sumRect(r, t + 1, r, b - 1);
            // Ties go to the smaller shift: the squares are usually right.
            s -= 1e-6 * (dx * dx + dy * dy);
            if (s > best) {
                best = s;
                dxBest = dx;
                dyBest = dy;
            }
        }
    }
    const int left = left0 + dxBest, right = right0 + dxBest;
    const int top = top0 + dyBest, bottom = bottom0 + dyBest;

    // The paper around the box: across each row from strips left and right of the line, down
    // each column from strips above and below it. Each strip gives a value per row (column),
    // the median of its pixels there; the paper is the median of those values over a band of
    // two millimetres, so that a stroke running out of the box does not pass for paper. The
    // strips keep clear of this box's line and of its neighbours' (2 mm away at least). The
    // profile that changes more (a shadow across the box) carries the paper, the other its
    // slope.
    const int near = std::max(1, px(kStripFromMm));
    const int far = std::max(near + 1, px(kStripToMm));
    const int band = std::max(1, px(1.0));
    std::vector<uchar> values;
    const auto stripMedian = [&](int x0, int x1, int y0, int y1) {
        values.clear();
        for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
            const uchar* row = patch.ptr<uchar>(y);
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
                values.push_back(row[x]);
        }
        return values.empty() ? 255.0 : static_cast<double>(percentileOf(values, 0.5));
    };
    std::vector<double> perRow(h), perCol(w);
    for (int y = 0; y < h; ++y)
        perRow[y] = (stripMedian(left - far, left - near, y, y) +
                     stripMedian(right + near, right + far, y, y)) /
                    2;
    for (int x = 0; x < w; ++x)
        perCol[x] = (stripMedian(x, x, top - far, top - near) +
                     stripMedian(x, x, bottom + near, bottom + far)) /
                    2;
    std::vector<double> window;
    const auto bandMedian = [&](const std::vector<double>& v) {
        std::vector<double> out(v.size());
        const int n = static_cast<int>(v.size());
        for (int i = 0; i < n; ++i) {
            window.assign(v.begin() + std::max(0, i - band), v.begin() + std::min(n, i + band + 1));
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            out[i] = window[window.size() / 2];
        }
        return out;
    };
    const std::vector<double> paperRow = bandMedian(perRow);
    const std::vector<double> paperCol = bandMedian(perCol);
    const auto spread = [](const std::vector<double>& v, int from, int to, double& mean) {
        from = std::max(0, from);
        to = std::min(static_cast<int>(v.size()) - 1, to);
        double low = 255, high = 0, sum = 0;
        for (int i = from; i <= to; ++i) {
            low = std::min(low, v[i]);
            high = std::max(high, v[i]);
            sum += v[i];
        }
        mean = sum / std::max(1, to - from + 1);
        return high - low;
    };
    double rowMean = 0, colMean = 0;
    const bool acrossRows =
        spread(paperRow, top, bottom, rowMean) >= spread(paperCol, left, right, colMean);
    const auto paperAt = [&](int x, int y) {
        return acrossRows ? paperRow[y] + (paperCol[x] - colMean)
                          : paperCol[x] + (paperRow[y] - rowMean);
    };
    const auto signedDarkness = [&](int x, int y) {
        const double paper = paperAt(x, y);
        return (paper - patch.at<uchar>(y, x)) / std::max(30.0, paper - ink);
    };
    const auto darknessAt = [&](int x, int y) {
        return std::clamp(signedDarkness(x, y), 0.0, 1.0);
    };

    BoxMeasure measure;
    measure.shiftMm = std::hypot(dxBest, dyBest) / k;
    double edge = 0;
    int edgeCount = 0;
    for (int x = left; x <= right; ++x) {
        for (int y : {top, bottom}) {
            if (x >= 0 && x < w && y >= 0 && y < h) {
                edge += darknessAt(x, y);
                ++edgeCount;
            }
        }
    }
    for (int y = top + 1; y < bottom; ++y) {
        for (int x : {left, right}) {
            if (x >= 0 && x < w && y >= 0 && y < h) {
                edge += darknessAt(x, y);
                ++edgeCount;
            }
        }
    }
    measure.outline = edgeCount > 0 ? edge / edgeCount : 0;

    const RectMm inside = measuredArea(box);
    const int x0 = px(inside.x - box.x + kSurroundMm) + dxBest;
    const int y0 = px(inside.y - box.y + kSurroundMm) + dyBest;
    const int x1 = px(inside.x + inside.width - box.x + kSurroundMm) + dxBest;
    const int y1 = px(inside.y + inside.height - box.y + kSurroundMm) + dyBest;
    double sum = 0;
    int count = 0;
    int histogram[kStrengthBins] = {};
    std::vector<int> inkColumns(static_cast<size_t>(std::max(0, x1 - x0)));
    std::vector<int> inkRows(static_cast<size_t>(std::max(0, y1 - y0)));
    int inkCount = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            const double d = darknessAt(x, y);
            sum += std::clamp((d - kDeadZone) / (1 - kDeadZone), 0.0, 1.0);
            ++count;
            ++histogram[std::min(kStrengthBins - 1, static_cast<int>(d * kStrengthBins))];
            if (d >= kInkPixel) {
                ++inkColumns[x - x0];
                ++inkRows[y - y0];
                ++inkCount;
            }
        }
    }
    measure.darkness = count > 0 ? sum / count : 0;

    // The ink's own darkness: the mean of the darkest pixels, bin by bin from the top.
    const double wanted = std::max(1.0, kStrengthShare * count);
    double taken = 0, weighted = 0;
    for (int bin = kStrengthBins - 1; bin >= 0 && taken < wanted; --bin) {
        const double n = std::min<double>(histogram[bin], wanted - taken);
        weighted += n * (bin + 0.5) / kStrengthBins;
        taken += n;
    }
    const double darkest = taken > 0 ? weighted / taken : 0;

    // How far the ink reaches: a few stray pixels reach nowhere.
    const auto span = [inkCount](const std::vector<int>& counts) {
        const double low = 0.02 * inkCount, high = 0.98 * inkCount;
        double seen = 0;
        int first = -1, last = -1;
        for (size_t i = 0; i < counts.size(); ++i) {
            seen += counts[i];
            if (first < 0 && seen > low)
                first = static_cast<int>(i);
            if (last < 0 && seen >= high)
                last = static_cast<int>(i);
        }
        return counts.empty() || first < 0 || last < 0
                   ? 0.0
                   : static_cast<double>(last - first + 1) / static_cast<double>(counts.size());
    };
    if (inkCount >= std::max(4, count / 200))
        measure.spread = std::max(span(inkColumns), span(inkRows));

    // The grain of the paper just outside the line, all round (its pixels' spread about their
    // median), which lifts the darkest pixels of any box.
    const int ringNear = std::max(1, px(kStripFromMm));
    const int ringFar = std::max(ringNear + 1, px(kRingToMm));
    int ring = 0;
    int grain[kGrainBins] = {};
    for (int y = std::max(0, top - ringFar); y <= std::min(h - 1, bottom + ringFar); ++y) {
        const bool besideOnly = y > top - ringNear && y < bottom + ringNear;
        for (int x = std::max(0, left - ringFar); x <= std::min(w - 1, right + ringFar); ++x) {
            if (besideOnly && x > left - ringNear && x < right + ringNear)
                continue;
            ++ring;
            ++grain[std::clamp(
                static_cast<int>(std::abs(signedDarkness(x, y)) * kGrainBins / kGrainRange), 0,
                kGrainBins - 1)];
        }
    }
    double deviation = kGrainRange;
    for (int bin = 0, seen = 0; bin < kGrainBins; ++bin) {
        seen += grain[bin];
        if (2 * seen >= ring) {
            deviation = (bin + 0.5) * kGrainRange / kGrainBins;
            break;
        }
    }
    measure.strength = darkest;
    measure.grain = 1.4826 * deviation;

    // Strokes that cross the line away from the corners: ink just inside the line (between it
    // and the measured inside) and just outside it (in the ring) at the same place along the
    // middle three quarters of a side, counted as runs told apart by kRunGapMm of paper. A cross
    // larger than the box crosses at the corners, a circle round the box does not cross at all,
    // a tick's stroke ending a little past the line crosses once; a scribble spilling past the
    // box crosses its sides again and again.
    const int lineClear = std::max(1, px(kLineMm + 0.05));
    const int runGap = std::max(2, px(kRunGapMm));
    const auto inkIn = [&](int xa, int xb, int ya, int yb) {
        for (int y = std::max(0, ya); y <= std::min(h - 1, yb); ++y)
            for (int x = std::max(0, xa); x <= std::min(w - 1, xb); ++x)
                if (darknessAt(x, y) >= kInkPixel)
                    return true;
        return false;
    };
    const auto runs = [runGap](const std::vector<bool>& along) {
        int count = 0, gap = runGap;
        for (const bool ink : along) {
            count += ink && gap >= runGap;
            gap = ink ? 0 : gap + 1;
        }
        return count;
    };
    std::vector<bool> along;
    const int spanX = (right - left) / 8, spanY = (bottom - top) / 8;
    const auto crossed = [&](int n) {
        measure.crossings += n;
        measure.crossedSides += n > 0;
    };
    for (const bool first : {true, false}) { // top and bottom
        along.clear();
        for (int x = left + spanX; x <= right - spanX; ++x)
            along.push_back(first ? inkIn(x, x, top + lineClear, y0 - 1) &&
                                        inkIn(x, x, top - ringFar, top - ringNear)
                                  : inkIn(x, x, y1, bottom - lineClear) &&
                                        inkIn(x, x, bottom + ringNear, bottom + ringFar));
        crossed(runs(along));
    }
    for (const bool first : {true, false}) { // left and right
        along.clear();
        for (int y = top + spanY; y <= bottom - spanY; ++y)
            along.push_back(first ? inkIn(left + lineClear, x0 - 1, y, y) &&
                                        inkIn(left - ringFar, left - ringNear, y, y)
                                  : inkIn(x1, right - lineClear, y, y) &&
                                        inkIn(right + ringNear, right + ringFar, y, y));
        crossed(runs(along));
    }
    return measure;
}

} // namespace omr
