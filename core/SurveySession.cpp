/*
 * Holds the survey being worked on and sends each change through commit: the document changes
 * first, then the journal step runs, then every listener is told, and a failure is raised only
 * after all of that. Subscriptions are move-only handles that remove their listener by id when
 * they go. The session also reads and writes the companion beside the file (report settings,
 * whole-survey values, ballot facts), holds the file lock while a named file is shown, and records
 * after each write a base stamp that findFileConflict later compares with the file on disk.
 */
#include "SurveySession.h"

#include "BallotLedger.h"
#include "BallotRecord.h"
#include "Charset.h"
#include "DurableWrite.h"
#include "FileIo.h"
#include "ReportRules.h"
#include "SheetCode.h"
#include "SheetCodes.h"
#include "SurveyFile.h"
#include "SurveyMerge.h"

#include <algorithm>
#include <exception>
#include <utility>

// The source is emptied, so its destructor unsubscribes nothing.
SurveySession::Subscription::Subscription(Subscription&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

SurveySession::Subscription& SurveySession::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The listener this handle held is removed before another is taken over; the self-check
        // keeps a self-move from dropping its own listener.
        reset();
        session_ = std::exchange(other.session_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

SurveySession::Subscription::~Subscription()
{
    reset();
}

void SurveySession::Subscription::reset()
{
    // session_ is null for a default or moved-from handle, which then has nothing to remove.
    if (session_)
        session_->unsubscribe(id_);
    session_ = nullptr;
    id_ = 0;
}

SurveySession::SurveySession(std::string journalFolder) : journal_(std::move(journalFolder)) {}

SurveySession::Subscription SurveySession::listen(Listener listener)
{
    // Ids start at 1 and only grow, so an id is never handed out twice while the session lives,
    // and 0 marks an empty handle.
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return Subscription(this, id);
}

void SurveySession::unsubscribe(int id)
{
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

std::exception_ptr SurveySession::tell(const SurveyChange& change)
{
    // Every listener is told, even when one fails (counting stops at a damaged ballot); the
    // first failure is handed back. A listener may stop listening, or make others stop.
    std::exception_ptr firstError;
    // The ids are copied first because a listener may erase entries, which would invalidate an
    // iterator over listeners_. Each id is looked up again, and those removed meanwhile are
    // skipped.
    std::vector<int> ids;
    for (const auto& entry : listeners_)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto found = std::find_if(listeners_.begin(), listeners_.end(),
                                        [id](const auto& entry) { return entry.first == id; });
        if (found == listeners_.end())
            continue;
        // The listener is copied so it stays alive even if it unsubscribes itself during the call.
        const Listener listener = found->second;
        try {
            listener(change);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    return firstError;
}

void SurveySession::announce(const SurveyChange& change)
{
    // Used for changes with no journal step; the first listener failure is raised after every
    // listener has heard.
    if (const std::exception_ptr error = tell(change))
        std::rethrow_exception(error);
}

void SurveySession::commit(const SurveyChange& change, const std::function<void()>& journalStep)
{
    std::exception_ptr journalError;
    // The journal's failure is held so the listeners still hear of a change that has already been
    // made.
    try {
        journalStep();
    } catch (...) {
        journalError = std::current_exception();
    }
    const std::exception_ptr listenerError = tell(change);
    // Of two failures the journal's is told: it is the one that can cost keyed ballots.
    if (journalError)
        std::rethrow_exception(journalError);
    if (listenerError)
        std::rethrow_exception(listenerError);
}

void SurveySession::ballotsChanged()
{
    doc_.modified = true;
    doc_.tallyStale = true;
}

void SurveySession::newSurvey(std::vector<std::string> candidates, std::vector<std::string> options)
{
    // A new survey has no file, so no file lock is held for it.
    lock_.release();
    doc_.candidates = std::move(candidates);
    doc_.options = std::move(options);
    resetDocument(doc_);
    // tallyStale is cleared after resetDocument, so an empty survey does not ask to be counted.
    doc_.tallyStale = false; // no ballots to count
    reportSettings_ = {};
    kept_ = {};
    unusableCompanion_.clear();
    commit({SurveyChangeKind::Created}, [this] { journal_.surveyStarted(doc_); });
}

OpeningOutcome SurveySession::open(const std::string& path, PasswordAsker& asker)
{
    // Any outcome but Opened returns before the companion state, lock or journal are touched.
    const OpeningOutcome outcome = openSurveyFile(path, asker, doc_);
    if (outcome != OpeningOutcome::Opened)
        return outcome;
    // FromFile replaces the ledger with the facts read from the companion.
    readKeptSettings(Facts::FromFile);
    lock_.take(path);
    // The document the journal kept was replaced without saving.
    commit({SurveyChangeKind::Opened}, [this] { journal_.discard(); });
    return outcome;
}

void SurveySession::load(SurveyDocument doc)
{
    doc_ = std::move(doc);
    // The ballots' facts read with the document stay; without any, those kept beside its file.
    readKeptSettings(doc_.ledger.empty() ? Facts::FromFile : Facts::AsTheyAre);
    commit({SurveyChangeKind::Opened}, [this] { journal_.discard(); });
}

void SurveySession::restore(RecoveryJournal::Recovered recovered, RestoreAs as)
{
    journal_.discard(); // the document shown is replaced without saving
    ::restoreDocument(std::move(recovered.document), doc_);
    // A restore as a new file drops the name and base, so findFileConflict answers nothing and the
    // lock below is released.
    if (as == RestoreAs::NewFile) {
        doc_.fileName.clear();
        doc_.base.reset();
    }
    journal_.adopt(std::move(recovered.journal), doc_);
    // The default AsTheyAre keeps the facts the journal brought rather than rereading them from
    // the companion.
    readKeptSettings();
    if (doc_.fileName.empty())
        lock_.release();
    else
        lock_.take(doc_.fileName);
    announce({SurveyChangeKind::Restored});
}

void SurveySession::restoreReadOnly(JournalDocument journaled)
{
    journal_.discard();
    ::restoreDocument(std::move(journaled), doc_);
    // Without modify rights, setBallotFacts does nothing, and setReportSettings and setKeptValues
    // never write the companion at once.
    doc_.canModify = false;
    lock_.release();
    readKeptSettings();
    announce({SurveyChangeKind::Restored});
}

void SurveySession::close()
{
    journal_.discard();
    lock_.release();
    // Only the ballots and names are cleared; the other document fields remain until the next
    // survey replaces them.
    doc_.ballots.clear();
    doc_.candidates.clear();
    doc_.options.clear();
    announce({SurveyChangeKind::Closed});
}

void SurveySession::journalFacts(std::size_t position, const BallotFacts& facts)
{
    // Empty facts write no journal step.
    if (!facts.empty())
        journal_.ballotFactsSet(doc_, position, facts);
}

void SurveySession::addBallot(const std::vector<std::int32_t>& choices, const BallotFacts& facts)
{
    // Positions are 1-based: with 5 ballots the new one is 6, and its record carries that number.
    const std::size_t position = doc_.ballots.size() + 1;
    doc_.ballots.push_back(formatBallotRecord(static_cast<std::int32_t>(position), choices));
    // The ledger is truncated to the ballots before this one (5 for position 6) before the new
    // facts are set at position.
    doc_.ledger.truncate(position - 1);
    doc_.ledger.set(position, facts);
    ballotsChanged();
    commit({SurveyChangeKind::BallotAdded, position}, [&] {
        journal_.ballotAdded(doc_, position);
        journalFacts(position, facts);
    });
}

bool SurveySession::replaceBallot(std::size_t position, const std::vector<std::int32_t>& choices,
                                  const BallotFacts& facts)
{
    std::string record = formatBallotRecord(static_cast<std::int32_t>(position), choices);
    // at() throws std::out_of_range for position 0 (which wraps around) or past the end, before
    // anything changes.
    std::string& stored = doc_.ballots.at(position - 1);
    // An identical record makes no change and no journal step; given facts go through
    // setBallotFacts, which applies its own checks.
    if (record == stored) {
        if (!facts.empty())
            setBallotFacts(position, facts);
        return false;
    }
    stored = std::move(record);
    doc_.ledger.set(position, facts);
    ballotsChanged();
    commit({SurveyChangeKind::BallotReplaced, position}, [&] {
        journal_.ballotStored(doc_, position);
        journalFacts(position, facts);
    });
    return true;
}

void SurveySession::setBallotFacts(std::size_t position, const BallotFacts& facts)
{
    // A document opened without modify rights is never marked changed.
    if (!doc_.canModify || position < 1 || position > doc_.ballots.size() || facts.empty())
        return;
    // Facts do not change the counts, so only modified is set and tallyStale stays as it was.
    doc_.ledger.set(position, facts);
    doc_.modified = true;
    commit({SurveyChangeKind::BallotFactsChanged, position},
           [&] { journalFacts(position, facts); });
}

void SurveySession::deleteBallot(std::size_t position)
{
    if (position < 1 || position > doc_.ballots.size())
        return;
    // Later ballots shift down by one, and the ledger is told the same position so their facts
    // follow them.
    doc_.ballots.erase(doc_.ballots.begin() + static_cast<std::ptrdiff_t>(position - 1));
    doc_.ledger.ballotDeleted(position);
    ballotsChanged();
    commit({SurveyChangeKind::BallotDeleted, position},
           [&] { journal_.ballotDeleted(doc_, position); });
}

std::optional<MergeRefusal> SurveySession::merge(const std::vector<const SurveyDocument*>& inputs)
{
    // A refusal left doc untouched, so nothing is journaled or told.
    if (std::optional<MergeRefusal> refusal = mergeSurveys(doc_, inputs))
        return refusal;
    // Merging no inputs changed nothing, so no change is told.
    if (!inputs.empty()) {
        // The whole document into a new journal at once: a merge cut short by a crash is
        // recovered whole or not at all.
        commit({SurveyChangeKind::BallotsAppended}, [this] { journal_.ballotsMerged(doc_); });
    }
    return std::nullopt;
}

void SurveySession::appendBallots(const std::vector<std::vector<int>>& ballots,
                                  const std::vector<BallotFacts>& facts)
{
    if (ballots.empty())
        return;
    doc_.ballots.reserve(doc_.ballots.size() + ballots.size());
    // The ledger is truncated to the current ballot count before new facts are set past it.
    doc_.ledger.truncate(doc_.ballots.size());
    for (std::size_t i = 0; i < ballots.size(); ++i) {
        const std::vector<std::int32_t> record(ballots[i].begin(), ballots[i].end());
        doc_.ballots.push_back(
            formatBallotRecord(static_cast<std::int32_t>(doc_.ballots.size() + 1), record));
        // Ballots past the end of facts get none; extra facts are ignored.
        if (i < facts.size())
            doc_.ledger.set(doc_.ballots.size(), facts[i]);
    }
    ballotsChanged();
    commit({SurveyChangeKind::BallotsAppended}, [this] { journal_.ballotsMerged(doc_); });
}

void SurveySession::setGridMetrics(std::int32_t colWidth, std::int32_t rowHeight)
{
    // The grid metrics mark the survey changed but leave the count current.
    doc_.colWidth = colWidth;
    doc_.rowHeight = rowHeight;
    doc_.modified = true;
    commit({SurveyChangeKind::GridMetricsChanged}, [this] { journal_.gridMetricsChanged(doc_); });
}

void SurveySession::setPasswords(std::string openPassword, std::string modifyPassword)
{
    doc_.openPassword = std::move(openPassword);
    doc_.modifyPassword = std::move(modifyPassword);
    doc_.modified = true;
    commit({SurveyChangeKind::PasswordsChanged}, [this] { journal_.passwordsChanged(doc_); });
}

void SurveySession::setReportSettings(ReportSettings settings)
{
    reportSettings_ = std::move(settings);
    // Kept at once only while the file holds the survey as shown: under other passwords not
    // saved yet, the companion would not open with the file.
    std::exception_ptr error;
    if (doc_.canModify && !doc_.modified)
        error = keepSettings();
    announce({SurveyChangeKind::ReportSettingsChanged});
    if (error)
        std::rethrow_exception(error);
}

std::optional<std::string> SurveySession::keptValue(const std::string& key) const
{
    // A copy is returned, or nothing when the key is absent.
    const auto found = kept_.entries.find(key);
    if (found == kept_.entries.end())
        return std::nullopt;
    return found->second;
}

void SurveySession::setKeptValues(const std::map<std::string, std::string>& values)
{
    for (const auto& [key, value] : values) {
        // An empty value removes the key, so this never stores an empty entry.
        if (value.empty())
            kept_.entries.erase(key);
        else
            kept_.entries[key] = value;
    }
    std::exception_ptr error;
    if (doc_.canModify && !doc_.modified)
        error = keepSettings();
    if (error)
        std::rethrow_exception(error);
}

namespace {

std::string droppedFactsNote(const std::vector<std::size_t>& dropped)
{
    std::string list;
    // At most 20 positions are listed, joined by "、". With 25 dropped, the first 20 are followed
    // by " 等 25 张".
    for (std::size_t k = 0; k < dropped.size() && k < 20; ++k)
        list += (k == 0 ? "" : "、") + std::to_string(dropped[k]);
    if (dropped.size() > 20)
        list += " 等 " + std::to_string(dropped.size()) + " 张";
    return utf8ToGb18030("随调查保存的选票记录中，第 " + list +
                         " 票的记录与调查文件中的选票已不相符（可能在别处修改或删除过），"
                         "这些记录已舍去；其余的记录照常使用。");
}

} // namespace

void SurveySession::readKeptSettings(Facts facts)
{
    // Every companion-derived field is reset first, so a missing or unusable companion leaves a
    // new survey's settings rather than the previous survey's. companionNote_ is not cleared here;
    // it keeps any note until it is taken.
    reportSettings_ = {};
    kept_ = {};
    unusableCompanion_.clear();
    if (facts == Facts::FromFile)
        doc_.ledger = {};
    // An untitled survey has nothing kept beside it.
    if (doc_.fileName.empty())
        return;
    try {
        SurveyCompanion companion = readCompanion(
            doc_.fileName, std::string(documentKey(doc_.openPassword, doc_.modifyPassword)),
            surveyFingerprint(doc_.candidates, doc_.options));
        if (companion.entries.empty())
            return; // none kept: the settings stay as a new survey's
        // Both the ledger and the settings are parsed before anything is assigned, so a throw
        // leaves the defaults. Their entries are then removed from the copy so kept_ holds only
        // whole-survey entries.
        LoadedLedger loaded = loadBallotLedger(companion, doc_.ballots);
        ReportSettings settings =
            loadReportSettings(companion, doc_.options, doc_.candidates.size());
        eraseBallotLedger(companion);
        std::erase_if(companion.entries,
                      [](const auto& entry) { return entry.first.starts_with("report."); });
        reportSettings_ = std::move(settings);
        kept_ = std::move(companion);
        // With AsTheyAre the ledger read here is dropped, and the one already in the document
        // stays.
        if (facts == Facts::FromFile) {
            doc_.ledger = std::move(loaded.ledger);
            if (!loaded.dropped.empty())
                companionNote_ = droppedFactsNote(loaded.dropped);
        }
    } catch (const CompanionError& e) {
        // Not applied, and set aside (not overwritten) when the survey's own is written.
        unusableCompanion_ = doc_.fileName;
        companionNote_ = e.what();
    } catch (const TallyError& e) {
        // Unlike a CompanionError, this does not mark the companion to be set aside, so the next
        // write replaces it.
        companionNote_ = e.what();
    }
}

void SurveySession::keepPrintedElsewhere()
{
    // Sheets may have been printed for this survey by another program (tallyvox-cli forms)
    // since it was opened here: their codes and the identity they carry stay kept.
    if (!unusableCompanion_.empty() && unusableCompanion_ == doc_.fileName)
        return;
    SurveyCompanion onDisk;
    try {
        onDisk = readCompanion(doc_.fileName,
                               std::string(documentKey(doc_.openPassword, doc_.modifyPassword)),
                               surveyFingerprint(doc_.candidates, doc_.options));
    } catch (const TallyError&) {
        return; // another key since (new passwords), or nothing usable: ours stands
    }
    const auto theirs = onDisk.entries.find(kIdentityKey);
    // An identity from disk is taken only when ours has none, so ours stands when both have one.
    if (theirs != onDisk.entries.end() && !kept_.entries.count(kIdentityKey))
        kept_.entries[kIdentityKey] = theirs->second;
    const auto printed = onDisk.entries.find(kPrintedKey);
    if (printed == onDisk.entries.end())
        return;
    // The printed codes are space-separated; codes on disk that ours lacks are appended in disk
    // order. Ours "A B" and disk "B C" give "A B C". operator[] creates an empty entry when ours
    // has none, and empty tokens from repeated spaces are skipped.
    std::string& ours = kept_.entries[kPrintedKey];
    const std::string known = " " + ours + " ";
    std::size_t start = 0;
    const std::string& text = printed->second;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string code = text.substr(start, end - start);
        if (!code.empty() && known.find(" " + code + " ") == std::string::npos)
            ours += (ours.empty() ? "" : " ") + code;
        // end + 1 steps past the space; at the last token it goes past the end and ends the loop.
        start = end + 1;
    }
}

std::exception_ptr SurveySession::keepSettings()
{
    // An untitled survey writes nothing and reports no error.
    if (doc_.fileName.empty())
        return nullptr;
    try {
        keepPrintedElsewhere();
        // The report settings and ledger are added to a copy, so kept_ keeps only the whole-survey
        // entries.
        SurveyCompanion companion = kept_;
        storeReportSettings(reportSettings_, doc_.options, companion);
        storeBallotLedger(doc_.ledger, doc_.ballots, companion);
        // The unusable companion is set aside before the write, so the new one does not overwrite
        // it.
        if (!unusableCompanion_.empty() && unusableCompanion_ == doc_.fileName) {
            setCompanionAside(doc_.fileName);
            unusableCompanion_.clear();
        }
        writeCompanion(doc_.fileName,
                       std::string(documentKey(doc_.openPassword, doc_.modifyPassword)),
                       surveyFingerprint(doc_.candidates, doc_.options), companion);
    } catch (...) {
        // Any error is returned rather than thrown, so the caller can first tell its own change.
        return std::current_exception();
    }
    return nullptr;
}

void SurveySession::writeFile()
{
    // The hash is taken of the text just formatted rather than a reread of the file. The base
    // records the ballot count at this write, which findFileConflict passes to ballotsAddedSince.
    const std::string text = formatSurveyFile(doc_);
    writeFileAtomically(doc_.fileName, text);
    // The status after the write: should another program write the file right after this one,
    // its time or its bytes differ from the base and the next save asks.
    std::optional<FileStamp> stamp = statusStamp(doc_.fileName);
    // Without a status the base is dropped, and findFileConflict then answers nothing.
    if (stamp) {
        stamp->hash = hashBytes(text);
        doc_.base = FileBase{doc_.fileName, *stamp, doc_.ballots.size()};
    } else {
        doc_.base.reset();
    }
    lock_.take(doc_.fileName);
}

void SurveySession::save(const std::string& path)
{
    // The name is set before the write, so it stays even when the write throws; modified is
    // cleared only after the write succeeds.
    doc_.fileName = path;
    writeFile();
    doc_.modified = false;
    // The companion is written after the file, under the passwords and names just saved; its
    // failure is raised after Saved has been told.
    const std::exception_ptr error = keepSettings();
    commit({SurveyChangeKind::Saved}, [this] { journal_.discard(); });
    if (error)
        std::rethrow_exception(error);
}

void SurveySession::saveAs(const std::string& path)
{
    // The old name and base are kept so a failed write restores both before rethrowing.
    std::string kept = std::exchange(doc_.fileName, path);
    std::optional<FileBase> keptBase = doc_.base;
    try {
        writeFile();
    } catch (...) {
        doc_.fileName = std::move(kept);
        doc_.base = std::move(keptBase);
        throw;
    }
    doc_.modified = false;
    const std::exception_ptr error = keepSettings();
    commit({SurveyChangeKind::Saved}, [this] { journal_.discard(); });
    if (error)
        std::rethrow_exception(error);
}

namespace {

// The newer file as it is now, read with the document's passwords; nothing when its passwords
// or names are not the document's.
std::optional<SurveyDocument> readNewerFile(const SurveyDocument& doc)
{
    // Only a file whose stored passwords equal the document's is read.
    const std::optional<Passwords> stored = readFilePasswords(doc.fileName);
    if (!stored || stored->open != doc.openPassword || stored->modify != doc.modifyPassword)
        return std::nullopt;
    if (!verifySurveyFile(doc.fileName, *stored))
        return std::nullopt;
    SurveyDocument newer;
    loadSurveyFile(doc.fileName, *stored, newer);
    if (findNameMismatch(doc, newer))
        return std::nullopt;
    return newer;
}

} // namespace

std::optional<FileConflict> findFileConflict(const SurveyDocument& doc)
{
    // The base must belong to the current file name; otherwise there is nothing to compare.
    if (!doc.base || doc.fileName.empty() || doc.base->path != doc.fileName)
        return std::nullopt;
    const std::optional<FileStamp> now = stampFile(doc.fileName);
    // A missing file or an unchanged stamp is not a conflict.
    if (!now || *now == doc.base->stamp)
        return std::nullopt;
    FileConflict conflict;
    try {
        const std::optional<SurveyDocument> newer = readNewerFile(doc);
        // A file that cannot be read with our passwords and names gives a conflict with
        // newerBallots 0 and addable unset.
        if (!newer)
            return conflict;
        conflict.newerBallots = newer->ballots.size();
        if (const auto added = ballotsAddedSince(doc.base->ballots, doc.ballots, newer->ballots))
            conflict.addable = added->size();
    } catch (const TallyError&) {
        // A newer file that cannot be read as a survey of ours: it can only be replaced or
        // left, and the document saved elsewhere.
    }
    return conflict;
}

void SurveySession::saveAddingToNewerFile()
{
    // Without a base, the ballots added since it cannot be told apart.
    if (!doc_.base)
        throw TallyError("No file to add to");
    std::optional<SurveyDocument> newer = readNewerFile(doc_);
    std::optional<std::vector<std::string>> added;
    if (newer)
        added = ballotsAddedSince(doc_.base->ballots, doc_.ballots, newer->ballots);
    if (!added)
        throw TallyError("The newer file cannot take these ballots");
    // Our names, passwords and metrics; the newer file's ballots, then ours, each with the facts
    // kept for it.
    BallotLedger ledger;
    try {
        // The newer file's companion is read with our key, and its facts are matched to the newer
        // file's ballots.
        ledger = loadBallotLedger(
                     readCompanion(doc_.fileName,
                                   std::string(documentKey(doc_.openPassword, doc_.modifyPassword)),
                                   surveyFingerprint(doc_.candidates, doc_.options)),
                     newer->ballots)
                     .ledger;
    } catch (const TallyError&) {
        // The newer file's companion cannot be used: its ballots come without facts.
    }
    BallotLedger ours;
    // Our added ballots followed the base ones. With base 10, our 13 ballots and the newer file's
    // 12, the facts of our 11 to 13 are set at 1 to 3 and then appended after 12, becoming 13 to
    // 15.
    for (std::size_t k = 0; k < added->size(); ++k)
        ours.set(k + 1, doc_.ledger.facts(doc_.base->ballots + k + 1));
    ledger.append(ours, newer->ballots.size());
    doc_.ledger = std::move(ledger);
    // The newer file's ballots replace ours, and our added ones follow them.
    doc_.ballots = std::move(newer->ballots);
    doc_.ballots.insert(doc_.ballots.end(), std::make_move_iterator(added->begin()),
                        std::make_move_iterator(added->end()));
    ballotsChanged();
    commit({SurveyChangeKind::BallotsAppended}, [this] { journal_.ballotsMerged(doc_); });
    // save writes the file and companion, clears modified and discards the journal just written by
    // the commit.
    save(doc_.fileName);
}
