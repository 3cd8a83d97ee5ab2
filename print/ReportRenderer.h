#pragma once

#include "ReportLayout.h"
#include "TallyReport.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;
class QPainter;

// The printed report, A4 portrait: the title, the date and ballot figures, the table of counts
// and shares (split into column groups across pages when it is too wide, its heading row
// repeated on every page), one bar per candidate split by option with a legend, and the
// signature line. Measures everything for one paint device (a PDF writer or a printer) and
// paints it there, page after page. Lengths are the device's pixels.
class ReportRenderer
{
public:
    enum class BlockKind
    {
        Title,
        Intro,
        Table, // one block per column group
        Chart,
        Signature
    };

    ReportRenderer(const TallyReport& report, const ReportDate& date,
                   const QPagedPaintDevice& device);

    // The page layout every report uses: A4 portrait with 15 mm margins.
    static void setUpPage(QPagedPaintDevice& device);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<FlowPage>& pages() const { return pages_; }
    const std::vector<FlowBlock>& blocks() const { return blocks_; }
    BlockKind blockKind(int block) const { return kinds_[static_cast<std::size_t>(block)]; }
    const std::vector<ColumnGroup>& columnGroups() const { return groups_; }
    int blockGroup(int block) const { return blockGroups_[static_cast<std::size_t>(block)]; }

    // The painted area of a page, and the part of it the blocks flow in (above the footer).
    QSizeF pageSize() const { return pageSize_; }
    double flowHeight() const { return flowHeight_; }
    double nameWidth() const { return nameWidth_; }
    const std::vector<double>& columnWidths() const { return columnWidths_; }
    double cellPadding() const { return padding_; }
    const QFont& bodyFont() const { return bodyFont_; }
    // The table's texts, as printed: the heading row, then one row per line of the report.
    const QStringList& headings() const { return headings_; }
    const std::vector<QStringList>& rows() const { return rows_; }

    // Paints every page; the painter must be active on the device the renderer measured.
    void paint(QPainter& painter, QPagedPaintDevice& device) const;

private:
    void measure();
    void addBlock(BlockKind kind, FlowBlock block, int group = -1);
    QStringList wrap(const QString& text, const QFont& font, double width) const;
    double lineHeight(const QFont& font) const;
    double groupWidth(const ColumnGroup& group) const;

    void paintPage(QPainter& painter, int page) const;
    void paintTitle(QPainter& painter, double top) const;
    void paintIntro(QPainter& painter, const FlowPiece& piece) const;
    void paintTable(QPainter& painter, const FlowPiece& piece, const ColumnGroup& group) const;
    void paintChart(QPainter& painter, const FlowPiece& piece) const;
    void paintLegend(QPainter& painter, double top) const;
    void paintBar(QPainter& painter, const QRectF& bar, const CandidateLine& line) const;
    void paintSignature(QPainter& painter, double top) const;
    void paintFooter(QPainter& painter, int page) const;

    const TallyReport& report_;
    const QPagedPaintDevice& device_;
    QString title_;
    QStringList intro_;
    QStringList headings_;
    std::vector<QStringList> rows_;

    QFont titleFont_;
    QFont introFont_; // the paragraphs under the title
    QFont bodyFont_;  // the table and the chart
    QFont boldFont_;
    QFont footerFont_;
    double mm_ = 1;      // device pixels per millimetre
    double padding_ = 0; // inside table cells, left and right
    QSizeF pageSize_;
    double flowHeight_ = 0;

    QStringList titleLines_;
    QStringList introLines_;
    double nameWidth_ = 0;
    std::vector<double> columnWidths_;
    std::vector<QStringList> wrappedNames_;    // per line of the report
    std::vector<QStringList> chartNames_; // the chart's names, one per line of the report
    std::vector<QStringList> wrappedHeadings_; // per column, the name column first
    std::vector<ColumnGroup> groups_;
    std::vector<double> groupHeadHeights_;
    QString groupCaption_;
    struct LegendEntry
    {
        int option; // -1: 未选
        QString text;
        QPointF at; // from the top left of the legend
    };
    std::vector<LegendEntry> legend_;
    double legendHeight_ = 0;
    double barHeight_ = 0;

    std::vector<FlowBlock> blocks_;
    std::vector<BlockKind> kinds_;
    std::vector<int> blockGroups_;
    std::vector<FlowPage> pages_;
};
