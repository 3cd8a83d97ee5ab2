#include "FormsPdf.h"

#include "BallotSheet.h"

void writeFormsPdf(const std::vector<std::string>& candidates,
                   const std::vector<std::string>& options, const std::string& title,
                   int firstSheet, int sheetCount, const std::string& outPath)
{
    BallotSheetPainter sheets(candidates, options, QString::fromStdString(title));
    writeBallotSheetsPdf(QString::fromStdString(outPath), sheets, firstSheet, sheetCount);
}

int formsPagesPerSheet(const std::vector<std::string>& candidates,
                       const std::vector<std::string>& options)
{
    return BallotSheetPainter(candidates, options, QString()).pageCount();
}
