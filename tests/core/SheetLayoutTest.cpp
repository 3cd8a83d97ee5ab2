/*
 * Tests the ballot sheet layout. layOutSheet places a grid of candidate rows and option columns,
 * with corner markers, codes, a title and labels, over one or more pages. The tests check
 * geometric rules rather than fixed coordinates. expectSoundLayout holds the rules every layout
 * must keep and runs on surveys of several sizes, on small surveys with grown boxes, and on long
 * names. Further tests cover page order, marker and code positions, text width and line breaking.
 */
#include "SheetLayout.h"

#include "Gb.h"
#include "SampleNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

using Names = std::vector<std::string>;

MmRect pageRect(const SheetLayout& layout)
{
    return {0, 0, layout.pageWidth, layout.pageHeight};
}

// Everything printed on a page apart from the boxes, each with the white it must keep around it.
std::vector<std::pair<MmRect, const char*>> printedParts(const SheetPage& page)
{
    std::vector<std::pair<MmRect, const char*>> parts;
    for (const MmRect& m : page.markers)
        parts.emplace_back(m, "marker");
    for (const MmRect& c : page.codes)
        parts.emplace_back(c.expanded(kCodeQuietZone), "code with its quiet zone");
    parts.emplace_back(page.title, "title");
    parts.emplace_back(page.instructions, "instructions");
    parts.emplace_back(page.sheetNumber, "sheet number");
    parts.emplace_back(page.pageLabel, "page label");
    for (const SheetColumn& column : page.columns)
        parts.emplace_back(column.heading.area, "heading");
    for (const SheetRow& row : page.rows)
        parts.emplace_back(row.name.area, "name");
    return parts;
}

// The checks every layout must pass, whatever the survey.
void expectSoundLayout(const SheetLayout& layout, const Names& candidates, const Names& options)
{
    // seen counts, over all pages, how often each (candidate, option) pair gets a box.
    const MmRect paper = pageRect(layout);
    std::map<std::pair<std::size_t, std::size_t>, int> seen;
    for (const SheetPage& page : layout.pages) {
        SCOPED_TRACE("page " + std::to_string(page.number));
        // A failed ASSERT returns from this helper, because the later checks index rows and
        // columns.
        ASSERT_FALSE(page.rows.empty());
        ASSERT_FALSE(page.columns.empty());

        const auto parts = printedParts(page);
        for (const auto& [rect, what] : parts)
            EXPECT_TRUE(paper.contains(rect)) << what << " outside the page";
        // Nothing printed apart from the boxes shares area with anything else.
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].first.overlaps(parts[j].first))
                    << parts[i].second << " on " << parts[j].second;

        std::vector<MmRect> boxes;
        for (const SheetRow& row : page.rows) {
            // A row has one box per column of its page, in column order, so box c belongs to the
            // option of column c.
            ASSERT_EQ(row.boxes.size(), page.columns.size());
            EXPECT_FALSE(row.name.lines.empty());
            for (std::size_t c = 0; c < row.boxes.size(); ++c) {
                ++seen[{row.candidate, page.columns[c].option}];
                boxes.push_back(row.boxes[c]);
                // A box sits in its row and its column.
                EXPECT_TRUE(row.band.contains(row.boxes[c]));
                EXPECT_TRUE(page.columns[c].band.contains(row.boxes[c]));
            }
        }
        for (const SheetColumn& column : page.columns)
            EXPECT_FALSE(column.heading.lines.empty()) << "every page names its options";

        // A box, with its clearance added, must lie inside the page shrunk by kMarkerMargin on
        // every side.
        const MmRect marksArea = paper.expanded(-kMarkerMargin);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const MmRect& box = boxes[i];
            EXPECT_GE(box.width, 5.0);
            // Boxes are square and at least 5 mm wide. Each box is compared only with later boxes,
            // so every pair is checked once.
            EXPECT_DOUBLE_EQ(box.width, box.height);
            const MmRect clear = box.expanded(kBoxClearance);
            EXPECT_TRUE(marksArea.contains(clear)) << "box too near the edge";
            EXPECT_TRUE(page.table.contains(box));
            for (const auto& [rect, what] : parts)
                EXPECT_FALSE(clear.overlaps(rect)) << what << " within 2 mm of a box";
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(clear.overlaps(boxes[j])) << "two boxes within 2 mm";
        }
    }
    for (std::size_t c = 0; c < candidates.size(); ++c)
        for (std::size_t o = 0; o < options.size(); ++o)
            EXPECT_EQ((seen[{c, o}]), 1) << "candidate " << c << ", option " << o;
    // The checks above insert every expected pair through operator[]. A size equal to candidates
    // times options therefore also proves that no box names a pair outside the survey.
    EXPECT_EQ(seen.size(), candidates.size() * options.size());
}

// One survey size, with the orientation it must get and the bounds on its page count.
struct SurveyCase
{
    const char* label;
    int candidates;
    int options;
    Orientation orientation;
    std::size_t minPages;
    std::size_t maxPages;
};

class SheetLayoutSizes : public testing::TestWithParam<SurveyCase>
{
};

TEST_P(SheetLayoutSizes, PlacesEveryBoxOnceClearOfEverythingElse)
{
    const SurveyCase& c = GetParam();
    const Names candidates = candidateNames(c.candidates);
    const Names options = optionNames(c.options);
    const SheetLayout layout = layOutSheet(candidates, options);
    EXPECT_EQ(layout.orientation, c.orientation);
    EXPECT_GE(layout.pages.size(), c.minPages);
    EXPECT_LE(layout.pages.size(), c.maxPages);
    expectSoundLayout(layout, candidates, options);
}

// The label becomes the test instance's name, so it holds only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Surveys, SheetLayoutSizes,
    testing::Values(SurveyCase{"1x2", 1, 2, Orientation::Portrait, 1, 1},
                    SurveyCase{"30x5_fits_one_page", 30, 5, Orientation::Portrait, 1, 1},
                    // Sixteen options do not fit across a portrait page but do across a
                    // landscape one.
                    SurveyCase{"10x16_turns_the_page", 10, 16, Orientation::Landscape, 1, 1},
                    // Upright: 5 groups of options by 7 of rows (landscape would need more, its
                    // body lower by the squares' wider margin).
                    SurveyCase{"200x50", 200, 50, Orientation::Portrait, 35, 35}),
    [](const testing::TestParamInfo<SurveyCase>& info) { return info.param.label; });

TEST(SheetLayout, PagesArePlacedRowGroupsFirstAndNumberedInOrder)
{
    const Names candidates = candidateNames(200);
    const Names options = optionNames(50);
    const SheetLayout layout = layOutSheet(candidates, options);
    // Gathers each page's first option; the set's size is the number of column groups.
    std::set<std::size_t> firstOptions;
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        const SheetPage& page = layout.pages[p];
        EXPECT_EQ(page.number, static_cast<int>(p + 1));
        // Every page of a sheet has the same frame.
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(page.markers[k].x, layout.pages[0].markers[k].x);
            EXPECT_DOUBLE_EQ(page.markers[k].y, layout.pages[0].markers[k].y);
        }
        firstOptions.insert(page.columns.front().option);
    }
    // The options go across in groups of contiguous columns, each group over all row groups.
    const std::size_t groups = firstOptions.size();
    // More than one group, and a page count that is a multiple of it, means every row group is
    // repeated for each column group. The first two pages show the same rows under different
    // column groups.
    ASSERT_GT(groups, 1u);
    EXPECT_EQ(layout.pages.size() % groups, 0u);
    EXPECT_EQ(layout.pages[0].rows.front().candidate, layout.pages[1].rows.front().candidate);
    EXPECT_NE(layout.pages[0].columns.front().option, layout.pages[1].columns.front().option);
}

TEST(SheetLayout, MarkersAndCodesSitAtTheirFixedPlaces)
{
    // Version 2 moved the squares in, so that a page skewed 4 degrees and shifted 5 mm in an
    // A4 scan area keeps three of them; version 1 keeps its own.
    for (const auto& [version, margin] : {std::pair{1, kMarkerMargin}, {2, kMarkerMarginV2}}) {
        const SheetLayout layout =
            layOutSheet(candidateNames(3), optionNames(3), kA4Paper, version);
        const SheetPage& page = layout.pages.at(0);
        const double w = layout.pageWidth;
        const double h = layout.pageHeight;
        EXPECT_EQ(layout.version, version);
        EXPECT_DOUBLE_EQ(w, 210.0);
        EXPECT_DOUBLE_EQ(h, 297.0);
        const MmRect& tl = page.markers[static_cast<int>(Corner::TopLeft)];
        const MmRect& br = page.markers[static_cast<int>(Corner::BottomRight)];
        EXPECT_DOUBLE_EQ(tl.x, margin);
        EXPECT_DOUBLE_EQ(tl.y, margin);
        EXPECT_DOUBLE_EQ(br.right(), w - margin);
        EXPECT_DOUBLE_EQ(br.bottom(), h - margin);
        for (const MmRect& m : page.markers)
            EXPECT_DOUBLE_EQ(m.width, kMarkerSize);
        // One code in the top-right corner, one in the bottom-left.
        EXPECT_GT(page.codes[0].x, w / 2);
        EXPECT_LT(page.codes[0].y, h / 2);
        EXPECT_LT(page.codes[1].x, w / 2);
        EXPECT_GT(page.codes[1].y, h / 2);
        for (const MmRect& c : page.codes)
            EXPECT_DOUBLE_EQ(c.width, kCodeSize);
    }
}

// A small survey's boxes and names grow (version 2) as long as the sheet needs no more pages,
// and its rows spread over the page; a big one keeps the least box. Version 1 never grows.
TEST(SheetLayout, SmallSurveysGetLargerBoxesAndUseThePage)
{
    // Each case gives the box size the layout must choose and the least share of the page height
    // the table must fill. In version 2, a grown box also brings a name font larger than
    // kTextFontSize.
    struct Case
    {
        const char* name;
        int candidates;
        int options;
        int version;
        double box;
        double tableShare; // of the page's height, at least
    } cases[] = {
        {"12x4", 12, 4, 2, 8.0, 0.6},
        {"20x5", 20, 5, 2, 7.5, 0.7},
        {"200x50", 200, 50, 2, kBoxSize, 0.6},
        {"12x4 version 1", 12, 4, 1, kBoxSize, 0.3},
    };
    for (const Case& c : cases) {
        const Names candidates = candidateNames(c.candidates);
        const Names options = optionNames(c.options);
        const SheetLayout layout = layOutSheet(candidates, options, kA4Paper, c.version);
        EXPECT_DOUBLE_EQ(layout.boxSize, c.box) << c.name;
        const SheetPage& page = layout.pages.front();
        EXPECT_GE(page.table.height, c.tableShare * layout.pageHeight) << c.name;
        for (const SheetRow& row : page.rows) {
            for (const MmRect& box : row.boxes)
                EXPECT_DOUBLE_EQ(box.width, c.box) << c.name;
            if (c.version == 2 && c.box > kBoxSize)
                EXPECT_GT(row.name.fontSize, kTextFontSize) << c.name;
        }
        expectSoundLayout(layout, candidates, options);
    }
    // Laid out with the default arguments, both small surveys take a single page.
    EXPECT_EQ(layOutSheet(candidateNames(12), optionNames(4)).pages.size(), 1u);
    EXPECT_EQ(layOutSheet(candidateNames(20), optionNames(5)).pages.size(), 1u);
}

TEST(SheetLayout, LongNamesAreBrokenIntoLinesAndKeptWhole)
{
    // A long name without spaces, a long Latin name and a short name: the first two must wrap and
    // the third stays on one line.
    const Names candidates = {
        gb("中华人民共和国国家发展和改革委员会宏观经济研究院产业经济与技术经济研究所"),
        "Jean-Baptiste Emmanuel Zorg of the Very Long Family Name Incorporated", gb("张三")};
    const Names options = {gb("非常满意并且愿意向其他人推荐"), gb("不满意")};
    const SheetLayout layout = layOutSheet(candidates, options);
    ASSERT_EQ(layout.pages.size(), 1u);
    expectSoundLayout(layout, candidates, options);
    const SheetPage& page = layout.pages[0];
    EXPECT_GT(page.rows[0].name.lines.size(), 1u);
    EXPECT_GT(page.rows[1].name.lines.size(), 1u);
    EXPECT_EQ(page.rows[2].name.lines.size(), 1u);
    EXPECT_GT(page.rows[0].band.height, page.rows[2].band.height);
    EXPECT_GT(page.columns[0].heading.lines.size(), 1u);

    // Breaks may drop the spaces at them, so names are compared with spaces removed. This shows
    // that no other character is lost or split.
    auto withoutSpaces = [](std::string s) {
        std::erase(s, ' ');
        return s;
    };
    for (const SheetRow& row : page.rows) {
        std::string joined;
        for (const std::string& line : row.name.lines) {
            // The 1e-9 allows for floating-point error in the width and height sums.
            EXPECT_LE(textWidth(line, row.name.fontSize), row.name.area.width + 1e-9);
            joined += line;
        }
        EXPECT_EQ(withoutSpaces(joined), withoutSpaces(candidates[row.candidate]));
        EXPECT_GE(row.name.area.height,
                  row.name.fontSize * kLineSpacing * row.name.lines.size() - 1e-9);
    }
}

TEST(SheetLayout, RefusesAnEmptySurveyAndANameNoPageCanHold)
{
    EXPECT_THROW(layOutSheet({}, optionNames(2)), std::invalid_argument);
    EXPECT_THROW(layOutSheet(candidateNames(2), {}), std::invalid_argument);
    // 5000 copies of one character make a name the layout cannot fit on any page.
    std::string endless;
    for (int i = 0; i < 5000; ++i)
        endless += gb("长");
    try {
        layOutSheet({endless}, optionNames(2));
        ADD_FAILURE() << "a name no page can hold was laid out";
    } catch (const SheetLayoutError& e) {
        // The message names the name by its first characters, not all five thousand.
        EXPECT_EQ(std::string(e.what()).find(gb("名称“长长长")), 0u);
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}

TEST(SheetLayout, AVeryLongNameShrinksRatherThanLeavingThePage)
{
    // 1000 copies fit only at a reduced size, below kTextFontSize but not under kSmallestFontSize.
    std::string longName;
    for (int i = 0; i < 1000; ++i)
        longName += gb("长");
    const Names candidates = {longName, gb("张三")};
    const SheetLayout layout = layOutSheet(candidates, optionNames(2));
    expectSoundLayout(layout, candidates, optionNames(2));
    EXPECT_LT(layout.pages[0].rows[0].name.fontSize, kTextFontSize);
    EXPECT_GE(layout.pages[0].rows[0].name.fontSize, kSmallestFontSize);
}

TEST(TextWidth, CountsDoubleAndFourByteCharactersAsOneEmAndAsciiAsLess)
{
    // Widths are in units of the font size. A two-byte or four-byte GB18030 character is one em
    // and an ASCII byte is kAsciiEmWidth of one, so two Chinese characters at 4 give 8.
    EXPECT_DOUBLE_EQ(textWidth(gb("张三"), 4.0), 8.0);
    EXPECT_DOUBLE_EQ(textWidth(gb("𠀀"), 4.0), 4.0); // four GB18030 bytes
    EXPECT_DOUBLE_EQ(textWidth("ab", 4.0), 2 * kAsciiEmWidth * 4.0);
    EXPECT_DOUBLE_EQ(textWidth("\xB0", 4.0), 4.0); // a lone lead byte: as wide as it may be drawn
    EXPECT_DOUBLE_EQ(textWidth("", 4.0), 0.0);
}

// A text, the line width in ems, and the lines breakLines must return.
struct BreakCase
{
    const char* label;
    std::string text;
    double widthEm;
    std::vector<std::string> lines;
};

TEST(BreakLines, BreaksBetweenCharactersOrAfterSpacesAndNeverSplitsACharacter)
{
    const BreakCase cases[] = {
        {"fits", gb("张三"), 2, {gb("张三")}},
        {"chinese_anywhere", gb("欧阳娜娜小"), 2, {gb("欧阳"), gb("娜娜"), gb("小")}},
        {"four_byte_kept_whole", gb("𠀀𠀁𠀂"), 2.5, {gb("𠀀𠀁"), gb("𠀂")}},
        {"words_at_spaces", "ab cd ef", 3.1, {"ab cd", "ef"}},
        {"spaces_dropped_at_breaks", "ab   cd", 1.3, {"ab", "cd"}},
        {"long_word_split", "abcdefgh", 3.0, {"abcde", "fgh"}},
        {"latin_then_chinese", "Mary " + gb("陈小"), 3.5, {"Mary", gb("陈小")}},
        {"too_narrow_one_per_line", gb("张三"), 0.5, {gb("张"), gb("三")}},
        {"only_spaces", "   ", 5, {}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A font size of 2 with a width of widthEm times 2 puts each case's width in ems. 3.1 em
        // holds "ab cd" but not "ab cd ef", and a character wider than the line still gets a line
        // of its own.
        EXPECT_EQ(breakLines(c.text, 2.0, c.widthEm * 2.0), c.lines);
    }
}

} // namespace
