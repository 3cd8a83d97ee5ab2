#pragma once

#include "TallyReport.h"

#include <QString>

class QPrinter;

// Writes the report as a PDF file (fonts embedded), replacing the file safely: a failure leaves
// an existing file as it was. Raises FileError with the file and the reason.
void writeReportPdf(const TallyReport& report, const ReportDate& date, const QString& path);

// Paints the report on a printer (or the printer of a print preview), A4 portrait.
void printReport(const TallyReport& report, const ReportDate& date, QPrinter& printer);

// Mends the text of a PDF file that a printer wrote (see repairPdfTextMap); a file that cannot
// be read or written is left alone.
void repairPrintedPdf(const QString& path);
