#include "PageSource.h"

#include "TiffFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace omr {
namespace {

std::string lowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isPdf(const std::string& path)
{
    return lowerExtension(path) == ".pdf";
}

bool isTiff(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return ext == ".tif" || ext == ".tiff";
}

constexpr const char* kUnreadableImage = "无法读取图像文件";

// Page count of a file, or a failure reason.
int countPages(const std::string& path, std::string& reason)
{
    if (isPdf(path)) {
        QPdfDocument pdf;
        if (pdf.load(QString::fromStdString(path)) != QPdfDocument::Error::None) {
            reason = "无法打开 PDF 文件";
            return 0;
        }
        return pdf.pageCount();
    }
    if (isTiff(path)) {
        TiffFile tiff(path);
        const int count = tiff.pageCount();
        if (count <= 0)
            reason = kUnreadableImage;
        return count;
    }
    return 1;
}

// The pixels of a QImage, shared, as a cv::Mat of the given type.
cv::Mat view(const QImage& image, int type)
{
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()));
}

// The decoded image as 8-bit grey, the way toGrey8 makes it from what OpenCV would have read.
cv::Mat grey8(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return view(image, CV_8UC1).clone();
    case QImage::Format_Grayscale16:
        return toGrey8(view(image, CV_16UC1));
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // Bilevel scans and grey palettes: the palette alone says the page is grey.
        if (!image.hasAlphaChannel() && image.allGray())
            return view(image.convertToFormat(QImage::Format_Grayscale8), CV_8UC1).clone();
        break;
    case QImage::Format_RGB32:
        // What Qt decodes colour PNG and JPEG to: B, G, R, 0xff in memory on this byte order.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            cv::Mat grey;
            cv::cvtColor(view(image, CV_8UC4), grey, cv::COLOR_BGRA2GRAY);
            return grey;
        }
        break;
    default:
        break;
    }
    cv::Mat opencv;
    if (image.depth() > 32) {
        // 16 bits a channel (or floating point) keep their precision until toGrey8.
        const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
        cv::cvtColor(view(wide, CV_16UC4), opencv, cv::COLOR_RGBA2BGRA);
    } else if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        cv::cvtColor(view(rgba, CV_8UC4), opencv, cv::COLOR_RGBA2BGRA);
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        return toGrey8(view(bgr, CV_8UC3)); // grey pixels of their own
    }
    return toGrey8(opencv);
}

} // namespace

bool isLargerThanASheet(long long width, long long height)
{
    return std::max(width, height) > kLargestScanSide ||
           std::min(width, height) > kShortestScanSide;
}

std::string tooLargeReason(long long width, long long height)
{
    return "图像太大（" + std::to_string(width) + " × " + std::to_string(height) +
           " 像素，超过 A3 纸 600 dpi 的大小）";
}

bool isScanFile(const std::string& path)
{
    static const char* const kExtensions[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".pdf"};
    const std::string ext = lowerExtension(path);
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

namespace {

// Once for the whole program, before any file is looked at.
void prepareReaders()
{
    // Qt refuses images over 128 MB by default; an A3 page at 600 dpi in 16-bit colour takes
    // 560 MB. The limit is the whole program's, so it is raised once, before any page is read.
    static std::once_flag raised;
    std::call_once(raised, [] {
        constexpr int kMegabytes = 1024;
        if (QImageReader::allocationLimit() < kMegabytes)
            QImageReader::setAllocationLimit(kMegabytes);
        // libtiff writes its warnings and errors ("TIFFFetchDirectory: …") to standard error
        // itself; Qt's plugin in this version does not take them over. A page it cannot read is
        // told in the user's words instead, so the raw texts are dropped.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

// Why path cannot be read as a scan file, or nothing for a regular file or a folder.
std::optional<std::string> whyNotAFile(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link
        {
        };
        if (error == ELOOP)
            return "符号链接循环";
        if (error == EACCES)
            return "没有访问权限";
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "符号链接指向的文件不存在";
        return "文件不存在";
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return std::nullopt;
    if (S_ISFIFO(st.st_mode))
        return "是管道，不是文件";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "是设备，不是文件";
    return "不是普通文件";
}

} // namespace

PageList listPages(const std::vector<std::string>& paths)
{
    prepareReaders();
    PageList list;
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> inside;
            for (const auto& entry : fs::directory_iterator(path, ec)) {
                const std::string name = entry.path().string();
                // Pipes, devices and links that lead nowhere are named, never opened; files of
                // other kinds and folders inside are passed over.
                if (const std::optional<std::string> why = whyNotAFile(name))
                    list.failures.push_back({name, *why});
                else if (entry.is_regular_file(ec) && isScanFile(name))
                    inside.push_back(name);
            }
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (const std::optional<std::string> why = whyNotAFile(path)) {
            list.failures.push_back({path, *why});
        } else if (!isScanFile(path)) {
            list.failures.push_back({path, "不是图像或 PDF 文件"});
        } else {
            files.push_back(path);
        }
    }
    for (const std::string& file : files) {
        std::string reason = "文件中没有页面";
        const int count = countPages(file, reason);
        if (count <= 0)
            list.failures.push_back({file, reason});
        for (int i = 0; i < count; ++i)
            list.pages.push_back({file, i});
    }
    return list;
}

cv::Mat toGrey8(const cv::Mat& image)
{
    cv::Mat eight = image;
    if (image.depth() == CV_16U)
        image.convertTo(eight, CV_8U, 1.0 / 257.0);
    else if (image.depth() != CV_8U)
        image.convertTo(eight, CV_8U);
    cv::Mat grey;
    switch (eight.channels()) {
    case 1:
        grey = eight;
        break;
    case 3:
        cv::cvtColor(eight, grey, cv::COLOR_BGR2GRAY);
        break;
    case 4: {
        // Transparent parts of a page are paper, as on a PDF page: grey over white.
        cv::cvtColor(eight, grey, cv::COLOR_BGRA2GRAY);
        cv::Mat alpha;
        cv::extractChannel(eight, alpha, 3);
        cv::multiply(grey, alpha, grey, 1.0 / 255.0);
        cv::add(grey, cv::Scalar(255) - alpha, grey);
        break;
    }
    default:
        cv::extractChannel(eight, grey, 0);
        break;
    }
    return grey;
}

namespace {

// A file that stops yielding bytes once the reading is cancelled, so that Qt's decoders give up
// a large image at once instead of finishing it.
class CancellableFile : public QFile
{
public:
    CancellableFile(const QString& name, const std::atomic<bool>* cancel)
        : QFile(name), cancel_(cancel)
    {
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (cancel_ && cancel_->load())
            return -1;
        return QFile::readData(data, maxSize);
    }

private:
    const std::atomic<bool>* cancel_;
};

} // namespace

PageLoader::PageLoader(const std::atomic<bool>* cancel) : cancel_(cancel)
{
    prepareReaders();
}

PageLoader::~PageLoader() = default;

cv::Mat PageLoader::load(const PageRef& page)
{
    if (isPdf(page.file))
        return loadPdfPage(page);
    if (isTiff(page.file))
        return loadTiffPage(page);
    if (page.index > 0)
        throw PageError("文件中没有这一页");
    CancellableFile file(QString::fromStdString(page.file), cancel_);
    if (!file.open(QIODevice::ReadOnly))
        throw PageError(kUnreadableImage);
    QImageReader reader(&file);
    // A page is read the way it is shown: turned as its EXIF orientation says.
    reader.setAutoTransform(true);
    // The size from the file's header, before anything is decoded.
    const QSize size = reader.size();
    if (size.isValid() && isLargerThanASheet(size.width(), size.height()))
        throw PageError(tooLargeReason(size.width(), size.height()));
    QImage image;
    const bool read = reader.read(&image);
    if (cancel_ && cancel_->load())
        throw PageError(kCancelled);
    if (!read || image.isNull())
        throw PageError(kUnreadableImage);
    return grey8(image);
}

cv::Mat PageLoader::loadTiffPage(const PageRef& page)
{
    if (!tiff_ || tiffFile_ != page.file) {
        // Pages come file after file: the file before is let go.
        tiffBytesBefore_ += tiff_ ? tiff_->bytesRead() : 0;
        tiff_ = std::make_unique<TiffFile>(page.file, cancel_);
        tiffFile_ = page.file;
    }
    return tiff_->page(page.index);
}

std::uint64_t PageLoader::tiffBytesRead() const
{
    return tiffBytesBefore_ + (tiff_ ? tiff_->bytesRead() : 0);
}

cv::Mat PageLoader::loadPdfPage(const PageRef& page)
{
    if (!pdf_ || pdfFile_ != page.file) {
        pdf_.reset();
        auto pdf = std::make_unique<QPdfDocument>();
        if (pdf->load(QString::fromStdString(page.file)) != QPdfDocument::Error::None)
            throw PageError("无法打开 PDF 文件");
        pdf_ = std::move(pdf);
        pdfFile_ = page.file;
    }
    QPdfDocument* pdf = pdf_.get();
    if (page.index >= pdf->pageCount())
        throw PageError("PDF 文件中没有这一页");
    const QSizeF points = pdf->pagePointSize(page.index);
    double width = points.width() / 72.0 * kPdfRenderDpi;
    double height = points.height() / 72.0 * kPdfRenderDpi;
    if (width * height > kLargestPdfPagePixels) {
        // A page larger than any sheet is drawn smaller: its marks could not be read anyway,
        // and it would otherwise take gigabytes.
        const double scale = std::sqrt(kLargestPdfPagePixels / (width * height));
        width *= scale;
        height *= scale;
    }
    const QSize size(std::max(1, qRound(width)), std::max(1, qRound(height)));
    if (!(points.width() > 0 && points.height() > 0))
        throw PageError("PDF 页面大小无效");
    QImage image = pdf->render(page.index, size);
    if (image.isNull())
        throw PageError("无法绘制 PDF 页面");
    // Transparent parts of a page are paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QImage grey = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < grey.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(flat.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const QRgb p = src[x];
                const int a = qAlpha(p);
                dst[x] = qRgb(qRed(p) + 255 - a, qGreen(p) + 255 - a, qBlue(p) + 255 - a);
            }
        }
    }
    QImage grey8 = flat.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey8.height(), grey8.width(), CV_8UC1, grey8.bits(),
                 static_cast<size_t>(grey8.bytesPerLine()));
    return view.clone();
}

} // namespace omr
