#pragma once

#include "Prompter.h"

#include <QObject>
#include <QString>

class QWidget;
class ReportDialog;
struct SurveyDocument;

// The main window's report commands: the report dialog, then Qt's print preview of the report
// (from which it prints or is saved as PDF), or a PDF file written directly.
class ReportPrinter : public QObject
{
    Q_OBJECT

public:
    ReportPrinter(Prompter& prompter, QWidget* window);

    // "打印报告": the dialog, then the print preview.
    void preview(const SurveyDocument& doc);
    // "导出 PDF 报告": the dialog, then the name of the PDF file, which is written at once.
    void exportPdf(const SurveyDocument& doc);

    // Another document is shown: the next PDF is offered beside it, named after it.
    void forgetFileName() { pdfDialogOptions_.fileName.clear(); }

    // The title a report starts with: the document's file name without its extension.
    static QString defaultTitle(const SurveyDocument& doc);

private:
    Prompter& prompter_;
    QWidget* window_;
    ReportDialog* dialog_;
    FileDialogOptions pdfDialogOptions_;
};
