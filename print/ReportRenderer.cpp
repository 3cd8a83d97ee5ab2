/*
 * Lays out a tally report on a paged device in two phases. The constructor converts the GB18030
 * text, and measure() computes column widths, wraps the text and describes the report as flow
 * blocks with head heights and row heights. The blocks are the title, the intro, one table per
 * column group, the chart and the signature. flowBlocks splits these blocks into pages. paint then
 * walks the pages, hands each piece to the painter for its block kind and adds a footer to every
 * page. The renderer keeps references to the report and to the device it measured on, so both must
 * outlive it, and painting relies on the values measure cached.
 */
#include "ReportRenderer.h"

#include "Charset.h"
#include "PrintFonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <array>

namespace {

QString fromGb(const std::string& text)
{
    return QString::fromStdString(gb18030ToUtf8(text));
}

// How an option is filled in the bars and the legend: a colour and, so that the bars read in
// black and white print too, a grey level of its own and a pattern of lines or dots.
enum class Pattern
{
    None,
    Diagonal,
    Dots,
    Horizontal,
    BackDiagonal,
    Cross,
    Vertical
};

struct Fill
{
    QColor colour;
    Pattern pattern;
};

// A negative option means unmarked. The pattern adds option / 8, so options that reuse a colour
// after eight also change pattern. Option 0 gets colour 0 and no pattern; option 8 gets colour 0
// and pattern (8 + 1) % 7 = 2, which is Dots.
Fill optionFill(int option)
{
    if (option < 0) // 未选: left white
        return {Qt::white, Pattern::None};
    // Dark and light in turn, so that neighbours differ in grey as well as in hue.
    static const std::array<QColor, 8> colours = {
        QColor(0x1F, 0x4E, 0x79), QColor(0x9D, 0xC3, 0xE6), QColor(0x54, 0x82, 0x35),
        QColor(0xFF, 0xD9, 0x66), QColor(0xC5, 0x5A, 0x11), QColor(0xD9, 0xD9, 0xD9),
        QColor(0x70, 0x30, 0xA0), QColor(0xF4, 0xB1, 0x83)};
    constexpr int kPatterns = 7;
    const auto index = static_cast<std::size_t>(option);
    return {colours[index % colours.size()],
            static_cast<Pattern>((option + option / static_cast<int>(colours.size())) % kPatterns)};
}

void paintFill(QPainter& painter, const QRectF& rect, const Fill& fill, double mm)
{
    // The base colour is always filled; a pattern is drawn over it only on a rectangle with some
    // width.
    painter.fillRect(rect, fill.colour);
    if (fill.pattern == Pattern::None || rect.width() <= 0)
        return;
    painter.save();
    // The clip keeps lines that run past the rectangle, such as the diagonals, inside it.
    painter.setClipRect(rect, Qt::IntersectClip);
    // The ink contrasts with the fill: white on colours with lightness under 128, black on lighter
    // ones.
    const QColor ink = fill.colour.lightness() < 128 ? Qt::white : Qt::black;
    painter.setPen(QPen(ink, 0.18 * mm));
    painter.setBrush(ink);
    const double step = 1.2 * mm;
    const double h = rect.height();
    const auto diagonals = [&](bool forward) {
        // Each line rises h over a run of h. Starting h to the left of the rectangle makes the
        // lines cover its bottom-left corner too.
        for (double x = rect.left() - h; x < rect.right() + step; x += step) {
            if (forward)
                painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + h, rect.top()));
            else
                painter.drawLine(QPointF(x, rect.top()), QPointF(x + h, rect.bottom()));
        }
    };
    switch (fill.pattern) {
    case Pattern::Diagonal:
        diagonals(true);
        break;
    case Pattern::BackDiagonal:
        diagonals(false);
        break;
    case Pattern::Cross:
        diagonals(true);
        diagonals(false);
        break;
    case Pattern::Horizontal:
        for (double y = rect.top() + step / 2; y < rect.bottom(); y += step)
            painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        break;
    case Pattern::Vertical:
        for (double x = rect.left() + step / 2; x < rect.right(); x += step)
            painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        break;
    // Dots are filled discs in the ink brush with no outline, on the same grid step as the lines.
    case Pattern::Dots:
        painter.setPen(Qt::NoPen);
        for (double y = rect.top() + step / 2; y < rect.bottom(); y += step) {
            for (double x = rect.left() + step / 2; x < rect.right(); x += step)
                painter.drawEllipse(QPointF(x, y), 0.3 * mm, 0.3 * mm);
        }
        break;
    case Pattern::None:
        break;
    }
    // This undoes the clip, pen and brush, so later drawing is not confined to this rectangle.
    painter.restore();
}

// The swatch size sets both the legend's line height in measure and where paintLegend places each
// swatch.
constexpr double kSwatchWidthMm = 6;
constexpr double kSwatchHeightMm = 3;

} // namespace

// measure() runs last, because it needs the converted text and the fonts set above.
ReportRenderer::ReportRenderer(const TallyReport& report, const ReportDate& date,
                               const QPagedPaintDevice& device)
    : report_(report), device_(device)
{
    title_ = fromGb(report.settings.title);
    for (const std::string& paragraph : reportIntroParagraphs(report, date))
        intro_ << fromGb(paragraph);
    for (const std::string& heading : reportHeadings(report))
        headings_ << fromGb(heading);
    for (const std::vector<std::string>& cells : reportRows(report)) {
        QStringList row;
        for (const std::string& cell : cells)
            row << fromGb(cell);
        rows_.push_back(row);
    }
    titleFont_ = printFont(16, true);
    introFont_ = printFont(9.5);
    bodyFont_ = printFont(8);
    boldFont_ = printFont(8, true);
    footerFont_ = printFont(8);
    measure();
}

void ReportRenderer::setUpPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

double ReportRenderer::lineHeight(const QFont& font) const
{
    return QFontMetricsF(font, &device_).lineSpacing();
}

// Lines break at word boundaries, or anywhere when a word is too long, and each line is trimmed.
// Empty text still yields one empty line, so every cell takes at least one line height.
// QTextLayout only takes a non-const paint device, hence the const_cast.
QStringList ReportRenderer::wrap(const QString& text, const QFont& font, double width) const
{
    QTextLayout layout(text, font, const_cast<QPagedPaintDevice*>(&device_));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

double ReportRenderer::groupWidth(const ColumnGroup& group) const
{
    double width = nameWidth_;
    for (int c = group.first; c < group.first + group.count; ++c)
        width += columnWidths_[static_cast<std::size_t>(c)];
    return width;
}

// blocks_, kinds_ and blockGroups_ are parallel, indexed by block number; adding through here
// keeps their lengths equal.
void ReportRenderer::addBlock(BlockKind kind, FlowBlock block, int group)
{
    blocks_.push_back(std::move(block));
    kinds_.push_back(kind);
    blockGroups_.push_back(group);
}

void ReportRenderer::measure()
{
    const double dpi = device_.logicalDpiX();
    mm_ = dpi / 25.4;
    padding_ = 1.2 * mm_;
    const double vpad = 0.8 * mm_;
    pageSize_ = device_.pageLayout().paintRectPixels(static_cast<int>(dpi)).size();
    const double pageWidth = pageSize_.width();
    const double line = lineHeight(bodyFont_);
    // The height pages flow into leaves room at the foot for the footer line and a 3 mm gap.
    flowHeight_ = pageSize_.height() - lineHeight(footerFont_) - 3 * mm_;

    const QFontMetricsF body(bodyFont_, &device_);
    const QFontMetricsF bold(boldFont_, &device_);

    // The name column: as wide as the longest name up to 35 mm; longer names wrap.
    double names = bold.horizontalAdvance(headings_[0]);
    for (const QStringList& row : rows_)
        names = std::max(names, body.horizontalAdvance(row[0]));
    // For example, a 50 mm name gives 35 mm plus 2.4 mm of padding, and that name wraps.
    nameWidth_ = std::min(names, 35 * mm_) + 2 * padding_;

    // A data column fits its widest cell; a long heading widens it to 20 mm, then wraps.
    columnWidths_.clear();
    for (qsizetype c = 1; c < headings_.size(); ++c) {
        double content = 0;
        for (const QStringList& row : rows_)
            content = std::max(content, body.horizontalAdvance(row[c]));
        const double heading = bold.horizontalAdvance(headings_[c]);
        // For example, content of 10 mm and a 30 mm heading give 20 mm. A 15 mm heading gives 15
        // mm. Content of 25 mm with a 30 mm heading gives 25 mm, so a heading never makes a column
        // wider than 20 mm or its content.
        columnWidths_.push_back(std::max(content, std::min(heading, std::max(content, 20 * mm_))) +
                                2 * padding_);
    }
    groups_ = groupColumns(nameWidth_, columnWidths_, pageWidth);

    wrappedHeadings_.clear();
    // Index 0 is the name heading and index c + 1 is data column c, the same indices as headings_
    // and each row's cells.
    wrappedHeadings_.push_back(wrap(headings_[0], boldFont_, nameWidth_ - 2 * padding_));
    for (std::size_t c = 0; c < columnWidths_.size(); ++c) {
        wrappedHeadings_.push_back(wrap(headings_[static_cast<qsizetype>(c + 1)], boldFont_,
                                        columnWidths_[c] - 2 * padding_));
    }
    wrappedNames_.clear();
    std::vector<double> rowHeights;
    for (const QStringList& row : rows_) {
        wrappedNames_.push_back(wrap(row[0], bodyFont_, nameWidth_ - 2 * padding_));
        // Only the name column wraps, because data columns are as wide as their widest cell. A row
        // is its name's line count in lines plus vertical padding.
        rowHeights.push_back(static_cast<double>(wrappedNames_.back().size()) * line + 2 * vpad);
    }
    // The chart has a bar per candidate (a grouped table also has rows for the groups).
    chartNames_.clear();
    // Chart rows follow report_.lines, one per candidate, with names looked up by each line's
    // candidate index.
    for (const CandidateLine& candidate : report_.lines)
        chartNames_.push_back(
            wrap(fromGb(report_.candidates[static_cast<std::size_t>(candidate.candidate)]),
                 bodyFont_, nameWidth_ - 2 * padding_));

    blocks_.clear();
    kinds_.clear();
    blockGroups_.clear();
    titleLines_ = wrap(title_, titleFont_, pageWidth);
    addBlock(BlockKind::Title,
             {static_cast<double>(titleLines_.size()) * lineHeight(titleFont_), {}, 3 * mm_});

    introLines_.clear();
    for (const QString& paragraph : intro_)
        introLines_ << wrap(paragraph, introFont_, pageWidth);
    // The intro has no head and one row per wrapped line, so flowBlocks can break it between any
    // two lines.
    addBlock(BlockKind::Intro, {0,
                                std::vector<double>(static_cast<std::size_t>(introLines_.size()),
                                                    lineHeight(introFont_)),
                                4 * mm_});

    // The caption appears only when the table is split into more than one group; paintTable fills
    // in the part number and the total.
    groupCaption_ =
        groups_.size() > 1 ? QStringLiteral("统计表（第 %1 部分，共 %2 部分）") : QString();
    groupHeadHeights_.clear();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // A group's head is as tall as its tallest wrapped heading, the name heading included,
        // plus the caption line and 1 mm when there is a caption.
        qsizetype lines = wrappedHeadings_[0].size();
        for (int c = groups_[g].first; c < groups_[g].first + groups_[g].count; ++c)
            lines = std::max(lines, wrappedHeadings_[static_cast<std::size_t>(c + 1)].size());
        const double caption = groupCaption_.isEmpty() ? 0 : lineHeight(boldFont_) + mm_;
        groupHeadHeights_.push_back(caption + static_cast<double>(lines) * line + 2 * vpad);
        // Each group's table block carries every row, with the group's index stored alongside.
        addBlock(BlockKind::Table, {groupHeadHeights_.back(), rowHeights, 5 * mm_},
                 static_cast<int>(g));
    }

    // The legend: a swatch and the name of every option, then 未选, as many to a line as fit.
    legend_.clear();
    const double swatchWidth = kSwatchWidthMm * mm_;
    double x = 0;
    double y = 0;
    const double legendLine = std::max(line, kSwatchHeightMm * mm_ + mm_);
    // The loop runs one past the last option; that final pass is the unmarked entry.
    for (int option = 0; option <= static_cast<int>(report_.options.size()); ++option) {
        const bool unmarked = option == static_cast<int>(report_.options.size());
        if (unmarked && report_.grouped())
            break; // weighted shares leave nothing unmarked to show
        const QString text = unmarked ? QStringLiteral("未选")
                                      : fromGb(report_.options[static_cast<std::size_t>(option)]);
        const double width =
            std::min(swatchWidth + 1.5 * mm_ + body.horizontalAdvance(text), pageWidth);
        // An entry that would overrun the line starts a new line, unless it is already first on
        // its line. Its width is capped at the page width.
        if (x > 0 && x + width > pageWidth) {
            x = 0;
            y += legendLine;
        }
        // Unmarked is stored as option -1, which optionFill leaves white.
        legend_.push_back({unmarked ? -1 : option, text, QPointF(x, y)});
        x += width + 5 * mm_;
    }
    legendHeight_ = y + legendLine;
    barHeight_ = kSwatchHeightMm * mm_ + mm_;
    std::vector<double> barRows;
    for (const QStringList& name : chartNames_) {
        // A bar row is the taller of its name lines and the bar, plus 1.5 mm of spacing that
        // paintChart subtracts again.
        barRows.push_back(std::max(static_cast<double>(name.size()) * line, barHeight_) +
                          1.5 * mm_);
    }
    // The chart's head is its caption line, 1 mm, the legend and a further 2 mm.
    addBlock(BlockKind::Chart,
             {lineHeight(boldFont_) + mm_ + legendHeight_ + 2 * mm_, barRows, 5 * mm_});

    const QFont signatureFont = printFont(10.5);
    // The block is three lines tall; paintSignature draws its text on the third.
    addBlock(BlockKind::Signature, {3 * lineHeight(signatureFont), {}, 0});

    pages_ = flowBlocks(blocks_, flowHeight_);
}

void ReportRenderer::paint(QPainter& painter, QPagedPaintDevice& device) const
{
    // A new page is started only between pages, because the device is already on the first page.
    for (int page = 0; page < pageCount(); ++page) {
        if (page > 0)
            device.newPage();
        paintPage(painter, page);
    }
}

void ReportRenderer::paintPage(QPainter& painter, int page) const
{
    // Each piece is a slice of one block placed on this page: its top and, for blocks with rows,
    // the first row and the row count.
    for (const FlowPiece& piece : pages_[static_cast<std::size_t>(page)].pieces) {
        switch (blockKind(piece.block)) {
        case BlockKind::Title:
            paintTitle(painter, piece.top);
            break;
        case BlockKind::Intro:
            paintIntro(painter, piece);
            break;
        case BlockKind::Table:
            paintTable(painter, piece, groups_[static_cast<std::size_t>(blockGroup(piece.block))]);
            break;
        case BlockKind::Chart:
            paintChart(painter, piece);
            break;
        case BlockKind::Signature:
            paintSignature(painter, piece.top);
            break;
        }
    }
    paintFooter(painter, page);
}

void ReportRenderer::paintTitle(QPainter& painter, double top) const
{
    painter.setFont(titleFont_);
    painter.setPen(Qt::black);
    const double line = lineHeight(titleFont_);
    for (qsizetype i = 0; i < titleLines_.size(); ++i) {
        painter.drawText(QRectF(0, top + static_cast<double>(i) * line, pageSize_.width(), line),
                         Qt::AlignHCenter | Qt::AlignVCenter, titleLines_[i]);
    }
}

void ReportRenderer::paintIntro(QPainter& painter, const FlowPiece& piece) const
{
    painter.setFont(introFont_);
    painter.setPen(Qt::black);
    const double line = lineHeight(introFont_);
    // The intro's rows index across all paragraphs' wrapped lines, so a piece can start partway
    // through a paragraph.
    for (int i = 0; i < piece.rowCount; ++i) {
        painter.drawText(QRectF(0, piece.top + i * line, pageSize_.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, introLines_[piece.firstRow + i]);
    }
}

void ReportRenderer::paintTable(QPainter& painter, const FlowPiece& piece,
                                const ColumnGroup& group) const
{
    const FlowBlock& block = blocks_[static_cast<std::size_t>(piece.block)];
    const double line = lineHeight(bodyFont_);
    const double width = groupWidth(group);
    double y = piece.top;
    painter.setPen(Qt::black);
    if (!groupCaption_.isEmpty()) {
        painter.setFont(boldFont_);
        const int number = blockGroup(piece.block) + 1;
        painter.drawText(QRectF(0, y, width, lineHeight(boldFont_)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         groupCaption_.arg(number).arg(groups_.size()));
        y += lineHeight(boldFont_) + mm_;
    }
    const double headTop = y;
    // block.headHeight includes the caption, so the shaded head gets only what remains below the
    // caption.
    const double headHeight = piece.top + block.headHeight - y;

    // The x of every column edge: the name column, then the group's columns.
    std::vector<double> edges{0, nameWidth_};
    std::vector<std::size_t> columns{0};
    for (int c = group.first; c < group.first + group.count; ++c) {
        edges.push_back(edges.back() + columnWidths_[static_cast<std::size_t>(c)]);
        columns.push_back(static_cast<std::size_t>(c + 1));
    }

    painter.fillRect(QRectF(0, headTop, width, headHeight), QColor(0xE4, 0xE4, 0xE4));
    painter.setFont(boldFont_);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const QStringList& lines = wrappedHeadings_[columns[k]];
        const double textTop =
            headTop + (headHeight - static_cast<double>(lines.size()) * line) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(QRectF(edges[k] + padding_, textTop + static_cast<double>(i) * line,
                                    edges[k + 1] - edges[k] - 2 * padding_, line),
                             Qt::AlignHCenter | Qt::AlignVCenter, lines[i]);
        }
    }

    std::vector<double> rowEdges{headTop, headTop + headHeight};
    painter.setFont(bodyFont_);
    for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r) {
        const double top = rowEdges.back();
        const double height = block.rowHeights[static_cast<std::size_t>(r)];
        // The shading counts from the piece's first row, so the first row on each page is
        // unshaded.
        if ((r - piece.firstRow) % 2 == 1)
            painter.fillRect(QRectF(0, top, width, height), QColor(0xF3, 0xF3, 0xF3));
        const QStringList& name = wrappedNames_[static_cast<std::size_t>(r)];
        const double nameTop = top + (height - static_cast<double>(name.size()) * line) / 2;
        for (qsizetype i = 0; i < name.size(); ++i) {
            painter.drawText(QRectF(padding_, nameTop + static_cast<double>(i) * line,
                                    nameWidth_ - 2 * padding_, line),
                             Qt::AlignLeft | Qt::AlignVCenter, name[i]);
        }
        const QStringList& row = rows_[static_cast<std::size_t>(r)];
        for (std::size_t k = 1; k < columns.size(); ++k) {
            painter.drawText(
                QRectF(edges[k] + padding_, top, edges[k + 1] - edges[k] - 2 * padding_, height),
                Qt::AlignRight | Qt::AlignVCenter, row[static_cast<qsizetype>(columns[k])]);
        }
        rowEdges.push_back(top + height);
    }

    // The grid is drawn last, so the lines lie over the head and row fills.
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.2 * mm_));
    for (const double x : edges)
        painter.drawLine(QPointF(x, rowEdges.front()), QPointF(x, rowEdges.back()));
    for (const double rowY : rowEdges)
        painter.drawLine(QPointF(0, rowY), QPointF(width, rowY));
}

void ReportRenderer::paintLegend(QPainter& painter, double top) const
{
    // This is the same line height measure used for legendHeight_, so the swatches line up with
    // the space reserved for them.
    const double line = std::max(lineHeight(bodyFont_), kSwatchHeightMm * mm_ + mm_);
    painter.setFont(bodyFont_);
    for (const LegendEntry& entry : legend_) {
        const QRectF swatch(entry.at.x(), top + entry.at.y() + (line - kSwatchHeightMm * mm_) / 2,
                            kSwatchWidthMm * mm_, kSwatchHeightMm * mm_);
        paintFill(painter, swatch, optionFill(entry.option), mm_);
        painter.setPen(QPen(Qt::black, 0.15 * mm_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch);
        const double textLeft = swatch.right() + 1.5 * mm_;
        painter.drawText(QRectF(textLeft, top + entry.at.y(), pageSize_.width() - textLeft, line),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }
}

void ReportRenderer::paintBar(QPainter& painter, const QRectF& bar, const CandidateLine& line) const
{
    // For grouped reports the shares are fractions laid end to end from the bar's left. Missing or
    // zero shares are skipped, and there is no unmarked segment.
    if (report_.grouped()) {
        // The combined shares, weighted by group, one after another.
        double before = 0;
        for (std::size_t j = 0; j < line.shares.size(); ++j) {
            if (!line.shares[j] || line.shares[j]->num() == 0)
                continue;
            const double share = line.shares[j]->toDouble();
            const QRectF rect(bar.left() + bar.width() * before, bar.top(), bar.width() * share,
                              bar.height());
            before += share;
            paintFill(painter, rect, optionFill(static_cast<int>(j)), mm_);
            painter.setPen(QPen(Qt::black, 0.12 * mm_));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
        }
    } else if (report_.valid > 0) {
        std::int64_t before = 0;
        const auto segment = [&](std::int64_t count, int option) {
            const double left = bar.left() + bar.width() * static_cast<double>(before) /
                                                 static_cast<double>(report_.valid);
            before += count;
            const double right = bar.left() + bar.width() * static_cast<double>(before) /
                                                  static_cast<double>(report_.valid);
            if (count > 0) {
                const QRectF rect(left, bar.top(), right - left, bar.height());
                paintFill(painter, rect, optionFill(option), mm_);
                painter.setPen(QPen(Qt::black, 0.12 * mm_));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
            }
        };
        for (std::size_t j = 0; j < line.counts.size(); ++j)
            segment(line.counts[j], static_cast<int>(j));
        // Unmarked comes last, in white.
        segment(line.unmarked, -1);
    }
    painter.setPen(QPen(Qt::black, 0.2 * mm_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
}

void ReportRenderer::paintChart(QPainter& painter, const FlowPiece& piece) const
{
    const FlowBlock& block = blocks_[static_cast<std::size_t>(piece.block)];
    painter.setPen(Qt::black);
    painter.setFont(boldFont_);
    const double captionHeight = lineHeight(boldFont_);
    painter.drawText(QRectF(0, piece.top, pageSize_.width(), captionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, fromGb(reportChartCaption()));
    paintLegend(painter, piece.top + captionHeight + mm_);

    const double line = lineHeight(bodyFont_);
    double top = piece.top + block.headHeight;
    const double barLeft = nameWidth_;
    const double barWidth = pageSize_.width() - barLeft;
    for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r) {
        // The 1.5 mm spacing added in measure is taken off, so the name and bar centre in the row
        // without it.
        const double height = block.rowHeights[static_cast<std::size_t>(r)] - 1.5 * mm_;
        const QStringList& name = chartNames_[static_cast<std::size_t>(r)];
        painter.setFont(bodyFont_);
        painter.setPen(Qt::black);
        const double nameTop = top + (height - static_cast<double>(name.size()) * line) / 2;
        for (qsizetype i = 0; i < name.size(); ++i) {
            painter.drawText(QRectF(padding_, nameTop + static_cast<double>(i) * line,
                                    nameWidth_ - 2 * padding_, line),
                             Qt::AlignLeft | Qt::AlignVCenter, name[i]);
        }
        const QRectF bar(barLeft, top + (height - barHeight_) / 2, barWidth, barHeight_);
        paintBar(painter, bar, report_.lines[static_cast<std::size_t>(r)]);
        top += block.rowHeights[static_cast<std::size_t>(r)];
    }
}

void ReportRenderer::paintSignature(QPainter& painter, double top) const
{
    const QFont font = printFont(10.5);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double line = lineHeight(font);
    painter.drawText(QRectF(0, top + 2 * line, pageSize_.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, fromGb(reportSignatureLine()));
}

void ReportRenderer::paintFooter(QPainter& painter, int page) const
{
    const double line = lineHeight(footerFont_);
    // The footer sits at the foot of the printable area, inside the room measure kept free, with a
    // rule 1 mm above it.
    const double top = pageSize_.height() - line;
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.15 * mm_));
    painter.drawLine(QPointF(0, top - mm_), QPointF(pageSize_.width(), top - mm_));
    painter.setFont(footerFont_);
    painter.setPen(Qt::black);
    const QString number = QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pageCount());
    const QFontMetricsF metrics(footerFont_, &device_);
    // The page number keeps its full width plus 2 mm; the title is elided to fit what remains,
    // less 5 mm.
    const double numberWidth = metrics.horizontalAdvance(number) + 2 * mm_;
    const double titleWidth = pageSize_.width() - numberWidth - 5 * mm_;
    painter.drawText(QRectF(0, top, titleWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title_, Qt::ElideRight, titleWidth));
    painter.drawText(QRectF(pageSize_.width() - numberWidth, top, numberWidth, line),
                     Qt::AlignRight | Qt::AlignVCenter, number);
}
