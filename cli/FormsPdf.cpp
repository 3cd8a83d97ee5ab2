/*
 * Draws a survey's ballot sheets through BallotSheetPainter. writeFormsPdf paints the print run's
 * sheets into one PDF. formsPagesPerSheet builds a painter with an empty title and no run only to
 * count the pages of one sheet.
 */
#include "FormsPdf.h"

#include "BallotSheet.h"

void writeFormsPdf(const std::vector<std::string>& candidates,
                   const std::vector<std::string>& options, const std::string& title,
                   const PrintRun& run, const std::string& outPath)
{
    BallotSheetPainter sheets(candidates, options, QString::fromStdString(title), run);
    writeBallotSheetsPdf(QString::fromStdString(outPath), sheets, 1,
                         static_cast<int>(run.codes.size()));
}

int formsPagesPerSheet(const std::vector<std::string>& candidates,
                       const std::vector<std::string>& options)
{
    return BallotSheetPainter(candidates, options, QString()).pageCount();
}
