#pragma once

#include "QrSymbol.h"
#include "SheetCodes.h"
#include "SheetLayout.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPageLayout>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// Draws the ballot sheets of a survey: every position comes from layOutSheet() (core), the QR
// codes carry formatSheetCode() (core), so a scan of a printed page is read back against the
// same layout. Text is drawn at the layout's font sizes, shrunk where the real font is wider
// than the layout's width model, so it never leaves the area the layout gave it.
class BallotSheetPainter
{
public:
    // The names are GB18030 bytes, as the survey keeps them; the title is shown as given. The
    // sheets are numbered, drawn as the layout and code version says (versions 1 and 2: for
    // tests that show such sheets still read).
    BallotSheetPainter(const std::vector<std::string>& candidates,
                       const std::vector<std::string>& options, QString title,
                       int version = kNumberedSheetVersion);
    // The sheets of a print run: sheet k (from 1) carries the run's k-th code and the survey's
    // identity (the current version).
    BallotSheetPainter(const std::vector<std::string>& candidates,
                       const std::vector<std::string>& options, QString title, const PrintRun& run);

    const SheetLayout& layout() const { return layout_; }
    std::uint64_t fingerprint() const { return fingerprint_; }
    int pageCount() const { return static_cast<int>(layout_.pages.size()); }
    const QString& title() const { return title_; }

    // A4 in the layout's orientation, without margins: the device must draw from the paper's
    // corner (QPrinter::setFullPage(true); QPdfWriter with this page layout).
    QPageLayout pageLayout() const;

    // Draws page pageIndex (from 0) of sheet number sheet on a painter whose device has
    // pageLayout() and is fresh (white).
    void drawPage(QPainter& painter, int sheet, int pageIndex);
    // The same with its QR code made beforehand (by codeSymbols()).
    void drawPage(QPainter& painter, int sheet, int pageIndex, const QrSymbol& code);

    // The QR codes of sheets firstSheet .. firstSheet + sheetCount - 1, every page of each in
    // turn. Safe to call from another thread while this one draws.
    std::vector<QrSymbol> codeSymbols(int firstSheet, int sheetCount) const;

private:
    struct TextLine
    {
        QPointF baseline;
        QString text;
        QFont font;
    };
    // A line shaped once, drawn on every sheet.
    struct ShapedLine
    {
        QPointF origin;
        QList<QGlyphRun> runs;
    };
    ShapedLine shape(const TextLine& line) const;
    void prepare(const QPaintDevice& device);
    void addBlock(const TextBlock& block, Qt::Alignment align, std::vector<TextLine>& out) const;
    TextLine fitLine(const QString& text, const MmRect& area, double fontSize, bool bold,
                     Qt::Alignment align) const;
    void drawFrame(QPainter& painter, const SheetPage& page) const;

    int sheetAt(int sheet) const; // the number or code's number sheet k carries

    SheetLayout layout_;
    std::string identity_;       // of a print run
    std::vector<int> runSheets_; // of a print run: the codes' numbers, in print order
    std::uint64_t fingerprint_;
    QString title_;
    QFont font_;
    const QPaintDevice* device_ = nullptr; // the one being drawn on, for font metrics
    double dotsPerMm_ = 0;
    std::vector<std::vector<ShapedLine>> pageText_; // prepared for dotsPerMm_
};

// Draws sheets firstSheet .. firstSheet + sheetCount - 1, every page of each in turn, on a
// device set to the painter's pageLayout(). After each sheet, progress (when given) is told how
// many are done; when it answers false, drawing stops. True when every sheet was drawn.
bool paintBallotSheets(QPagedPaintDevice& device, BallotSheetPainter& sheets, int firstSheet,
                       int sheetCount, const std::function<bool(int)>& progress = {});

// Writes the sheets as one PDF file, replacing fileName only once the whole file is written.
// Throws FileError (Errors.h) naming the file when it cannot be written.
// The most pages a run of ballot sheets makes unless the user raises the limit: a survey whose
// sheet takes many pages would otherwise write gigabytes without a word.
inline constexpr long long kDefaultMaxSheetPages = 100000;

void writeBallotSheetsPdf(const QString& fileName, BallotSheetPainter& sheets, int firstSheet,
                          int sheetCount);

// "编号 K7Q2" for a code's number; "第 0012 号" for a sheet number, at least four digits.
QString sheetNumberText(int sheet);
