/*
 * Qt Test checks for printed ballot sheets. Sheets are written as PDFs into a temporary folder,
 * rendered with QPdfDocument at 150 dpi onto white paper, and compared with layOutSheet's
 * millimetre layout: the QR codes must decode with ZXing to the expected SheetCode, boxes and
 * markers must lie where laid out, no dark ink may fall outside the laid-out areas, and the texts
 * must be extractable by pdftotext. Two further tests cover a failed write and the progress
 * callback of paintBallotSheets.
 */
#include "BallotSheet.h"

#include "Charset.h"
#include "Errors.h"
#include "SampleNames.h"
#include "SheetCode.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ZXing/ReadBarcode.h>

namespace {

using Names = std::vector<std::string>;

// The same resolution is used for rendering and by pixelsOf, so both must change together.
// kDotsPerMm is about 5.906.
constexpr double kDpi = 150; // a plain office scan
constexpr double kDotsPerMm = kDpi / 25.4;

// Builds GB18030 names from UTF-8 literals.
std::string gb(const char* utf8)
{
    return utf8ToGb18030(utf8);
}

// The page of the PDF as a grey image at kDpi, as a scanner would give it.
QImage renderPage(const QString& pdf, int page)
{
    QPdfDocument document;
    document.load(pdf);
    // An unloadable document or a page past the end gives a null image.
    if (document.status() != QPdfDocument::Status::Ready || page >= document.pageCount())
        return {};
    const QSizeF points = document.pagePointSize(page);
    // One point is 1/72 inch: an A4 width of 595 pt gives 595/72 × 150 = 1239.6, rounded to 1240
    // px.
    const QSize pixels(qRound(points.width() / 72 * kDpi), qRound(points.height() / 72 * kDpi));
    // The page comes back transparent where nothing is drawn: lay it on white paper.
    QImage paper(pixels, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, document.render(page, pixels));
    painter.end();
    return paper.convertToFormat(QImage::Format_Grayscale8);
}

std::vector<std::string> readCodes(const QImage& grey)
{
    // The view reads the QImage's bytes in place with its line stride. Lum matches
    // Format_Grayscale8.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
    // Only QR codes are sought, and invalid results are dropped, so the count is the number of
    // decoded codes.
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    std::vector<std::string> texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            texts.push_back(result.text());
    return texts;
}

// The left and top edges are rounded. The right and bottom edges are rounded and then reduced by
// 1, because QRect's corner constructor is inclusive. For example, x = 10 mm and width 5 mm give
// pixels 59 to 88, which is 30 px.
QRect pixelsOf(const MmRect& r)
{
    return QRect(QPoint(qRound(r.x * kDotsPerMm), qRound(r.y * kDotsPerMm)),
                 QPoint(qRound(r.right() * kDotsPerMm) - 1, qRound(r.bottom() * kDotsPerMm) - 1));
}

// An empty area gives 255.
int darkest(const QImage& grey, const QRect& area)
{
    int value = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            value = std::min(value, qGray(grey.pixel(x, y)));
    return value;
}

// An empty area gives 0.
int lightest(const QImage& grey, const QRect& area)
{
    int value = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            value = std::max(value, qGray(grey.pixel(x, y)));
    return value;
}

} // namespace

class BallotSheetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void codesOfARenderedPageTellSurveySheetAndPage_data();
    void codesOfARenderedPageTellSurveySheetAndPage();
    void eachCodeAloneIsEnough();
    void boxesAndMarkersAreDrawnWhereTheLayoutPutsThem_data();
    void boxesAndMarkersAreDrawnWhereTheLayoutPutsThem();
    void inkStaysInsideTheLayoutsAreas();
    void thePdfHoldsTheTextsAsText();
    void anUnwritableFileIsReportedAndNothingIsLeft();
    void progressIsToldEverySheetAndCanStopTheRun();

private:
    // Writes `count` numbered sheets starting at `first`. Every test shares one temporary folder.
    QString write(const Names& candidates, const Names& options, int first, int count,
                  const QString& name, const QString& title = QStringLiteral("测评表"))
    {
        BallotSheetPainter sheets(candidates, options, title);
        const QString path = dir_.filePath(name);
        writeBallotSheetsPdf(path, sheets, first, count);
        return path;
    }

    QTemporaryDir dir_;
};

void BallotSheetTest::codesOfARenderedPageTellSurveySheetAndPage_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("pdfPage"); // from 0, over all sheets

    QTest::newRow("30x5 sheet 12") << 30 << 5 << 12 << 1 << 0;
    QTest::newRow("30x5 second of two sheets") << 30 << 5 << 9999 << 2 << 1;
    QTest::newRow("200x50 a middle page") << 200 << 50 << 7 << 1 << 4;
    QTest::newRow("200x50 last page of the second sheet") << 200 << 50 << 7 << 2 << 59;
}

void BallotSheetTest::codesOfARenderedPageTellSurveySheetAndPage()
{
    QFETCH(int, candidates);
    QFETCH(int, options);
    QFETCH(int, first);
    QFETCH(int, sheets);
    QFETCH(int, pdfPage);
    const Names c = candidateNames(candidates);
    const Names o = optionNames(options);
    const SheetLayout layout = layOutSheet(c, o);
    const int pageCount = static_cast<int>(layout.pages.size());
    const QString pdf = write(c, o, first, sheets, QStringLiteral("codes.pdf"));

    QPdfDocument document;
    document.load(pdf);
    // Each sheet contributes as many PDF pages as its layout has.
    QCOMPARE(document.pageCount(), sheets * pageCount);
    const QSizeF points = document.pagePointSize(pdfPage);
    // Points are converted back to millimetres and compared after rounding to whole millimetres.
    QCOMPARE(qRound(points.width() / 72 * 25.4), qRound(layout.pageWidth));
    QCOMPARE(qRound(points.height() / 72 * 25.4), qRound(layout.pageHeight));

    const std::vector<std::string> texts = readCodes(renderPage(pdf, pdfPage));
    QCOMPARE(texts.size(), std::size_t(2));
    // The sheet number is first + pdfPage / pageCount, and the page is counted from 1. For
    // example, with pageCount 3 and pdfPage 4, the code says sheet first + 1, page 2.
    const SheetCode expected{kNumberedSheetVersion, surveyFingerprint(c, o),
                             first + pdfPage / pageCount, pdfPage % pageCount + 1, pageCount};
    for (const std::string& text : texts) {
        const std::optional<SheetCode> code = parseSheetCode(text);
        QVERIFY2(code.has_value(), text.c_str());
        QVERIFY(*code == expected);
    }
}

void BallotSheetTest::eachCodeAloneIsEnough()
{
    const Names c = candidateNames(30);
    const Names o = optionNames(5);
    const SheetLayout layout = layOutSheet(c, o);
    const QImage page = renderPage(write(c, o, 3, 1, QStringLiteral("alone.pdf")), 0);
    // Each code square is cropped together with its quiet zone, and exactly one code must be read
    // from the crop.
    for (const MmRect& square : layout.pages[0].codes) {
        // The code with its quiet zone and nothing else, as if the rest were lost.
        const QImage alone = page.copy(pixelsOf(square.expanded(kCodeQuietZone)));
        const std::vector<std::string> texts = readCodes(alone);
        QCOMPARE(texts.size(), std::size_t(1));
        QCOMPARE(parseSheetCode(texts[0])->sheet, 3);
    }
}

void BallotSheetTest::boxesAndMarkersAreDrawnWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("page");
    QTest::newRow("1x2") << 1 << 2 << 0;
    QTest::newRow("30x5") << 30 << 5 << 0;
    QTest::newRow("200x50 page 2") << 200 << 50 << 1;
}

void BallotSheetTest::boxesAndMarkersAreDrawnWhereTheLayoutPutsThem()
{
    QFETCH(int, candidates);
    QFETCH(int, options);
    QFETCH(int, page);
    const Names c = candidateNames(candidates);
    const Names o = optionNames(options);
    const SheetLayout sheet = layOutSheet(c, o);
    const SheetPage& layout = sheet.pages.at(static_cast<std::size_t>(page));
    const QImage grey = renderPage(write(c, o, 1, 1, QStringLiteral("boxes.pdf")), page);
    QVERIFY(!grey.isNull());

    // Shrinking by 0.5 mm leaves out the anti-aliased edge. A lightest value below 64 means the
    // marker is dark throughout.
    for (const MmRect& marker : layout.markers)
        QVERIFY(lightest(grey, pixelsOf(marker.expanded(-0.5))) < 64);
    for (const SheetRow& row : layout.rows) {
        for (const MmRect& box : row.boxes) {
            // Empty inside, a dark line on its edge, and white all around.
            QVERIFY(darkest(grey, pixelsOf(box.expanded(-0.6))) > 230);
            const double mid = box.y + box.height / 2;
            // A 0.8 × 0.5 mm strip straddling each side edge at mid-height must contain a pixel
            // darker than 128.
            QVERIFY(darkest(grey, pixelsOf({box.x - 0.4, mid, 0.8, 0.5})) < 128);
            QVERIFY(darkest(grey, pixelsOf({box.right() - 0.4, mid, 0.8, 0.5})) < 128);
            // The four 1.2 mm strips lie just inside a ring grown by kBoxClearance − 0.3 mm. They
            // cover the band from kBoxClearance − 1.5 to kBoxClearance − 0.3 mm out from the box,
            // and it must stay light.
            const MmRect ring = box.expanded(kBoxClearance - 0.3);
            for (const MmRect& side : {MmRect{ring.x, ring.y, ring.width, 1.2},
                                       MmRect{ring.x, ring.bottom() - 1.2, ring.width, 1.2},
                                       MmRect{ring.x, ring.y, 1.2, ring.height},
                                       MmRect{ring.right() - 1.2, ring.y, 1.2, ring.height}})
                QVERIFY(darkest(grey, pixelsOf(side)) > 230);
        }
    }
}

void BallotSheetTest::inkStaysInsideTheLayoutsAreas()
{
    // Names and headings much wider than the width model's guess in a Latin font, a long
    // title: the drawing shrinks them into their areas.
    const Names c = {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                     gb("中华人民共和国国家发展和改革委员会宏观经济研究院产业经济研究所"),
                     gb("张三")};
    const Names o = {"MMMMMMMMMMMMMMMMMMMMMMMMMMMM", gb("不同意")};
    const SheetLayout layout = layOutSheet(c, o);
    const QString title = QString(60, QChar(0x6D4B)); // 测 sixty times
    const QImage grey = renderPage(write(c, o, 1, 1, QStringLiteral("ink.pdf"), title), 0);
    const SheetPage& page = layout.pages[0];

    std::vector<QRect> allowed;
    auto allow = [&allowed](const MmRect& r, double margin) {
        allowed.push_back(pixelsOf(r.expanded(margin)));
    };
    for (const MmRect& r : page.markers)
        allow(r, 0.3);
    for (const MmRect& r : page.codes)
        allow(r, 0.3);
    // Glyphs may reach a little past their line box (accents, descenders).
    for (const MmRect& r : {page.title, page.instructions, page.sheetNumber, page.pageLabel})
        allow(r, 0.8);
    for (const SheetColumn& column : page.columns)
        allow(column.heading.area, 0.8);
    for (const SheetRow& row : page.rows) {
        allow(row.name.area, 0.8);
        for (const MmRect& box : row.boxes)
            allow(box, 0.3);
    }
    // Counts every pixel darker than 100 that lies outside all allowed rectangles. Only the first
    // one found is located, and it is reported in millimetres.
    int stray = 0;
    QPoint first;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] >= 100) // shading and rules are lighter than this
                continue;
            const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                            [x, y](const QRect& r) { return r.contains(x, y); });
            // The post-increment compares the old count, so the position is recorded only for the
            // first stray pixel.
            if (!inside && stray++ == 0)
                first = QPoint(x, y);
        }
    }
    QVERIFY2(stray == 0, qPrintable(QStringLiteral("%1 dark pixels outside their areas, first at "
                                                   "%2 mm, %3 mm")
                                        .arg(stray)
                                        .arg(first.x() / kDotsPerMm)
                                        .arg(first.y() / kDotsPerMm)));
}

void BallotSheetTest::thePdfHoldsTheTextsAsText()
{
    const Names c = candidateNames(30);
    const Names o = optionNames(5);
    const QString pdf = write(c, o, 12, 1, QStringLiteral("text.pdf"), QStringLiteral("年度测评"));
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // If pdftotext cannot be started or does not finish within 30 s, waitForFinished returns false
    // and the test fails with this message.
    QVERIFY2(pdftotext.waitForFinished(30000), "pdftotext (poppler-utils) did not run");
    // The font draws some ideographs and radicals (人 and ⼈, 页 and ⻚) with one glyph, and the
    // PDF's text map names the radical: compatibility normalisation undoes the Kangxi ones.
    auto normal = [](const QString& s) { return s.normalized(QString::NormalizationForm_KC); };
    const QString text = normal(QString::fromUtf8(pdftotext.readAllStandardOutput()));
    for (const QString& expected :
         {QStringLiteral("第 0012 号"), QStringLiteral("年度测评"),
          QStringLiteral("请在每位候选人对应的选项方框内打“√”或“×”，每人只选一项。"),
          QStringLiteral(
              "不作任何标记的，视为对该候选人未表态；填写错误时，请向工作人员另换一张选票。"),
          QStringLiteral("基本称职"), QStringLiteral("欧阳娜娜27")})
        QVERIFY2(text.contains(normal(expected)), qPrintable(expected));
    // Each dot matches any one character after a number, so the characters of the page label may
    // come through in either form.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("第 1 .,共 1 ."))));
}

void BallotSheetTest::anUnwritableFileIsReportedAndNothingIsLeft()
{
    BallotSheetPainter sheets(candidateNames(2), optionNames(2), QStringLiteral("t"));
    // The folders in this path do not exist, so the PDF cannot be opened. A FileError must be
    // thrown and no file may be left behind.
    const QString path = dir_.filePath(QStringLiteral("missing/folder/sheets.pdf"));
    QVERIFY_THROWS_EXCEPTION(FileError, writeBallotSheetsPdf(path, sheets, 1, 1));
    QVERIFY(!QFile::exists(path));
}

void BallotSheetTest::progressIsToldEverySheetAndCanStopTheRun()
{
    BallotSheetPainter sheets(candidateNames(2), optionNames(2), QStringLiteral("t"));
    // Paints into an in-memory PDF. The callback records each count it is given and asks to stop
    // once the count equals stopAfter; a stopAfter of 0 never stops the run. The lambda returns
    // paintBallotSheets' result.
    auto run = [&sheets](int count, int stopAfter, std::vector<int>& told) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(sheets.pageLayout());
        return paintBallotSheets(writer, sheets, 1, count, [&told, stopAfter](int done) {
            told.push_back(done);
            return done != stopAfter;
        });
    };
    std::vector<int> told;
    // The callback is told once per sheet, counting from 1, and the completed run returns true.
    QVERIFY(run(3, 0, told));
    QCOMPARE(told, (std::vector<int>{1, 2, 3}));
    // Past a batch of codes made ahead, so the stop also leaves the second thread's work.
    told.clear();
    // Stopping at 70 makes the run return false, with exactly 70 calls and none after the stop.
    QVERIFY(!run(200, 70, told));
    QCOMPARE(told.size(), std::size_t(70));
}

QTEST_MAIN(BallotSheetTest)
#include "BallotSheetTest.moc"
