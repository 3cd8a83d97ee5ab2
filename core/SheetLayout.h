#pragma once

#include "Errors.h"
#include "SheetCode.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where everything on a printed ballot sheet goes, in millimetres from the top-left corner of
// the page (x to the right, y downwards). The program that prints the sheets and the program
// that reads them back from scans both take every position from layOutSheet(), so the two can
// never disagree. The layout depends only on the survey's candidate and option names (GB18030
// bytes, in order) and on the paper; the title, the sheet number and the page texts are drawn
// into fixed spots and never move anything else.
//
// Any change to the numbers or the rules in this file changes where the boxes are: it must come
// with a new layout version, carried in the sheets' QR codes (SheetCode.h), and every earlier
// version stays as it was, so that sheets printed before are read against their own layout:
//
// - version 1: squares 7 mm from the edges, 5 mm boxes and 3.5 mm type for every survey, one
//   line of instructions;
// - version 2: squares kMarkerMarginV2 from the edges, so that a page skewed by 4 degrees and
//   shifted by 5 mm in an A4 scan area keeps at least three of them and one QR code whole;
//   boxes (up to 8 mm) and the type of names and headings grow for a survey that needs no more
//   pages with them, rows are stretched on a page with room to spare; two lines of
//   instructions.
//
// A page, portrait (landscape is the same with the page's own width and height):
//
//   [M]  title ..................  第 0012 号   [QR]  [M]
//        instructions (first page only)
//   ---------------------------------------------------------
//        name column | option 1 | option 2 | ...     <- headings on every page
//        candidate   |   [ ]    |   [ ]    |
//        ...
//   ---------------------------------------------------------
//   [M]  [QR]                         第 1 页，共 4 页   [M]
//
// [M] are the four solid black registration squares; [QR] the two QR codes holding the same
// SheetCode (top right and bottom left, so that a fold, a stain or a punched hole rarely takes
// both). The body holds one row per candidate and one column per option; each cell has one
// empty square box with nothing else printed within kBoxClearance of it.
//
// Text is laid out with a width model, not with a font: a character of two or four GB18030
// bytes is one em wide, a single byte (ASCII) kAsciiEmWidth of an em, at the font size the
// layout names (font size = the em, in millimetres). Lines are broken by that model and never
// cut; the drawing code draws each line at that size, shrunk further if the real font is wider
// than the model says, so the text always stays inside its area.

// The layout sheets are printed with now: the version their QR codes carry.
inline constexpr int kSheetLayoutVersion = kSheetCodeVersion;

// Every fixed measure of the sheet, in millimetres.
inline constexpr double kMarkerSize = 6.0;       // side of a registration square
inline constexpr double kMarkerMargin = 7.0;     // page edge to a registration square (version 1)
inline constexpr double kMarkerMarginV2 = 13.0;  // the same from version 2
inline constexpr double kCodeSize = 20.0;        // side of a QR symbol (its modules, no margin)
inline constexpr double kCodeQuietZone = 3.0;    // left white around each QR symbol at least
inline constexpr double kBoxSize = 5.0;          // side of an answer box (the least, version 2)
inline constexpr double kBoxClearance = 2.0;     // left white around each answer box at least
inline constexpr double kBoxLineWidth = 0.2;     // pen of an answer box, drawn centred on its edge
inline constexpr double kTextFontSize = 3.5;     // names, headings, instructions (about 10 pt)
inline constexpr double kSmallestFontSize = 1.8; // a very long name shrinks to this at most
inline constexpr double kTitleFontSize = 5.0;
inline constexpr double kLineSpacing = 1.25; // line pitch, in em
inline constexpr double kAsciiEmWidth = 0.6; // width of a single-byte character, in em
inline constexpr double kCellPadding = 1.0;  // between a text and the edge of its cell

// The paper, given by its two edges; the layout picks the orientation.
struct Paper
{
    double shortEdge = 210.0;
    double longEdge = 297.0;
};
inline constexpr Paper kA4Paper{210.0, 297.0};

struct MmRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // The rectangle grown by d on every side (shrunk when d is negative).
    MmRect expanded(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    // True when the two share area (touching edges do not count).
    bool overlaps(const MmRect& other) const
    {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    bool contains(const MmRect& other) const
    {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
};

// Lines of text set top-aligned and left-aligned in an area (headings: centred on each line),
// one line every fontSize * kLineSpacing.
struct TextBlock
{
    MmRect area;
    double fontSize = kTextFontSize;
    std::vector<std::string> lines; // GB18030 bytes
};

struct SheetColumn
{
    std::size_t option = 0; // index into the survey's options
    TextBlock heading;      // the option's name, lines centred
    MmRect band;            // the column from the top of the heading to the last row
};

struct SheetRow
{
    std::size_t candidate = 0; // index into the survey's candidates
    TextBlock name;
    MmRect band; // the whole row across the table, for shading that keeps clear of the boxes
    std::vector<MmRect> boxes; // one per column of the page, in the page's column order
};

enum class Corner
{
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

struct SheetPage
{
    int number = 1;                // from 1
    std::array<MmRect, 4> markers; // indexed by Corner
    std::array<MmRect, 2> codes;   // the same QR code twice: top right, bottom left
    MmRect title;                  // the sheet's title, one line, shrunk to fit
    MmRect instructions;           // the lines of instructions (printed on the first page)
    MmRect sheetNumber;            // "第 0012 号", right-aligned
    MmRect pageLabel;              // the page number and count, right-aligned
    MmRect table;                  // all the headings and rows of the page
    std::vector<SheetColumn> columns;
    std::vector<SheetRow> rows;
};

enum class Orientation
{
    Portrait,
    Landscape
};

struct SheetLayout
{
    int version = kSheetLayoutVersion;
    double boxSize = kBoxSize; // the side of every answer box of this sheet
    Orientation orientation = Orientation::Portrait;
    double pageWidth = 0;
    double pageHeight = 0;
    // Pages go through the candidates in groups of rows; within a group of rows, through the
    // options in groups of columns. Every (candidate, option) box is on exactly one page.
    std::vector<SheetPage> pages;
};

// A name so long that its row or heading would not fit on a page even at kSmallestFontSize:
// 名称“NAME”太长，一页选票放不下，请缩短该名称。 (GB18030)
class SheetLayoutError : public TallyError
{
public:
    using TallyError::TallyError;
};

// Lays out one ballot sheet of a survey with at least one candidate and one option, as the
// given layout version does. The orientation is the one that needs fewer pages (at the least
// box size), portrait when both need as many. Throws std::invalid_argument for an empty survey
// or an unknown version and SheetLayoutError for a name no page can hold.
SheetLayout layOutSheet(const std::vector<std::string>& candidates,
                        const std::vector<std::string>& options, Paper paper = kA4Paper,
                        int version = kSheetLayoutVersion);

// The width of a GB18030 text under the width model, in millimetres, at a font size (mm).
double textWidth(std::string_view text, double fontSize);

// Breaks a GB18030 text into lines no wider than maxWidth under the width model: after spaces
// or next to a non-ASCII character where possible, anywhere between characters otherwise. The
// spaces at a break are dropped; every other byte is kept, in order. A single character wider
// than maxWidth gets a line of its own.
std::vector<std::string> breakLines(std::string_view text, double fontSize, double maxWidth);
