// Reading marked sheets from scans: the page's own thresholds, the sheets pages make up, and
// whole pages drawn by the sheet printer, marked and put through a scanner's distortions by the
// generator, whose truth is known.

#include "BallotSheet.h"
#include "Charset.h"
#include "MarkDecision.h"
#include "PageReader.h"
#include "PageSource.h"
#include "Registration.h"
#include "RunProgram.h"
#include "ScanGenerator.h"
#include "ScanJob.h"
#include "ScanReview.h"
#include "Sha256.h"
#include "SheetAssembly.h"
#include "SheetCode.h"
#include "SheetCodes.h"
#include "SheetRender.h"
#include "SurveyCompanion.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveySession.h"
#include "SurveySheets.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <tuple>

namespace {

using scangen::Distortion;
using scangen::Mark;
using scangen::MarkKind;

std::vector<std::string> names(const char* stem, int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(utf8ToGb18030(std::string(stem) + std::to_string(i)));
    return out;
}

// A survey, its sheet printer and what the reader knows of it.
struct Survey
{
    Survey(int candidateCount, int optionCount, const char* stem = "候选人")
        : candidates(names(stem, candidateCount)), options(names("选项", optionCount)),
          printer(candidates, options, QStringLiteral("测评表")),
          sheets(omr::surveySheets(candidates, options))
    {
    }

    // Sheet `sheet`, page `page` (from 0): printed at `dpi`, marked, then scanned.
    cv::Mat scan(int sheet, int page, const std::vector<Mark>& marks, const Distortion& d = {},
                 double dpi = 200, unsigned seed = 1)
    {
        std::mt19937 random(seed);
        cv::Mat paper = scangen::renderSheetPage(printer, sheet, page, dpi);
        scangen::drawMarks(paper, sheets.pages[page], dpi, marks, random);
        return scangen::distort(paper, d, dpi, random);
    }

    omr::PageReading read(const cv::Mat& scan, int page = 0)
    {
        return omr::readPage(omr::toGrey8(scan), {"scan.png", page}, sheets);
    }

    std::vector<std::string> candidates;
    std::vector<std::string> options;
    BallotSheetPainter printer;
    omr::SurveySheets sheets;
};

// The choice each row of a page gives, -1 for a doubtful one.
std::vector<int> choices(const omr::PageReading& reading)
{
    std::vector<int> out;
    for (const auto& row : reading.candidates)
        out.push_back(row.decision.doubt == omr::Doubt::None ? row.decision.choice : -1);
    return out;
}

// A well-marked ballot of six candidates with four options: each kind of clear mark and a
// candidate left blank.
const std::vector<Mark> kBallot = {{0, 2, MarkKind::Tick},
                                   {1, 4, MarkKind::Cross},
                                   {2, 1, MarkKind::Fill},
                                   {3, 3, MarkKind::Circle},
                                   {5, 1, MarkKind::Tick}};
const std::vector<int> kBallotChoices = {2, 4, 1, 3, 0, 1};

// ---- The page's own thresholds and the decisions made from them

TEST(MarkDecision, ThresholdsFollowThePagesPaperAndNoise)
{
    // A clean page: twenty empty boxes at 0.00..0.01 and four ticks. Paper ends and ink begins
    // at their floors above the empties.
    std::vector<double> clean(20, 0.005);
    clean[3] = 0.0;
    clean[7] = 0.01;
    clean.insert(clean.end(), {0.25, 0.3, 0.28, 0.35});
    const omr::MarkThresholds t = omr::pageThresholds(clean, {0.01, 0.02, 0.03});
    EXPECT_NEAR(t.empty, 0.005, 1e-9);
    EXPECT_NEAR(t.lower, t.empty + 0.012, 1e-9); // four times the least noise
    EXPECT_NEAR(t.upper, t.empty + 0.024, 1e-9); // eight times
    EXPECT_NEAR(t.grain, 0.02, 1e-9);

    // A grey, noisy page reads its empties higher and wider: both bars move up with them, in
    // units of that noise.
    std::vector<double> noisy;
    for (int i = 0; i < 30; ++i)
        noisy.push_back(0.03 + 0.01 * (i % 5));
    noisy.push_back(0.5);
    const omr::MarkThresholds n = omr::pageThresholds(noisy);
    EXPECT_NEAR(n.empty, 0.04, 0.011);
    EXPECT_NEAR(n.upper - n.empty, 2 * (n.lower - n.empty), 1e-9);
    EXPECT_GT(n.upper - n.empty, 0.1);

    // A page of a single row with both boxes marked: its "empties" are marks, yet the empty
    // level stays low enough that both still count as inked.
    const omr::MarkThresholds both = omr::pageThresholds({0.4, 0.45});
    EXPECT_GT(0.4, both.upper);
}

TEST(MarkDecision, EachBoxFromWhatWasMeasuredOfIt)
{
    using S = omr::BoxState;
    const omr::MarkThresholds page = omr::pageThresholds(std::vector<double>(40, 0.002), {0.02});
    // Crossings on as many sides as there are, up to four, unless told.
    const auto box = [](double darkness, double strength, double spread, int crossings = 0,
                        int sides = -1) {
        omr::BoxMeasure m;
        m.darkness = darkness;
        m.strength = strength;
        m.spread = spread;
        m.crossings = crossings;
        m.crossedSides = sides < 0 ? std::min(crossings, 4) : sides;
        return m;
    };
    struct Case
    {
        const char* name;
        omr::BoxMeasure measure;
        S state;
    } cases[] = {
        {"paper", box(0.004, 0.05, 0), S::Empty},
        {"a trace too faint to tell from paper", box(0.015, 0.5, 0.9), S::Uncertain},
        {"a bold tick", box(0.2, 0.9, 0.95), S::Marked},
        {"a tick whose stroke ends past the line", box(0.2, 0.9, 0.95, 1), S::Marked},
        {"a thin tick in grey ink", box(0.04, 0.4, 0.9), S::Marked},
        {"a soft pencil tick", box(0.03, 0.33, 0.87), S::Marked},
        {"a pen running dry, a quarter of black", box(0.04, 0.25, 0.9), S::Marked},
        {"a stroke a tenth of black, perhaps rubbed out", box(0.02, 0.12, 0.9), S::Uncertain},
        {"a dot", box(0.03, 0.7, 0.25), S::Uncertain},
        {"a short dash", box(0.04, 0.8, 0.4), S::Uncertain},
        {"a cross whose middle alone is inside", box(0.1, 0.6, 1.0), S::Marked},
        {"a circle round the box, a stroke through it", box(0.07, 0.6, 0.6), S::Marked},
        {"a fill", box(0.8, 0.9, 1.0, 1), S::Marked},
        {"a dark fill whose edge meets the line", box(0.8, 0.9, 1.0, 2), S::Marked},
        {"a box scribbled dark", box(0.62, 0.9, 1.0, 3), S::Scribbled},
        {"a box scribbled out", box(0.2, 0.9, 1.0, 4), S::Scribbled},
        {"a box scribbled out, light inside", box(0.06, 0.8, 1.0, 2), S::Scribbled},
        {"a scribble crossing one side again and again", box(0.2, 0.9, 1.0, 4, 1), S::Scribbled},
        {"a cross whose ends meet the next row's mark on one side", box(0.18, 0.9, 1.0, 2, 1),
         S::Marked},
        {"a large cross, its legs crossing near two corners of one side", box(0.09, 0.5, 1.0, 2, 1),
         S::Marked},
        {"a circle round the box meeting it three times on one side", box(0.06, 0.7, 0.6, 3, 1),
         S::Marked},
    };
    for (const Case& c : cases)
        EXPECT_EQ(omr::classifyBox(c.measure, page), c.state) << c.name;
}

TEST(MarkDecision, CandidateFromItsBoxes)
{
    using S = omr::BoxState;
    const omr::MarkThresholds page = omr::pageThresholds(std::vector<double>(40, 0.0));
    struct Case
    {
        const char* name;
        std::vector<S> states;
        std::vector<double> scores;
        int choice;
        omr::Doubt doubt;
    } cases[] = {
        {"one marked", {S::Empty, S::Marked, S::Empty}, {0, 0.2, 0}, 2, omr::Doubt::None},
        {"one light mark", {S::Empty, S::Marked, S::Empty}, {0, 0.03, 0.001}, 2, omr::Doubt::None},
        {"none marked", {S::Empty, S::Empty, S::Empty}, {0, 0, 0}, 0, omr::Doubt::None},
        {"two marked",
         {S::Marked, S::Empty, S::Marked},
         {0.2, 0, 0.05},
         0,
         omr::Doubt::MultipleMarks},
        {"a mark and a dot",
         {S::Marked, S::Uncertain, S::Empty},
         {0.2, 0.04, 0},
         0,
         omr::Doubt::Uncertain},
        {"a mark and a faint trace far weaker",
         {S::Marked, S::Uncertain, S::Empty},
         {0.2, 0.012, 0},
         1,
         omr::Doubt::None},
        {"a light mark and a faint trace",
         {S::Marked, S::Uncertain, S::Empty},
         {0.03, 0.012, 0},
         0,
         omr::Doubt::Uncertain},
        {"a faint trace alone",
         {S::Empty, S::Empty, S::Uncertain},
         {0, 0, 0.012},
         0,
         omr::Doubt::Uncertain},
        {"a box scribbled out alone",
         {S::Scribbled, S::Empty, S::Empty},
         {0.3, 0, 0},
         0,
         omr::Doubt::Scribbled},
        {"scribbled out and another marked",
         {S::Scribbled, S::Marked, S::Empty},
         {0.3, 0.2, 0},
         0,
         omr::Doubt::Scribbled},
    };
    for (const Case& c : cases) {
        const auto decision = omr::decideCandidate(c.states, c.scores, {1, 2, 3}, page);
        EXPECT_EQ(decision.doubt, c.doubt) << c.name;
        EXPECT_EQ(decision.choice, c.choice) << c.name;
    }
    EXPECT_STREQ(omr::doubtText(omr::Doubt::MultipleMarks), "多选");
    EXPECT_STREQ(omr::doubtText(omr::Doubt::Uncertain), "模糊");
    EXPECT_STREQ(omr::doubtText(omr::Doubt::Scribbled), "涂改");
    EXPECT_STREQ(omr::doubtText(omr::Doubt::Blank), "空白");
    EXPECT_STREQ(omr::doubtText(omr::Doubt::MissingPage), "缺页");
    EXPECT_STREQ(omr::doubtText(omr::Doubt::Duplicate), "重复");
}

// ---- Sheets from pages

omr::PageReading pageOf(int sheet, int page, int pageCount, std::vector<std::pair<int, int>> rows,
                        omr::Doubt doubt = omr::Doubt::None)
{
    omr::PageReading reading;
    reading.code = {kSheetCodeVersion, 0, sheet, page, pageCount};
    for (auto [candidate, choice] : rows) {
        omr::CandidateReading row;
        row.candidate = candidate;
        row.decision = {choice, choice < 0 ? doubt : omr::Doubt::None};
        reading.candidates.push_back(row);
    }
    return reading;
}

TEST(SheetAssembly, SheetsFromTheirPagesInAnyOrder)
{
    omr::PageReading refused;
    refused.refused = true;
    const std::vector<omr::PageReading> pages = {
        pageOf(7, 2, 2, {{2, 1}, {3, 0}}),
        refused,
        pageOf(3, 1, 2, {{0, 2}, {1, -1}}, omr::Doubt::Uncertain),
        pageOf(7, 1, 2, {{0, 1}, {1, 2}}),
        pageOf(3, 2, 2, {{2, 3}, {3, 3}}),
        pageOf(9, 1, 2, {{0, 1}, {1, 1}}), // its page 2 was never scanned
        pageOf(5, 1, 2, {{0, 1}, {1, 1}}), // sheet 5 went through the scanner twice
        pageOf(5, 2, 2, {{2, 1}, {3, 1}}),
        pageOf(5, 1, 2, {{0, 1}, {1, 1}}),
        pageOf(5, 2, 2, {{2, 1}, {3, 1}}),
        pageOf(11, 2, 2, {{2, 0}, {3, 0}}), // no mark in any row
        pageOf(11, 1, 2, {{0, 0}, {1, 0}}),
        pageOf(13, 1, 1, {{0, 1}, {1, 2}, {2, 0}, {3, 1}}), // fed twice, read otherwise in row 1
        pageOf(13, 1, 1, {{0, 1}, {1, 1}, {2, 0}, {3, 1}}),
    };
    const auto sheets = omr::assembleSheets(pages, 4);
    ASSERT_EQ(sheets.size(), 6u);
    EXPECT_EQ(sheets[0].sheet, 3);
    EXPECT_EQ(sheets[1].sheet, 5);
    EXPECT_EQ(sheets[2].sheet, 7);
    EXPECT_EQ(sheets[3].sheet, 9);

    EXPECT_TRUE(sheets[2].isSure());
    EXPECT_EQ(sheets[2].choices, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(sheets[2].pages, (std::vector<int>{3, 0}));

    ASSERT_EQ(sheets[0].doubts.size(), 1u);
    EXPECT_EQ(sheets[0].doubts[0].reason, omr::Doubt::Uncertain);
    EXPECT_EQ(sheets[0].doubts[0].candidate, 1);
    EXPECT_EQ(sheets[0].doubts[0].page, 2);
    EXPECT_FALSE(sheets[0].isIncompleteOrDuplicate());

    // A sheet fed twice whose copies read the same is one sheet, its first copy standing.
    EXPECT_TRUE(sheets[1].isSure());
    EXPECT_EQ(sheets[1].choices, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(sheets[1].pages, (std::vector<int>{6, 7}));
    EXPECT_EQ(sheets[1].repeatedPages, 2);

    // Copies that read otherwise: the rows where they differ go to a person; the rest stand.
    EXPECT_FALSE(sheets[5].isIncompleteOrDuplicate());
    ASSERT_EQ(sheets[5].doubts.size(), 1u);
    EXPECT_EQ(sheets[5].doubts[0].reason, omr::Doubt::CopiesDiffer);
    EXPECT_EQ(sheets[5].doubts[0].candidate, 1);
    EXPECT_EQ(sheets[5].doubts[0].page, 12);
    EXPECT_EQ(sheets[5].choices, (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(sheets[5].repeatedPages, 1);

    ASSERT_EQ(sheets[3].doubts.size(), 1u);
    EXPECT_EQ(sheets[3].doubts[0].reason, omr::Doubt::MissingPage);
    EXPECT_EQ(sheets[3].doubts[0].missingPage, 2);
    EXPECT_EQ(sheets[3].doubts[0].page, -1);

    // A sheet with no mark at all goes to a person, once, at its first page.
    ASSERT_EQ(sheets[4].doubts.size(), 1u);
    EXPECT_EQ(sheets[4].doubts[0].reason, omr::Doubt::Blank);
    EXPECT_EQ(sheets[4].doubts[0].candidate, -1);
    EXPECT_EQ(sheets[4].doubts[0].page, 11);
    EXPECT_FALSE(sheets[4].isIncompleteOrDuplicate());
}

// The window's review and the command line take the same doubts and the same ballots: a sheet
// with a doubtful row becomes a ballot once the row is answered, the sheets that cannot be added
// are named once for each reason, and without answers only the sheets without doubt are added.
TEST(ScanReview, AnswersMakeBallotsAndSheetsNotAddedAreNamedOnce)
{
    omr::ScanOutcome outcome;
    outcome.pages = {
        pageOf(3, 1, 2, {{0, 2}, {1, -1}}, omr::Doubt::Uncertain),
        pageOf(3, 2, 2, {{2, 3}, {3, 3}}),
        pageOf(7, 1, 2, {{0, 1}, {1, 2}}),
        pageOf(7, 2, 2, {{2, 1}, {3, 0}}),
        pageOf(9, 1, 2, {{0, 1}, {1, 1}}),
        pageOf(5, 1, 2, {{0, 1}, {1, 1}}),
        pageOf(5, 2, 2, {{2, 1}, {3, 1}}),
        pageOf(5, 1, 2, {{0, 1}, {1, 1}}),
        pageOf(5, 2, 2, {{2, 1}, {3, 1}}),
        pageOf(11, 1, 2, {{0, 0}, {1, 0}}), // no mark at all
        pageOf(11, 2, 2, {{2, 0}, {3, 0}}),
    };
    outcome.sheets = omr::assembleSheets(outcome.pages, 4);
    // Sheet 5 (fed twice, read the same) was read into the survey before.
    omr::refuseSheetsAddedBefore(outcome, {5});

    std::vector<omr::ReviewLine> answerable;
    for (const omr::ReviewLine& line : omr::reviewLines(outcome))
        if (line.answerable)
            answerable.push_back(line);
    ASSERT_EQ(answerable.size(), 2u);
    EXPECT_EQ(answerable[0].sheet, 3);
    EXPECT_EQ(answerable[0].candidate, 1);
    EXPECT_EQ(answerable[0].pageIndex, 0);
    EXPECT_EQ(answerable[1].sheet, 11);
    EXPECT_EQ(answerable[1].candidate, -1);
    EXPECT_EQ(answerable[1].reason, omr::Doubt::Blank);
    EXPECT_EQ(answerable[1].pageIndex, 9);

    const std::vector<omr::SheetNotAdded> notAdded = omr::sheetsNotAdded(outcome);
    ASSERT_EQ(notAdded.size(), 2u);
    EXPECT_EQ(notAdded[0].sheet, 5);
    EXPECT_EQ(notAdded[0].reason, omr::Doubt::AddedBefore);
    EXPECT_EQ(notAdded[1].sheet, 9);
    EXPECT_EQ(notAdded[1].reason, omr::Doubt::MissingPage);
    EXPECT_EQ(notAdded[1].missingPage, 2);

    using Ballots = std::vector<std::vector<int>>;
    EXPECT_EQ(omr::sureBallots(outcome), (Ballots{{1, 2, 1, 0}}));
    const omr::ReviewAnswer answer{answerable[0].sheetIndex, 1, 4};
    EXPECT_EQ(omr::ballotsToAdd(outcome, {answer}), (Ballots{{2, 4, 3, 3}, {1, 2, 1, 0}}));
    // The blank sheet is added, as a ballot with no mark, only when a person says so.
    const int blank = answerable[1].sheetIndex;
    EXPECT_EQ(omr::ballotsToAdd(outcome, {answer, {blank, -1, 0}}),
              (Ballots{{2, 4, 3, 3}, {1, 2, 1, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(omr::ballotsToAdd(outcome, {answer, {blank, -1, omr::kLeaveSheetOut}}),
              (Ballots{{2, 4, 3, 3}, {1, 2, 1, 0}}));
    // The sheets those ballots come from, in the same order (indices: 3, 5, 7, 9, 11).
    EXPECT_EQ(omr::sheetsToAdd(outcome, {answer, {blank, -1, 0}}), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(omr::sheetsToAdd(outcome, {}), (std::vector<int>{2}));
}

// ---- Whole pages from the sheet printer

class ReadPage : public testing::Test
{
protected:
    static void SetUpTestSuite() { survey_ = std::make_unique<Survey>(6, 4); }
    static void TearDownTestSuite() { survey_.reset(); }
    static std::unique_ptr<Survey> survey_;
};
std::unique_ptr<Survey> ReadPage::survey_;

TEST_F(ReadPage, EveryKindOfMarkAtEveryResolution)
{
    // The first case, clear marks; the second a light tick, then marks that must go to a person.
    struct Case
    {
        std::vector<Mark> marks;
        std::vector<int> expected;
    } cases[] = {
        {kBallot, kBallotChoices},
        {{{0, 1, MarkKind::LightTick},
          {1, 2, MarkKind::Partial},
          {2, 3, MarkKind::Dot},
          {3, 4, MarkKind::Fill},
          {4, 1, MarkKind::Tick},
          {4, 3, MarkKind::Cross}},
         {1, -1, -1, 4, -1, 0}},
    };
    for (double dpi : {150.0, 200.0, 300.0}) {
        for (const Case& c : cases) {
            const omr::PageReading reading = survey_->read(survey_->scan(12, 0, c.marks, {}, dpi));
            ASSERT_FALSE(reading.refused) << reading.reason << " at " << dpi;
            EXPECT_EQ(reading.code.sheet, 12);
            EXPECT_EQ(choices(reading), c.expected) << "at " << dpi << " dpi";
        }
    }
    const omr::PageReading doubts = survey_->read(survey_->scan(3, 0, cases[1].marks));
    EXPECT_EQ(doubts.candidates[1].decision.doubt, omr::Doubt::Uncertain);
    EXPECT_EQ(doubts.candidates[4].decision.doubt, omr::Doubt::MultipleMarks);
    // The row picture a person decides on: the row, straightened, at 6 pixels a millimetre.
    const omr::GreyImage& row = doubts.candidates[1].row;
    EXPECT_GT(row.width, 100 * 6);
    EXPECT_GT(row.height, 5 * 6);
    EXPECT_EQ(row.pixels.size(), static_cast<size_t>(row.width * row.height));
    EXPECT_TRUE(doubts.candidates[3].row.empty()); // a sure row keeps no picture
}

TEST_F(ReadPage, EveryDistortionAScannerMakes)
{
    const auto with = [](auto change) {
        Distortion d;
        change(d);
        return d;
    };
    struct Case
    {
        const char* name;
        Distortion distortion;
        double dpi;
    } cases[] = {
        {"turned 5 degrees", with([](Distortion& d) { d.rotationDegrees = 5; }), 200},
        {"turned -5 degrees", with([](Distortion& d) { d.rotationDegrees = -5; }), 150},
        {"upside down", with([](Distortion& d) { d.upsideDown = true; }), 200},
        {"upside down and turned", with([](Distortion& d) {
             d.upsideDown = true;
             d.rotationDegrees = -3;
         }),
         300},
        {"shifted", with([](Distortion& d) {
             d.shiftXMm = 6;
             d.shiftYMm = -5;
         }),
         200},
        {"scaled down", with([](Distortion& d) { d.scale = 0.96; }), 200},
        {"scaled up", with([](Distortion& d) { d.scale = 1.03; }), 150},
        {"out of square", with([](Distortion& d) { d.perspective = 0.012; }), 200},
        {"noisy", with([](Distortion& d) { d.noise = 14; }), 150},
        {"blurred", with([](Distortion& d) { d.blur = 1.5; }), 200},
        {"JPEG", with([](Distortion& d) { d.jpegQuality = 40; }), 150},
        {"grey cast", with([](Distortion& d) { d.paper = 170; }), 200},
        {"fold shadow", with([](Distortion& d) { d.foldShadow = 0.45; }), 200},
        {"colour", with([](Distortion& d) { d.colour = true; }), 200},
        {"everything at once", with([](Distortion& d) {
             d.rotationDegrees = 4;
             d.shiftXMm = -3;
             d.scale = 1.02;
             d.perspective = -0.008;
             d.noise = 10;
             d.blur = 1;
             d.jpegQuality = 60;
             d.paper = 215;
             d.foldShadow = 0.3;
         }),
         150},
    };
    for (const Case& c : cases) {
        const omr::PageReading reading =
            survey_->read(survey_->scan(40, 0, kBallot, c.distortion, c.dpi, 7));
        ASSERT_FALSE(reading.refused) << c.name << ": " << reading.reason;
        EXPECT_EQ(reading.upsideDown, c.distortion.upsideDown) << c.name;
        EXPECT_EQ(reading.code.sheet, 40) << c.name;
        EXPECT_EQ(choices(reading), kBallotChoices) << c.name;
    }
}

// Sheets printed with an earlier layout keep reading, each against its own layout; and a page
// skewed by 4 degrees and shifted by 5 mm in an A4 scan area, which cuts a corner square off,
// reads from the three squares left.
TEST_F(ReadPage, EveryLayoutVersionAndACornerOffTheScan)
{
    std::mt19937 random(11);
    for (int version = kOldestSheetCodeVersion; version <= kSheetCodeVersion; ++version) {
        // The current version prints the codes of a print run; the earlier ones numbers.
        const PrintRun run{"K7Q2M3XP", {"K7Q2"}, {*codedSheetNumber("K7Q2")}};
        BallotSheetPainter printer =
            version == kSheetCodeVersion
                ? BallotSheetPainter(survey_->candidates, survey_->options, "测评表", run)
                : BallotSheetPainter(survey_->candidates, survey_->options, "测评表", version);
        const auto* pages = survey_->sheets.pagesOf(version);
        ASSERT_NE(pages, nullptr) << version;
        cv::Mat paper =
            scangen::renderSheetPage(printer, version == kSheetCodeVersion ? 1 : 5, 0, 200);
        scangen::drawMarks(paper, pages->front(), 200, kBallot, random);
        Distortion d;
        d.rotationDegrees = 2;
        const omr::PageReading reading = survey_->read(scangen::distort(paper, d, 200, random));
        ASSERT_FALSE(reading.refused) << version << ": " << reading.reason;
        EXPECT_EQ(reading.code.version, version);
        EXPECT_EQ(reading.code.sheet, version == kSheetCodeVersion ? run.sheets[0] : 5);
        EXPECT_EQ(choices(reading), kBallotChoices) << version;
    }

    for (const auto& [rotation, shiftX, shiftY] :
         {std::tuple{4.0, 5.0, 5.0}, {-4.0, -5.0, 5.0}, {4.0, 5.0, -5.0}, {-4.0, 5.0, -5.0}}) {
        Distortion d;
        d.rotationDegrees = rotation;
        d.shiftXMm = shiftX;
        d.shiftYMm = shiftY;
        const cv::Mat scan = survey_->scan(6, 0, kBallot, d, 200, 3);
        // The scanner's area is the sheet's own A4, where the page lay before it was skewed.
        const int border = static_cast<int>(scangen::kScanBorderMm * 200 / 25.4);
        const cv::Mat a4 =
            scan(cv::Rect(border, border, scan.cols - 2 * border, scan.rows - 2 * border)).clone();
        const auto squares =
            omr::findRegistrationSquares(omr::toGrey8(a4), survey_->sheets.pages.front());
        ASSERT_TRUE(squares.has_value());
        EXPECT_EQ(std::count(squares->found.begin(), squares->found.end(), true), 3);
        const omr::PageReading reading = survey_->read(a4);
        ASSERT_FALSE(reading.refused)
            << rotation << " " << shiftX << " " << shiftY << ": " << reading.reason;
        EXPECT_EQ(choices(reading), kBallotChoices) << rotation << " " << shiftX << " " << shiftY;
    }
}

TEST_F(ReadPage, BlankSheetsAndPagesThatAreNoBallotOfThisSurvey)
{
    // A sheet nobody marked is a ballot with no marks, not a doubt.
    const omr::PageReading blank = survey_->read(survey_->scan(2, 0, {}));
    ASSERT_FALSE(blank.refused);
    EXPECT_EQ(choices(blank), std::vector<int>(6, 0));

    // Another survey's sheet, even one with the same layout, is refused and named.
    Survey other(6, 4, "别的候选人");
    const omr::PageReading foreign = survey_->read(other.scan(2, 0, kBallot));
    EXPECT_TRUE(foreign.refused);
    EXPECT_EQ(foreign.reason, omr::kNotThisSurvey);
    EXPECT_EQ(foreign.source.file, "scan.png");

    // An empty sheet of paper, and a page with no code.
    const cv::Mat white(2339, 1654, CV_8UC1, cv::Scalar(250));
    EXPECT_EQ(survey_->read(white).reason, omr::kNoSquares);
    cv::Mat noCode = survey_->scan(2, 0, kBallot);
    for (const auto& code : survey_->sheets.pages[0].qrCodes) {
        const double k = 200 / 25.4;
        const double border = scangen::kScanBorderMm * k;
        cv::rectangle(noCode,
                      cv::Rect(static_cast<int>(code.x * k + border) - 2,
                               static_cast<int>(code.y * k + border) - 2,
                               static_cast<int>(code.width * k) + 4,
                               static_cast<int>(code.height * k) + 4),
                      cv::Scalar(255), cv::FILLED);
    }
    EXPECT_EQ(survey_->read(noCode).reason, omr::kNoCode);
}

// ---- Files, sheets over several pages, and reading on every core

void writePdf(const QString& fileName, const std::vector<cv::Mat>& scans, double dpi)
{
    QPdfWriter pdf(fileName);
    pdf.setResolution(static_cast<int>(dpi));
    const QSizeF size(scans.front().cols / dpi * 25.4, scans.front().rows / dpi * 25.4);
    pdf.setPageSize(QPageSize(size, QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    for (size_t i = 0; i < scans.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        const cv::Mat& s = scans[i];
        const QImage image(s.data, s.cols, s.rows, static_cast<int>(s.step),
                           QImage::Format_Grayscale8);
        painter.drawImage(QRectF(0, 0, s.cols, s.rows), image);
    }
}

TEST(ReadScans, FilesOfEveryKindMakeSheetsWithTheirDoubts)
{
    // Enough candidates for a sheet of two pages.
    Survey survey(60, 3);
    ASSERT_EQ(survey.sheets.pages.size(), 2u);
    const std::vector<Mark> marks = {
        {0, 1, MarkKind::Tick}, {59, 3, MarkKind::Cross}, {30, 2, MarkKind::Dot}};
    QTemporaryDir dir;
    const std::string at = dir.path().toStdString() + "/";
    const auto page = [&](int sheet, int p, double dpi = 150) {
        return survey.scan(sheet, p, marks, {}, dpi, sheet * 10 + p);
    };
    // Sheet 1 as two PNGs, sheet 2 as a multi-page TIFF, sheet 3 as JPEGs (its second page
    // upside down), sheet 4 as a PDF, sheet 5 only its first page, sheet 6 twice.
    cv::imwrite(at + "a1.png", page(1, 0));
    cv::imwrite(at + "a2.png", page(1, 1));
    cv::imwritemulti(at + "b.tiff", std::vector<cv::Mat>{page(2, 0), page(2, 1)});
    cv::imwrite(at + "c1.jpg", page(3, 0));
    Distortion turned;
    turned.upsideDown = true;
    cv::imwrite(at + "c2.jpeg", survey.scan(3, 1, marks, turned, 150));
    writePdf(dir.path() + "/d.pdf", {page(4, 0, 200), page(4, 1, 200)}, 200);
    cv::imwrite(at + "e1.png", page(5, 0));
    cv::imwrite(at + "f1.png", page(6, 0));
    cv::imwrite(at + "f2.png", page(6, 1));
    cv::imwrite(at + "f1-again.png", page(6, 0));
    std::ofstream(at + "notes.txt") << "not a scan: left out of a folder";
    std::ofstream(at + "broken.png") << "not an image";

    const omr::PageList list = omr::listPages({dir.path().toStdString(), at + "missing.png"});
    ASSERT_EQ(list.pages.size(), 13u);
    ASSERT_EQ(list.failures.size(), 1u);
    EXPECT_EQ(list.failures[0].file, at + "missing.png");

    std::atomic<bool> cancel{false};
    int calls = 0;
    omr::ScanProgress last;
    const omr::ScanOutcome outcome =
        omr::readScans(list.pages, survey.sheets, cancel, [&](const omr::ScanProgress& p) {
            ++calls;
            last = p;
        });
    EXPECT_EQ(calls, 13);
    EXPECT_EQ(last.pagesRead, 13);
    EXPECT_EQ(last.sheets, 6);
    // Pages in flight are one a thread, and the threads are bounded whatever the core count.
    EXPECT_GE(outcome.peakPagesInFlight, 1);
    EXPECT_LE(outcome.peakPagesInFlight, omr::kMostScanThreads);
    EXPECT_LE(omr::readScans(list.pages, survey.sheets, cancel, {}, 64).peakPagesInFlight,
              omr::kMostScanThreads);
    EXPECT_EQ(omr::readScans(list.pages, survey.sheets, cancel, {}, 1).peakPagesInFlight, 1);

    int refused = 0;
    for (const auto& reading : outcome.pages) {
        if (reading.refused) {
            ++refused;
            EXPECT_EQ(reading.source.file, at + "broken.png");
            EXPECT_EQ(reading.reason, "无法读取图像文件");
        }
    }
    EXPECT_EQ(refused, 1);
    ASSERT_EQ(outcome.sheets.size(), 6u);
    for (int s = 0; s < 4; ++s) {
        const omr::SheetReading& sheet = outcome.sheets[s];
        EXPECT_EQ(sheet.sheet, s + 1);
        // The dot on row 31 is the one doubt of each complete sheet.
        ASSERT_EQ(sheet.doubts.size(), 1u) << "sheet " << s + 1;
        EXPECT_EQ(sheet.doubts[0].candidate, 30);
        EXPECT_EQ(sheet.doubts[0].reason, omr::Doubt::Uncertain);
        EXPECT_EQ(sheet.choices[0], 1);
        EXPECT_EQ(sheet.choices[59], 3);
    }
    EXPECT_EQ(outcome.pages[outcome.sheets[3].pages[1]].source.file, at + "d.pdf");
    EXPECT_EQ(outcome.pages[outcome.sheets[3].pages[1]].source.index, 1);
    EXPECT_TRUE(outcome.sheets[4].isIncompleteOrDuplicate());
    EXPECT_TRUE(std::any_of(outcome.sheets[4].doubts.begin(), outcome.sheets[4].doubts.end(),
                            [](const omr::SheetDoubt& d) {
                                return d.reason == omr::Doubt::MissingPage && d.missingPage == 2;
                            }));
    // Sheet 6, scanned twice alike, is one sheet.
    EXPECT_FALSE(outcome.sheets[5].isIncompleteOrDuplicate());
    EXPECT_EQ(outcome.sheets[5].repeatedPages, 1);

    // Cancelled after the first page: the reading stops, and says so.
    std::atomic<bool> stop{false};
    const omr::ScanOutcome cancelled = omr::readScans(
        list.pages, survey.sheets, stop, [&](const omr::ScanProgress&) { stop = true; }, 1);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.sheets.empty());
}

// What scanners and other programs write besides 8-bit grey: each file reads back as the page it
// shows.
TEST_F(ReadPage, ImageFilesOfEveryPixelKindAndOrientation)
{
    const cv::Mat page = survey_->scan(1, 0, kBallot);
    ASSERT_EQ(page.type(), CV_8UC1);
    const QImage grey(page.data, page.cols, page.rows, static_cast<int>(page.step),
                      QImage::Format_Grayscale8);
    QTemporaryDir dir;
    const std::string at = dir.path().toStdString() + "/";

    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    cv::imwrite(at + "colour.png", colour);
    cv::Mat wide;
    page.convertTo(wide, CV_16U, 257);
    cv::imwrite(at + "grey16.png", wide);
    cv::Mat wideColour;
    cv::cvtColor(wide, wideColour, cv::COLOR_GRAY2BGR);
    cv::imwrite(at + "colour16.tiff", wideColour);
    // Ink on a transparent sheet: black everywhere, the page only in the alpha channel.
    std::vector<cv::Mat> planes(3, cv::Mat::zeros(page.size(), CV_8UC1));
    planes.push_back(255 - page);
    cv::Mat inkOnly;
    cv::merge(planes, inkOnly);
    cv::imwrite(at + "alpha.png", inkOnly);
    // One bit a pixel, as office scanners make for text.
    const QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    ASSERT_TRUE(QImageWriter(dir.filePath("mono.tif")).write(mono));
    ASSERT_TRUE(mono.save(dir.filePath("mono.png")));
    // Stored sideways, with the orientation that shows it upright.
    QImageWriter sideways(dir.filePath("sideways.tif"));
    sideways.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(sideways.write(grey.transformed(QTransform().rotate(-90))));

    const struct
    {
        const char* file;
        bool sameGrey; // the very pixels of the page
    } cases[] = {{"colour.png", true},  {"grey16.png", true}, {"colour16.tiff", true},
                 {"alpha.png", true},   {"mono.tif", false},  {"mono.png", false},
                 {"sideways.tif", true}};
    omr::PageLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        cv::Mat read;
        ASSERT_NO_THROW(read = loader.load({at + c.file, 0}));
        ASSERT_EQ(read.type(), CV_8UC1);
        ASSERT_EQ(read.size(), page.size());
        if (c.sameGrey)
            EXPECT_EQ(cv::norm(read, page, cv::NORM_INF), 0);
        const omr::PageReading reading = omr::readPage(read, {c.file, 0}, survey_->sheets);
        ASSERT_FALSE(reading.refused) << reading.reason;
        EXPECT_EQ(choices(reading), kBallotChoices);
    }

    // A page a file does not have is refused with its reason.
    try {
        loader.load({at + "mono.tif", 1});
        ADD_FAILURE() << "a second page read from a file of one";
    } catch (const omr::PageError& e) {
        EXPECT_STREQ(e.what(), "文件中没有这一页");
    }
}

// ---- The command line

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sheets with random codes: read in the order of their codes (not of scanning or printing),
// kept in the survey's ledger with their scan, and "重复" in any later run of the program; a
// sheet printed for another survey of the same names is not this survey's.
TEST(ScanCommand, CodedSheetsAreKeptAndRepeatedAcrossRuns)
{
    Survey survey(6, 4);
    QTemporaryDir dir;
    const std::string at = dir.path().toStdString() + "/";
    const auto printRun = [&](const std::string& path, std::size_t count) {
        SurveySession session;
        session.newSurvey(survey.candidates, survey.options);
        session.setPasswords("", "m");
        session.save(path);
        return startPrintRun(session, count);
    };
    const PrintRun run = printRun(at + "survey.svy", 3);
    const PrintRun foreign = printRun(at + "other.svy", 1);
    ASSERT_NE(run.identity, foreign.identity);
    // Sheet k of a run marked in its first row's option k.
    const auto scan = [&](const PrintRun& r, int k) {
        BallotSheetPainter painter(survey.candidates, survey.options, "测评表", r);
        std::mt19937 random(static_cast<unsigned>(k));
        cv::Mat paper = scangen::renderSheetPage(painter, k, 0, 200);
        scangen::drawMarks(paper, survey.sheets.pages[0], 200, {{0, k, MarkKind::Tick}}, random);
        return scangen::distort(paper, {}, 200, random);
    };
    std::filesystem::create_directory(at + "stack");
    for (int k = 1; k <= 3; ++k)
        cv::imwrite(at + "stack/s" + std::to_string(k) + ".png", scan(run, k));
    cv::imwrite(at + "stack/other.png", scan(foreign, 1));

    const auto cli = [&](std::vector<std::string> args) { return runProgram(TALLYVOX_CLI, args); };
    const ProgramResult first =
        cli({"scan", at + "survey.svy", at + "stack", "--out", at + "one.svy", "--password", "m",
             "--clerk", "张三"});
    EXPECT_EQ(first.code, 7) << first.err;
    EXPECT_TRUE(first.out.ends_with("读取 4 页，选票 3 张，添加 3 张，待核 0 张，拒绝 1 页\n"))
        << first.out;
    EXPECT_NE(first.err.find("other.png”第 1 页：不是本调查的选票"), std::string::npos)
        << first.err;

    // In the order of the codes; the ledger names each ballot's code, scan file, page and hash.
    std::vector<std::pair<std::string, int>> byCode;
    for (int k = 1; k <= 3; ++k)
        byCode.emplace_back(run.codes[static_cast<std::size_t>(k - 1)], k);
    std::sort(byCode.begin(), byCode.end());
    SurveyDocument one;
    loadSurveyFile(at + "one.svy", {"", "m"}, one);
    ASSERT_EQ(one.ballots.size(), 3u);
    const SurveyCompanion kept =
        readCompanion(at + "one.svy", "m", surveyFingerprint(survey.candidates, survey.options));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [code, k] = byCode[i];
        EXPECT_EQ(one.ballots[i], std::to_string(i + 1) + "-" + std::to_string(k) + "-0-0-0-0-0");
        const std::string file = at + "stack/s" + std::to_string(k) + ".png";
        EXPECT_EQ(kept.entries.at("ballot." + std::to_string(i + 1) + ".sheet"),
                  code + " 1 " + toHex(sha256OfFile(file)) + " " + file);
    }
    EXPECT_EQ(kept.entries.at("survey.identity"), run.identity);
    // Each ballot's trail says who read it from which scan.
    const ProgramResult trail = cli({"trail", at + "one.svy", "--ballot", "1", "--password", "m"});
    EXPECT_EQ(trail.code, 0) << trail.err;
    const std::string readFrom = "张三  扫描读入：编号 " + byCode[0].first + "，s" +
                                 std::to_string(byCode[0].second) + ".png 第 1 页";
    EXPECT_NE(trail.out.find(readFrom), std::string::npos) << trail.out;

    // A later run (another process) of the survey that holds them: every sheet is repeated.
    const ProgramResult second = cli(
        {"scan", at + "one.svy", at + "stack/s2.png", "--out", at + "two.svy", "--password", "m"});
    EXPECT_EQ(second.code, 7) << second.err;
    EXPECT_TRUE(second.out.ends_with("读取 1 页，选票 1 张，添加 0 张，待核 1 张，拒绝 0 页\n"))
        << second.out;
    EXPECT_NE(second.err.find("选票 " + run.codes[1] + "：重复"), std::string::npos) << second.err;
    SurveyDocument two;
    loadSurveyFile(at + "two.svy", {"", "m"}, two);
    EXPECT_EQ(two.ballots, one.ballots);

    // Without the companion the sheets are told by their names alone, and that is said.
    std::filesystem::remove(at + "survey.svy.tvc");
    const ProgramResult bare = cli({"scan", at + "survey.svy", at + "stack/other.png", "--out",
                                    at + "bare.svy", "--password", "m"});
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_NE(bare.err.find("只按候选人和投票项目的名称认出本调查的选票"), std::string::npos)
        << bare.err;
}

TEST(ScanCommand, AppendsSureSheetsInOrderAndListsEveryDoubt)
{
    Survey survey(6, 4);
    QTemporaryDir dir;
    const std::string at = dir.path().toStdString() + "/";
    SurveyDocument doc;
    doc.candidates = survey.candidates;
    doc.options = survey.options;
    resetDocument(doc);
    doc.modifyPassword = "m";
    doc.ballots = {"1-1-1-1-1-1-1"};
    doc.fileName = at + "survey.svy";
    saveSurveyFile(doc);

    cv::imwrite(at + "s3.png", survey.scan(3, 0, kBallot));
    cv::imwrite(at + "s1.png", survey.scan(1, 0, {{0, 4, MarkKind::Fill}}));
    cv::imwrite(at + "s2.png", survey.scan(2, 0, {{1, 2, MarkKind::Dot}}));
    cv::imwrite(at + "s4.png", survey.scan(4, 0, kBallot));
    cv::imwrite(at + "s4-again.png", survey.scan(4, 0, kBallot));
    cv::imwrite(at + "s5.png", survey.scan(5, 0, {})); // no mark at all
    Survey other(6, 4, "别的候选人");
    cv::imwrite(at + "other.png", other.scan(1, 0, kBallot));

    const auto run = [&](std::vector<std::string> args) { return runProgram(TALLYVOX_CLI, args); };
    const ProgramResult all = run({"scan", at + "survey.svy", at, "--out", at + "out.svy",
                                   "--password", "m", "--review-csv", at + "review.csv"});
    EXPECT_EQ(all.code, 7) << all.err;
    EXPECT_TRUE(all.out.ends_with("读取 7 页，选票 5 张，添加 3 张，待核 2 张，拒绝 1 页\n"))
        << all.out;
    // Sheet 4 went through the scanner twice and read the same: added once, and said.
    EXPECT_NE(all.err.find("选票 4：扫描了不止一次，各份读得相同，只添加一次"), std::string::npos)
        << all.err;
    EXPECT_NE(all.err.find("other.png”第 1 页：不是本调查的选票"), std::string::npos) << all.err;

    const std::string csv = readFile(at + "review.csv");
    const std::string name2 = gb18030ToUtf8(survey.candidates[1]);
    EXPECT_EQ(csv, "\xEF\xBB\xBF文件,页,选票,候选人,原因\r\n" + at + "s2.png,1,2," + name2 +
                       ",模糊\r\n" + at + "s5.png,1,5,,空白\r\n");
    EXPECT_NE(all.err.find("选票 2，候选人“" + name2 + "”：模糊"), std::string::npos);
    EXPECT_NE(all.err.find("s5.png”第 1 页，选票 5：空白（没有任何标记）"), std::string::npos);

    // The sheets read without doubt follow the ballots there were, by sheet number.
    SurveyDocument written;
    loadSurveyFile(at + "out.svy", *readFilePasswords(at + "out.svy"), written);
    ASSERT_EQ(written.ballots.size(), 4u);
    EXPECT_EQ(written.ballots[0], "1-1-1-1-1-1-1");
    EXPECT_EQ(written.ballots[1], "2-4-0-0-0-0-0");
    EXPECT_EQ(written.ballots[2], "3-2-4-1-3-0-1");
    EXPECT_EQ(written.ballots[3], "4-2-4-1-3-0-1");

    // Every sheet added: exit 0. Without modify rights, or onto an existing file without
    // --force, nothing is written.
    const ProgramResult sure = run({"scan", at + "survey.svy", at + "s1.png", at + "s3.png",
                                    "--out", at + "sure.svy", "--password", "m"});
    EXPECT_EQ(sure.code, 0) << sure.err;
    EXPECT_TRUE(sure.out.ends_with("读取 2 页，选票 2 张，添加 2 张，待核 0 张，拒绝 0 页\n"));
    const ProgramResult readOnly =
        run({"scan", at + "survey.svy", at + "s1.png", "--out", at + "ro.svy"});
    EXPECT_EQ(readOnly.code, 1);
    EXPECT_FALSE(std::filesystem::exists(at + "ro.svy"));
    const ProgramResult exists = run(
        {"scan", at + "survey.svy", at + "s1.png", "--out", at + "sure.svy", "--password", "m"});
    EXPECT_EQ(exists.code, 1);
    const ProgramResult noOut = run({"scan", at + "survey.svy", at + "s1.png"});
    EXPECT_EQ(noOut.code, 1);

    // A survey whose sheets could not be printed has none to read: refused, nothing written.
    SurveyDocument endless = doc;
    endless.candidates[0].clear();
    for (int i = 0; i < 5000; ++i)
        endless.candidates[0] += utf8ToGb18030("长");
    endless.modifyPassword.clear();
    endless.fileName = at + "endless.svy";
    saveSurveyFile(endless);
    const ProgramResult tooLong =
        run({"scan", at + "endless.svy", at + "s1.png", "--out", at + "endless-out.svy"});
    EXPECT_EQ(tooLong.code, 1) << tooLong.err;
    EXPECT_NE(tooLong.err.find("太长，一页选票放不下"), std::string::npos) << tooLong.err;
    EXPECT_FALSE(std::filesystem::exists(at + "endless-out.svy"));
}

} // namespace

int main(int argc, char** argv)
{
    // Sheets are drawn with the program's fonts; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
