/*
 * Tests SurveySession, which edits one survey, writes the whole document to a recovery journal
 * after each change and announces each change to its listeners. A table test makes every kind of
 * change to a freshly saved survey and checks the announcement, the journal and the modified and
 * stale flags. Other tests cover a failing journal, failing or stopped listeners, failed saves,
 * read-only documents, restoring a journal left behind, report settings kept in a companion file
 * beside the survey, and two sessions saving the same file.
 */
#include "SurveySession.h"

#include "DurableWrite.h"
#include "Errors.h"
#include "NoQuestions.h"
#include "PasswordStep.h"
#include "SurveyCompanion.h"
#include "SurveyFile.h"
#include "SurveyMerge.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// What the journal's file gives back, read from a copy (the session holds it locked).
std::optional<JournalDocument> journaled(const SurveySession& session, const TempDir& dir)
{
    // An empty journalPath means the session keeps no journal.
    if (session.journalPath().empty())
        return std::nullopt;
    const std::string copy = dir / "copy.journal";
    // The session holds its journal locked, so a copy is reopened instead; removing the recovered
    // journal deletes only the copy.
    std::filesystem::copy_file(session.journalPath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::optional<RecoveryJournal::Recovered> recovered = RecoveryJournal::reopen(copy);
    recovered->journal->remove();
    return recovered->document;
}

// resetDocument runs before the ballots are set, so these ballots are the document's whole list;
// records carry three marks for the three candidates.
SurveyDocument otherKeying(std::vector<std::string> ballots)
{
    SurveyDocument doc;
    doc.candidates = {"A", "B", "C"};
    doc.options = {"x", "y"};
    resetDocument(doc);
    doc.ballots = std::move(ballots);
    return doc;
}

// One change and its expected effects on a survey saved with two ballots and counted.
struct Row
{
    const char* name;
    std::function<void(SurveySession&, const TempDir&)> change;
    std::vector<SurveyChange> announced;
    bool journaled; // the journal holds the document afterwards; otherwise there is none
    bool modified;
    bool stale;
};

} // namespace

// Each change, made to a survey with two ballots that has just been saved: what it announces,
// what the journal then holds and what state the survey is in.
TEST(SurveySession, EachChangeJournalsItselfAndIsAnnouncedOnce)
{
    using K = SurveyChangeKind;
    // other has the session's names, so it can be merged; foreign differs in the third candidate,
    // so a merge including it is refused.
    const SurveyDocument other = otherKeying({"1-2-2-2", "2-0-1-0"});
    const SurveyDocument foreign = [] {
        SurveyDocument doc = otherKeying({"1-1-1-1"});
        doc.candidates[2] = "Z";
        return doc;
    }();
    const std::vector<Row> rows = {
        {"new survey",
         [](SurveySession& s, const TempDir&) {
             // A new survey is modified and journaled but not stale: it has no ballots to count.
             s.newSurvey({"P", "Q"}, {"x", "y", "z"});
         },
         {{K::Created}},
         true,
         true,
         false},
        {"add",
         [](SurveySession& s, const TempDir&) {
             // Three marks for the three candidates; the new ballot is number 3, after the two
             // saved.
             s.addBallot({2, 0, 1});
         },
         {{K::BallotAdded, 3}},
         true,
         true,
         true},
        {"replace with other marks",
         [](SurveySession& s, const TempDir&) {
             // replaceBallot returns true when the marks change.
             EXPECT_TRUE(s.replaceBallot(2, {2, 2, 2}));
         },
         {{K::BallotReplaced, 2}},
         true,
         true,
         true},
        {"replace with the same marks",
         [](SurveySession& s, const TempDir&) {
             // Ballot 1 already has these marks, so nothing changes: no announcement, no journal,
             // the saved state stands.
             EXPECT_FALSE(s.replaceBallot(1, {1, 1, 0}));
         },
         {},
         false,
         false,
         false},
        {"delete",
         [](SurveySession& s, const TempDir&) { s.deleteBallot(1); },
         {{K::BallotDeleted, 1}},
         true,
         true,
         true},
        {"merge",
         [&](SurveySession& s, const TempDir&) {
             EXPECT_FALSE(s.merge({&other, &other}));
         },
         {{K::BallotsAppended}},
         true,
         true,
         true},
        {"merge refused",
         [&](SurveySession& s, const TempDir&) {
             // A refused merge appends nothing even from other, which comes first in the list.
             EXPECT_TRUE(s.merge({&other, &foreign}));
         },
         {},
         false,
         false,
         false},
        {"scanned ballots",
         [](SurveySession& s, const TempDir&) {
             s.appendBallots({{0, 1, 2}});
         },
         {{K::BallotsAppended}},
         true,
         true,
         true},
        {"no scanned ballots",
         [](SurveySession& s, const TempDir&) { s.appendBallots({}); },
         {},
         false,
         false,
         false},
        {"grid metrics",
         [](SurveySession& s, const TempDir&) { s.setGridMetrics(90, 20); },
         {{K::GridMetricsChanged}},
         true,
         true,
         false},
        {"passwords",
         [](SurveySession& s, const TempDir&) { s.setPasswords("o", "m"); },
         {{K::PasswordsChanged}},
         true,
         true,
         false},
        {"save as",
         [](SurveySession& s, const TempDir& dir) { s.saveAs(dir / "copy.svy"); },
         {{K::Saved}},
         false,
         false,
         false},
        {"open",
         [](SurveySession& s, const TempDir& dir) {
             // The file was saved without passwords, so an asker with no answers is enough; the
             // opened survey is not yet counted.
             NoQuestions asker;
             EXPECT_EQ(s.open(dir / "s.svy", asker), OpeningOutcome::Opened);
         },
         {{K::Opened}},
         false,
         false,
         true},
        {"close",
         [](SurveySession& s, const TempDir&) { s.close(); },
         {{K::Closed}},
         false,
         false,
         false},
    };
    // Each row starts from a fresh directory: two ballots, saved, then counted, so modified and
    // stale begin false.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        SurveySession session(dir / "recovery");
        session.newSurvey({"A", "B", "C"}, {"x", "y"});
        session.addBallot({1, 1, 0});
        session.addBallot({0, 2, 2});
        session.save(dir / "s.svy");
        session.markCounted();
        std::vector<SurveyChange> told;
        // Subscribed after the setup, so only the row's own change is recorded; listening lasts as
        // long as the subscription is held.
        const SurveySession::Subscription listening =
            session.listen([&](const SurveyChange& change) { told.push_back(change); });

        row.change(session, dir);

        EXPECT_EQ(told, row.announced);
        EXPECT_EQ(session.modified(), row.modified);
        EXPECT_EQ(session.tallyStale(), row.stale);
        // A journaled row must hold exactly the session's current document; any other must leave
        // no journal file.
        const std::optional<JournalDocument> journal = journaled(session, dir);
        if (row.journaled)
            EXPECT_EQ(journal, journalDocumentOf(session.document()));
        else
            EXPECT_FALSE(journal);
    }
}

// A new record takes its position as its number, and deleting does not renumber the rest: after
// 1-1-3, 2-0-2, 3-3-3, deleting 1 leaves 2-0-2, 3-3-3, and replacing position 2 writes 2-1-1.
TEST(SurveySession, BallotsAreNumberedByPosition)
{
    SurveySession session;
    session.newSurvey({"A", "B"}, {"x", "y", "z"});
    session.addBallot({1, 3});
    session.appendBallots({{0, 2}, {3, 3}});
    session.deleteBallot(1);
    session.replaceBallot(2, {1, 1});
    EXPECT_EQ(session.ballots(), (std::vector<std::string>{"2-0-2", "2-1-1"}));
}

// A journal that cannot be written: the change stands and is announced, then the error is raised;
// the next change writes the whole document again.
TEST(SurveySession, AChangeStandsWhenItsJournalFails)
{
    TempDir dir;
    SurveySession session(dir / "recovery");
    session.newSurvey({"A"}, {"x", "y"});
    std::vector<SurveyChange> told;
    const auto listening = session.listen([&](const SurveyChange& c) { told.push_back(c); });

    // The journal's next write fails with ENOSPC.
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{0, ENOSPC, nullptr});
    // The ballot is kept and announced before FileError reaches the caller.
    EXPECT_THROW(session.addBallot({2}), FileError);
    EXPECT_EQ(session.ballots(), std::vector<std::string>{"1-2"});
    EXPECT_EQ(told, (std::vector<SurveyChange>{{SurveyChangeKind::BallotAdded, 1}}));

    // With no fault set, this change writes the whole document, including the ballot whose journal
    // failed.
    session.addBallot({1});
    EXPECT_EQ(journaled(session, dir), journalDocumentOf(session.document()));
}

// A listener that fails (counting meets a damaged ballot) does not keep the others from being
// told; its error is raised after them, and a journal's error before it.
TEST(SurveySession, EveryListenerIsToldAndTheFirstErrorRaised)
{
    // The first listener throws on every change, yet the second still runs; the TallyError leaves
    // newSurvey after both have been told.
    SurveySession session;
    int told = 0;
    const auto failing = session.listen([&](const SurveyChange&) {
        ++told;
        throw TallyError("count");
    });
    const auto second = session.listen([&](const SurveyChange&) { ++told; });
    EXPECT_THROW(session.newSurvey({"A"}, {"x", "y"}), TallyError);
    EXPECT_EQ(told, 2);
}

TEST(SurveySession, AListenerThatStoppedIsNotTold)
{
    SurveySession session;
    int told = 0;
    // Moving the subscription keeps the listener; resetting the moved one stops it, so only
    // newSurvey and the first addBallot are counted.
    SurveySession::Subscription listening = session.listen([&](const SurveyChange&) { ++told; });
    session.newSurvey({"A"}, {"x", "y"});
    SurveySession::Subscription moved = std::move(listening);
    session.addBallot({1});
    moved.reset();
    session.addBallot({2});
    EXPECT_EQ(told, 2);
}

// A failed Save As leaves the name and the state; a failed Save keeps the name the user chose.
TEST(SurveySession, AFailedWriteKeepsTheDocument)
{
    TempDir dir;
    SurveySession session(dir / "recovery");
    session.newSurvey({"A"}, {"x", "y"});
    session.addBallot({1});
    int told = 0;
    const auto listening = session.listen([&](const SurveyChange&) { ++told; });

    // The directory does not exist, so the write fails: the document keeps its empty name, stays
    // modified and keeps its journal.
    EXPECT_THROW(session.saveAs(dir / "missing/a.svy"), FileError);
    EXPECT_EQ(session.document().fileName, "");
    EXPECT_TRUE(session.modified());
    EXPECT_FALSE(session.journalPath().empty());

    // Save takes the new name before writing, so the name stays after the failure; neither failure
    // announces anything.
    EXPECT_THROW(session.save(dir / "missing/b.svy"), FileError);
    EXPECT_EQ(session.document().fileName, dir / "missing/b.svy");
    EXPECT_TRUE(session.modified());
    EXPECT_FALSE(session.journalPath().empty());
    EXPECT_EQ(told, 0);
}

TEST(SurveySession, AReadOnlyDocumentKeepsNoJournal)
{
    TempDir dir;
    SurveySession session(dir / "recovery");
    SurveyDocument doc = otherKeying({"1-1-1-1"});
    doc.canModify = false;
    doc.modified = false;
    // A read-only document is loaded; a change to it writes no journal.
    session.load(doc);
    session.setGridMetrics(70, 30);
    EXPECT_EQ(session.journalPath(), "");
}

// A journal left behind is restored with its document, and goes on with the next change.
TEST(SurveySession, ARestoredJournalGoesOn)
{
    TempDir dir;
    std::string left;
    {
        // The journal is copied aside, discarded, then put back at its own path, so it is left as
        // after a crash with the session gone.
        SurveySession crashed(dir / "recovery");
        crashed.newSurvey({"A", "B"}, {"x", "y"});
        crashed.addBallot({1, 2});
        left = crashed.journalPath();
        // The program dies here: the journal is never discarded.
        std::filesystem::copy_file(left, dir / "left.journal");
        crashed.discardJournal();
        std::filesystem::rename(dir / "left.journal", left);
    }
    std::optional<RecoveryJournal::Recovered> found = RecoveryJournal::reopen(left);
    ASSERT_TRUE(found);
    // The new session uses the same recovery directory; restore announces Restored, keeps the
    // journal's path and the document stays modified.
    SurveySession session(dir / "recovery");
    std::vector<SurveyChange> told;
    const auto listening = session.listen([&](const SurveyChange& c) { told.push_back(c); });
    session.restore(std::move(*found));
    EXPECT_EQ(told, (std::vector<SurveyChange>{{SurveyChangeKind::Restored}}));
    EXPECT_EQ(session.ballots(), std::vector<std::string>{"1-1-2"});
    EXPECT_TRUE(session.modified());
    EXPECT_EQ(session.journalPath(), left);
    session.addBallot({2, 2});
    EXPECT_EQ(journaled(session, dir), journalDocumentOf(session.document()));
}

// The report's settings are kept beside the survey: written when it is saved (or at once while
// it is as saved), read back when it is opened, copied by Save As; a damaged companion or one of
// another survey is told and left unused, and the survey opens all the same.
TEST(SurveySession, ReportSettingsAreKeptBesideTheSurvey)
{
    // Settings with every kind of field set, so the round trip checks each one.
    TempDir dir;
    const std::string path = dir / "s.svy";
    ReportSettings settings;
    settings.title = "T";
    settings.weights = {1, 0};
    settings.sort = ReportSort{ReportSort::By::Score, 0, {}};
    settings.rates = {{"R", {0, 1}}};
    settings.rules = {{{FigureRef::Kind::Rate, 0}, Comparison::Below, Fraction(2, 3), "F"}};
    settings.excluded = {1};
    settings.quorum = Fraction(1, 2);
    {
        SurveySession session;
        session.newSurvey({"A", "B"}, {"x", "y"});
        session.setPasswords("", "m");
        session.setReportSettings(settings);
        // The survey has no file yet, so no companion is written.
        EXPECT_FALSE(std::filesystem::exists(companionPath(path))) << "kept only once saved";
        session.save(path);
        EXPECT_TRUE(std::filesystem::exists(companionPath(path)));
        session.saveAs(dir / "copy.svy");
        EXPECT_TRUE(std::filesystem::exists(companionPath(dir / "copy.svy")));
    }
    const auto reopen = [&](const std::string& file) {
        SurveySession session;
        // Enters the modify password so each reopened survey can be changed.
        struct ModifyPassword : NoQuestions
        {
            std::string askPassword() override { return "m"; }
            bool askWhetherToEnterModifyPassword() override { return true; }
        } asker;
        EXPECT_EQ(session.open(file, asker), OpeningOutcome::Opened);
        // takeCompanionNote gives the message about the companion, empty when it was read without
        // trouble.
        return std::pair(session.reportSettings(), session.takeCompanionNote());
    };
    const auto [kept, note] = reopen(path);
    EXPECT_EQ(note, "");
    EXPECT_EQ(kept.title, "T");
    EXPECT_EQ(kept.weights, settings.weights);
    ASSERT_TRUE(kept.sort);
    EXPECT_EQ(kept.sort->by, ReportSort::By::Score);
    ASSERT_EQ(kept.rules.size(), 1u);
    EXPECT_EQ(kept.rules[0].threshold, Fraction(2, 3));
    EXPECT_EQ(kept.excluded, std::vector<int>{1});
    EXPECT_EQ(kept.quorum, Fraction(1, 2));
    EXPECT_EQ(reopen(dir / "copy.svy").first.title, "T");

    // Damaged, then another survey's: told, unused.
    std::filesystem::copy_file(companionPath(path), dir / "kept.tvc");
    // Lines that do not read as a companion: the survey opens, the note is not empty and the
    // settings are left at their defaults.
    std::ofstream(companionPath(path)) << "0123456789ABCDEF\r\nnot hex\r\n";
    auto [none, damaged] = reopen(path);
    EXPECT_NE(damaged, "");
    EXPECT_TRUE(none.rates.empty());
    {
        // A survey with a different second candidate; its companion copied beside path belongs to
        // another survey and is rejected the same way.
        SurveySession other;
        other.newSurvey({"A", "C"}, {"x", "y"});
        other.setPasswords("", "m");
        other.setReportSettings(settings);
        other.save(dir / "other.svy");
    }
    std::filesystem::copy_file(companionPath(dir / "other.svy"), companionPath(path),
                               std::filesystem::copy_options::overwrite_existing);
    auto [foreign, told] = reopen(path);
    EXPECT_NE(told, "");
    EXPECT_TRUE(foreign.rates.empty());
}

// Two copies of the program on one survey: A adds a ballot and saves, then B, which added two,
// saves. B's save sees that the file changed since B opened it; the ballots B added go into the
// newer file when nobody changed the ballots both had, and nothing of A's is lost.
TEST(SurveySession, ASaveOverAFileChangedSinceOpenedIsCaught)
{
    // What A and B each change, how many ballots B can add to the newer file (none when it
    // cannot), and the file's ballots afterwards.
    struct Case
    {
        const char* name;
        std::function<void(SurveySession&)> changeByA;
        std::function<void(SurveySession&)> changeByB;
        std::optional<std::size_t> addable;
        std::vector<std::string> afterAdding; // the file's ballots after B adds, when it can
    };
    const std::vector<Case> cases = {
        {"both added",
         [](SurveySession& a) {
             a.addBallot({1, 1, 1});
         },
         [](SurveySession& b) {
             b.addBallot({2, 2, 2});
             b.addBallot({0, 1, 0});
         },
         2,
         {"1-1-2-0", "2-2-1-1", "3-1-1-1", "4-2-2-2", "5-0-1-0"}},
        {"A changed a ballot both had",
         [](SurveySession& a) {
             a.replaceBallot(1, {2, 2, 2});
         },
         [](SurveySession& b) {
             b.addBallot({1, 1, 1});
         },
         std::nullopt,
         {}},
        {"B deleted a ballot both had",
         [](SurveySession& a) {
             a.addBallot({1, 1, 1});
         },
         [](SurveySession& b) { b.deleteBallot(1); },
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "s.svy";
        SurveyDocument start = otherKeying({"1-1-2-0", "2-2-1-1"});
        start.fileName = path;
        saveSurveyFile(start);

        NoQuestions asker;
        SurveySession a;
        SurveySession b;
        // Both sessions open the file as saveSurveyFile wrote it.
        ASSERT_EQ(a.open(path, asker), OpeningOutcome::Opened);
        ASSERT_EQ(b.open(path, asker), OpeningOutcome::Opened);
        // B changes first, before anyone writes the file, so there is no conflict yet.
        c.changeByB(b);
        EXPECT_EQ(b.fileConflict(), std::nullopt) << "nobody wrote the file yet";
        c.changeByA(a);
        a.save(path);
        EXPECT_EQ(a.fileConflict(), std::nullopt) << "its own save is no conflict";

        const std::optional<FileConflict> conflict = b.fileConflict();
        ASSERT_TRUE(conflict);
        // The conflict reports the newer file's ballot count, which is A's.
        EXPECT_EQ(conflict->newerBallots, a.ballotCount());
        EXPECT_EQ(conflict->addable, c.addable);
        if (!c.addable) {
            // When B's ballots cannot be added to the newer file the save throws TallyError and
            // the case ends.
            EXPECT_THROW(b.saveAddingToNewerFile(), TallyError);
            continue;
        }
        // B's added ballots go after the newer file's, the conflict clears and B is as saved; A
        // opened the older file, so A now has a conflict.
        b.saveAddingToNewerFile();
        EXPECT_EQ(b.fileConflict(), std::nullopt);
        EXPECT_FALSE(b.modified());
        SurveySession reread;
        ASSERT_EQ(reread.open(path, asker), OpeningOutcome::Opened);
        EXPECT_EQ(reread.ballots(), c.afterAdding);
        EXPECT_TRUE(a.fileConflict()) << "now A's base is old";
    }
}
