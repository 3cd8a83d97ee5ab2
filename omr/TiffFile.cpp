#include "TiffFile.h"

#include "PageSource.h"

#include <cerrno>
#include <fcntl.h>
#include <opencv2/imgproc.hpp>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace omr {
namespace {

constexpr const char* kUnreadableImage = "无法读取图像文件";

tsize_t readProc(thandle_t handle, void* buffer, tsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (source->cancel && source->cancel->load())
        return -1;
    ssize_t n;
    do
        n = ::read(source->fd, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n > 0)
        source->bytesRead += static_cast<std::uint64_t>(n);
    return static_cast<tsize_t>(n);
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    const off_t at =
        ::lseek(static_cast<TiffSource*>(handle)->fd, static_cast<off_t>(offset), whence);
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

toff_t sizeProc(thandle_t handle)
{
    struct stat st
    {
    };
    return ::fstat(static_cast<TiffSource*>(handle)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size)
                                                                   : 0;
}

tsize_t writeProc(thandle_t, void*, tsize_t)
{
    return -1; // opened for reading only
}

int closeProc(thandle_t)
{
    return 0; // the descriptor is the TiffFile's to close
}

int mapProc(thandle_t, void**, toff_t*)
{
    return 0; // read, never mapped: a file cut short cannot fault the reader
}

void unmapProc(thandle_t, void*, toff_t) {}

// The picture as stored turned the way the file's orientation says it is shown (the orientations
// are TIFF's and EXIF's: where the stored first row and first column belong).
cv::Mat shown(const cv::Mat& stored, int orientation)
{
    cv::Mat out;
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        cv::flip(stored, out, 1);
        return out;
    case ORIENTATION_BOTRIGHT:
        cv::rotate(stored, out, cv::ROTATE_180);
        return out;
    case ORIENTATION_BOTLEFT:
        cv::flip(stored, out, 0);
        return out;
    case ORIENTATION_LEFTTOP:
        cv::transpose(stored, out);
        return out;
    case ORIENTATION_RIGHTTOP:
        cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE);
        return out;
    case ORIENTATION_RIGHTBOT: {
        cv::Mat turned;
        cv::transpose(stored, turned);
        cv::rotate(turned, out, cv::ROTATE_180);
        return out;
    }
    case ORIENTATION_LEFTBOT:
        cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        return out;
    default:
        return stored;
    }
}

} // namespace

TiffFile::TiffFile(const std::string& path, const std::atomic<bool>* cancel)
{
    source_.cancel = cancel;
    source_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source_.fd < 0)
        return;
    // "m": no memory mapping.
    tiff_ = TIFFClientOpen(path.c_str(), "rm", &source_, readProc, writeProc, seekProc, closeProc,
                           sizeProc, mapProc, unmapProc);
    if (tiff_)
        offsets_.push_back(TIFFCurrentDirOffset(tiff_));
}

TiffFile::~TiffFile()
{
    if (tiff_)
        TIFFClose(tiff_);
    if (source_.fd >= 0)
        ::close(source_.fd);
}

int TiffFile::pageCount()
{
    if (!tiff_)
        return 0;
    // Walks the directories' links only, and stays on the page it is on.
    return static_cast<int>(TIFFNumberOfDirectories(tiff_));
}

bool TiffFile::goTo(int index)
{
    if (!tiff_ || index < 0)
        return false;
    if (index == current_)
        return true;
    if (index < static_cast<int>(offsets_.size())) {
        // A page passed already: straight to its directory.
        if (!TIFFSetSubDirectory(tiff_, offsets_[static_cast<size_t>(index)]))
            return false;
        current_ = index;
        return true;
    }
    if (current_ + 1 < static_cast<int>(offsets_.size()) &&
        !TIFFSetSubDirectory(tiff_, offsets_.back()))
        return false;
    current_ = static_cast<int>(offsets_.size()) - 1;
    while (current_ < index) {
        if (!TIFFReadDirectory(tiff_))
            return false;
        ++current_;
        offsets_.push_back(TIFFCurrentDirOffset(tiff_));
    }
    return true;
}

cv::Mat TiffFile::page(int index)
{
    if (!tiff_)
        throw PageError(source_.cancel && source_.cancel->load() ? kCancelled : kUnreadableImage);
    if (!goTo(index))
        throw PageError(source_.cancel && source_.cancel->load() ? kCancelled : "文件中没有这一页");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        throw PageError(kUnreadableImage);
    // The size from the directory, before anything is decoded.
    if (isLargerThanASheet(width, height))
        throw PageError(tooLargeReason(width, height));
    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tiff_, message) || !TIFFRGBAImageBegin(&image, tiff_, 0, message))
        throw PageError(kUnreadableImage);
    // The pixels in the order they are stored; the orientation is applied below, rotations
    // included (libtiff's own would only flip).
    const int orientation = image.orientation;
    image.req_orientation = image.orientation;
    cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
    const int ok =
        TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(rgba.data), width, height);
    TIFFRGBAImageEnd(&image);
    if (source_.cancel && source_.cancel->load())
        throw PageError(kCancelled);
    if (!ok)
        throw PageError(kUnreadableImage);
    // R, G, B, A in memory, with the colours multiplied by alpha: transparent parts are paper.
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    cv::Mat alpha;
    cv::extractChannel(rgba, alpha, 3);
    rgba.release();
    cv::add(grey, cv::Scalar(255) - alpha, grey);
    return shown(grey, orientation);
}

} // namespace omr
