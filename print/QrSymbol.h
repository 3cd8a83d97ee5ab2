#pragma once

#include <QRectF>

#include <cstddef>
#include <string_view>
#include <vector>

// A QR code symbol as a square of dark and light modules, made by ZXing-C++ with the highest
// error correction (H: about 30 % of the symbol may be lost), so that a stain or a punched hole
// does not lose the code.
class QrSymbol
{
public:
    explicit QrSymbol(std::string_view payload);

    int size() const { return size_; } // modules along a side, without a quiet zone
    bool dark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }

    // The dark modules scaled into a square, each row's runs of dark modules merged into one
    // rectangle, so that a PDF carries a few hundred rectangles per symbol and no image. The
    // module edges are rounded to whole device units, so runs of two rows meet without a seam.
    void appendRuns(const QRectF& square, std::vector<QRectF>& out) const;

private:
    int size_ = 0;
    std::vector<bool> modules_;
};
