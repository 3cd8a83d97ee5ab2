#include "ReportPdf.h"

#include "Charset.h"
#include "DurableWrite.h"
#include "Errors.h"
#include "PdfTextMap.h"
#include "PrintFonts.h"
#include "ReportRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

QString titleOf(const TallyReport& report)
{
    return QString::fromStdString(gb18030ToUtf8(report.settings.title));
}

// The code points to mend in the report's PDF, for the faces it is printed in.
QHash<char16_t, char16_t> sharedGlyphs()
{
    QHash<char16_t, char16_t> codes = sharedGlyphCodes(printFont(9));
    codes.insert(sharedGlyphCodes(printFont(9, true)));
    return codes;
}

} // namespace

void writeReportPdf(const TallyReport& report, const ReportDate& date, const QString& path)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        ReportRenderer::setUpPage(writer);
        writer.setTitle(titleOf(report));
        writer.setCreator(QStringLiteral("Tallyvox"));
        const ReportRenderer renderer(report, date, writer);
        QPainter painter(&writer);
        renderer.paint(painter, writer);
    }
    QByteArray pdf = buffer.data();
    repairPdfTextMap(pdf, sharedGlyphs());

    // The project's safe writer: only a regular file is replaced, its owner and mode kept, and
    // a write that fails (a full disk) says why.
    writeFileAtomically(QFile::encodeName(path).toStdString(),
                        std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

void printReport(const TallyReport& report, const ReportDate& date, QPrinter& printer)
{
    ReportRenderer::setUpPage(printer);
    printer.setDocName(titleOf(report));
    const ReportRenderer renderer(report, date, printer);
    QPainter painter(&printer);
    renderer.paint(painter, printer);
}

void repairPrintedPdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray pdf = file.readAll();
    const QByteArray before = pdf;
    repairPdfTextMap(pdf, sharedGlyphs());
    if (pdf != before && pdf.size() == before.size()) {
        file.seek(0);
        file.write(pdf);
    }
}
