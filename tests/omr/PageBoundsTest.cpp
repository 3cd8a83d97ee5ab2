// Scans that would ask for gigabytes: an image larger than any sheet could be is refused from
// its header, before it is decoded; a huge PDF page is rendered with no more pixels than an A3
// page at the reading resolution.
#include "PageSource.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
