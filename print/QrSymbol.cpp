/*
 * Encodes a payload once as a QR matrix through ZXing and copies it into a row-major vector of
 * booleans. appendRuns then turns the dark modules into as few rectangles as it can. It merges
 * each row's horizontal runs with identical runs in the rows below into one block.
 */
#include "QrSymbol.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// ZXing's scale of error correction runs 0..8; 7 and 8 give level H.
constexpr int kHighestEccLevel = 8;

} // namespace

QrSymbol::QrSymbol(std::string_view payload)
{
    // Width and height 0 with no margin; size_ below takes the matrix's own width as the module
    // count.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEccLevel(kHighestEccLevel)
                                        .setMargin(0)
                                        .encode(std::string(payload), 0, 0);
    // A result that is empty or not square is refused rather than drawn.
    if (matrix.width() != matrix.height() || matrix.width() == 0)
        throw std::runtime_error("QR code could not be made");
    size_ = matrix.width();
    modules_.resize(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_));
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x)
            modules_[static_cast<std::size_t>(y * size_ + x)] = matrix.get(x, y);
}

void QrSymbol::appendRuns(const QRectF& square, std::vector<QRectF>& out) const
{
    // Each edge is rounded from its module index, so two rectangles meeting at index i both use
    // exactly the same rounded edge.
    const double module = square.width() / size_;
    auto edgeX = [&](int i) { return std::round(square.x() + i * module); };
    auto edgeY = [&](int i) { return std::round(square.y() + i * module); };
    // A run of dark modules [first, end) in rows [top, bottom): runs with the same ends in
    // consecutive rows make one rectangle.
    struct Block
    {
        int first, end, top, bottom;
    };
    std::vector<Block> open;
    std::vector<Block> next;
    auto close = [&](const Block& b) {
        out.emplace_back(edgeX(b.first), edgeY(b.top), edgeX(b.end) - edgeX(b.first),
                         edgeY(b.bottom) - edgeY(b.top));
    };
    // The loop runs one row past the last (y == size_) without scanning any modules, so every
    // block still open is closed there.
    for (int y = 0; y <= size_; ++y) {
        next.clear();
        std::size_t o = 0; // open blocks are in order of their first module
        for (int x = 0; y < size_ && x < size_;) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < size_ && dark(x, y))
                ++x;
            // Open blocks that begin left of this run can no longer be continued, because runs
            // arrive left to right.
            while (o < open.size() && open[o].first < first)
                close(open[o++]);
            // Only a run with the same span continues a block: [2,5) in rows 3 and 4 becomes one
            // block with top 3 and bottom 5.
            if (o < open.size() && open[o].first == first && open[o].end == x) {
                next.push_back({first, x, open[o].top, y + 1});
                ++o;
            } else {
                // An open block with the same first module but a different end is left for the
                // next run's check or the sweep after the row, both of which close it.
                next.push_back({first, x, y, y + 1});
            }
        }
        // Open blocks that no run in this row matched end at this row.
        while (o < open.size())
            close(open[o++]);
        open.swap(next);
    }
}
