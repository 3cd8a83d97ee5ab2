#include "ReportPrinter.h"

#include "ReportDialog.h"
#include "ReportPdf.h"
#include "SurveyDocument.h"
#include "SurveyFolder.h"
#include "TallyReport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

ReportDate today()
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

} // namespace

ReportPrinter::ReportPrinter(Prompter& prompter, QWidget* window)
    : QObject(window), prompter_(prompter), window_(window), dialog_(new ReportDialog(window))
{
    dialog_->setObjectName("reportDialog");
    pdfDialogOptions_ = {QStringLiteral("PDF 文件（*.PDF）|*.pdf"), QStringLiteral("pdf"), {}};
}

QString ReportPrinter::defaultTitle(const SurveyDocument& doc)
{
    return surveyName(doc);
}

namespace {

std::optional<TallyReport> askForReport(ReportDialog& dialog, const SurveyDocument& doc)
{
    const auto settings = dialog.ask(doc.options, static_cast<int>(doc.candidates.size()),
                                     ReportPrinter::defaultTitle(doc));
    if (!settings)
        return std::nullopt;
    return makeTallyReport(doc.candidates, doc.options,
                           readReportBallots(doc.ballots, static_cast<int>(doc.candidates.size())),
                           *settings);
}

} // namespace

void ReportPrinter::preview(const SurveyDocument& doc)
{
    const std::optional<TallyReport> report = askForReport(*dialog_, doc);
    if (!report)
        return;
    const ReportDate date = today();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(defaultTitle(doc));
    const PrintToFileFolder folder(doc);
    QPrintPreviewDialog preview(&printer, window_);
    preview.setObjectName("reportPreview");
    preview.setWindowTitle(QStringLiteral("打印报告"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* target) { printReport(*report, date, *target); });
    preview.exec();
    // Printed to a PDF file from the print dialog: its text is mended as a written one is.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        repairPrintedPdf(printer.outputFileName());
}

void ReportPrinter::exportPdf(const SurveyDocument& doc)
{
    const std::optional<TallyReport> report = askForReport(*dialog_, doc);
    if (!report)
        return;
    // The first time, a PDF named after the document beside it.
    if (pdfDialogOptions_.fileName.isEmpty())
        pdfDialogOptions_.fileName = fileBesideSurvey(doc, QStringLiteral("pdf"));
    const std::optional<QString> chosen = prompter_.saveFileName(pdfDialogOptions_);
    if (!chosen)
        return;
    pdfDialogOptions_.fileName = *chosen;
    writeReportPdf(*report, today(), *chosen);
}
