/*
 * Runs the main window's report commands. Each one asks the shared ReportDialog for settings,
 * starting from those kept with the session, builds a TallyReport from the survey's ballots, and
 * then either shows it in Qt's print preview or writes it straight to a PDF. The answered settings
 * are stored back in the session only when the session can be modified. The PDF file options stay
 * between calls, so the last chosen name is offered again until forgetFileName clears it. Stroke
 * order of the names is filled in just before a report is built, because the dialog only records
 * that this order is wanted.
 */
#include "ReportPrinter.h"

#include "RecheckRecord.h"
#include "ReportDialog.h"
#include "ReportPdf.h"
#include "StrokeOrder.h"
#include "SurveyDocument.h"
#include "SurveyFolder.h"
#include "SurveySession.h"
#include "TallyReport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// The current local date, split into ReportDate's fields. It is taken once per preview or export,
// so every page painted for one report carries the same date.
ReportDate today()
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

} // namespace

// The dialog is made once and parented to the window, so it is reused by every command and can
// start from its last answers.
ReportPrinter::ReportPrinter(Prompter& prompter, QWidget* window)
    : QObject(window), prompter_(prompter), window_(window), dialog_(new ReportDialog(window))
{
    dialog_->setObjectName("reportDialog");
    // The file name starts empty, so the first export proposes a name beside the survey.
    pdfDialogOptions_ = {QStringLiteral("PDF 文件（*.PDF）|*.pdf"), QStringLiteral("pdf"), {}};
}

QString ReportPrinter::defaultTitle(const SurveyDocument& doc)
{
    return surveyName(doc);
}

TallyReport ReportPrinter::reportOf(const SurveyDocument& doc, ReportSettings settings)
{
    // settings arrives by value, so the stroke order can be filled in here without touching the
    // caller's copy.
    if (settings.sort && settings.sort->by == ReportSort::By::Strokes)
        settings.sort->strokeOrder = strokeOrder(doc.candidates);
    TallyReport report = makeTallyReport(
        doc.candidates, doc.options,
        readReportBallots(doc.ballots, static_cast<int>(doc.candidates.size()), &doc.ledger),
        std::move(settings));
    // A recheck kept with the survey is claimed only for these very ballots and this decision.
    report.recheck = recheckClaim(keptRecheck(doc), doc.ballots, report.settings);
    return report;
}

std::optional<TallyReport> ReportPrinter::ask(SurveySession& session)
{
    const SurveyDocument& doc = session.document();
    std::optional<ReportSettings> settings =
        dialog_->ask(doc.options, static_cast<int>(doc.candidates.size()), defaultTitle(doc),
                     session.reportSettings());
    if (!settings)
        return std::nullopt;
    // The report is made first: settings that cannot be counted are never kept.
    TallyReport report = reportOf(doc, *settings);
    // The recheck is claimed again from the session's kept record, which replaces the claim
    // reportOf made from the document alone.
    report.recheck = recheckClaim(keptRecheck(session), doc.ballots, report.settings);
    // A session that cannot be modified still gets its report; only the storing of the answers is
    // skipped.
    if (session.canModify())
        session.setReportSettings(std::move(*settings));
    return report;
}

void ReportPrinter::showPreview(const TallyReport& report, const SurveyDocument& doc)
{
    const ReportDate date = today();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(defaultTitle(doc));
    const PrintToFileFolder folder(doc);
    QPrintPreviewDialog preview(&printer, window_);
    preview.setObjectName("reportPreview");
    preview.setWindowTitle(QStringLiteral("打印报告"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* target) { printReport(report, date, *target); });
    preview.exec();
    // Printed to a PDF file from the print dialog: its text is mended as a written one is.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        repairPrintedPdf(printer.outputFileName());
}

void ReportPrinter::previewGroups(SurveySession& session, const SurveyDocument& first,
                                  const std::vector<GroupBallots>& groups, int minBallots)
{
    std::optional<ReportSettings> settings =
        dialog_->ask(first.options, static_cast<int>(first.candidates.size()),
                     QStringLiteral("分组汇总"), session.reportSettings());
    if (!settings)
        return;
    // The minimum is written into the settings before they are stored, so it is kept along with
    // the other answers.
    settings->minGroupBallots = minBallots;
    // Kept with the survey shown when it is one of the same names.
    if (session.canModify() && session.document().candidates == first.candidates &&
        session.document().options == first.options)
        session.setReportSettings(*settings);
    if (settings->sort && settings->sort->by == ReportSort::By::Strokes)
        settings->sort->strokeOrder = strokeOrder(first.candidates);
    showPreview(makeGroupedReport(first.candidates, first.options, groups, std::move(*settings),
                                  minBallots),
                first);
}

void ReportPrinter::preview(SurveySession& session)
{
    const std::optional<TallyReport> report = ask(session);
    if (report)
        showPreview(*report, session.document());
}

void ReportPrinter::exportPdf(SurveySession& session)
{
    const SurveyDocument& doc = session.document();
    const std::optional<TallyReport> report = ask(session);
    if (!report)
        return;
    // The first time, a PDF named after the document beside it.
    if (pdfDialogOptions_.fileName.isEmpty())
        pdfDialogOptions_.fileName = fileBesideSurvey(doc, QStringLiteral("pdf"));
    const std::optional<QString> chosen = prompter_.saveFileName(pdfDialogOptions_);
    if (!chosen)
        return;
    // The chosen name is remembered, so the next export offers the same file again.
    pdfDialogOptions_.fileName = *chosen;
    writeReportPdf(*report, today(), *chosen);
}
