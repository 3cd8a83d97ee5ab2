#pragma once

#include "RecheckPlan.h"
#include "TallyReport.h"

#include <QString>

#include <string>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

// The pull list of a recheck, printed for those who take the ballots out of the stack: the
// survey's title, the plan (margin, confidence, size, seed and rule of the draw), then one row per
// ballot drawn in the order drawn (its position, and its sheet code when it has one) with a box
// to tick and the signature line, over as many A4 pages as it needs.
struct PullList
{
    std::string title;             // GB18030
    std::vector<std::string> plan; // GB18030 lines, as recheckPlanLines gives them
    std::vector<PullRow> rows;
    ReportDate date;
};

// Writes it as a PDF file safely (a failure leaves an existing file as it was). Raises FileError.
void writePullListPdf(const PullList& list, const QString& path);

// Paints it on a printer (or a print preview's).
void printPullList(const PullList& list, QPrinter& printer);
