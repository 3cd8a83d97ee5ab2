#include "BallotSheetsPreview.h"

#include "BallotSheet.h"
#include "BallotSheetsDialog.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

// A run of this many sheets or fewer is drawn at once; a longer one shows how far it has got.
constexpr int kQuietSheets = 20;

// Draws the sheets on the printer (the preview's or the real one). False when cancelled.
bool drawSheets(QPrinter& printer, BallotSheetPainter& sheets, const BallotSheetsRequest& request,
                QWidget* parent)
{
    // The sheets are laid out for this paper and orientation only.
    printer.setFullPage(true);
    printer.setPageLayout(sheets.pageLayout());
    if (request.sheetCount <= kQuietSheets)
        return paintBallotSheets(printer, sheets, 1, request.sheetCount);

    QProgressDialog progress(QStringLiteral("正在生成选票……"), QStringLiteral("取消"), 0,
                             request.sheetCount, parent);
    progress.setObjectName("ballotSheetsProgress");
    progress.setWindowTitle(QStringLiteral("打印选票"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return paintBallotSheets(printer, sheets, 1, request.sheetCount,
                             [&progress, &printer](int drawn) {
                                 progress.setValue(drawn);
                                 if (!progress.wasCanceled())
                                     return true;
                                 // A printer drops the pages of an aborted run.
                                 printer.abort();
                                 return false;
                             });
}

} // namespace

void previewBallotSheets(QWidget* parent, BallotSheetPainter& sheets,
                         const BallotSheetsRequest& request)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(request.title);
    printer.setFullPage(true);
    printer.setPageLayout(sheets.pageLayout());

    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName("ballotSheetsPreview");
    preview.setWindowTitle(QStringLiteral("打印选票"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* device) {
                         if (!drawSheets(*device, sheets, request, &preview))
                             QTimer::singleShot(0, &preview, &QDialog::reject);
                     });
    preview.exec();
}
