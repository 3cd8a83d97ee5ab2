#pragma once

struct BallotSheetsRequest;
class BallotSheetPainter;
class QWidget;

// Shows Qt's print preview of the requested ballot sheets, from which they are printed or saved
// as PDF. Every drawing of the sheets (for the preview, then for the printer) shows a progress
// dialog that can cancel; a cancelled drawing closes the preview, so that a run cut short can
// never be printed.
void previewBallotSheets(QWidget* parent, BallotSheetPainter& sheets,
                         const BallotSheetsRequest& request);
