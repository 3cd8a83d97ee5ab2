// The printed report: its layout on the page as data, the PDF's text and fonts.

#include "Charset.h"
#include "DurableWrite.h"
#include "Errors.h"
#include "PdfTextMap.h"
#include "PrintFonts.h"
#include "ReportPdf.h"
#include "ReportRenderer.h"
#include "RunProgram.h"
#include "TallyReport.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace {

// Report names, options and titles are held in GB18030, so tests build them through UTF-8 here and
// convert back with gb18030ToUtf8 before comparing them with extracted PDF text.
std::string gb(const QString& text)
{
    return utf8ToGb18030(text.toStdString());
}

std::vector<std::string> gbList(const QStringList& texts)
{
    std::vector<std::string> list;
    for (const QString& text : texts)
        list.push_back(gb(text));
    return list;
}

// A survey of `candidates` x `options` with `ballots` ballots of varied marks.
TallyReport makeSurvey(int candidates, int options, int ballots, ReportSettings settings = {})
{
    // Candidate names are numbered from 1, so they read 候选人1号, 候选人2号 and so on, each unique.
    std::vector<std::string> names;
    for (int i = 0; i < candidates; ++i)
        names.push_back(gb(QStringLiteral("候选人%1号").arg(i + 1)));
    std::vector<std::string> optionNames;
    for (int j = 0; j < options; ++j)
        optionNames.push_back(gb(QStringLiteral("项目%1").arg(j + 1)));
    // A fixed seed of 7 gives every run the same ballots. random() % (options + 1) yields 0 for no
    // mark or an option column from 1 to options; with 4 options that is 0 to 4.
    std::mt19937 random(7);
    std::vector<ReportBallot> list;
    for (int b = 0; b < ballots; ++b) {
        // Ballot numbers count from 1, and choices get one entry per candidate, in candidate
        // order.
        ReportBallot ballot{b + 1, {}};
        for (int i = 0; i < candidates; ++i)
            ballot.choices.push_back(static_cast<std::int32_t>(random() % (options + 1)));
        list.push_back(ballot);
    }
    // The title is always replaced, so any title passed in settings is ignored.
    settings.title = gb(QStringLiteral("测试报告"));
    return makeTallyReport(names, optionNames, list, std::move(settings));
}

// A fixed date keeps the intro paragraphs the same on every run.
const ReportDate kDate{2024, 5, 1};

// pdftotext writes UTF-8 text to standard output ("-"). A failing exit only warns and returns
// whatever was captured, so the caller's text checks are what fail.
QString pdfText(const QString& path)
{
    const ProgramResult result = runProgram(PDFTOTEXT, {"-enc", "UTF-8", path.toStdString(), "-"});
    if (result.code != 0)
        qWarning("pdftotext: %s", result.err.c_str());
    return QString::fromStdString(result.out);
}

} // namespace

class ReportPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void smallSurveyFitsOnePage();
    void largeSurveySplitsColumnsAndRowsWithoutCuttingAnything();
    void pdfHoldsEveryNameCountAndShareWithItsFontEmbedded();
    void pdfOfTheLargeSurveyHasEveryPage();
    void pdfThatCannotBeWrittenRaises();
    void textMapRepair_data();
    void textMapRepair();
    void radicalsSharingGlyphsAreFound();
};

void ReportPrintTest::smallSurveyFitsOnePage()
{
    ReportSettings settings;
    // Four weights, one for each of the four options.
    settings.weights = {1, 0.8, 0.6, 0};
    const TallyReport report = makeSurvey(3, 4, 30, settings);
    // The writer to /dev/null only supplies page setup and font metrics, so the layout is computed
    // without producing a file.
    QPdfWriter writer(QStringLiteral("/dev/null"));
    ReportRenderer::setUpPage(writer);
    const ReportRenderer renderer(report, kDate, writer);

    QCOMPARE(renderer.columnGroups().size(), 1u);
    QCOMPARE(renderer.columnGroups()[0].count, 8); // 4 options, 未选, 合计, 综合得分, 名次
    QCOMPARE(renderer.pageCount(), 1);
    std::vector<ReportRenderer::BlockKind> kinds;
    for (const FlowPiece& piece : renderer.pages()[0].pieces) {
        kinds.push_back(renderer.blockKind(piece.block));
        // On this single page, every block that has rows must show all of them in one piece, so
        // nothing is split.
        if (!renderer.blocks()[static_cast<std::size_t>(piece.block)].rowHeights.empty())
            QCOMPARE(
                piece.rowCount,
                static_cast<int>(
                    renderer.blocks()[static_cast<std::size_t>(piece.block)].rowHeights.size()));
    }
    using K = ReportRenderer::BlockKind;
    // The one page must hold each block kind once, in this order.
    QCOMPARE(kinds, (std::vector<K>{K::Title, K::Intro, K::Table, K::Chart, K::Signature}));
}

void ReportPrintTest::largeSurveySplitsColumnsAndRowsWithoutCuttingAnything()
{
    ReportSettings settings;
    // One weight for each of the 50 options.
    settings.weights.assign(50, 1);
    const TallyReport report = makeSurvey(200, 50, 120, settings);
    QPdfWriter writer(QStringLiteral("/dev/null"));
    ReportRenderer::setUpPage(writer);
    const ReportRenderer renderer(report, kDate, writer);
    const double pageWidth = renderer.pageSize().width();
    const auto& groups = renderer.columnGroups();

    // Columns: every data column in exactly one group, in order, each group within the page.
    QVERIFY(groups.size() > 1);
    // Each group must start where the previous one ended. Together with the final total, this
    // proves every column lands in exactly one group, in order.
    int nextColumn = 0;
    for (const ColumnGroup& group : groups) {
        QCOMPARE(group.first, nextColumn);
        // A group's width starts with the name column, since that column is drawn again in every
        // group.
        double width = renderer.nameWidth();
        for (int c = group.first; c < group.first + group.count; ++c)
            width += renderer.columnWidths()[static_cast<std::size_t>(c)];
        QVERIFY2(width <= pageWidth, "a group wider than the page");
        nextColumn += group.count;
    }
    QCOMPARE(nextColumn, 54); // 50 options, 未选, 合计, 综合得分, 名次

    // Every cell's text fits its column.
    const QFontMetricsF metrics(renderer.bodyFont(), &writer);
    for (const QStringList& row : renderer.rows()) {
        // Cell 0 of each row is the name, so cell c belongs to data column c - 1. Its room is the
        // column width less padding on both sides, and 0.01 allows for rounding.
        for (qsizetype c = 1; c < row.size(); ++c) {
            const double room = renderer.columnWidths()[static_cast<std::size_t>(c - 1)] -
                                2 * renderer.cellPadding();
            QVERIFY2(metrics.horizontalAdvance(row[c]) <= room + 0.01, qPrintable(row[c]));
        }
    }

    // Rows: each group's table has all 200 rows, in order, over pages; every piece of it starts
    // with the heading row and stays above the footer; the chart has them all too.
    std::vector<int> nextRow(renderer.blocks().size(), 0);
    std::vector<int> piecesPerPage;
    for (const FlowPage& page : renderer.pages()) {
        for (const FlowPiece& piece : page.pieces) {
            const FlowBlock& block = renderer.blocks()[static_cast<std::size_t>(piece.block)];
            QCOMPARE(piece.firstRow, nextRow[static_cast<std::size_t>(piece.block)]);
            // A piece ends at its top plus the repeated heading plus its own rows, and that end
            // must stay within flowHeight.
            double bottom = piece.top + block.headHeight;
            for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r)
                bottom += block.rowHeights[static_cast<std::size_t>(r)];
            QVERIFY(bottom <= renderer.flowHeight());
            // A table piece must carry a heading and at least one row, so no page ends with a bare
            // heading.
            if (renderer.blockKind(piece.block) == ReportRenderer::BlockKind::Table) {
                QVERIFY(block.headHeight > 0);
                QVERIFY(piece.rowCount > 0);
            }
            nextRow[static_cast<std::size_t>(piece.block)] += piece.rowCount;
        }
    }
    // Only tables and the chart are checked for all 200 rows across their pieces; other block
    // kinds have no such count.
    for (std::size_t b = 0; b < renderer.blocks().size(); ++b) {
        const auto kind = renderer.blockKind(static_cast<int>(b));
        if (kind == ReportRenderer::BlockKind::Table || kind == ReportRenderer::BlockKind::Chart)
            QCOMPARE(nextRow[b], 200);
    }
    const auto& lastPage = renderer.pages().back().pieces;
    // The signature must close the last page.
    QCOMPARE(renderer.blockKind(lastPage.back().block), ReportRenderer::BlockKind::Signature);
    qInfo("200 x 50: %zu column groups, %d pages", groups.size(), renderer.pageCount());
}

void ReportPrintTest::pdfHoldsEveryNameCountAndShareWithItsFontEmbedded()
{
    // Names with characters whose glyphs a Kangxi radical shares (人, 大, 日, 月, 小).
    const std::vector<std::string> names =
        gbList({QStringLiteral("王大人"), QStringLiteral("李日月"), QStringLiteral("小明")});
    const std::vector<std::string> options = gbList({QStringLiteral("优秀"), QStringLiteral("良好"),
                                                     QStringLiteral("一般"), QStringLiteral("差")});
    ReportSettings settings;
    settings.title = gb(QStringLiteral("2024 年度考核"));
    settings.weights = {1, 0.8, 0.6, 0};
    settings.quotas = {{0, 1}};
    settings.issued = 12;
    settings.returned = 11;
    std::vector<ReportBallot> ballots;
    for (int b = 0; b < 12; ++b)
        ballots.push_back({b + 1, {b % 5, (b + 1) % 5, b % 3 == 0 ? 1 : 2}});
    const TallyReport report = makeTallyReport(names, options, ballots, settings);
    // The report must list at least one invalid ballot number, so the printed text covers that
    // case too.
    QVERIFY(!report.invalidNumbers.empty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    writeReportPdf(report, kDate, path);
    const QString text = pdfText(path);
    // Extraction breaks lines at wide gaps (the two ideographic blanks between figures), so
    // texts are compared without blanks.
    const QRegularExpression blanks(QStringLiteral("\\s"),
                                    QRegularExpression::UseUnicodePropertiesOption);
    const QString flat = QString(text).remove(blanks);
    // Expected texts come from the same report functions the renderer uses. Each is converted to
    // UTF-8, stripped of whitespace and looked up in the flattened extraction.
    const auto expect = [&](const std::string& gbText) {
        const QString wanted = QString::fromStdString(gb18030ToUtf8(gbText)).remove(blanks);
        QVERIFY2(flat.contains(wanted), qPrintable(QStringLiteral("missing: ") + wanted));
    };
    expect(settings.title);
    for (const std::string& heading : reportHeadings(report))
        expect(heading);
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
        for (const std::string& cell : reportRow(report, i))
            expect(cell);
    }
    for (const std::string& paragraph : reportIntroParagraphs(report, kDate))
        expect(paragraph);
    expect(reportSignatureLine());
    expect(reportChartCaption());
    // The footer is matched in the raw text, blanks included.
    QVERIFY(text.contains(QStringLiteral("第 1 页，共 1 页")));
    // U+2E80 to U+2FDF spans the CJK Radicals Supplement and Kangxi Radicals blocks. None may
    // appear in the extraction, so 人 or 大 must never come out as the radical that shares its
    // glyph.
    for (const QChar ch : text)
        QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF, "a radical for an ideograph");

    const ProgramResult fonts = runProgram(PDFFONTS, {path.toStdString()});
    QCOMPARE(fonts.code, 0);
    const QStringList lines = QString::fromStdString(fonts.out).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 2);
    // pdffonts prints a header line and a dashed line first, so font rows start at index 2.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QVERIFY2(lines[i].contains(QStringLiteral("CJK")), qPrintable(lines[i]));
        // name type encoding emb sub uni object ID: the font is embedded and maps to Unicode
        QVERIFY2(lines[i].contains(QRegularExpression(QStringLiteral(" yes +(yes|no) +yes "))),
                 qPrintable(lines[i]));
    }
}

void ReportPrintTest::pdfOfTheLargeSurveyHasEveryPage()
{
    // 200 candidates by 50 options again, but with default settings and 60 ballots.
    const TallyReport report = makeSurvey(200, 50, 60);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.pdf"));
    writeReportPdf(report, kDate, path);

    // A separate layout against /dev/null gives the page count and column groups that the written
    // PDF must match.
    QPdfWriter writer(QStringLiteral("/dev/null"));
    ReportRenderer::setUpPage(writer);
    const ReportRenderer renderer(report, kDate, writer);
    const ProgramResult info = runProgram(PDFINFO, {path.toStdString()});
    QVERIFY(QString::fromStdString(info.out).contains(
        QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(renderer.pageCount()))));
    const QString text = pdfText(path);
    // Every name on each page of every column group and beside its bar.
    const auto groups = static_cast<qsizetype>(renderer.columnGroups().size());
    // Each name appears once in every column group's table and once beside its chart bar, so
    // groups + 1 times. The whitespace or line bounds make the match count whole names only.
    for (const std::string& name : report.candidates) {
        const QString utf8 = QString::fromStdString(gb18030ToUtf8(name));
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(utf8))),
                 groups + 1);
    }
}

// The report goes through the program's safe writer: each failure says why, naming the file,
// and nothing is left at the name (a pipe stays a pipe).
void ReportPrintTest::pdfThatCannotBeWrittenRaises()
{
    // Each path fails differently: its folder is missing, a fault injected while writing, or a
    // FIFO in place of a file.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing/report.pdf"));
    const QString full = dir.filePath(QStringLiteral("full.pdf"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    // The FIFO must be created, or the pipe case would test nothing.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {{missing, "No such file or directory"},
                 {full, "No space left on device"},
                 {pipe, "Not a regular file"}};
    for (const auto& c : cases) {
        // Only the full case injects an ENOSPC fault, which makes the writer report a full disk.
        if (c.path == full)
            DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{1000, ENOSPC});
        // message stays empty if nothing is thrown, so the comparison below fails.
        QString message;
        try {
            writeReportPdf(makeSurvey(2, 2, 1), kDate, c.path);
        } catch (const FileError& error) {
            message = QString::fromStdString(gb18030ToUtf8(error.what()));
        }
        // The fault is cleared before the comparison, so a failing QCOMPARE, which returns at
        // once, cannot leave it set.
        DurableWriteTesting::setWriteFault(std::nullopt);
        QCOMPARE(message, "Cannot create file \"" + c.path + "\". " + c.reason);
    }
    // The listing counts hidden and system entries, so a leftover temporary file would also fail
    // it. Only the FIFO may remain.
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!QFile::exists(full));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{"pipe.pdf"});
}

void ReportPrintTest::textMapRepair_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("repaired");
    // The UCS ordering marks a map to Unicode. The row without it shows other maps are left
    // unchanged.
    const QByteArray head = "begincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) "
                            "/Supplement 0 >> def\n";
    // Each array entry is replaced by its preferred code: 2F08 becomes 4EBA and 0009 becomes 0020,
    // while 4E00 has no entry and stays.
    QTest::newRow("array of a range")
        << head + "1 beginbfrange\n<0001> <0003> [<2F08> <0009> <4E00>]\nendbfrange\nendcmap"
        << head + "1 beginbfrange\n<0001> <0003> [<4EBA> <0020> <4E00>]\nendbfrange\nendcmap";
    // A range of one code with a single destination is rewritten like a char entry: 2F24 becomes
    // 5927.
    QTest::newRow("one-code range")
        << head + "1 beginbfrange\n<0004> <0004> <2F24>\nendbfrange\nendcmap"
        << head + "1 beginbfrange\n<0004> <0004> <5927>\nendbfrange\nendcmap";
    // Over two codes, a single destination counts up from 2F24, so it is not replaced.
    QTest::newRow("a range counting up is left alone")
        << head + "1 beginbfrange\n<0004> <0005> <2F24>\nendbfrange\nendcmap"
        << head + "1 beginbfrange\n<0004> <0005> <2F24>\nendbfrange\nendcmap";
    // Only destinations change. The source <2F08> keeps its value even though it is a key in the
    // table.
    QTest::newRow("chars, sources untouched")
        << head + "2 beginbfchar\n<2F08> <2F08>\n<0007> <2E9F>\nendbfchar\nendcmap"
        << head + "2 beginbfchar\n<2F08> <4EBA>\n<0007> <6BCD>\nendbfchar\nendcmap";
    QTest::newRow("not a map to Unicode")
        << QByteArray("begincmap\n1 beginbfchar\n<0001> <2F08>\nendbfchar\nendcmap")
        << QByteArray("begincmap\n1 beginbfchar\n<0001> <2F08>\nendbfchar\nendcmap");
    // A map with no endbfchar is returned unchanged.
    QTest::newRow("cut short") << head + "1 beginbfchar\n<0001> <2F08>"
                               << head + "1 beginbfchar\n<0001> <2F08>";
}

void ReportPrintTest::textMapRepair()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, repaired);
    // A minimal stream around the map, so the repair finds it as in a real PDF.
    QByteArray pdf = "%PDF-1.4\nstream\n" + map + "\nendstream\n";
    // Keys are codes to avoid in the text map, and values are the codes written in their place.
    const QHash<char16_t, char16_t> preferred = {
        {0x2F08, 0x4EBA}, {0x0009, 0x0020}, {0x2F24, 0x5927}, {0x2E9F, 0x6BCD}};
    repairPdfTextMap(pdf, preferred);
    QCOMPARE(pdf, "%PDF-1.4\nstream\n" + repaired + "\nendstream\n");
}

void ReportPrintTest::radicalsSharingGlyphsAreFound()
{
    const QHash<char16_t, char16_t> codes = sharedGlyphCodes(printFont(9));
    // Shared glyphs differ by face, so the checks only run when the 9-point print font resolves to
    // Noto Sans CJK SC.
    if (QFontInfo(printFont(9)).family() != QStringLiteral("Noto Sans CJK SC"))
        QSKIP("the radicals a face shares depend on the face; these are Noto Sans CJK's");
    QCOMPARE(codes.value(0x2F08), u'人');
    QCOMPARE(codes.value(0x2EDA), u'页');
    QCOMPARE(codes.value(0x2F24), u'大');
    // Only radicals are keys, so an ideograph such as 人 is never remapped.
    QVERIFY(!codes.contains(u'人'));
}

QTEST_MAIN(ReportPrintTest)
#include "ReportPrintTest.moc"
