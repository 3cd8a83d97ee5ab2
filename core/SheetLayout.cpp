#include "SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

// Measures of the table that only this file needs.
constexpr double kMinNameColumn = 25.0;
constexpr double kMaxNameColumn = 55.0;
constexpr double kMinOptionColumn = 12.0;
constexpr double kMaxOptionColumn = 30.0;
constexpr double kHeadingGap = 1.0;      // between the headings and the first row
constexpr double kMaxHeadingShare = 0.4; // of the body's height, before headings shrink
constexpr double kFontStep = 0.25;
constexpr double kHeaderGap = 1.5;         // between the title line and the instructions
constexpr double kSheetNumberWidth = 45.0; // room for "第 000012 号"
constexpr double kPageLabelWidth = 60.0;
// Version 2: boxes grow from kBoxSize up to this for a survey that still fits the pages it needs
// at kBoxSize, in steps of kBoxStep, names and headings with them; rows on a page with room to
// spare are stretched up to kMaxRowStretch of their height.
constexpr double kLargestBox = 8.0;
constexpr double kBoxStep = 0.5;
constexpr double kFontPerBoxMm = 0.5; // text font growth per millimetre of box growth
constexpr double kMaxRowStretch = 1.4;

// A little below the exact sums, so that a text exactly as wide as its area stays on one line
// whatever the rounding.
constexpr double kWidthSlack = 1e-9;

bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

// The length in bytes of the GB18030 character at text[i]. A byte that begins no valid
// sequence stands alone.
std::size_t charLength(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (!isLead(b0) || i + 1 >= text.size())
        return 1;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 >= 0x30 && b1 <= 0x39) {
        if (i + 3 < text.size() && isLead(static_cast<unsigned char>(text[i + 2]))) {
            const auto b3 = static_cast<unsigned char>(text[i + 3]);
            if (b3 >= 0x30 && b3 <= 0x39)
                return 4;
        }
        return 1;
    }
    if (b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F)
        return 2;
    return 1;
}

// Width of one character in em: a stray non-ASCII byte counts as a full em, so that a broken
// text is never laid out narrower than it may be drawn.
double charEm(std::string_view text, std::size_t i, std::size_t length)
{
    return length == 1 && static_cast<unsigned char>(text[i]) < 0x80 ? kAsciiEmWidth : 1.0;
}

struct Char
{
    std::size_t begin;
    std::size_t length;
    double width; // mm
    bool ascii;
    bool space;
};

std::vector<Char> splitChars(std::string_view text, double fontSize)
{
    std::vector<Char> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        const bool ascii = n == 1 && static_cast<unsigned char>(text[i]) < 0x80;
        chars.push_back({i, n, charEm(text, i, n) * fontSize, ascii, ascii && text[i] == ' '});
        i += n;
    }
    return chars;
}

double lineHeight(double fontSize)
{
    return fontSize * kLineSpacing;
}

double linesHeight(std::size_t lines, double fontSize)
{
    return static_cast<double>(lines) * lineHeight(fontSize);
}

// The first characters of a name, for a message: a name of thousands of characters would fill
// the screen.
std::string shortened(std::string_view text)
{
    constexpr int kShown = 20;
    std::size_t end = 0;
    for (int n = 0; n < kShown && end < text.size(); ++n)
        end += charLength(text, end);
    return std::string(text.substr(0, end)) + (end < text.size() ? "\xA1\xAD" : ""); // …
}

// What one version of the sheet, at one size, is made of.
struct Measures
{
    double markerMargin = kMarkerMargin;
    int instructionLines = 1;
    double boxSize = kBoxSize;
    double textFont = kTextFontSize; // names and headings start at this size
    double minRowHeight = kBoxSize + kBoxClearance;
    double maxRowStretch = 1.0;
};

Measures measuresFor(int version, double boxSize)
{
    Measures m;
    if (version >= 2) {
        m.markerMargin = kMarkerMarginV2;
        m.instructionLines = 2;
        m.boxSize = boxSize;
        m.textFont = kTextFontSize + (boxSize - kBoxSize) * kFontPerBoxMm;
        m.minRowHeight = boxSize + kBoxClearance * boxSize / kBoxSize;
        m.maxRowStretch = kMaxRowStretch;
    }
    return m;
}

// The largest font size from startFont down (in kFontStep) whose lines at that width are
// no taller than maxHeight, and those lines.
TextBlock fitText(std::string_view text, double width, double maxHeight, double startFont)
{
    for (double font = startFont; font >= kSmallestFontSize - 1e-9; font -= kFontStep) {
        TextBlock block;
        block.fontSize = font;
        block.lines = breakLines(text, font, width);
        if (linesHeight(block.lines.size(), font) <= maxHeight)
            return block;
    }
    // 名称“NAME”太长，一页选票放不下，请缩短该名称。
    throw SheetLayoutError("\xC3\xFB\xB3\xC6\xA1\xB0" + shortened(text) +
                           "\xA1\xB1\xCC\xAB\xB3\xA4\xA3\xAC\xD2\xBB\xD2\xB3\xD1\xA1"
                           "\xC6\xB1\xB7\xC5\xB2\xBB\xCF\xC2\xA3\xAC\xC7\xEB\xCB\xF5"
                           "\xB6\xCC\xB8\xC3\xC3\xFB\xB3\xC6\xA1\xA3");
}

struct Frame
{
    double width;
    double height;
    double margin; // page edge to a registration square
    int instructionLines;
    MmRect body; // where the table may go
};

Frame frameFor(Orientation orientation, Paper paper, const Measures& measures)
{
    Frame f;
    f.width = orientation == Orientation::Portrait ? paper.shortEdge : paper.longEdge;
    f.height = orientation == Orientation::Portrait ? paper.longEdge : paper.shortEdge;
    f.margin = measures.markerMargin;
    f.instructionLines = measures.instructionLines;
    const double top = f.margin + kCodeSize + kCodeQuietZone;
    f.body = {f.margin, top, f.width - 2 * f.margin, f.height - 2 * top};
    return f;
}

// The parts of a page that do not depend on the survey.
SheetPage pageFrame(const Frame& f)
{
    SheetPage page;
    const double m = f.margin;
    const double s = kMarkerSize;
    const double farX = f.width - m - s;
    const double farY = f.height - m - s;
    page.markers[static_cast<int>(Corner::TopLeft)] = {m, m, s, s};
    page.markers[static_cast<int>(Corner::TopRight)] = {farX, m, s, s};
    page.markers[static_cast<int>(Corner::BottomLeft)] = {m, farY, s, s};
    page.markers[static_cast<int>(Corner::BottomRight)] = {farX, farY, s, s};
    page.codes[0] = {farX - kCodeQuietZone - kCodeSize, m, kCodeSize, kCodeSize};
    page.codes[1] = {m + s + kCodeQuietZone, f.height - m - kCodeSize, kCodeSize, kCodeSize};

    const double headerLeft = m + s + kCodeQuietZone;
    const double headerRight = page.codes[0].x - kCodeQuietZone;
    const double titleHeight = lineHeight(kTitleFontSize);
    page.sheetNumber = {headerRight - kSheetNumberWidth, m, kSheetNumberWidth, titleHeight};
    page.title = {headerLeft, m, page.sheetNumber.x - kCodeQuietZone - headerLeft, titleHeight};
    page.instructions = {headerLeft, m + titleHeight + kHeaderGap, headerRight - headerLeft,
                         linesHeight(static_cast<std::size_t>(f.instructionLines), kTextFontSize)};
    const double labelRight = farX - kCodeQuietZone;
    const double labelHeight = lineHeight(kTextFontSize);
    page.pageLabel = {labelRight - kPageLabelWidth, f.height - m - labelHeight, kPageLabelWidth,
                      labelHeight};
    return page;
}

// One candidate's row before it is placed on a page.
struct RowPlan
{
    TextBlock name;
    double height;
};

struct ColumnPlan
{
    TextBlock heading;
};

struct Plan
{
    Frame frame;
    Measures measures;
    double nameColumn;
    double optionColumn;
    double headingHeight;
    std::vector<ColumnPlan> columns;
    std::vector<RowPlan> rows;
    std::vector<std::pair<std::size_t, std::size_t>> rowGroups;    // [first, end)
    std::vector<std::pair<std::size_t, std::size_t>> optionGroups; // [first, end)
};

double widest(const std::vector<std::string>& names, double fontSize)
{
    double w = 0;
    for (const std::string& name : names)
        w = std::max(w, textWidth(name, fontSize));
    return w;
}

Plan plan(const std::vector<std::string>& candidates, const std::vector<std::string>& options,
          Orientation orientation, Paper paper, const Measures& measures)
{
    Plan p;
    p.measures = measures;
    p.frame = frameFor(orientation, paper, measures);
    const MmRect& body = p.frame.body;
    const double font = measures.textFont;
    p.nameColumn =
        std::clamp(widest(candidates, font) + 2 * kCellPadding, kMinNameColumn, kMaxNameColumn);
    p.optionColumn = std::clamp(widest(options, font) + 2 * kCellPadding,
                                std::max(kMinOptionColumn, measures.boxSize + 2 * kBoxClearance),
                                kMaxOptionColumn);

    // Headings: as tall as the tallest, each shrunk only when it would take too much of the page.
    const double maxHeadingText = body.height * kMaxHeadingShare - 2 * kCellPadding;
    p.headingHeight = 0;
    for (const std::string& option : options) {
        ColumnPlan column{fitText(option, p.optionColumn - 2 * kCellPadding, maxHeadingText, font)};
        p.headingHeight = std::max(
            p.headingHeight,
            linesHeight(column.heading.lines.size(), column.heading.fontSize) + 2 * kCellPadding);
        p.columns.push_back(std::move(column));
    }

    const double rowsHeight = body.height - p.headingHeight - kHeadingGap;
    for (const std::string& candidate : candidates) {
        RowPlan row;
        row.name = fitText(candidate, p.nameColumn - 2 * kCellPadding,
                           rowsHeight - 2 * kCellPadding, font);
        row.height =
            std::max(measures.minRowHeight,
                     linesHeight(row.name.lines.size(), row.name.fontSize) + 2 * kCellPadding);
        p.rows.push_back(std::move(row));
    }

    // Rows: as many as fit, page after page.
    for (std::size_t first = 0; first < p.rows.size();) {
        std::size_t end = first;
        double used = 0;
        while (end < p.rows.size() && used + p.rows[end].height <= rowsHeight + 1e-9)
            used += p.rows[end++].height;
        p.rowGroups.emplace_back(first, end);
        first = end;
    }

    // Options: as few groups as the width allows, of even sizes.
    const auto perPage =
        static_cast<std::size_t>(std::floor((body.width - p.nameColumn) / p.optionColumn + 1e-9));
    const std::size_t groups = (options.size() + perPage - 1) / perPage;
    const std::size_t base = options.size() / groups;
    const std::size_t extra = options.size() % groups;
    for (std::size_t g = 0, first = 0; g < groups; ++g) {
        const std::size_t size = base + (g < extra ? 1 : 0);
        p.optionGroups.emplace_back(first, first + size);
        first += size;
    }
    return p;
}

SheetPage placePage(const Plan& p, std::pair<std::size_t, std::size_t> rows,
                    std::pair<std::size_t, std::size_t> options, int number)
{
    SheetPage page = pageFrame(p.frame);
    page.number = number;
    const MmRect& body = p.frame.body;
    const auto columnCount = static_cast<double>(options.second - options.first);
    // Columns take the room the page has, up to kMaxOptionColumn: boxes further apart are
    // easier to mark and to tell apart.
    const double columnWidth = std::max(
        p.optionColumn, std::min(kMaxOptionColumn, (body.width - p.nameColumn) / columnCount));
    const double tableWidth = p.nameColumn + columnCount * columnWidth;
    const double left = body.x + (body.width - tableWidth) / 2;
    const double top = body.y;
    const double boxSize = p.measures.boxSize;

    // Rows of a page with room to spare are stretched a little (version 2): the voter's pen has
    // more room and the page is used.
    double used = 0;
    for (std::size_t r = rows.first; r < rows.second; ++r)
        used += p.rows[r].height;
    const double room = body.height - p.headingHeight - kHeadingGap;
    const double stretch = used > 0 ? std::clamp(room / used, 1.0, p.measures.maxRowStretch) : 1.0;

    double y = top + p.headingHeight + kHeadingGap;
    for (std::size_t r = rows.first; r < rows.second; ++r) {
        RowPlan plan = p.rows[r];
        plan.height *= stretch;
        SheetRow row;
        row.candidate = r;
        row.band = {left, y, tableWidth, plan.height};
        row.name = plan.name;
        const double textHeight = linesHeight(plan.name.lines.size(), plan.name.fontSize);
        row.name.area = {left + kCellPadding, y + (plan.height - textHeight) / 2,
                         p.nameColumn - 2 * kCellPadding, textHeight};
        for (std::size_t o = options.first; o < options.second; ++o) {
            const double columnX =
                left + p.nameColumn + static_cast<double>(o - options.first) * columnWidth;
            row.boxes.push_back({columnX + (columnWidth - boxSize) / 2,
                                 y + (plan.height - boxSize) / 2, boxSize, boxSize});
        }
        page.rows.push_back(std::move(row));
        y += plan.height;
    }
    page.table = {left, top, tableWidth, y - top};

    for (std::size_t o = options.first; o < options.second; ++o) {
        const double columnX =
            left + p.nameColumn + static_cast<double>(o - options.first) * columnWidth;
        SheetColumn column;
        column.option = o;
        column.heading = p.columns[o].heading;
        const double textHeight = linesHeight(column.heading.lines.size(), column.heading.fontSize);
        column.heading.area = {columnX + kCellPadding, top + (p.headingHeight - textHeight) / 2,
                               columnWidth - 2 * kCellPadding, textHeight};
        column.band = {columnX, top, columnWidth, y - top};
        page.columns.push_back(std::move(column));
    }
    return page;
}

std::size_t pageCount(const Plan& p)
{
    return p.rowGroups.size() * p.optionGroups.size();
}

} // namespace

double textWidth(std::string_view text, double fontSize)
{
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        width += charEm(text, i, n) * fontSize;
        i += n;
    }
    return width;
}

std::vector<std::string> breakLines(std::string_view text, double fontSize, double maxWidth)
{
    const std::vector<Char> chars = splitChars(text, fontSize);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < chars.size()) {
        while (i < chars.size() && chars[i].space)
            ++i;
        if (i == chars.size())
            break;
        // Take characters while they fit; remember the last place a line may end.
        std::size_t end = i;
        std::size_t lastBreak = i; // the line may end before chars[lastBreak] (i: none yet)
        double width = 0;
        while (end < chars.size() &&
               (end == i || width + chars[end].width <= maxWidth + kWidthSlack)) {
            if (end > i && (chars[end].space || !chars[end].ascii || !chars[end - 1].ascii ||
                            chars[end - 1].space))
                lastBreak = end;
            width += chars[end].width;
            ++end;
        }
        if (end < chars.size() && (chars[end].space || !chars[end].ascii || !chars[end - 1].ascii ||
                                   chars[end - 1].space))
            lastBreak = end;
        if (end < chars.size() && lastBreak > i)
            end = lastBreak;
        std::size_t last = end;
        while (last > i && chars[last - 1].space)
            --last;
        lines.emplace_back(text.substr(
            chars[i].begin, chars[last - 1].begin + chars[last - 1].length - chars[i].begin));
        i = end;
    }
    return lines;
}

SheetLayout layOutSheet(const std::vector<std::string>& candidates,
                        const std::vector<std::string>& options, Paper paper, int version)
{
    if (candidates.empty() || options.empty())
        throw std::invalid_argument("a ballot sheet needs at least one candidate and one option");
    if (version < 1 || version > kSheetLayoutVersion)
        throw std::invalid_argument("no sheet layout of that version");

    // A name may fit the taller portrait body and not the landscape one, or the other way round.
    const Measures base = measuresFor(version, kBoxSize);
    std::optional<Plan> portrait;
    std::optional<Plan> landscape;
    try {
        portrait = plan(candidates, options, Orientation::Portrait, paper, base);
    } catch (const SheetLayoutError&) {
    }
    try {
        landscape = plan(candidates, options, Orientation::Landscape, paper, base);
    } catch (const SheetLayoutError&) {
        if (!portrait)
            throw;
    }
    const bool useLandscape =
        !portrait || (landscape && pageCount(*landscape) < pageCount(*portrait));
    Plan chosen = useLandscape ? *landscape : *portrait;

    // Version 2: the largest boxes (and type) that still take no more pages.
    if (version >= 2) {
        const Orientation orientation =
            useLandscape ? Orientation::Landscape : Orientation::Portrait;
        for (double box = kLargestBox; box > kBoxSize + 1e-9; box -= kBoxStep) {
            try {
                Plan grown =
                    plan(candidates, options, orientation, paper, measuresFor(version, box));
                if (pageCount(grown) <= pageCount(chosen)) {
                    chosen = std::move(grown);
                    break;
                }
            } catch (const SheetLayoutError&) {
            }
        }
    }

    SheetLayout layout;
    layout.version = version;
    layout.boxSize = chosen.measures.boxSize;
    layout.orientation = useLandscape ? Orientation::Landscape : Orientation::Portrait;
    layout.pageWidth = chosen.frame.width;
    layout.pageHeight = chosen.frame.height;
    int number = 1;
    for (const auto& rows : chosen.rowGroups)
        for (const auto& options : chosen.optionGroups)
            layout.pages.push_back(placePage(chosen, rows, options, number++));
    return layout;
}
