#pragma once

#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

class QPdfDocument;

namespace omr {

// A page that cannot be read, with the reason in the user's words.
class PageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One page of one input file.
struct PageRef
{
    std::string file; // as given (UTF-8 path)
    int index = 0;    // 0-based page within the file
};

// A file that could not be opened at all, with the reason in the user's words.
struct FileFailure
{
    std::string file;
    std::string reason;
};

struct PageList
{
    std::vector<PageRef> pages;
    std::vector<FileFailure> failures;
};

// The files a scan takes: PNG, JPEG, TIFF (every page) and PDF (every page). A folder stands
// for the files of those kinds directly inside it, in name order.
bool isScanFile(const std::string& path);

// Lists every page of the given files and folders, in the order given.
PageList listPages(const std::vector<std::string>& paths);

// The resolution PDF pages are rendered at: enough for marks and the QR code at any scanner
// resolution from 150 dpi up, and what the reader would otherwise scale a finer scan down to.
inline constexpr double kPdfRenderDpi = 200.0;

// The largest page a scan can hold: an A3 sheet (the largest the sheets are printed on, 297 ×
// 420 mm) at 600 dpi. A larger image is refused ("图像太大") before it is decoded, and a larger
// PDF page is rendered at a lower resolution, so no input can ask for gigabytes of pixels.
inline constexpr int kLargestScanSide = 9921;  // 420 mm at 600 dpi
inline constexpr int kShortestScanSide = 7016; // 297 mm at 600 dpi
// PDF pages are rendered with at most the pixels of an A3 page at kPdfRenderDpi.
inline constexpr double kLargestPdfPagePixels =
    (420.0 / 25.4 * kPdfRenderDpi) * (297.0 / 25.4 * kPdfRenderDpi);

// Loads pages as 8-bit grey images: PNG, JPEG and TIFF with Qt's image readers (TIFF needs Qt's
// plugin from qt6-image-formats-plugins), PDF with Qt PDF. A loader keeps the PDF files it has
// opened, so one loader belongs to one thread at a time.
class PageLoader
{
public:
    PageLoader();
    ~PageLoader();
    PageLoader(const PageLoader&) = delete;
    PageLoader& operator=(const PageLoader&) = delete;

    // The page as grey pixels; throws PageError (with the reason) when it cannot be read.
    cv::Mat load(const PageRef& page);

private:
    cv::Mat loadPdfPage(const PageRef& page);

    std::map<std::string, std::unique_ptr<QPdfDocument>> pdfs_;
};

// Grey from an image as OpenCV keeps it: grey, BGR or BGRA (transparent parts are paper), 8 or
// 16 bits a channel.
cv::Mat toGrey8(const cv::Mat& image);

} // namespace omr
