/*
 * Tests merging surveys: comparing two documents' candidate and option names and the message for
 * the first difference, appending the ballots of several inputs all or nothing, and the helpers
 * that tell one file under several names and a run of ballots already present. Documents come from
 * survey() or example(), which set only names, ballots and canModify. The randomized test lays
 * each document out as a tally table with tally() and checks that the merged document's counts
 * equal the sum of the inputs' counts.
 */
#include "SurveyMerge.h"

#include "Counting.h"
#include "Gb.h"
#include "SurveyDocument.h"
#include "TallyTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Names = std::vector<std::string>;

// Every document built here is modifiable and keeps its other fields at their defaults; the merge
// tests rely on modified and tallyStale starting false.
SurveyDocument survey(Names candidates, Names options, Names ballots = {})
{
    SurveyDocument doc;
    doc.candidates = std::move(candidates);
    doc.options = std::move(options);
    doc.ballots = std::move(ballots);
    doc.canModify = true;
    return doc;
}

// The reference document that every mismatch case is compared against, names converted with gb()
// in this order.
SurveyDocument example(Names ballots = {})
{
    return survey({gb("张三"), gb("李四"), gb("王五")}, {gb("优秀"), gb("称职"), gb("不称职")},
                  std::move(ballots));
}

// One comparison case: the other document's names as UTF-8 literals, converted with gb() by the
// test, and the expected message in UTF-8, or nullptr when no difference is expected.
struct MismatchCase
{
    // Lets gtest print a case by its name instead of its raw fields.
    friend void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Names theirCandidates;
    Names theirOptions;
    const char* message; // UTF-8; nullptr: the names agree
};

class NameMismatchTest : public testing::TestWithParam<MismatchCase>
{
};

TEST_P(NameMismatchTest, NamesTheFirstDifferenceCandidatesFirst)
{
    const MismatchCase& c = GetParam();
    SurveyDocument theirs;
    for (const std::string& name : c.theirCandidates)
        theirs.candidates.push_back(gb(name.c_str()));
    for (const std::string& name : c.theirOptions)
        theirs.options.push_back(gb(name.c_str()));
    // example() is our document and theirs the second argument, so the message speaks of their
    // entry at that position against ours.
    const auto mismatch = findNameMismatch(example(), theirs);
    if (!c.message) {
        EXPECT_FALSE(mismatch);
        return;
    }
    ASSERT_TRUE(mismatch);
    // The message is built from GB names and converted back to UTF-8 so it can be compared with
    // the literal in the case.
    EXPECT_EQ(gb18030ToUtf8(nameMismatchMessage(*mismatch, gb("B.svy"), gb("本文档"))), c.message);
}

// Differences are found by position, candidates before options: a swap is reported at the first
// swapped place, and a shorter option list is not mentioned while a candidate already differs; a
// trailing space is a difference.
INSTANTIATE_TEST_SUITE_P(
    , NameMismatchTest,
    testing::Values(
        MismatchCase{"Same", {"张三", "李四", "王五"}, {"优秀", "称职", "不称职"}, nullptr},
        MismatchCase{"CandidateRenamed",
                     {"张三", "李四", "赵六"},
                     {"优秀", "称职", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：第 3 个候选人是“赵六”，"
                     "本文档中是“王五”。"},
        MismatchCase{"CandidatesSwapped",
                     {"李四", "张三", "王五"},
                     {"优秀", "称职", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：第 1 个候选人是“李四”，"
                     "本文档中是“张三”。"},
        MismatchCase{"CandidateMissing",
                     {"张三", "李四"},
                     {"优秀", "称职", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：没有第 3 个候选人“王五”。"},
        MismatchCase{"CandidateExtra",
                     {"张三", "李四", "王五", "赵六"},
                     {"优秀", "称职", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：多出第 4 个候选人“赵六”。"},
        MismatchCase{"OptionRenamed",
                     {"张三", "李四", "王五"},
                     {"优秀", "合格", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：第 2 个投票项目是“合格”，"
                     "本文档中是“称职”。"},
        MismatchCase{"CandidatesComeBeforeOptions",
                     {"张三", "李四", "赵六"},
                     {"优秀"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：第 3 个候选人是“赵六”，"
                     "本文档中是“王五”。"},
        MismatchCase{"NamesAreComparedByteForByte",
                     {"张三 ", "李四", "王五"},
                     {"优秀", "称职", "不称职"},
                     "文件“B.svy”的候选人和投票项目与本文档不同：第 1 个候选人是“张三 ”，"
                     "本文档中是“张三”。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs go in the order passed: second, then empty, then first, so 1-0-0-1 and 2-2-2-2 come
// before 1-3-3-3. An input with no ballots adds nothing, and the inputs themselves are left as
// they were.
TEST(MergeSurveysTest, AppendsEveryInputInTheOrderGiven)
{
    SurveyDocument doc = example({"1-1-0-0", "2-0-2-0"});
    const SurveyDocument first = example({"1-3-3-3"});
    const SurveyDocument second = example({"1-0-0-1", "2-2-2-2"});
    const SurveyDocument empty = example();
    ASSERT_FALSE(mergeSurveys(doc, {&second, &empty, &first}));
    EXPECT_EQ(doc.ballots, (Names{"1-1-0-0", "2-0-2-0", "1-0-0-1", "2-2-2-2", "1-3-3-3"}))
        << "records keep their numbers until the document is saved";
    EXPECT_TRUE(doc.modified);
    EXPECT_TRUE(doc.tallyStale);
    EXPECT_EQ(first.ballots, Names{"1-3-3-3"});
}

// bad differs in the third option, so the refusal names input 1 (its position in the list, from
// zero), the option list and index 2; good, before it, is not appended, and doc's flags stay
// false.
TEST(MergeSurveysTest, RefusesEverythingWhenAnyInputDiffers)
{
    SurveyDocument doc = example({"1-1-0-0"});
    const SurveyDocument good = example({"1-3-3-3"});
    SurveyDocument bad = example({"1-2-2-2"});
    bad.options[2] = gb("差");
    const auto refusal = mergeSurveys(doc, {&good, &bad, &good});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->input, 1u);
    EXPECT_EQ(refusal->mismatch.list, NameMismatch::List::Options);
    EXPECT_EQ(refusal->mismatch.index, 2u);
    EXPECT_EQ(doc.ballots, Names{"1-1-0-0"}) << "the good input before it is not taken either";
    EXPECT_FALSE(doc.modified);
    EXPECT_FALSE(doc.tallyStale);
}

// Six, not eight: each pass appends the two ballots doc had when the merge began, not the list it
// is growing.
TEST(MergeSurveysTest, DocumentMergedWithItselfDoublesItsBallots)
{
    SurveyDocument doc = example({"1-1-0-0", "2-0-2-0"});
    ASSERT_FALSE(mergeSurveys(doc, {&doc, &doc}));
    EXPECT_EQ(doc.ballots.size(), 6u);
    EXPECT_EQ(doc.ballots[5], "2-0-2-0");
}

// An empty list is no refusal and no change: modified stays false, unlike a merge of one empty
// input.
TEST(MergeSurveysTest, NoInputsChangeNothing)
{
    SurveyDocument doc = example({"1-1-0-0"});
    ASSERT_FALSE(mergeSurveys(doc, {}));
    EXPECT_EQ(doc.ballots, Names{"1-1-0-0"});
    EXPECT_FALSE(doc.modified);
}

// The counts of a survey's table as numbers, heading cells left out.
std::vector<long> tally(const SurveyDocument& doc)
{
    TallyTable table;
    layOutTallyTable(table, doc.candidates, doc.options, 65, 35);
    countBallots(doc, table);
    std::vector<long> counts;
    // Row 0 and column 0 hold headings, so counting starts at 1; an empty cell counts as 0, any
    // other is parsed with stol.
    for (int r = 1; r < table.rowCount(); ++r)
        for (int c = 1; c < table.colCount(); ++c)
            counts.push_back(table.cell(c, r).empty() ? 0 : std::stol(table.cell(c, r)));
    return counts;
}

// Random ballots, with the records counting skips among them: choices outside the options and
// records with the wrong number of fields.
Names randomBallots(std::mt19937& random, int candidates, int options)
{
    // Between 0 and 12 ballots, so inputs with no ballots occur too.
    Names ballots(std::uniform_int_distribution<int>(0, 12)(random));
    // Choices run up to options + 2, so up to two values past the last option appear.
    std::uniform_int_distribution<int> choice(1, options + 2);
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::size_t b = 0; b < ballots.size(); ++b) {
        std::string record = std::to_string(b + 1);
        // About one record in twenty gets one field more than there are candidates.
        const int fields = percent(random) < 5 ? candidates + 1 : candidates;
        for (int c = 0; c < fields; ++c)
            record += "-" + std::to_string(percent(random) < 30 ? 0 : choice(random));
        ballots[b] = record;
    }
    return ballots;
}

// For 200 rounds from a fixed seed: 1 to 6 candidates, 2 to 5 options, a document and 1 to 4
// inputs with the same names. The expected counts are the document's tally plus every input's, so
// records skipped when counting alone must be skipped the same way after merging.
TEST(MergeSurveysTest, TallyOfTheMergedSurveyIsTheSumOfTheInputsTallies)
{
    std::mt19937 random(20240615);
    for (int round = 0; round < 200; ++round) {
        const int candidates = std::uniform_int_distribution<int>(1, 6)(random);
        const int options = std::uniform_int_distribution<int>(2, 5)(random);
        Names candidateNames;
        Names optionNames;
        for (int i = 0; i < candidates; ++i)
            candidateNames.push_back("c" + std::to_string(i));
        for (int j = 0; j < options; ++j)
            optionNames.push_back("o" + std::to_string(j));

        SurveyDocument doc =
            survey(candidateNames, optionNames, randomBallots(random, candidates, options));
        std::vector<long> expected = tally(doc);
        // The inputs are sized before their addresses are taken and never resized, so the pointers
        // stay valid.
        std::vector<SurveyDocument> inputs(std::uniform_int_distribution<int>(1, 4)(random));
        std::vector<const SurveyDocument*> pointers;
        for (SurveyDocument& input : inputs) {
            input = survey(candidateNames, optionNames, randomBallots(random, candidates, options));
            const std::vector<long> counts = tally(input);
            for (std::size_t k = 0; k < counts.size(); ++k)
                expected[k] += counts[k];
            pointers.push_back(&input);
        }
        ASSERT_FALSE(mergeSurveys(doc, pointers));
        ASSERT_EQ(tally(doc), expected) << "round " << round;
    }
}

} // namespace

// One file under several names is one file; a byte-identical copy is another.
TEST(SurveyMerge, SameFileFollowsLinksNotContent)
{
    // Identity, not content: the same path, a symbolic link, a hard link and a path through "./"
    // all name a.svy; a copy with the same byte is another file, and a missing file is simply not
    // the same.
    TempDir dir;
    const std::string a = dir / "a.svy";
    std::ofstream(a) << "x";
    std::ofstream(dir / "copy.svy") << "x";
    std::filesystem::create_symlink(a, dir / "link.svy");
    std::filesystem::create_hard_link(a, dir / "hard.svy");
    EXPECT_TRUE(sameFile(a, a));
    EXPECT_TRUE(sameFile(a, dir / "link.svy"));
    EXPECT_TRUE(sameFile(dir / "hard.svy", dir / "./a.svy"));
    EXPECT_FALSE(sameFile(a, dir / "copy.svy"));
    EXPECT_FALSE(sameFile(a, dir / "missing.svy"));
}

// Ballots compare by their choices, whatever their numbers; no ballots are never "the same".
TEST(SurveyMerge, BallotsSeenBefore)
{
    using B = std::vector<std::string>;
    // Ballots compare by what follows the number: 1-2-2 matches 5-2-2. {"1-2-2","2-0-1"} is found
    // as doc's 2-2-2 then 3-0-1, {"4-1-1"} as 7-1-1; 1-1-2 and 3-0-1 are in doc but not next to
    // each other, so that run is not found.
    const B doc = {"1-1-2", "2-2-2", "3-0-1", "7-1-1"};
    EXPECT_TRUE(sameBallots({"1-2-2", "2-0-1"}, {"5-2-2", "9-0-1"}));
    EXPECT_FALSE(sameBallots({"1-2-2", "2-0-1"}, {"1-2-2"}));
    EXPECT_FALSE(sameBallots({}, {}));
    EXPECT_TRUE(ballotsAlreadyIn(doc, {"1-2-2", "2-0-1"})) << "a run in the middle";
    EXPECT_TRUE(ballotsAlreadyIn(doc, {"4-1-1"})) << "the last";
    EXPECT_FALSE(ballotsAlreadyIn(doc, {"1-1-2", "2-0-1"})) << "not one after another";
    EXPECT_FALSE(ballotsAlreadyIn(doc, {}));
}
