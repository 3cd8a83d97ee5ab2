#pragma once

#include "Prompter.h"

#include <QObject>
#include <QString>

#include <vector>

class QWidget;
class ReportDialog;
class SurveySession;
struct SurveyDocument;
struct ReportSettings;
struct TallyReport;
struct GroupBallots;

// The main window's report commands: the report dialog, then Qt's print preview of the report
// (from which it prints or is saved as PDF), or a PDF file written directly.
class ReportPrinter : public QObject
{
    Q_OBJECT

public:
    ReportPrinter(Prompter& prompter, QWidget* window);

    // "打印报告": the dialog, then the print preview. The settings answered are kept with the
    // survey.
    void preview(SurveySession& session);
    // "导出 PDF 报告": the dialog, then the name of the PDF file, which is written at once.
    void exportPdf(SurveySession& session);
    // "分组汇总报告": the report dialog for the groups' ballots (each with the names of first),
    // then the print preview of their combined report. The dialog starts from kept.
    // The settings answered, the minimum among them, are kept with the survey shown.
    void previewGroups(SurveySession& session, const SurveyDocument& first,
                       const std::vector<GroupBallots>& groups, int minBallots);

    // The report of the survey's ballots under settings, names in stroke order when asked.
    static TallyReport reportOf(const SurveyDocument& doc, ReportSettings settings);

    // Another document is shown: the next PDF is offered beside it, named after it.
    void forgetFileName() { pdfDialogOptions_.fileName.clear(); }

    // The title a report starts with: the document's file name without its extension.
    static QString defaultTitle(const SurveyDocument& doc);

private:
    std::optional<TallyReport> ask(SurveySession& session);
    // The print preview; printing to a file starts beside doc.
    void showPreview(const TallyReport& report, const SurveyDocument& doc);

    Prompter& prompter_;
    QWidget* window_;
    ReportDialog* dialog_;
    FileDialogOptions pdfDialogOptions_;
};
