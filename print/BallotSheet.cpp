/*
 * Paints ballot sheets from a layout computed once at construction. prepare() shapes each page's
 * fixed text for the device's resolution and caches it, and rebuilds that cache only when the
 * resolution changes. drawPage() then draws the frame, the QR code modules, the sheet number and
 * the cached glyphs. paintBallotSheets() makes the QR codes of the next batch of sheets on another
 * thread while the current batch is drawn. writeBallotSheetsPdf() draws through a QPdfWriter into
 * an AtomicFileDevice and commits only after drawing succeeded.
 */
#include "BallotSheet.h"

#include "AtomicFileDevice.h"
#include "Charset.h"
#include "Errors.h"
#include "QrSymbol.h"
#include "SheetCode.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>

namespace {

// The lines of instructions, by layout version.
QStringList instructions(int version)
{
    // Version 1 has one instruction line and every other version has two; prepare() stacks them
    // one line height apart from the top of page.instructions.
    if (version == 1)
        return {QStringLiteral(
            "请在每位候选人对应的选项方框内打“√”或“×”，每人只选一项；不选视为未选。")};
    return {QStringLiteral("请在每位候选人对应的选项方框内打“√”或“×”，每人只选一项。"),
            QStringLiteral(
                "不作任何标记的，视为对该候选人未表态；填写错误时，请向工作人员另换一张选票。")};
}

const QColor kZebra(236, 236, 236);
const QColor kHeadingShade(222, 222, 222);
const QColor kRule(150, 150, 150);
constexpr double kRuleWidth = 0.15; // mm
// The middle of a CJK ideograph lies about 0.38 em above the baseline (its em box runs from
// 0.12 em below to 0.88 em above), so a line is centred on its line box by that.
constexpr double kIdeographMiddle = 0.38;
// At 600 dpi a millimetre is about 23.6 device units, so rounding positions to whole units moves
// them by at most about 0.02 mm.
constexpr int kPdfResolution = 600;
// Each batch holds kBatch times the page count symbols; with 3 pages a sheet that is 192.
constexpr int kBatch = 64; // sheets whose QR codes are made at a time

// Survey names are GB18030 bytes; they reach Qt by way of UTF-8.
QString fromGb(const std::string& bytes)
{
    return QString::fromStdString(gb18030ToUtf8(bytes));
}

} // namespace

// A field width of 4 padded with '0' turns 12 into "0012", while 12345 keeps all five digits.
QString sheetNumberText(int sheet)
{
    // 编号 K7Q2
    if (isCodedSheet(sheet))
        return QStringLiteral("\u7F16\u53F7 ") + QString::fromStdString(sheetLabel(sheet));
    // 第 0012 号
    return QStringLiteral("\u7B2C %1 \u53F7").arg(sheet, 4, 10, QLatin1Char('0'));
}

// The fingerprint is taken from the candidates and options and goes into every QR code, tying a
// scanned page to this survey.
BallotSheetPainter::BallotSheetPainter(const std::vector<std::string>& candidates,
                                       const std::vector<std::string>& options, QString title,
                                       int version)
    : layout_(layOutSheet(candidates, options, kA4Paper, version)),
      fingerprint_(surveyFingerprint(candidates, options)), title_(std::move(title))
{
    // The CJK face the program installs; another sans-serif face stands in where it is absent.
    font_.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    // The style hint lets font matching fall back to a sans-serif face when neither listed family
    // is installed.
    font_.setStyleHint(QFont::SansSerif);
}

BallotSheetPainter::BallotSheetPainter(const std::vector<std::string>& candidates,
                                       const std::vector<std::string>& options, QString title,
                                       const PrintRun& run)
    : BallotSheetPainter(candidates, options, std::move(title), kSheetCodeVersion)
{
    // A print run always uses kSheetCodeVersion, through the delegating constructor, and adds the
    // identity and the list of code numbers.
    identity_ = run.identity;
    runSheets_ = run.sheets;
}

int BallotSheetPainter::sheetAt(int sheet) const
{
    // Without a run, sheet k carries k itself. With a run, sheet k (from 1) carries
    // runSheets_[k-1], and at() throws std::out_of_range for k below 1 or past the run.
    if (runSheets_.empty())
        return sheet;
    return runSheets_.at(static_cast<std::size_t>(sheet - 1));
}

QPageLayout BallotSheetPainter::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4),
                       layout_.orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

BallotSheetPainter::TextLine BallotSheetPainter::fitLine(const QString& text, const MmRect& area,
                                                         double fontSize, bool bold,
                                                         Qt::Alignment align) const
{
    // k converts millimetres into device units; it is valid only after prepare() has set it for
    // the device.
    const double k = dotsPerMm_;
    QFont font = font_;
    font.setBold(bold);
    // A point size in millimetres, which every device draws at its own resolution.
    double points = fontSize * 72.0 / 25.4;
    font.setPointSizeF(points);
    double width = QFontMetricsF(font, device_).horizontalAdvance(text);
    const double room = area.width * k;
    // The real font may be wider than the layout's model: shrink until the line fits.
    while (width > room && points > 1.0) {
        points = std::max(1.0, points * room / width * 0.99);
        font.setPointSizeF(points);
        width = QFontMetricsF(font, device_).horizontalAdvance(text);
    }
    double x = area.x * k;
    if (align & Qt::AlignHCenter)
        x += (room - width) / 2;
    else if (align & Qt::AlignRight)
        x += room - width;
    // The line box is fontSize * kLineSpacing mm high, and its middle is found from the layout's
    // nominal size. The baseline sits kIdeographMiddle em below that middle, using the em of the
    // size actually chosen, so shrunk text stays centred in the box.
    const double middle = (area.y + fontSize * kLineSpacing / 2) * k;
    const double em = points * 25.4 / 72.0 * k;
    // Rounding to whole device units keeps text positions identical from sheet to sheet.
    return {QPointF(std::round(x), std::round(middle + kIdeographMiddle * em)), text, font};
}

void BallotSheetPainter::addBlock(const TextBlock& block, Qt::Alignment align,
                                  std::vector<TextLine>& out) const
{
    // The lines of a block share its font size and are never bold; each gets a box one line
    // spacing high, stacked downward from the block's top.
    MmRect line = block.area;
    line.height = block.fontSize * kLineSpacing;
    for (const std::string& text : block.lines) {
        out.push_back(fitLine(fromGb(text), line, block.fontSize, false, align));
        line.y += line.height;
    }
}

BallotSheetPainter::ShapedLine BallotSheetPainter::shape(const TextLine& line) const
{
    // The text is shaped with the target device's metrics. The glyph runs are placed from the top
    // of the line, so the origin is the baseline moved up by the line's ascent.
    QTextLayout layout(line.text, line.font, device_);
    layout.beginLayout();
    const QTextLine shaped = layout.createLine();
    layout.endLayout();
    return {line.baseline - QPointF(0, shaped.ascent()), layout.glyphRuns()};
}

void BallotSheetPainter::prepare(const QPaintDevice& device)
{
    // device_ is updated on every call so that fitLine() in drawPage() measures on the current
    // device. The cache is rebuilt only when the resolution differs, and because dotsPerMm_ starts
    // at 0 the first call always builds it.
    device_ = &device;
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    if (dotsPerMm == dotsPerMm_)
        return;
    dotsPerMm_ = dotsPerMm;
    pageText_.clear();
    for (const SheetPage& page : layout_.pages) {
        std::vector<TextLine> lines;
        lines.push_back(fitLine(title_, page.title, kTitleFontSize, true, Qt::AlignLeft));
        // Only the first page of a sheet carries the instructions.
        if (page.number == 1) {
            MmRect line = page.instructions;
            line.height = kTextFontSize * kLineSpacing;
            for (const QString& text : instructions(layout_.version)) {
                lines.push_back(fitLine(text, line, kTextFontSize, false, Qt::AlignLeft));
                line.y += line.height;
            }
        }
        // 第 1 页，共 4 页
        const QString label = QStringLiteral("\u7B2C %1 \u9875\uFF0C\u5171 %2 \u9875")
                                  .arg(page.number)
                                  .arg(layout_.pages.size());
        lines.push_back(fitLine(label, page.pageLabel, kTextFontSize, false, Qt::AlignRight));
        // Column headings are centred over their columns; candidate names are left-aligned in
        // their rows.
        for (const SheetColumn& column : page.columns)
            addBlock(column.heading, Qt::AlignHCenter, lines);
        for (const SheetRow& row : page.rows)
            addBlock(row.name, Qt::AlignLeft, lines);
        std::vector<ShapedLine> shaped;
        for (const TextLine& line : lines)
            shaped.push_back(shape(line));
        // pageText_ is indexed like layout_.pages, which is how drawPage() looks up a page's text.
        pageText_.push_back(std::move(shaped));
    }
}

void BallotSheetPainter::drawFrame(QPainter& painter, const SheetPage& page) const
{
    // Rectangles go to the device in whole device units and in batches: a PDF then carries
    // short "x y w h re" lines, a few kilobytes a page.
    const double k = dotsPerMm_;
    // px rounds the edges rather than the width, so neighbouring rectangles meet without gaps. For
    // example, with k = 23.62, x = 10 mm gives 236 and right = 12.5 mm gives 295, a width of 59.
    auto px = [k](const MmRect& r) {
        const double x = std::round(r.x * k);
        const double y = std::round(r.y * k);
        return QRectF(x, y, std::round(r.right() * k) - x, std::round(r.bottom() * k) - y);
    };
    auto fill = [&painter](const std::vector<QRectF>& rects, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    };

    // Shading that helps the eye along a row: strips between the boxes' columns, so that it
    // keeps kBoxClearance away from every box.
    const MmRect& table = page.table;
    // A page needs at least one row with at least one box. The heading shade runs from the table's
    // top down to kBoxClearance above the first row of boxes.
    const double firstBoxTop = page.rows.front().boxes.front().y;
    fill({px({table.x, table.y, table.width, firstBoxTop - kBoxClearance - table.y})},
         kHeadingShade);
    std::vector<QRectF> rects;
    // Only odd-indexed rows (the 2nd, 4th, and so on) are shaded.
    for (std::size_t r = 1; r < page.rows.size(); r += 2) {
        const SheetRow& row = page.rows[r];
        double x = row.band.x;
        // Each box is widened by the clearance, and a strip fills the space up to it before x
        // moves past it. A row of n boxes therefore yields n + 1 strips, the last one reaching the
        // band's right edge.
        for (const MmRect& box : row.boxes) {
            const MmRect clear = box.expanded(kBoxClearance);
            rects.push_back(px({x, row.band.y, clear.x - x, row.band.height}));
            x = clear.right();
        }
        rects.push_back(px({x, row.band.y, row.band.right() - x, row.band.height}));
    }
    fill(rects, kZebra);

    // Rules between the columns, far from the boxes (half a column less half a box).
    rects.clear();
    // The rule is at least one device unit wide; 0.15 mm at 600 dpi rounds 3.54 to 4.
    const double rule = std::max(1.0, std::round(kRuleWidth * k));
    for (const SheetColumn& column : page.columns) {
        const QRectF band = px(column.band);
        rects.emplace_back(band.left(), band.top(), rule, band.height());
    }
    // A rule is drawn at the left edge of every column, and one more inside the right edge of the
    // last column closes the table; there must be at least one column.
    const QRectF last = px(page.columns.back().band);
    rects.emplace_back(last.right() - rule, last.top(), rule, last.height());
    fill(rects, kRule);

    rects.clear();
    for (const SheetRow& row : page.rows)
        for (const MmRect& box : row.boxes)
            rects.push_back(px(box));
    // Square caps and miter joins close the box corners; the pen width is rounded to whole units
    // and is never below 1.
    painter.setPen(QPen(Qt::black, std::max(1.0, std::round(kBoxLineWidth * k)), Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));

    rects.clear();
    for (const MmRect& marker : page.markers)
        rects.push_back(px(marker));
    fill(rects, Qt::black);
}

std::vector<QrSymbol> BallotSheetPainter::codeSymbols(int firstSheet, int sheetCount) const
{
    std::vector<QrSymbol> symbols;
    // One symbol is made for each page of each sheet.
    symbols.reserve(static_cast<std::size_t>(sheetCount) * layout_.pages.size());
    // Symbols are ordered sheet by sheet, then page by page, which is the index s * pageCount + p
    // that paintBallotSheets() reads. Each code carries the version, the fingerprint, the mapped
    // sheet number, the page, the page count and the run identity.
    for (int sheet = firstSheet; sheet < firstSheet + sheetCount; ++sheet)
        for (int page = 1; page <= pageCount(); ++page)
            symbols.emplace_back(formatSheetCode(
                {layout_.version, fingerprint_, sheetAt(sheet), page, pageCount(), identity_}));
    return symbols;
}

void BallotSheetPainter::drawPage(QPainter& painter, int sheet, int pageIndex)
{
    // The codes of every page of the sheet are made, and the one for pageIndex is kept; at()
    // throws when pageIndex is out of range.
    drawPage(painter, sheet, pageIndex,
             codeSymbols(sheet, 1).at(static_cast<std::size_t>(pageIndex)));
}

void BallotSheetPainter::drawPage(QPainter& painter, int sheet, int pageIndex,
                                  const QrSymbol& symbol)
{
    // The resolution is taken from the painter's own device, which equals dotsPerMm_ once
    // prepare() has run.
    const double dotsPerMm = painter.device()->logicalDpiX() / 25.4;
    prepare(*painter.device());
    const SheetPage& page = layout_.pages.at(static_cast<std::size_t>(pageIndex));
    painter.save();
    // Antialiasing is off so that rectangles on whole device units keep sharp edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawFrame(painter, page);

    std::vector<QRectF> modules;
    // The module runs of every code square go into one list, which is filled in a single call.
    for (const MmRect& square : page.codes)
        symbol.appendRuns(QRectF(square.x * dotsPerMm, square.y * dotsPerMm,
                                 square.width * dotsPerMm, square.height * dotsPerMm),
                          modules);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(modules.data(), static_cast<int>(modules.size()));

    painter.setPen(Qt::black);
    // The sheet number changes on every sheet, so it is fitted each time instead of being cached
    // with the page's other text.
    const TextLine number = fitLine(sheetNumberText(sheetAt(sheet)), page.sheetNumber,
                                    kTitleFontSize, true, Qt::AlignRight);
    painter.setFont(number.font);
    painter.drawText(number.baseline, number.text);
    // The fixed text reuses the glyph runs shaped in prepare(), so no text is shaped again for
    // each sheet.
    for (const ShapedLine& line : pageText_[static_cast<std::size_t>(pageIndex)])
        for (const QGlyphRun& run : line.runs)
            painter.drawGlyphRun(line.origin, run);
    // The painter's state is restored so that the pen, brush and font set here do not carry over
    // to the next page.
    painter.restore();
}

bool paintBallotSheets(QPagedPaintDevice& device, BallotSheetPainter& sheets, int firstSheet,
                       int sheetCount, const std::function<bool(int)>& progress)
{
    QPainter painter;
    // If the device cannot start painting, nothing is drawn and false is returned.
    if (!painter.begin(&device))
        return false;
    // Making a QR code takes about as long as drawing its page, so another thread makes the
    // codes of the next batch of sheets while this one draws the current batch.
    auto batchAt = [&sheets, firstSheet, sheetCount](int start) {
        return std::async(std::launch::async, [&sheets, firstSheet, sheetCount, start] {
            return sheets.codeSymbols(firstSheet + start, std::min(kBatch, sheetCount - start));
        });
    };
    // Only one batch runs ahead of the drawing. The next batch starts after the current one is
    // received and before drawing begins. For 150 sheets the batches start at 0, 64 and 128,
    // holding 64, 64 and 22 sheets.
    std::future<std::vector<QrSymbol>> pending = batchAt(0);
    for (int start = 0; start < sheetCount; start += kBatch) {
        const std::vector<QrSymbol> symbols = pending.get();
        if (start + kBatch < sheetCount)
            pending = batchAt(start + kBatch);
        const int count = std::min(kBatch, sheetCount - start);
        for (int s = 0; s < count; ++s) {
            for (int p = 0; p < sheets.pageCount(); ++p) {
                // The device starts with one page, so a new page is opened before every page
                // except the very first.
                if (start + s > 0 || p > 0)
                    device.newPage();
                sheets.drawPage(painter, firstSheet + start + s, p,
                                symbols[static_cast<std::size_t>(s * sheets.pageCount() + p)]);
            }
            // progress receives the number of sheets finished so far. A false answer ends the
            // painter and returns false, leaving the pages drawn until then.
            if (progress && !progress(start + s + 1)) {
                painter.end();
                return false;
            }
        }
    }
    // The result is true only if the painter also ends successfully.
    return painter.end();
}

void writeBallotSheetsPdf(const QString& fileName, BallotSheetPainter& sheets, int firstSheet,
                          int sheetCount)
{
    // The project's safe writer: only a regular file is replaced, its owner and mode kept; a
    // file that fails is never seen at the name.
    AtomicFileDevice file(QFile::encodeName(fileName).toStdString());
    {
        // The writer lives in this scope, so it is destroyed before commit() puts the file at its
        // name.
        QPdfWriter writer(&file);
        // This resolution sets the device units that prepare() and px work in.
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(sheets.pageLayout());
        writer.setCreator(QStringLiteral("Tallyvox"));
        writer.setTitle(sheets.title());
        if (!paintBallotSheets(writer, sheets, firstSheet, sheetCount)) {
            file.throwIfFailed(); // a write that failed stopped the drawing: its reason
            // With no write error recorded, the drawing failed for some other reason. The file
            // name goes into the message as GB18030 bytes.
            throw FileError("Cannot create file \"" + utf8ToGb18030(fileName.toStdString()) +
                            "\". The PDF could not be drawn.");
        }
    }
    // commit() still raises a write error that happened after the drawing stopped, before anything
    // appears at the name.
    file.commit();
}
