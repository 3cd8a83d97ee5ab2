#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace omr {

struct QrSymbol
{
    std::string text;
    int orientation = 0; // degrees the symbol is turned in the picture, -180..180
    cv::Point2d center;  // in the picture's pixels
};

// Every QR code ZXing finds in a grey picture.
std::vector<QrSymbol> decodeQrCodes(const cv::Mat& grey, bool tryHarder);

} // namespace omr
