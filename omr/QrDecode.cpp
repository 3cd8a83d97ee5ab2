// Texts as UTF-8, the way ZXing is to hand them out from its next release on.
#define ZX_USE_UTF8 1

#include "QrDecode.h"

#include <ZXing/ReadBarcode.h>

namespace omr {

// Only QR codes are looked for, and tryHarder turns on ZXing's slower, rotated and downscaled
// passes together. Results that fail to decode are dropped.
std::vector<QrSymbol> decodeQrCodes(const cv::Mat& grey, bool tryHarder)
{
    CV_Assert(grey.type() == CV_8UC1);
    // A view that is not continuous is copied first, so the pixels handed to ZXing lie in one
    // buffer.
    const cv::Mat dense = grey.isContinuous() ? grey : grey.clone();
    const ZXing::ImageView view(dense.data, dense.cols, dense.rows, ZXing::ImageFormat::Lum,
                                static_cast<int>(dense.step));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(tryHarder);
    hints.setTryRotate(tryHarder);
    hints.setTryDownscale(tryHarder);
    std::vector<QrSymbol> symbols;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const auto& position = result.position();
        cv::Point2d center;
        // The centre is the mean of the four corners ZXing reports: corners (0,0), (40,0), (40,40)
        // and (0,40) give (20,20).
        for (int i = 0; i < 4; ++i)
            center += cv::Point2d(position[i].x, position[i].y) / 4.0;
        symbols.push_back({result.text(), result.orientation(), center});
    }
    return symbols;
}

} // namespace omr
