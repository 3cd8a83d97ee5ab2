/*
 * Lays out a recheck's pull list on any paged device and sends it either to a PDF file or to a
 * printer. paint keeps one running y from the top of the page's printable area. Before each line
 * or row it checks that the item fits, and starts a new page if not; after each page break inside
 * the table it draws the table heading again. writePullListPdf renders the whole PDF into memory
 * and mends its text map with the glyph codes of the three faces paint uses. It then writes the
 * bytes to the path in one atomic step. setUpPage must run before paint, because paint reads the
 * page layout from the device.
 */
#include "PullListPdf.h"

#include "Charset.h"
#include "DurableWrite.h"
#include "PdfTextMap.h"
#include "PrintFonts.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

QString text(const std::string& gb)
{
    // The strings stored in PullList are GB18030, so they pass through UTF-8 on their way to
    // QString.
    return QString::fromStdString(gb18030ToUtf8(gb));
}

void setUpPage(QPagedPaintDevice& device)
{
    // A4 portrait with 20 mm side margins and 18 mm top and bottom margins; the PDF and the
    // printer both go through this, so they break pages at the same points.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
}

// Lines of the plan are broken to the page's width; rows run in columns of 40 down the page.
void paint(const PullList& list, QPainter& painter, QPagedPaintDevice& device)
{
    // Only the printable rectangle's width and height are used, in device pixels; y is counted
    // from 0 at its top.
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const qreal width = page.width();
    // Device pixels per millimetre, which every gap below is scaled by; at the PDF's 300 dpi this
    // is about 11.8.
    const qreal mm = device.logicalDpiX() / 25.4;
    qreal y = 0;
    const auto newPage = [&] {
        device.newPage();
        y = 0;
    };

    painter.setFont(printFont(16, true));
    const QFontMetricsF titleMetrics(painter.font(), &device);
    const QString title = text(list.title) + QStringLiteral(" 抽样复核抽取清单");
    painter.drawText(QRectF(0, y, width, titleMetrics.height() * 2),
                     Qt::AlignHCenter | Qt::TextWordWrap, title);
    // The 1e6 height leaves the box unbounded, so this is the full height of the wrapped title; y
    // moves past it plus a 4 mm gap.
    y += titleMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, title).height() +
         4 * mm;

    painter.setFont(printFont(10));
    const QFontMetricsF metrics(painter.font(), &device);
    QStringList lines;
    lines << QStringLiteral("打印日期：%1年%2月%3日")
                 .arg(list.date.year)
                 .arg(list.date.month)
                 .arg(list.date.day);
    for (const std::string& line : list.plan)
        lines << text(line);
    for (const QString& line : lines) {
        const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, line);
        // A line that does not fit goes whole to a new page; a single line taller than the page is
        // still drawn there.
        if (y + box.height() > page.height())
            newPage();
        painter.drawText(QRectF(0, y, width, box.height()), Qt::TextWordWrap, line);
        y += box.height() + 1.5 * mm;
    }
    y += 3 * mm;

    // Columns: 次序, 位置, 卷号 (the sheet code), 已取出, 复核.
    const qreal rowHeight = metrics.height() + 3 * mm;
    // Column edges as fractions of the width, so the second column spans 0.14 to 0.36, which is 22
    // % of the width.
    const qreal columns[] = {0, 0.14, 0.36, 0.70, 0.85, 1.0};
    const QString headings[] = {QStringLiteral("次序"), QStringLiteral("位置"),
                                QStringLiteral("选票编码"), QStringLiteral("已取出"),
                                QStringLiteral("已复核")};
    // In data rows the last two columns get an empty 4 mm box centred in the cell, to be ticked by
    // hand, instead of text. Only the code column is left-aligned. Each call moves y down one row.
    const auto drawRow = [&](const QString(&cells)[5], bool heading) {
        painter.setFont(printFont(10, heading));
        for (int c = 0; c < 5; ++c) {
            const QRectF cell(columns[c] * width, y, (columns[c + 1] - columns[c]) * width,
                              rowHeight);
            painter.drawRect(cell);
            if (c >= 3 && !heading) {
                const qreal side = 4 * mm;
                painter.drawRect(
                    QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side));
            } else {
                painter.drawText(cell.adjusted(1.5 * mm, 0, -1.5 * mm, 0),
                                 Qt::AlignVCenter | (c == 2 ? Qt::AlignLeft : Qt::AlignHCenter),
                                 cells[c]);
            }
        }
        y += rowHeight;
    };
    const QString headingCells[5] = {headings[0], headings[1], headings[2], headings[3],
                                     headings[4]};
    const qreal signature = metrics.height() * 3;
    // Room for the heading and at least one row is required, so a heading is never left alone at
    // the foot of a page.
    if (y + rowHeight * 2 > page.height())
        newPage();
    drawRow(headingCells, true);
    for (const PullRow& row : list.rows) {
        if (y + rowHeight > page.height()) {
            newPage();
            drawRow(headingCells, true);
        }
        // A row with no sheet code shows a dash, so the cell is never blank.
        const QString cells[5] = {QString::number(row.order),
                                  QStringLiteral("第 %1 张").arg(row.position),
                                  row.sheetCode.empty() ? QStringLiteral("—") : text(row.sheetCode),
                                  QString(), QString()};
        drawRow(cells, false);
    }
    // The signature takes three line heights: a gap of 1.5 lines and then a 1.5-line box for the
    // text.
    if (y + signature > page.height())
        newPage();
    y += metrics.height() * 1.5;
    painter.setFont(printFont(10));
    painter.drawText(QRectF(0, y, width, metrics.height() * 1.5), Qt::AlignLeft,
                     QStringLiteral("抽取人：________  复核人：________  监票人：________  "
                                    "日期：________"));
}

} // namespace

void writePullListPdf(const PullList& list, const QString& path)
{
    // The PDF is built in a memory buffer, so the file is written only once the document is
    // complete and mended.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        setUpPage(writer);
        // Set after the page layout; paint takes its pixel and millimetre scale from this
        // resolution.
        writer.setResolution(300);
        writer.setTitle(text(list.title));
        writer.setCreator(QStringLiteral("Tallyvox"));
        QPainter painter(&writer);
        paint(list, painter, writer);
    }
    QByteArray pdf = buffer.data();
    // The codes are collected for every face paint uses (10, bold 10, bold 16), so text in any of
    // them is mended.
    QHash<char16_t, char16_t> codes = sharedGlyphCodes(printFont(10));
    codes.insert(sharedGlyphCodes(printFont(10, true)));
    codes.insert(sharedGlyphCodes(printFont(16, true)));
    repairPdfTextMap(pdf, codes);
    writeFileAtomically(QFile::encodeName(path).toStdString(),
                        std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

void printPullList(const PullList& list, QPrinter& printer)
{
    setUpPage(printer);
    printer.setDocName(text(list.title));
    QPainter painter(&printer);
    paint(list, painter, printer);
}
