// Scans that would ask for gigabytes or hours: an image larger than any sheet could be is refused
// from its header, before it is decoded; a huge PDF page is rendered with no more pixels than an
// A3 page at the reading resolution; a TIFF of many pages is read in one pass.
#include "PageReader.h"
#include "PageSource.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>

namespace {

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char ch : bytes) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG whose header says width × height (8-bit grey) and whose pixels are missing: whoever
// decodes it before looking at its size would ask for width × height bytes.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    const std::string ihdr =
        "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1A\n";
    png += bigEndian(13) + ihdr + bigEndian(crc32(ihdr));
    // An empty compressed stream: readers look at the header up to the first IDAT.
    const std::string idat = "IDAT" + std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    png += bigEndian(8) + idat + bigEndian(crc32(idat));
    const std::string iend = "IEND";
    png += bigEndian(0) + iend + bigEndian(crc32(iend));
    return png;
}

// A TIFF whose one directory says width × height (8-bit grey, one strip of no bytes).
std::string tiffHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    const auto le16 = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    const auto le32 = [&](std::uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); };
    const auto entry = [&](unsigned tag, std::uint32_t value) {
        return le16(tag) + le16(4) + le32(1) + le32(value); // LONG, one value
    };
    std::string tiff = "II" + le16(42) + le32(8) + le16(7);
    tiff += entry(256, width) + entry(257, height) + entry(258, 8) + entry(262, 1) + entry(273, 0) +
            entry(278, height) + entry(279, 0);
    return tiff + le32(0);
}

// A PDF of one empty page of the given size in points, a few hundred bytes.
std::string pdfPage(int points)
{
    const std::string size = std::to_string(points);
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " +
           size + " " + size + "]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

class PageBounds : public testing::Test
{
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PageBounds, AnImageLargerThanASheetIsRefusedWithItsSize)
{
    omr::PageLoader loader;
    const std::string huge = write("huge.png", pngHeaderOnly(16000, 16000));
    try {
        loader.load({huge, 0});
        ADD_FAILURE() << "a 16000 × 16000 image was read";
    } catch (const omr::PageError& error) {
        EXPECT_STREQ(error.what(), "图像太大（16000 × 16000 像素，超过 A3 纸 600 dpi 的大小）");
    }
    // An A3 page at 600 dpi, either way round, is not refused for its size (it has no pixels,
    // so it cannot be read).
    // The same from a TIFF's directory.
    try {
        loader.load({write("huge.tif", tiffHeaderOnly(16000, 9000)), 0});
        ADD_FAILURE() << "a 16000 × 9000 TIFF was read";
    } catch (const omr::PageError& error) {
        EXPECT_STREQ(error.what(), "图像太大（16000 × 9000 像素，超过 A3 纸 600 dpi 的大小）");
    }
    for (const auto& [w, h] : {std::pair{7016u, 9921u}, std::pair{9921u, 7016u}}) {
        try {
            loader.load({write("a3.png", pngHeaderOnly(w, h)), 0});
        } catch (const omr::PageError& error) {
            EXPECT_EQ(std::string(error.what()).find("图像太大"), std::string::npos);
        }
    }
}

TEST_F(PageBounds, AHugePdfPageIsRenderedNoLargerThanAnA3Page)
{
    omr::PageLoader loader;
    const cv::Mat page = loader.load({write("huge.pdf", pdfPage(7200)), 0});
    EXPECT_LE(static_cast<double>(page.total()), omr::kLargestPdfPagePixels * 1.001);
    EXPECT_EQ(page.rows, page.cols) << "the page keeps its shape";
    const cv::Mat a4 = loader.load({write("a4.pdf", pdfPage(595)), 0});
    EXPECT_EQ(a4.cols, 1653) << "a page of a sheet's size is drawn at the reading resolution";
}

// A stack of scans in one TIFF is read in one pass: all its pages cost about the file's bytes,
// not the file's bytes for every page (Qt's reader walked the directories from the first for
// each page, so 5,000 pages took 20 times as long as 1,000).
TEST_F(PageBounds, AMultiPageTiffIsReadInOnePass)
{
    constexpr int kPages = 400;
    std::vector<cv::Mat> pages;
    for (int i = 0; i < kPages; ++i)
        pages.emplace_back(24, 16, CV_8UC1, cv::Scalar(i % 251));
    const std::string path = write("stack.tif", "");
    ASSERT_TRUE(cv::imwritemulti(path, pages));
    const double fileSize = static_cast<double>(std::filesystem::file_size(path));

    const omr::PageList list = omr::listPages({path});
    ASSERT_EQ(list.pages.size(), static_cast<size_t>(kPages));
    omr::PageLoader loader;
    for (const omr::PageRef& page : list.pages) {
        const cv::Mat grey = loader.load(page);
        ASSERT_EQ(grey.size(), cv::Size(16, 24));
        ASSERT_EQ(grey.at<uchar>(5, 5), page.index % 251) << "page " << page.index;
    }
    EXPECT_LT(static_cast<double>(loader.tiffBytesRead()), 2 * fileSize);

    // Pages out of order, and one asked for twice, are still the pages asked for.
    omr::PageLoader another;
    for (const int i : {300, 7, 399, 0, 7, 301})
        EXPECT_EQ(another.load({path, i}).at<uchar>(5, 5), i % 251) << "page " << i;
    EXPECT_LT(static_cast<double>(another.tiffBytesRead()), 2 * fileSize);
    EXPECT_THROW(another.load({path, kPages}), omr::PageError);

    // A folder of many one-page files: the loader holds one of them open, not every one.
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    std::vector<std::string> files;
    for (int i = 0; i < 60; ++i) {
        files.push_back(write("page" + std::to_string(i) + ".tif", ""));
        ASSERT_TRUE(cv::imwrite(files.back(), pages[static_cast<size_t>(i)]));
    }
    const auto before = openFiles();
    for (const std::string& file : files)
        EXPECT_EQ(another.load({file, 0}).size(), cv::Size(16, 24));
    EXPECT_LE(openFiles(), before + 1);
}

// 取消 gives up a page being decoded: the file stops yielding bytes, so even an A3 page at
// 600 dpi is not decoded to its end (an A4 page at 300 dpi stands for it here). The same flag
// stops the reading of a page between its steps.
TEST_F(PageBounds, ACancelledLoaderGivesUpThePageItIsDecoding)
{
    const cv::Mat a4(3508, 2480, CV_8UC1, cv::Scalar(250));
    const std::string png = write("a4.png", "");
    const std::string tiff = write("a4.tif", "");
    ASSERT_TRUE(cv::imwrite(png, a4));
    ASSERT_TRUE(cv::imwrite(tiff, a4));
    std::atomic<bool> cancel{true};
    for (const std::string& file : {png, tiff}) {
        SCOPED_TRACE(file);
        omr::PageLoader loader(&cancel);
        try {
            loader.load({file, 0});
            ADD_FAILURE() << "the page was decoded after 取消";
        } catch (const omr::PageError& error) {
            EXPECT_STREQ(error.what(), omr::kCancelled);
        }
        EXPECT_EQ(loader.tiffBytesRead(), 0u);
    }
    const omr::PageReading reading =
        omr::readPage(cv::Mat(a4.rows, a4.cols, CV_8UC1, cv::Scalar(250)), {png, 0},
                      omr::SurveySheets{1, {}, 2, 2, 1, {omr::PageTemplate{}}, {}}, &cancel);
    EXPECT_TRUE(reading.refused);
    EXPECT_EQ(reading.reason, omr::kCancelled);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
