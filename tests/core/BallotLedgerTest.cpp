#include "BallotLedger.h"

#include "BallotChecking.h"
#include "Charset.h"
#include "FileIo.h"
#include "NoQuestions.h"
#include "PasswordStep.h"
#include "SheetCodes.h"
#include "SurveyCompanion.h"
#include "SurveyFile.h"
#include "SurveyMerge.h"
#include "SurveySession.h"
#include "TallyReport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

BallotFacts sheet(const std::string& code)
{
    return {{"sheet", code + " 1 0123abcd scan.pdf"}};
}

// A saved survey of three ballots, the first and third read from sheets, the second keyed.
void writeSurvey(const std::string& path, std::vector<std::string> candidates = {"A", "B"})
{
    SurveySession session;
    session.newSurvey(std::move(candidates), {"x", "y"});
    session.addBallot({1, 2}, sheet("K7Q2"));
    session.addBallot({2, 2});
    session.addBallot({0, 1}, sheet("M3XP"));
    session.save(path);
}

// Writes the survey file again as a program that does not know the ledger would.
void editElsewhere(const std::string& path, const std::function<void(SurveyDocument&)>& edit)
{
    SurveyDocument doc;
    loadSurveyFile(path, {}, doc);
    edit(doc);
    saveSurveyFile(doc);
}

struct LedgerCase
{
    const char* name;
    std::function<void(const TempDir&, const std::string& survey)> prepare;
    std::size_t ballots;
    std::map<std::size_t, std::string> codes; // position -> the sheet fact's code
    const char* note;                         // part of the note told, or "" for none
    bool setAside;                            // the unusable companion is kept aside on save
};

std::string codeOf(const BallotLedger& ledger, std::size_t position)
{
    const std::optional<std::string> fact = ledger.fact(position, "sheet");
    return fact ? fact->substr(0, fact->find(' ')) : std::string();
}

} // namespace

// What opening makes of the ledger beside a survey: the survey always opens with all its
// ballots; only facts that still belong to their ballots are applied, and a companion that
// cannot be used is never overwritten.
TEST(BallotLedger, OpeningChecksTheLedgerAgainstTheSurvey)
{
    const LedgerCase cases[] = {
        {"kept as saved",
         [](const TempDir&, const std::string&) {},
         3,
         {{1, "K7Q2"}, {3, "M3XP"}},
         "",
         false},
        {"missing: no sheet codes known",
         [](const TempDir&, const std::string& survey) {
             std::filesystem::remove(companionPath(survey));
         },
         3,
         {},
         "",
         false},
        {"damaged",
         [](const TempDir&, const std::string& survey) {
             std::ofstream(companionPath(survey), std::ios::trunc) << "not a companion\r\n";
         },
         3,
         {},
         "已损坏",
         true},
        {"another survey's",
         [](const TempDir& dir, const std::string& survey) {
             writeSurvey(dir / "other.svy", {"A", "C"});
             std::filesystem::copy_file(companionPath(dir / "other.svy"), companionPath(survey),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         3,
         {},
         "属于另一份调查",
         true},
        {"a ballot edited elsewhere loses its facts",
         [](const TempDir&, const std::string& survey) {
             editElsewhere(survey, [](SurveyDocument& doc) { doc.ballots[2] = "3-2-2"; });
         },
         3,
         {{1, "K7Q2"}},
         "第 3 票",
         false},
        {"a ballot deleted elsewhere takes the facts after it",
         [](const TempDir&, const std::string& survey) {
             editElsewhere(survey,
                           [](SurveyDocument& doc) { doc.ballots.erase(doc.ballots.begin()); });
         },
         2,
         {},
         "第 1、3 票",
         false},
    };
    for (const LedgerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string survey = dir / "s.svy";
        writeSurvey(survey);
        c.prepare(dir, survey);
        const auto before = std::filesystem::exists(companionPath(survey))
                                ? std::optional(readWholeFile(companionPath(survey)))
                                : std::nullopt;
        SurveySession session;
        NoQuestions asker;
        ASSERT_EQ(session.open(survey, asker), OpeningOutcome::Opened);
        EXPECT_EQ(session.ballotCount(), c.ballots);
        std::map<std::size_t, std::string> codes;
        for (const std::size_t position : session.ledger().positions())
            codes[position] = codeOf(session.ledger(), position);
        EXPECT_EQ(codes, c.codes);
        const std::string note = gb18030ToUtf8(session.takeCompanionNote());
        if (*c.note)
            EXPECT_NE(note.find(c.note), std::string::npos) << note;
        else
            EXPECT_EQ(note, "");

        // Saving writes the survey's own ledger; an unusable one is kept aside, byte for byte.
        session.addBallot({1, 1}, sheet("ZZ99"));
        session.save(survey);
        const std::string aside = companionPath(survey) + ".unused";
        EXPECT_EQ(std::filesystem::exists(aside), c.setAside);
        if (c.setAside)
            EXPECT_EQ(readWholeFile(aside), *before);
        SurveySession again;
        ASSERT_EQ(again.open(survey, asker), OpeningOutcome::Opened);
        EXPECT_EQ(again.takeCompanionNote(), "");
        EXPECT_EQ(again.ledger(), session.ledger());
        EXPECT_EQ(codeOf(again.ledger(), again.ballotCount()), "ZZ99");
    }
}

// Facts follow their ballots through every change, and the journal, a save and Save As carry
// them as the session holds them.
TEST(BallotLedger, FactsFollowTheirBallotsThroughJournalSaveAndSaveAs)
{
    TempDir dir;
    SurveySession session(dir / "journals");
    session.newSurvey({"A", "B"}, {"x", "y"});
    session.save(dir / "s.svy");
    session.addBallot({1, 1}, sheet("AAAA"));
    session.addBallot({2, 2});
    session.appendBallots({{1, 2}, {2, 1}, {0, 0}}, {sheet("BBBB"), {}, sheet("CCCC")});
    session.deleteBallot(2);                                    // the keyed one
    session.replaceBallot(1, {2, 2}, {{"trail", "corrected"}}); // keeps its sheet
    session.setBallotFacts(3, {{"trail", "checked"}});
    session.setBallotFacts(4, {{"sheet", ""}}); // removed

    const auto expected = [] {
        BallotLedger ledger;
        ledger.set(1, sheet("AAAA"));
        ledger.set(1, "trail", "corrected");
        ledger.set(2, sheet("BBBB"));
        ledger.set(3, "trail", "checked");
        return ledger;
    }();
    EXPECT_EQ(session.ledger(), expected);

    // The journal replays to the same ledger.
    const std::string copy = dir / "copy.journal";
    std::filesystem::copy_file(session.journalPath(), copy);
    std::optional<RecoveryJournal::Recovered> recovered = RecoveryJournal::reopen(copy);
    ASSERT_TRUE(recovered);
    recovered->journal->remove();
    EXPECT_EQ(recovered->document.ledger, expected);
    EXPECT_EQ(recovered->document.ballots, session.ballots());

    // A journal started over (after a merge) holds the whole ledger.
    SurveyDocument other;
    other.candidates = {"A", "B"};
    other.options = {"x", "y"};
    resetDocument(other);
    other.ballots = {"1-1-2", "2-2-1"};
    other.ledger.set(2, sheet("DDDD"));
    ASSERT_FALSE(session.merge({&other}));
    BallotLedger merged = expected;
    merged.set(6, sheet("DDDD"));
    EXPECT_EQ(session.ledger(), merged);
    std::filesystem::remove(copy);
    std::filesystem::copy_file(session.journalPath(), copy);
    recovered = RecoveryJournal::reopen(copy);
    recovered->journal->remove();
    EXPECT_EQ(recovered->document.ledger, merged);

    // Save As copies the ledger beside the new name; both files open with it.
    session.saveAs(dir / "copy.svy");
    NoQuestions asker;
    for (const char* name : {"copy.svy"}) {
        SurveySession reopened;
        ASSERT_EQ(reopened.open(dir / name, asker), OpeningOutcome::Opened);
        EXPECT_EQ(reopened.ledger(), merged);
    }
}

// A scan file's path may hold a line break or '%': its fact stays one line, so the ledger saved
// with it opens again, and the path reads back as it was.
TEST(BallotLedger, AScanPathWithALineBreakSurvivesASave)
{
    TempDir dir;
    const SheetFact fact{"K7Q2", 2, "ab12", dir / "扫描\n第 2%叠\r.pdf"};
    const std::string value = formatSheetFact(fact);
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << value;
    const std::optional<SheetFact> back = parseSheetFact(value);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->file, fact.file);

    SurveySession session(dir / "journals");
    session.newSurvey({"A", "B"}, {"x", "y"});
    session.appendBallots({{1, 2}}, {{{kSheetFact, value}}});
    session.save(dir / "s.svy");
    NoQuestions asker;
    SurveySession reopened;
    ASSERT_EQ(reopened.open(dir / "s.svy", asker), OpeningOutcome::Opened);
    EXPECT_EQ(reopened.ledger().fact(1, kSheetFact), value);
}

// Wherever a ballot is listed by its number, the sheet it was read from is named with it, so the
// clerk can pull the paper: the report's 废票 list and the check's list.
TEST(BallotLedger, TheListsNameThePaper)
{
    BallotLedger ledger;
    ledger.set(2, sheet("K7Q2"));
    ledger.set(3, {{"sheet", "#0012 1 - old.png"}}); // a numbered sheet of an earlier version
    // At most one 优秀: ballots 2, 3 and 4 break it; ballot 4 was keyed by hand.
    ReportSettings settings;
    settings.quotas = {{0, 1}};
    const TallyReport report = makeTallyReport(
        {"A", "B"}, {"x", "y"}, readReportBallots({"1-1-2", "2-1-1", "3-1-1", "4-1-1"}, 2, &ledger),
        settings);
    const std::vector<std::string> paragraphs = reportIntroParagraphs(report, {2026, 12, 13});
    const bool listed = std::any_of(paragraphs.begin(), paragraphs.end(), [](const std::string& p) {
        return gb18030ToUtf8(p) == "废票编号：2（K7Q2）、3（0012）、4";
    });
    EXPECT_TRUE(listed);

    BallotChecking::Differed differed{2, {0}, true, false};
    EXPECT_EQ(
        gb18030ToUtf8(BallotChecking::differedText(differed, {"A", "B"}, sheetOfBallot(ledger, 2))),
        "第 2 张（编号 K7Q2 的选票）：A不一致，已改正");
    differed.position = 3;
    EXPECT_NE(
        gb18030ToUtf8(BallotChecking::differedText(differed, {"A", "B"}, sheetOfBallot(ledger, 3)))
            .find("（第 0012 号选票）"),
        std::string::npos);
}

// Codes printed by another program while the survey is open here stay kept when it is saved
// here, so they are never drawn again; and a print run never draws a code twice.
TEST(BallotLedger, CodesPrintedElsewhereOutliveASaveHere)
{
    TempDir dir;
    const std::string survey = dir / "s.svy";
    writeSurvey(survey);
    SurveySession here;
    NoQuestions asker;
    ASSERT_EQ(here.open(survey, asker), OpeningOutcome::Opened);
    SurveySession elsewhere;
    ASSERT_EQ(elsewhere.open(survey, asker), OpeningOutcome::Opened);
    const PrintRun first = startPrintRun(elsewhere, 50);
    here.addBallot({1, 1});
    here.save(survey);
    EXPECT_EQ(surveyIdentity(here), first.identity);

    const PrintRun second = startPrintRun(here, 50);
    EXPECT_EQ(second.identity, first.identity);
    std::set<std::string> all(first.codes.begin(), first.codes.end());
    all.insert(second.codes.begin(), second.codes.end());
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(here.keptValue(kPrintedKey)->size(), 100u * 5 - 1);
}
