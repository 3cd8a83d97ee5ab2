/*
 * Makes synthetic ballot scans whose correct reading is known. randomPlan decides, row by row,
 * which boxes get which kind of mark, and SheetPlan::expectedChoice turns that plan into the
 * answer a reader should give. drawMarks finds each mark's box in a page template and draws it in
 * millimetres with jittered strokes. distort then warps the finished page onto a larger canvas,
 * adds paper grey, a fold, blur, noise, a colour cast and JPEG, and can hand back the page-to-scan
 * homography. Every random draw comes from the caller's mt19937 except the grey noise, which
 * cv::randn takes from OpenCV's own generator.
 */
#include "ScanGenerator.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

namespace scangen {
namespace {

// A fresh distribution on each call, so the only state carried between draws is the engine itself.
double uniform(std::mt19937& random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A hand-drawn stroke: a polyline through `points` (millimetres from the box's top-left), each
// point moved a little.
void stroke(cv::Mat& page, const omr::RectMm& box, double pxPerMm,
            const std::vector<cv::Point2d>& points, double widthMm, int ink, std::mt19937& random)
{
    // With a shift of 4, points are given to OpenCV in sixteenths of a pixel. For example, x =
    // 100.3 px becomes int(1604.8) = 1604, which is 100.25 px.
    constexpr int kShift = 4; // sub-pixel drawing
    std::vector<cv::Point> path;
    for (const cv::Point2d& p : points) {
        // Each point moves by up to ±0.15 mm on both axes before the conversion to pixels, so two
        // strokes of the same kind never coincide exactly.
        const double x = (box.x + p.x + uniform(random, -0.15, 0.15)) * pxPerMm;
        const double y = (box.y + p.y + uniform(random, -0.15, 0.15)) * pxPerMm;
        path.emplace_back(static_cast<int>(x * (1 << kShift)), static_cast<int>(y * (1 << kShift)));
    }
    // The pen width is rounded to whole pixels, with at least 1. At 300 dpi (11.81 px/mm), a 0.5
    // mm pen gives lround(5.9) = 6 px.
    const int thickness = std::max(1, static_cast<int>(std::lround(widthMm * pxPerMm)));
    cv::polylines(page, path, false, cv::Scalar(ink), thickness, cv::LINE_AA, kShift);
}

} // namespace

// The final "?" is reached only for a value outside the enum.
const char* markName(MarkKind kind)
{
    switch (kind) {
    case MarkKind::Tick:
        return "tick";
    case MarkKind::Cross:
        return "cross";
    case MarkKind::Fill:
        return "fill";
    case MarkKind::Circle:
        return "circle";
    case MarkKind::LightTick:
        return "light tick";
    case MarkKind::Partial:
        return "partial";
    case MarkKind::Dot:
        return "dot";
    }
    return "?";
}

// LightTick counts as clear, so a row holding only a light tick still expects its option. Partial
// and Dot are the only unclear kinds.
bool isClearMark(MarkKind kind)
{
    return kind == MarkKind::Tick || kind == MarkKind::Cross || kind == MarkKind::Fill ||
           kind == MarkKind::Circle || kind == MarkKind::LightTick;
}

void drawMarks(cv::Mat& page, const omr::PageTemplate& layout, double dpi,
               const std::vector<Mark>& marks, std::mt19937& random)
{
    // At 300 dpi this is about 11.81 pixels per millimetre.
    const double pxPerMm = dpi / 25.4;
    for (const Mark& mark : marks) {
        // A mark is matched to its box by both candidate and option. A mark whose box is not in
        // the layout is skipped and draws nothing.
        const auto spot =
            std::find_if(layout.boxes.begin(), layout.boxes.end(), [&](const auto& b) {
                return b.candidate == mark.candidate && b.option == mark.option;
            });
        if (spot == layout.boxes.end())
            continue;
        const omr::RectMm& box = spot->rect;
        const double w = box.width;
        const double h = box.height;
        // Ink (grey 10–80) and pen width (0.35–0.7 mm) are drawn for every mark before the switch,
        // even for kinds that ignore one or both. This keeps the sequence of draws per mark
        // independent of the kind chosen.
        const int ink = static_cast<int>(uniform(random, 10, 80));
        const double pen = uniform(random, 0.35, 0.7);
        switch (mark.kind) {
        // The points are fractions of the box: start at the left middle, go down to a low point
        // 42% across, then up to the top right.
        case MarkKind::Tick:
            stroke(page, box, pxPerMm,
                   {{0.2 * w, 0.5 * h}, {0.42 * w, 0.78 * h}, {0.85 * w, 0.15 * h}}, pen, ink,
                   random);
            break;
        // Two separate strokes, corner to corner, each with its own jitter.
        case MarkKind::Cross:
            stroke(page, box, pxPerMm, {{0.18 * w, 0.18 * h}, {0.82 * w, 0.82 * h}}, pen, ink,
                   random);
            stroke(page, box, pxPerMm, {{0.82 * w, 0.18 * h}, {0.18 * w, 0.82 * h}}, pen, ink,
                   random);
            break;
        case MarkKind::Fill: {
            // The zigzag gets one pass per pen width of box height, plus one. For h = 5 mm and pen
            // 0.5 mm, scribble = 11, giving 12 points that swing between 15% and 85% of the width
            // over the middle 70% of the height. The passes are 0.32 mm apart, well under the 0.8
            // mm stroke.
            const int scribble = 1 + static_cast<int>(h / pen);
            std::vector<cv::Point2d> zigzag;
            for (int i = 0; i <= scribble; ++i) {
                const double y = 0.15 * h + 0.7 * h * i / scribble;
                zigzag.push_back({i % 2 ? 0.85 * w : 0.15 * w, y});
            }
            stroke(page, box, pxPerMm, zigzag, pen * 1.6, ink, random);
            break;
        }
        case MarkKind::Circle: {
            std::vector<cv::Point2d> ring;
            // The radius is 28–33% of the box on each axis. The 25 points end at angle 2π, where
            // they started, so the open polyline closes except for the jitter of its two ends.
            const double r = uniform(random, 0.28, 0.33);
            for (int i = 0; i <= 24; ++i) {
                const double a = i * 2 * M_PI / 24;
                ring.push_back({w * (0.5 + r * std::cos(a)), h * (0.5 + r * std::sin(a))});
            }
            stroke(page, box, pxPerMm, ring, pen, ink, random);
            break;
        }
        case MarkKind::LightTick:
            // Same path as Tick, but with a fixed 0.3 mm pen and a pale grey of 185–205 in place
            // of the mark's ink.
            stroke(page, box, pxPerMm,
                   {{0.2 * w, 0.5 * h}, {0.42 * w, 0.78 * h}, {0.85 * w, 0.15 * h}}, 0.3,
                   static_cast<int>(uniform(random, 185, 205)), random);
            break;
        case MarkKind::Partial:
            // A stroke begun and left: a short dash inside the box.
            stroke(page, box, pxPerMm, {{0.35 * w, 0.55 * h}, {0.55 * w, 0.45 * h}}, 0.4, ink,
                   random);
            break;
        case MarkKind::Dot: {
            // A filled, anti-aliased disc of radius 0.45 mm, centred within the middle fifth of
            // the box on each axis. Its centre and radius are given in sixteenths of a pixel
            // (shift 4), as in stroke.
            const cv::Point2d c((box.x + w * uniform(random, 0.4, 0.6)) * pxPerMm,
                                (box.y + h * uniform(random, 0.4, 0.6)) * pxPerMm);
            cv::circle(page, cv::Point(static_cast<int>(c.x * 16), static_cast<int>(c.y * 16)),
                       static_cast<int>(0.45 * pxPerMm * 16), cv::Scalar(ink), cv::FILLED,
                       cv::LINE_AA, 4);
            break;
        }
        }
    }
}

// Puts every field on one line. Doubles print with the stream's default six significant digits.
std::string Distortion::describe() const
{
    std::ostringstream out;
    out << "rotation " << rotationDegrees << (upsideDown ? " upside down" : "") << ", shift "
        << shiftXMm << "/" << shiftYMm << " mm, scale " << scale << ", perspective " << perspective
        << ", noise " << noise << ", blur " << blur << ", jpeg " << jpegQuality << ", paper "
        << paper << ", fold " << foldShadow << (colour ? ", colour" : "");
    return out.str();
}

cv::Mat distort(const cv::Mat& page, const Distortion& d, double dpi, std::mt19937& random,
                cv::Matx33d* pageToScan)
{
    const double pxPerMm = dpi / 25.4;
    const cv::Point2f center(page.cols / 2.0f, page.rows / 2.0f);
    std::vector<cv::Point2f> from = {
        {0, 0}, {float(page.cols), 0}, {0, float(page.rows)}, {float(page.cols), float(page.rows)}};
    std::vector<cv::Point2f> to;
    const double angle = d.rotationDegrees * M_PI / 180.0;
    // The skew is measured in scan pixels: perspective 0.01 on a 2480 px wide page moves each
    // bottom corner by 24.8 px.
    const double skew = d.perspective * page.cols;
    // Each corner is scaled about the page centre, rotated, then shifted by the millimetre offsets
    // converted to pixels. Only corners 2 and 3, the bottom ones, get the skew, in opposite
    // directions.
    for (size_t i = 0; i < from.size(); ++i) {
        const double x = (from[i].x - center.x) * d.scale;
        const double y = (from[i].y - center.y) * d.scale;
        double rx = x * std::cos(angle) - y * std::sin(angle) + center.x + d.shiftXMm * pxPerMm;
        double ry = x * std::sin(angle) + y * std::cos(angle) + center.y + d.shiftYMm * pxPerMm;
        // The far edge a little narrower than the near one, as from a page lifted off the glass.
        if (i >= 2)
            rx += (i == 2 ? skew : -skew);
        to.emplace_back(static_cast<float>(rx), static_cast<float>(ry));
    }
    // The scanner sees a little more than the page: a page turned by a few degrees keeps its
    // corners.
    const double border = kScanBorderMm * pxPerMm;
    for (cv::Point2f& p : to)
        p += cv::Point2f(static_cast<float>(border), static_cast<float>(border));
    const cv::Size size(page.cols + 2 * static_cast<int>(border),
                        page.rows + 2 * static_cast<int>(border));
    cv::Mat scan;
    // The homography is fitted exactly to the four corner pairs. Uncovered canvas is filled with
    // white (255).
    cv::Matx33d transform(cv::getPerspectiveTransform(from, to));
    cv::warpPerspective(page, scan, transform, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(255));
    // The 180° turn is applied to the whole scan after the warp. The same flip, x → cols−1−x and y
    // → rows−1−y, is multiplied onto the transform so that pageToScan still tells where each page
    // pixel ended up.
    if (d.upsideDown) {
        cv::rotate(scan, scan, cv::ROTATE_180);
        transform =
            cv::Matx33d(-1, 0, scan.cols - 1.0, 0, -1, scan.rows - 1.0, 0, 0, 1) * transform;
    }
    if (pageToScan)
        *pageToScan = transform;

    cv::Mat light;
    // Converting to float scaled by paper/255 turns white into the paper grey and keeps black at
    // 0. For example, paper 220 maps 128 to 110.4. The later steps stay in float, so nothing is
    // clipped until the final conversion.
    scan.convertTo(light, CV_32F, d.paper / 255.0);
    if (d.foldShadow > 0) {
        // The fold is a horizontal band at 35–65% of the height, 4–10 mm wide. Each row is
        // multiplied by 1 − foldShadow·exp(−t²): with foldShadow 0.3, the centre row keeps 70% of
        // its light and a row one width away keeps about 89%.
        const double foldY = uniform(random, 0.35, 0.65) * light.rows;
        const double width = uniform(random, 4, 10) * pxPerMm;
        for (int y = 0; y < light.rows; ++y) {
            const double t = (y - foldY) / width;
            light.row(y) *= 1.0 - d.foldShadow * std::exp(-t * t);
        }
    }
    // An empty kernel size lets OpenCV derive the kernel from sigma.
    if (d.blur > 0)
        cv::GaussianBlur(light, light, cv::Size(), d.blur);
    if (d.noise > 0) {
        cv::Mat noise(light.size(), CV_32F);
        // The noise is drawn by cv::randn from OpenCV's own generator, so seeding `random` does
        // not reproduce it.
        cv::randn(noise, 0, d.noise);
        light += noise;
    }
    cv::Mat out;
    // The conversion rounds and saturates, so noise pushed past 0 or 255 is clamped.
    light.convertTo(out, CV_8U);
    if (d.colour) {
        cv::Mat bgr;
        cv::cvtColor(out, bgr, cv::COLOR_GRAY2BGR);
        // A warm cast of a colour scanner.
        bgr.forEach<cv::Vec3b>(
            [](cv::Vec3b& p, const int*) { p[0] = cv::saturate_cast<uchar>(p[0] * 0.93); });
        out = bgr;
    }
    if (d.jpegQuality > 0) {
        std::vector<uchar> bytes;
        // Encoding and decoding with IMREAD_UNCHANGED keeps the channel count (grey stays one,
        // colour stays three) and leaves JPEG artefacts in the result.
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, d.jpegQuality});
        out = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    }
    return out;
}

int SheetPlan::expectedChoice(int candidate) const
{
    // rows.at throws std::out_of_range for a candidate outside the plan.
    const std::vector<Mark>& row = rows.at(candidate);
    if (row.empty())
        return 0;
    // Two or more marks, or a single unclear one, send the row to a person (-1). Options are
    // counted from 1, so 0 stays free for an empty row.
    if (row.size() > 1 || !isClearMark(row.front().kind))
        return -1;
    return row.front().option;
}

// An empty plan counts as well marked.
bool SheetPlan::isWellMarked() const
{
    for (size_t c = 0; c < rows.size(); ++c)
        if (expectedChoice(static_cast<int>(c)) < 0)
            return false;
    return true;
}

SheetPlan randomPlan(int candidates, int options, double unclearChance, double doubleChance,
                     std::mt19937& random)
{
    // LightTick is not among the clear kinds drawn here; it appears only as an unclear kind.
    static constexpr MarkKind kClear[] = {MarkKind::Tick, MarkKind::Cross, MarkKind::Fill,
                                          MarkKind::Circle};
    // Drawn in the place of an unclear mark, a light tick is the voter's choice all the same:
    // a reader may hold it for a person but never read its box as empty or another as marked.
    static constexpr MarkKind kUnclear[] = {MarkKind::LightTick, MarkKind::Partial, MarkKind::Dot};
    SheetPlan plan;
    plan.rows.resize(candidates);
    // The range includes 0, so an empty row is as likely as each single option: with 5 options,
    // each outcome has probability 1/6.
    std::uniform_int_distribution<int> anyOption(0, options); // 0: no mark
    for (int c = 0; c < candidates; ++c) {
        const int option = anyOption(random);
        const double roll = uniform(random, 0, 1);
        if (roll < unclearChance) {
            // An unclear row gets a mark even when option is 0, because the option is raised to at
            // least 1. Its kind comes from the raw engine value modulo 3.
            plan.rows[c].push_back(
                {c, std::max(1, option), kUnclear[random() % std::size(kUnclear)]});
        } else if (option > 0) {
            plan.rows[c].push_back({c, option, kClear[random() % std::size(kClear)]});
            // The same roll serves both cases. A row is doubled when the roll lies in
            // [unclearChance, unclearChance + doubleChance) and the row already has a clear
            // option. The second option is the next one, wrapping around: with 5 options, 5 → 1
            // and 2 → 3. It never equals the first, since options > 1.
            if (roll < unclearChance + doubleChance && options > 1) {
                const int other = option % options + 1;
                plan.rows[c].push_back({c, other, kClear[random() % std::size(kClear)]});
            }
        }
    }
    return plan;
}

Distortion randomDistortion(std::mt19937& random)
{
    // Fields are drawn in a fixed order, so inserting or reordering a draw changes every later
    // value for a given seed. Upside down: 20%. JPEG: half the time, at quality 50–94 after
    // truncation. Paper: 200–254. Fold: 30%, at strength 0.15–0.35. Colour: 20%.
    Distortion d;
    d.rotationDegrees = uniform(random, -5, 5);
    d.upsideDown = uniform(random, 0, 1) < 0.2;
    d.shiftXMm = uniform(random, -4, 4);
    d.shiftYMm = uniform(random, -4, 4);
    d.scale = uniform(random, 0.97, 1.03);
    d.perspective = uniform(random, -0.01, 0.01);
    d.noise = uniform(random, 0, 12);
    d.blur = uniform(random, 0, 1.2);
    d.jpegQuality = uniform(random, 0, 1) < 0.5 ? static_cast<int>(uniform(random, 50, 95)) : 0;
    d.paper = static_cast<int>(uniform(random, 200, 255));
    d.foldShadow = uniform(random, 0, 1) < 0.3 ? uniform(random, 0.15, 0.35) : 0;
    d.colour = uniform(random, 0, 1) < 0.2;
    return d;
}

} // namespace scangen
