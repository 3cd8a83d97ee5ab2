/*
 * Computes page layout as plain data. groupColumns splits the table's columns by page width.
 * flowBlocks walks the blocks from top to bottom through a PageFlow cursor, which tracks the
 * current page and the height used on it. A piece is opened before its rows are added, and opening
 * a piece may start a new page.
 */
#include "ReportLayout.h"

std::vector<ColumnGroup> groupColumns(double nameWidth, const std::vector<double>& columnWidths,
                                      double pageWidth)
{
    std::vector<ColumnGroup> groups;
    double used = 0;
    for (std::size_t c = 0; c < columnWidths.size(); ++c) {
        const double width = columnWidths[c];
        // A group never starts empty, so a column too wide even alone still gets placed. With name
        // 100, columns 200, 200, 200 and page width 500, the groups are {0,2} and {2,1}.
        if (groups.empty() || (groups.back().count > 0 && used + width > pageWidth)) {
            groups.push_back({static_cast<int>(c), 0});
            used = nameWidth;
        }
        ++groups.back().count;
        used += width;
    }
    return groups;
}

namespace {

// Places pieces on pages, starting a new page when what must stay together does not fit.
class PageFlow
{
public:
    explicit PageFlow(double pageHeight) : pageHeight_(pageHeight) { pages_.emplace_back(); }

    void newPage()
    {
        // An empty current page is reused, so no blank page is left behind.
        if (!pages_.back().pieces.empty()) {
            pages_.emplace_back();
            y_ = 0;
        }
    }

    bool fits(double height) const { return y_ + height <= pageHeight_; }

    // Starts a piece of the block, on a new page unless its head and `height` fit on this one.
    void open(int block, double headHeight, int firstRow, double height)
    {
        // If even a fresh page cannot hold the head and this height, the piece is placed anyway
        // and runs past the foot.
        if (!fits(headHeight + height))
            newPage();
        pages_.back().pieces.push_back(FlowPiece{block, y_, firstRow, 0});
        y_ += headHeight;
    }

    void addRow(double height)
    {
        ++pages_.back().pieces.back().rowCount;
        y_ += height;
    }

    void skip(double space) { y_ += space; }
    std::vector<FlowPage> pages() && { return std::move(pages_); }

private:
    double pageHeight_;
    double y_ = 0;
    std::vector<FlowPage> pages_;
};

} // namespace

std::vector<FlowPage> flowBlocks(const std::vector<FlowBlock>& blocks, double pageHeight)
{
    PageFlow flow(pageHeight);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const FlowBlock& block = blocks[b];
        const int index = static_cast<int>(b);
        if (block.newPage)
            flow.newPage();
        if (block.rowHeights.empty())
            flow.open(index, block.headHeight, 0, 0);
        for (std::size_t r = 0; r < block.rowHeights.size(); ++r) {
            const double row = block.rowHeights[r];
            // Row 0 opens the block's first piece together with its head. A later row that no
            // longer fits opens a continuation piece, which repeats the head on the next page.
            if (r == 0 || !flow.fits(row))
                flow.open(index, block.headHeight, static_cast<int>(r), row);
            flow.addRow(row);
        }
        flow.skip(block.spaceAfter);
    }
    return std::move(flow).pages();
}
