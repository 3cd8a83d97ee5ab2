#pragma once

#include "RecoveryJournal.h"
#include "SurveyDocument.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Keeps the recovery journal of the document shown in step with it. Each change is reported
// right after it was made to the document; the first change after an open, a save or a new
// survey starts a journal holding the whole document, later ones append one step each. A
// read-only document has no journal. A change that cannot be written raises FileError; the
// next change then starts a new journal from the whole document, so the journal never misses
// a step.
class DocumentJournal
{
public:
    // folder: where journals live; empty for none (changes are then not journaled).
    explicit DocumentJournal(std::string folder);

    const std::string& folder() const { return folder_; }
    // The journal's file, or empty when there is none.
    std::string path() const;

    void surveyStarted(const SurveyDocument& doc); // a new survey; the old journal goes
    void ballotAdded(const SurveyDocument& doc, std::size_t position);
    void ballotStored(const SurveyDocument& doc, std::size_t position);
    void ballotDeleted(const SurveyDocument& doc, std::size_t position);
    // Facts of the ballot at position were set (an empty value: removed).
    void ballotFactsSet(const SurveyDocument& doc, std::size_t position, const BallotFacts& facts);
    void gridMetricsChanged(const SurveyDocument& doc);
    void passwordsChanged(const SurveyDocument& doc);
    // Ballots of other files appended: the whole document goes into a new journal at once, so
    // that a merge cut short by a crash is recovered whole or not at all.
    void ballotsMerged(const SurveyDocument& doc);

    // Goes on with a journal left behind, after its document was restored.
    void adopt(std::unique_ptr<RecoveryJournal> journal, const SurveyDocument& doc);

    // The document was saved, or it is closed or replaced without saving: the journal goes.
    void discard();

private:
    void record(const SurveyDocument& doc, const std::function<void(RecoveryJournal&)>& step);

    std::string folder_;
    std::unique_ptr<RecoveryJournal> journal_;
    std::string fileName_; // the document path the journal holds
    bool rewrite_ = false; // the journal lacks a change: the next one writes the whole document
};

// The document as a journal keeps it, and back: restored, it is a changed document with modify
// rights whose table must be counted.
JournalDocument journalDocumentOf(const SurveyDocument& doc);
void restoreDocument(JournalDocument journaled, SurveyDocument& doc);
