#include "PageReader.h"

#include "BoxDarkness.h"
#include "QrDecode.h"
#include "Registration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace omr {
namespace {

// QR codes are straightened at this resolution before decoding: several pixels a module for
// any code a sheet prints.
constexpr double kQrPixelsPerMm = 8.0;
constexpr double kQrMarginMm = 3.0;
// For a page to be read, the printed box lines must be found near where the squares put them
// (a line is looked for up to 0.8 mm away) and be darker than a blurred hair.
constexpr double kMinOutline = 0.1;
constexpr double kMaxShiftMm = 0.45;

struct Located
{
    cv::Matx33d homography;
    bool upsideDown = false;
    std::string text;
};

// Tries the page upright and turned half a turn; the QR code, straightened through the page's
// squares, must read and stand upright.
std::optional<Located> locate(const cv::Mat& grey, const SquareFinding& squares,
                              const PageTemplate& page, const std::atomic<bool>* cancel)
{
    // Both codes of a page say the same, at opposite corners: a page turned half a turn shows
    // the other code, upside down, where this one would be.
    for (bool upsideDown : {false, true}) {
        const cv::Matx33d h = pageToImage(squares, page, upsideDown);
        if (!isPlausible(h, page))
            continue;
        for (const RectMm& qr : page.qrCodes) {
            const cv::Mat patch = warpRegion(grey, h, qr, kQrMarginMm, kQrPixelsPerMm);
            for (const QrSymbol& symbol : decodeQrCodes(patch, false)) {
                if (std::abs(symbol.orientation) < 45)
                    return Located{h, upsideDown, symbol.text};
                if (std::abs(symbol.orientation) > 135) {
                    const cv::Matx33d turned = pageToImage(squares, page, !upsideDown);
                    if (isPlausible(turned, page))
                        return Located{turned, !upsideDown, symbol.text};
                }
            }
        }
    }
    // A code the straightened patches missed: search the whole page, and take the way up
    // whose printed code position it sits at. On a large page that is the costliest step.
    if (cancel && cancel->load())
        return std::nullopt;
    for (const QrSymbol& symbol : decodeQrCodes(grey, true)) {
        for (bool upsideDown : {false, true}) {
            const cv::Matx33d h = pageToImage(squares, page, upsideDown);
            if (!isPlausible(h, page))
                continue;
            for (const RectMm& qr : page.qrCodes) {
                const cv::Point2d at = mapPoint(h, qr.centerX(), qr.centerY());
                const double tolerance = squares.pixelsPerMm * std::max(qr.width, qr.height) / 2;
                if (cv::norm(at - symbol.center) < tolerance)
                    return Located{h, upsideDown, symbol.text};
            }
        }
    }
    return std::nullopt;
}

// Row pictures reach this far beyond the row's band.
constexpr double kRowMarginMm = 1.5;

GreyImage picture(const cv::Mat& grey, const cv::Matx33d& h, const RectMm& area, double marginMm,
                  double pixelsPerMm)
{
    const cv::Mat picture = warpRegion(grey, h, area, marginMm, pixelsPerMm);
    GreyImage image;
    image.width = picture.cols;
    image.height = picture.rows;
    image.pixels.resize(picture.total());
    for (int y = 0; y < picture.rows; ++y)
        std::copy_n(picture.ptr<uchar>(y), picture.cols, image.pixels.data() + y * picture.cols);
    return image;
}

} // namespace

int PageReading::doubtCount() const
{
    return static_cast<int>(
        std::count_if(candidates.begin(), candidates.end(),
                      [](const CandidateReading& c) { return c.decision.doubt != Doubt::None; }));
}

PageReading readPage(const cv::Mat& grey, const PageRef& source, const SurveySheets& survey,
                     const std::atomic<bool>* cancel)
{
    PageReading reading;
    reading.source = source;
    const auto refuse = [&](const char* reason) {
        reading.refused = true;
        reading.reason = reason;
        return reading;
    };
    const auto cancelled = [&] { return cancel && cancel->load(); };
    if (survey.pages.empty())
        return refuse(kNotThisSurvey);
    // The squares are looked for where the newest layout puts them, then where earlier ones
    // did; the code then says which layout the page has.
    std::vector<const std::vector<PageTemplate>*> layouts{&survey.pages};
    for (const SheetVersion& v : survey.earlier)
        if (!v.pages.empty())
            layouts.push_back(&v.pages);
    std::optional<SquareFinding> squares;
    std::optional<Located> located;
    const std::vector<PageTemplate>* foundWith = nullptr;
    for (const std::vector<PageTemplate>* layout : layouts) {
        if (cancelled())
            return refuse(kCancelled);
        auto s = findRegistrationSquares(grey, layout->front());
        if (!s)
            continue;
        if (!squares) {
            squares = s;
            foundWith = layout;
        }
        if (cancelled())
            return refuse(kCancelled);
        if (auto l = locate(grey, *s, layout->front(), cancel)) {
            squares = s;
            located = l;
            foundWith = layout;
            break;
        }
    }
    if (cancelled())
        return refuse(kCancelled);
    if (!squares)
        return refuse(kNoSquares);
    if (!located)
        return refuse(kNoCode);
    const auto code = parsePageCode(located->text);
    const std::vector<PageTemplate>* pages = code ? survey.pagesOf(code->version) : nullptr;
    if (!code || !pages || code->fingerprint != survey.fingerprint ||
        (!survey.identity.empty() && !code->identity.empty() &&
         code->identity != survey.identity) ||
        code->pageCount != static_cast<int>(pages->size()) || code->page < 1 ||
        code->page > code->pageCount || code->sheet < 1)
        return refuse(kNotThisSurvey);
    reading.code = *code;
    reading.upsideDown = located->upsideDown;

    const PageTemplate& page = (*pages)[code->page - 1];
    if (pages != foundWith) {
        // Squares that matched another layout's by chance: look again where this one has them.
        squares = findRegistrationSquares(grey, page);
        if (!squares)
            return refuse(kNoSquares);
    }
    const cv::Matx33d h = pageToImage(*squares, page, located->upsideDown);
    if (!isPlausible(h, page))
        return refuse(kBoxesNotFound);

    if (cancelled())
        return refuse(kCancelled);
    std::vector<BoxMeasure> measures;
    std::vector<double> scores;
    std::vector<double> grains;
    std::vector<double> outlines;
    std::vector<double> shifts;
    measures.reserve(page.boxes.size());
    for (const BoxSpot& box : page.boxes) {
        const BoxMeasure m = measureBox(grey, h, box.rect, squares->ink, squares->pixelsPerMm);
        measures.push_back(m);
        scores.push_back(m.darkness);
        grains.push_back(m.grain);
        outlines.push_back(m.outline);
        shifts.push_back(m.shiftMm);
    }
    // The printed lines must be where the squares put them; a page bent or found wrong is not
    // read at all rather than read from the wrong places.
    if (!outlines.empty()) {
        const size_t mid = outlines.size() / 2;
        std::nth_element(outlines.begin(), outlines.begin() + mid, outlines.end());
        std::nth_element(shifts.begin(), shifts.begin() + mid, shifts.end());
        if (outlines[mid] < kMinOutline || shifts[mid] > kMaxShiftMm)
            return refuse(kBoxesNotFound);
    }
    reading.thresholds = pageThresholds(scores, grains);

    for (size_t r = 0; r < page.candidates.size(); ++r) {
        const int candidate = page.candidates[r];
        CandidateReading row;
        row.candidate = candidate;
        for (size_t i = 0; i < page.boxes.size(); ++i) {
            if (page.boxes[i].candidate != candidate)
                continue;
            row.options.push_back(page.boxes[i].option);
            row.scores.push_back(scores[i]);
            row.measures.push_back(measures[i]);
            row.states.push_back(classifyBox(measures[i], reading.thresholds));
        }
        row.decision = decideCandidate(row.states, row.scores, row.options, reading.thresholds);
        if (row.decision.doubt != Doubt::None && r < page.rowBands.size()) {
            const RectMm& band = page.rowBands[r];
            row.row = picture(grey, h, band, kRowMarginMm, kRowPixelsPerMm);
            for (const BoxSpot& box : page.boxes) {
                if (box.candidate != candidate)
                    continue;
                const auto at = [](double mm) {
                    return static_cast<int>(std::lround(mm * kRowPixelsPerMm));
                };
                row.boxesInRow.push_back({at(box.rect.x - band.x + kRowMarginMm),
                                          at(box.rect.y - band.y + kRowMarginMm),
                                          at(box.rect.width), at(box.rect.height)});
            }
        }
        reading.candidates.push_back(std::move(row));
    }
    const bool unmarked = std::all_of(
        reading.candidates.begin(), reading.candidates.end(), [](const CandidateReading& c) {
            return c.decision.doubt == Doubt::None && c.decision.choice == 0;
        });
    if (unmarked && !page.rowBands.empty()) {
        RectMm table = page.rowBands.front();
        const RectMm& last = page.rowBands.back();
        table.height = last.y + last.height - table.y;
        reading.table = picture(grey, h, table, kRowMarginMm, kTablePixelsPerMm);
    }
    return reading;
}

} // namespace omr
