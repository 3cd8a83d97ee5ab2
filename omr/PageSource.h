#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

class QPdfDocument;

namespace omr {

class TiffFile;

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
// Whether an image of width × height pixels is larger than any sheet could be, and the reason
// such an image is refused with.
bool isLargerThanASheet(long long width, long long height);
std::string tooLargeReason(long long width, long long height);

// PDF pages are rendered with at most the pixels of an A3 page at kPdfRenderDpi.
inline constexpr double kLargestPdfPagePixels =
    (420.0 / 25.4 * kPdfRenderDpi) * (297.0 / 25.4 * kPdfRenderDpi);

// Loads pages as 8-bit grey images: PNG and JPEG with Qt's image readers, TIFF with libtiff,
// PDF with Qt PDF. A loader keeps the PDF and the TIFF file it read last open (a TIFF's pages are
// walked once, in order), so one loader belongs to one thread at a time.
class PageLoader
{
public:
    // With `cancel`, a page being decoded is given up (PageError with kCancelled) as soon as the
    // flag is set: the file stops yielding bytes, so even an A3 page at 600 dpi stops at once.
    explicit PageLoader(const std::atomic<bool>* cancel = nullptr);
    ~PageLoader();
    PageLoader(const PageLoader&) = delete;
    PageLoader& operator=(const PageLoader&) = delete;

    // The page as grey pixels; throws PageError (with the reason) when it cannot be read.
    cv::Mat load(const PageRef& page);

    // The bytes read from TIFF files so far: a file's pages, read in order, cost about the file's
    // size, however many pages it has.
    std::uint64_t tiffBytesRead() const;

private:
    cv::Mat loadPdfPage(const PageRef& page);
    cv::Mat loadTiffPage(const PageRef& page);

    const std::atomic<bool>* cancel_ = nullptr;
    // The file of the last PDF page and of the last TIFF page, kept open for the pages after
    // (a stack of thousands of files holds one of each open, not all).
    std::string pdfFile_;
    std::unique_ptr<QPdfDocument> pdf_;
    std::string tiffFile_;
    std::unique_ptr<TiffFile> tiff_;
    std::uint64_t tiffBytesBefore_ = 0; // read from the TIFF files let go
};

// The reason a page that was being read when the reading was cancelled is given up with; such a
// page is not reported.
inline constexpr const char* kCancelled = "已取消";

// Grey from an image as OpenCV keeps it: grey, BGR or BGRA (transparent parts are paper), 8 or
// 16 bits a channel.
cv::Mat toGrey8(const cv::Mat& image);

} // namespace omr
