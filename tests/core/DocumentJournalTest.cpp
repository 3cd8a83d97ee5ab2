#include "DocumentJournal.h"

#include "DurableWrite.h"
#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

SurveyDocument newSurvey()
{
    SurveyDocument doc;
    doc.candidates = {"A", "B", "C"};
    doc.options = {"x", "y"};
    resetDocument(doc);
    return doc;
}

// What the journal's file gives back, read from a copy (the journal itself is locked by the
// keeper that writes it).
JournalDocument journaledNow(const DocumentJournal& keeper, const TempDir& dir)
{
    const std::string copy = dir / "copy.journal";
    std::filesystem::copy_file(keeper.path(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::optional<RecoveryJournal::Recovered> recovered = RecoveryJournal::reopen(copy);
    if (!recovered)
        throw std::runtime_error("locked");
    recovered->journal.reset();
    std::filesystem::remove(copy);
    return recovered->document;
}

std::size_t filesIn(const std::string& folder)
{
    if (!std::filesystem::exists(folder))
        return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// Every kind of change, made to the document and reported as the windows do; after each the
// journal holds exactly the document.
TEST(DocumentJournal, FollowsEveryChangeOfTheDocument)
{
    TempDir dir;
    DocumentJournal keeper(dir / "recovery");
    SurveyDocument doc = newSurvey();
    using Change = std::function<void()>;
    const std::pair<const char*, Change> changes[] = {
        {"new survey", [&] { keeper.surveyStarted(doc); }},
        {"add",
         [&] {
             doc.ballots.push_back("1-1-2-0");
             keeper.ballotAdded(doc, 1);
         }},
        {"add",
         [&] {
             doc.ballots.push_back("2-2-2-2");
             keeper.ballotAdded(doc, 2);
         }},
        {"store",
         [&] {
             doc.ballots[0] = "1-0-0-1";
             keeper.ballotStored(doc, 1);
         }},
        {"passwords",
         [&] {
             doc.openPassword = "o";
             doc.modifyPassword = "m";
             keeper.passwordsChanged(doc);
         }},
        {"delete",
         [&] {
             doc.ballots.erase(doc.ballots.begin());
             keeper.ballotDeleted(doc, 1);
         }},
        {"metrics",
         [&] {
             doc.colWidth = 120;
             doc.rowHeight = 20;
             keeper.gridMetricsChanged(doc);
         }},
        {"named by a save that then failed, then an add",
         [&] {
             doc.fileName = dir / "chosen.svy";
             doc.ballots.push_back("2-1-1-1");
             keeper.ballotAdded(doc, 2);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));
        EXPECT_EQ(filesIn(dir / "recovery"), 1u);
    }
    const std::string path = keeper.path();
    keeper.discard();
    EXPECT_EQ(keeper.path(), "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// After an open or a save there is no journal; the first change writes the whole document.
TEST(DocumentJournal, TheFirstChangeAfterASaveWritesTheWholeDocument)
{
    TempDir dir;
    DocumentJournal keeper(dir / "r");
    SurveyDocument doc = newSurvey();
    doc.fileName = dir / "s.svy";
    doc.modified = false;
    doc.ballots = {"1-1-1-1", "2-2-2-2"};
    EXPECT_EQ(keeper.path(), "");
    doc.ballots[1] = "2-0-0-0";
    keeper.ballotStored(doc, 2);
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));
}

TEST(DocumentJournal, AReadOnlyDocumentHasNoJournal)
{
    TempDir dir;
    DocumentJournal keeper(dir / "r");
    SurveyDocument doc = newSurvey();
    doc.canModify = false;
    keeper.surveyStarted(doc);
    keeper.gridMetricsChanged(doc);
    EXPECT_EQ(keeper.path(), "");
    EXPECT_EQ(filesIn(dir / "r"), 0u);

    DocumentJournal none{std::string()};
    doc.canModify = true;
    none.surveyStarted(doc);
    EXPECT_EQ(none.path(), "");
}

// A change that cannot be written is reported; the next one starts a new journal from the whole
// document, so nothing is missing from it, and the broken journal goes.
TEST(DocumentJournal, AfterAFailedStepTheNextChangeStartsAfresh)
{
    TempDir dir;
    DocumentJournal keeper(dir / "r");
    SurveyDocument doc = newSurvey();
    keeper.surveyStarted(doc);
    const std::string first = keeper.path();
    doc.ballots.push_back("1-1-1-1");
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{10, ENOSPC, nullptr});
    EXPECT_THROW(keeper.ballotAdded(doc, 1), FileError);
    doc.ballots.push_back("2-2-2-2");
    keeper.ballotAdded(doc, 2);
    EXPECT_NE(keeper.path(), first);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));

    // A journal that cannot even be started is reported, and tried again at the next change.
    keeper.discard();
    doc.ballots.push_back("3-1-1-1");
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{10, EIO, nullptr});
    EXPECT_THROW(keeper.ballotAdded(doc, 3), FileError);
    EXPECT_EQ(keeper.path(), "");
    doc.colWidth = 99;
    keeper.gridMetricsChanged(doc);
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));
    EXPECT_EQ(filesIn(dir / "r"), 1u);
}

// A merge puts the whole document into a new journal in one write, so a crash in the middle
// recovers it whole or not at all. When that write fails, the old journal stays held (no other
// program takes it for left behind) until the next change replaces it with the whole document.
TEST(DocumentJournal, AMergeWritesTheWholeDocumentAtOnce)
{
    TempDir dir;
    DocumentJournal keeper(dir / "r");
    SurveyDocument doc = newSurvey();
    keeper.surveyStarted(doc);
    const std::string first = keeper.path();
    doc.ballots.insert(doc.ballots.end(), {"1-1-1-1", "2-2-2-2", "3-0-0-0"});
    keeper.ballotsMerged(doc);
    EXPECT_NE(keeper.path(), first);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));

    const std::string second = keeper.path();
    doc.ballots.push_back("4-1-2-1");
    DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{100, ENOSPC, nullptr});
    EXPECT_THROW(keeper.ballotsMerged(doc), FileError);
    EXPECT_EQ(keeper.path(), second);
    EXPECT_EQ(RecoveryJournal::reopen(second), std::nullopt) << "still held";
    EXPECT_EQ(filesIn(dir / "r"), 1u);
    doc.colWidth = 70;
    keeper.gridMetricsChanged(doc);
    EXPECT_NE(keeper.path(), second);
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(doc));
    EXPECT_EQ(filesIn(dir / "r"), 1u);
}

// A restored document goes on in the journal it came from.
TEST(DocumentJournal, ARestoredDocumentGoesOnInItsJournal)
{
    TempDir dir;
    SurveyDocument doc = newSurvey();
    doc.ballots = {"1-1-1-1"};
    std::string path;
    {
        DocumentJournal crashed(dir / "r");
        crashed.surveyStarted(doc);
        path = crashed.path();
        // The program dies: the keeper goes without discarding, and the journal stays.
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    std::optional<RecoveryJournal::Recovered> found = RecoveryJournal::reopen(path);
    ASSERT_TRUE(found);
    SurveyDocument restored;
    restoreDocument(found->document, restored);
    EXPECT_TRUE(restored.canModify);
    EXPECT_TRUE(restored.modified);
    EXPECT_TRUE(restored.tallyStale);
    EXPECT_EQ(journalDocumentOf(restored), journalDocumentOf(doc));

    DocumentJournal keeper(dir / "r");
    keeper.adopt(std::move(found->journal), restored);
    EXPECT_EQ(keeper.path(), path);
    restored.ballots.push_back("2-2-2-2");
    keeper.ballotAdded(restored, 2);
    EXPECT_EQ(keeper.path(), path);
    EXPECT_EQ(journaledNow(keeper, dir), journalDocumentOf(restored));
}

} // namespace
