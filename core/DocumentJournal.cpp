/*
 * Mirrors each change of the shown survey document into its recovery journal through record.
 * record either writes the whole document as a fresh journal or runs a per-change step on the open
 * one. A fresh journal is made when there is none, when the last one is broken, or when rewrite_
 * was set by a merge; surveyStarted and adopt first drop the current one. fileName_ tracks the
 * document path the journal holds, so a renamed document is noted before the next step is written.
 */
#include "DocumentJournal.h"

#include <utility>

DocumentJournal::DocumentJournal(std::string folder) : folder_(std::move(folder)) {}

std::string DocumentJournal::path() const
{
    return journal_ ? journal_->path() : std::string();
}

void DocumentJournal::record(const SurveyDocument& doc,
                             const std::function<void(RecoveryJournal&)>& step)
{
    // Read-only documents and an empty folder return before anything is touched, so no journal
    // state changes.
    if (!doc.canModify || folder_.empty())
        return;
    if (!journal_ || journal_->broken() || rewrite_) {
        // The whole document, this change included. The old journal goes only once the new one
        // is safe on disk; until then it stays, held, and is replaced at the next change.
        std::unique_ptr<RecoveryJournal> fresh =
            RecoveryJournal::create(folder_, journalDocumentOf(doc));
        if (journal_)
            journal_->remove();
        journal_ = std::move(fresh);
        fileName_ = doc.fileName;
        rewrite_ = false;
        return;
    }
    if (doc.fileName != fileName_) { // a save that failed after its dialog had named the file
        journal_->setFileName(doc.fileName);
        fileName_ = doc.fileName;
    }
    // The step runs only on a journal that already holds every earlier change.
    step(*journal_);
}

void DocumentJournal::surveyStarted(const SurveyDocument& doc)
{
    discard();
    // After discard journal_ is empty, so record writes the whole new document and the empty step
    // never runs.
    record(doc, [](RecoveryJournal&) {});
}

void DocumentJournal::ballotAdded(const SurveyDocument& doc, std::size_t position)
{
    // Positions are 1-based, so position 1 names ballots[0]; at() throws on 0 or past the end
    // before addBallot is called.
    record(doc, [&](RecoveryJournal& journal) { journal.addBallot(doc.ballots.at(position - 1)); });
}

void DocumentJournal::ballotStored(const SurveyDocument& doc, std::size_t position)
{
    record(doc, [&](RecoveryJournal& journal) {
        journal.replaceBallot(position, doc.ballots.at(position - 1));
    });
}

void DocumentJournal::ballotDeleted(const SurveyDocument& doc, std::size_t position)
{
    record(doc, [&](RecoveryJournal& journal) { journal.deleteBallot(position); });
}

void DocumentJournal::ballotFactsSet(const SurveyDocument& doc, std::size_t position,
                                     const BallotFacts& facts)
{
    record(doc, [&](RecoveryJournal& journal) { journal.setBallotFacts(position, facts); });
}

void DocumentJournal::gridMetricsChanged(const SurveyDocument& doc)
{
    record(doc,
           [&](RecoveryJournal& journal) { journal.setGridMetrics(doc.colWidth, doc.rowHeight); });
}

void DocumentJournal::passwordsChanged(const SurveyDocument& doc)
{
    record(doc, [&](RecoveryJournal& journal) {
        journal.setPasswords(doc.openPassword, doc.modifyPassword);
    });
}

void DocumentJournal::ballotsMerged(const SurveyDocument& doc)
{
    // Setting rewrite_ first forces the whole-document branch even when the open journal is
    // healthy.
    rewrite_ = true;
    record(doc, [](RecoveryJournal&) {});
}

void DocumentJournal::adopt(std::unique_ptr<RecoveryJournal> journal, const SurveyDocument& doc)
{
    discard();
    // Nothing is written here: the adopted journal already holds the restored document.
    journal_ = std::move(journal);
    fileName_ = doc.fileName;
}

void DocumentJournal::discard()
{
    if (journal_)
        journal_->remove();
    journal_.reset();
    fileName_.clear();
    rewrite_ = false;
}

JournalDocument journalDocumentOf(const SurveyDocument& doc)
{
    JournalDocument journaled;
    journaled.fileName = doc.fileName;
    journaled.openPassword = doc.openPassword;
    journaled.modifyPassword = doc.modifyPassword;
    journaled.colWidth = doc.colWidth;
    journaled.rowHeight = doc.rowHeight;
    journaled.candidates = doc.candidates;
    journaled.options = doc.options;
    journaled.ballots = doc.ballots;
    journaled.ledger = doc.ledger;
    journaled.base = doc.base;
    return journaled;
}

void restoreDocument(JournalDocument journaled, SurveyDocument& doc)
{
    // journaled is taken by value, so its fields are moved out instead of copied a second time.
    doc.fileName = std::move(journaled.fileName);
    doc.openPassword = std::move(journaled.openPassword);
    doc.modifyPassword = std::move(journaled.modifyPassword);
    doc.colWidth = journaled.colWidth;
    doc.rowHeight = journaled.rowHeight;
    doc.candidates = std::move(journaled.candidates);
    doc.options = std::move(journaled.options);
    doc.ballots = std::move(journaled.ballots);
    doc.ledger = std::move(journaled.ledger);
    doc.base = std::move(journaled.base);
    // These flags are not kept in JournalDocument: a restored document is always modifiable,
    // unsaved and in need of a recount.
    doc.canModify = true;
    doc.modified = true;
    doc.tallyStale = true;
}
