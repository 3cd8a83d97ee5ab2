#pragma once

#include "BoxDarkness.h"
#include "GreyImage.h"
#include "MarkDecision.h"
#include "PageSource.h"
#include "PageTemplate.h"

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace omr {

// What the QR code of a page says.
struct PageCode
{
    int version = 0; // of the sheet's layout and code
    std::uint64_t fingerprint = 0;
    int sheet = 0;
    int page = 0; // 1-based
    int pageCount = 0;
    std::string identity; // from version 3: the survey's identity
};

// The pages of a survey's sheet as one layout version prints them.
struct SheetVersion
{
    int version = 0;
    std::vector<PageTemplate> pages; // page p of a sheet is pages[p - 1]
};

// What the reader knows of the survey whose sheets it reads.
struct SurveySheets
{
    std::uint64_t fingerprint = 0;
    // The survey's own identity when it is known (SheetCodes.h): a sheet that carries another is
    // not this survey's, whatever its names. Empty: sheets are told by the names alone.
    std::string identity;
    int candidateCount = 0;
    int optionCount = 0;
    int version = 0;                   // the layout sheets are printed with now
    std::vector<PageTemplate> pages;   // of that version: page p of a sheet is pages[p - 1]
    std::vector<SheetVersion> earlier; // the layouts sheets were printed with before, newest first

    // The pages of a version's sheet; nothing for a version the survey has no layout of.
    const std::vector<PageTemplate>* pagesOf(int version) const;
};

// Reads the text of a page's QR code; nothing when it is no ballot sheet's code.
std::optional<PageCode> parsePageCode(const std::string& text);

struct CandidateReading
{
    int candidate = 0;
    std::vector<int> options;         // the options of the boxes, in the row's order
    std::vector<double> scores;       // each box's darkness
    std::vector<BoxMeasure> measures; // and all that was measured of it, for the review
    std::vector<BoxState> states;
    CandidateDecision decision;
    GreyImage row; // the row as scanned, kept for a person when the decision is doubtful
    std::vector<PixelRect> boxesInRow; // where each box is in that picture, in the row's order
};

struct PageReading
{
    PageRef source;
    bool refused = false;
    std::string reason; // why refused, in the user's words
    PageCode code;
    bool upsideDown = false;
    MarkThresholds thresholds;
    std::vector<CandidateReading> candidates;
    // The page's table as scanned, at kTablePixelsPerMm, kept when no row of the page holds a
    // mark: a person then sees the whole page of a sheet that may be blank.
    GreyImage table;

    int doubtCount() const;
};

// The reasons a page is refused.
inline constexpr const char* kNotThisSurvey = "不是本调查的选票";
inline constexpr const char* kNoSquares = "找不到四个定位方块";
inline constexpr const char* kNoCode = "找不到选票的二维码";
inline constexpr const char* kBoxesNotFound = "选项方格与定位方块对不上";

// The resolution row pictures are kept at, pixels per millimetre.
inline constexpr double kRowPixelsPerMm = 6.0;
inline constexpr double kTablePixelsPerMm = 2.5;

// Reads one scanned page: finds its squares and its code, and every box on it. Once `cancel` is
// set, the page is given up between its costly steps (refused with kCancelled).
PageReading readPage(const cv::Mat& grey, const PageRef& source, const SurveySheets& survey,
                     const std::atomic<bool>* cancel = nullptr);

} // namespace omr
