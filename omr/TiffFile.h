#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace omr {

// What libtiff reads a TiffFile through: the file's descriptor, and a count of what it read.
struct TiffSource
{
    int fd = -1;
    std::uint64_t bytesRead = 0;
    const std::atomic<bool>* cancel = nullptr; // when set, no more bytes: the page is given up
};

// A TIFF file read with libtiff, page after page. Qt's reader finds page n by walking the file's
// directories from the first again for every page, so a stack of thousands of pages took time
// growing with the square of its length; here the directories are walked once, forward, and a
// page asked for again or out of order is found from the offset kept when it was passed.
class TiffFile
{
public:
    explicit TiffFile(const std::string& path, const std::atomic<bool>* cancel = nullptr);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    // The number of pages; 0 when the file is no TIFF that can be read.
    int pageCount();

    // Page `index` (0-based) as 8-bit grey, turned as the file's orientation says; throws
    // PageError when it cannot be read or is larger than a sheet could be.
    cv::Mat page(int index);

    // Bytes read from the file so far.
    std::uint64_t bytesRead() const { return source_.bytesRead; }

private:
    bool goTo(int index);

    TiffSource source_;
    TIFF* tiff_ = nullptr;
    int current_ = 0;                    // the page whose directory is read
    std::vector<std::uint64_t> offsets_; // of the directories passed, page by page
};

} // namespace omr
