#pragma once

#include "DocumentJournal.h"
#include "RecoveryJournal.h"
#include "SurveyCompanion.h"
#include "SurveyDocument.h"
#include "SurveyLock.h"
#include "SurveyOpening.h"
#include "TallyReport.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PasswordAsker;
struct MergeRefusal;

// The survey's file was written by someone else since it was opened or last saved here.
struct FileConflict
{
    std::size_t newerBallots = 0; // in the file as it is now
    // The ballots added here since then, when they can be added to the newer file: the file's
    // names and passwords are the document's and none of the ballots both had was changed or
    // removed on either side. Nothing when they cannot.
    std::optional<std::size_t> addable;
};

// Whether the survey's file was written by someone else since the document's base was taken
// (its size, time or bytes differ). Nothing when it was not, or when the file is gone or the
// base not known.
std::optional<FileConflict> findFileConflict(const SurveyDocument& doc);

// What a change did to the survey being worked on.
enum class SurveyChangeKind
{
    Created,         // a new survey
    Opened,          // a survey read from its file (or loaded as read elsewhere)
    Restored,        // the survey a journal left behind, unsaved
    Closed,          // nothing is shown any more
    BallotAdded,     // at position, the new last ballot
    BallotReplaced,  // the ballot at position has other marks
    BallotDeleted,   // the ballot that was at position
    BallotsAppended, // ballots of other files or of scans after the last one
    GridMetricsChanged,
    PasswordsChanged,
    Saved, // written to its file; it may have a new name
    ReportSettingsChanged,
    BallotFactsChanged, // facts kept for the ballot at position (BallotLedger) were set
};

struct SurveyChange
{
    SurveyChangeKind kind = SurveyChangeKind::Created;
    std::size_t position = 0; // 1-based, for the changes of one ballot

    bool operator==(const SurveyChange&) const = default;
};

// The survey being worked on: its document, its recovery journal and whether its table must be
// counted again. Every change goes through here: it is made, written to the journal and then
// told to the listeners, once. When the journal cannot be written, the change stands and is told
// all the same, and the journal's error is raised after that, so the caller can show it; the
// journal then starts again from the whole document at the next change.
//
// The windows and the command line read the document through document() and never write it.
class SurveySession
{
public:
    using Listener = std::function<void(const SurveyChange&)>;

    // A listener's place; it stops listening when this goes.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        void reset();

    private:
        friend class SurveySession;
        Subscription(SurveySession* session, int id) : session_(session), id_(id) {}
        SurveySession* session_ = nullptr;
        int id_ = 0;
    };

    // journalFolder: where recovery journals are kept; empty for none (the command line).
    explicit SurveySession(std::string journalFolder = {});
    SurveySession(const SurveySession&) = delete;
    SurveySession& operator=(const SurveySession&) = delete;

    [[nodiscard]] Subscription listen(Listener listener);

    const SurveyDocument& document() const { return doc_; }
    const std::vector<std::string>& ballots() const { return doc_.ballots; }
    std::size_t ballotCount() const { return doc_.ballots.size(); }
    bool canModify() const { return doc_.canModify; }
    bool modified() const { return doc_.modified; }
    // The ballots changed since the table was last counted.
    bool tallyStale() const { return doc_.tallyStale; }
    const std::string& journalFolder() const { return journal_.folder(); }
    // The journal's file, or empty when there is none.
    std::string journalPath() const { return journal_.path(); }

    // A new survey of these names: untitled, default metrics, no ballots, unsaved.
    void newSurvey(std::vector<std::string> candidates, std::vector<std::string> options);
    // Opens a survey file through the header check, the password step and the file check.
    // Anything but Opened leaves the survey being worked on as it was.
    OpeningOutcome open(const std::string& path, PasswordAsker& asker);
    // A document read by other means (the command line reads its inputs itself), as it stands.
    void load(SurveyDocument doc);
    // The document a journal left behind kept, and its journal, which goes on. As a new file:
    // untitled, for a file that was saved again by someone else after the journal began.
    enum class RestoreAs
    {
        Journaled,
        NewFile,
    };
    void restore(RecoveryJournal::Recovered recovered, RestoreAs as = RestoreAs::Journaled);
    // The document a journal kept, shown read-only (restored with its open password only); the
    // journal is not taken over and stays for a restore with the modify password.
    void restoreReadOnly(JournalDocument journaled);
    // Nothing is shown any more: saved or given up; the journal goes.
    void close();
    // The changes since the last save are given up for good: the journal goes, the document
    // stays as it is.
    void discardJournal() { journal_.discard(); }

    // Ballots are records of one choice per candidate (0 for none), numbered by position. Each
    // may come with facts kept for it beside the file (BallotLedger.h).
    void addBallot(const std::vector<std::int32_t>& choices, const BallotFacts& facts = {});
    // False when the ballot already holds these marks (the facts given are set all the same). A
    // replaced ballot keeps its facts; those given are added.
    bool replaceBallot(std::size_t position, const std::vector<std::int32_t>& choices,
                       const BallotFacts& facts = {});
    // The ballot goes, and its facts with it.
    void deleteBallot(std::size_t position);
    // Sets facts of the ballot at position (an empty value removes that kind); the survey is
    // changed, since they are saved with it.
    void setBallotFacts(std::size_t position, const BallotFacts& facts);
    const BallotLedger& ledger() const { return doc_.ledger; }
    // The ballots of other keyings of the survey, after the last one. Refused whole, with the
    // input whose names differ, when any input's names are not the document's.
    std::optional<MergeRefusal> merge(const std::vector<const SurveyDocument*>& inputs);
    // Ballots read from scans, one choice per candidate, after the last one; facts[i] (when
    // given) are kept for ballots[i].
    void appendBallots(const std::vector<std::vector<int>>& ballots,
                       const std::vector<BallotFacts>& facts = {});
    void setGridMetrics(std::int32_t colWidth, std::int32_t rowHeight);
    void setPasswords(std::string openPassword, std::string modifyPassword);

    // The report's settings kept with the survey (in its companion file, beside it): read when
    // it is opened, written when it is saved, and at once when they change while the survey is
    // as its file holds it. They are no change of the ballots: the survey is not marked changed.
    const ReportSettings& reportSettings() const { return reportSettings_; }
    void setReportSettings(ReportSettings settings);
    // What is kept beside the file for the whole survey rather than for single ballots
    // (companion entries other than the report's settings and the ballots' facts): read at open,
    // written with every save. A value set here is written at once while the survey is as its
    // file holds it, like the report's settings; an empty value removes the entry.
    std::optional<std::string> keptValue(const std::string& key) const;
    void setKeptValues(const std::map<std::string, std::string>& values);

    // What opening found wrong with the companion (GB18030), once; empty for nothing.
    std::string takeCompanionNote() { return std::exchange(companionNote_, {}); }

    // Writes the document to path, which is its name from now on, even when the write fails
    // (the user chose it; the journal takes it at the next change). Then it is unchanged and its
    // journal goes.
    void save(const std::string& path);
    // Whether the document's file was written by someone else since it was opened or last saved
    // here (its size, time or bytes differ); checked before saving over it. Nothing when it was
    // not, or when the file is gone or was never known.
    std::optional<FileConflict> fileConflict() const { return findFileConflict(doc_); }
    // Adds the ballots added here since the base to the newer file and saves that under the
    // document's name: the document becomes the newer file's ballots followed by ours. Refused
    // (TallyError) when fileConflict() says they cannot be added.
    void saveAddingToNewerFile();

    // Another running program (a window or tallyvox-cli) that has the survey at path open;
    // asked before opening it.
    static std::optional<LockHolder> heldElsewhere(const std::string& path)
    {
        return SurveyLock::heldElsewhere(path);
    }

    // Writes the document under another name; only a write that succeeded changes the name.
    // A read-only document is written as a copy and stays read-only.
    void saveAs(const std::string& path);

    // The table was counted from the ballots as they stand.
    void markCounted() { doc_.tallyStale = false; }

private:
    // The journal's step, then the listeners; the step's error is raised after them.
    void commit(const SurveyChange& change, const std::function<void()>& journalStep);
    void announce(const SurveyChange& change);
    std::exception_ptr tell(const SurveyChange& change);
    void ballotsChanged();
    void unsubscribe(int id);
    // What is kept beside the file just opened or restored (and the ballots' facts, unless a
    // journal brought them); a note when it cannot be used.
    enum class Facts
    {
        FromFile,
        AsTheyAre,
    };
    void readKeptSettings(Facts facts = Facts::AsTheyAre);
    // Takes in the codes and identity another program kept beside the file since it was read.
    void keepPrintedElsewhere();
    // Writes the companion beside the file; the error is the caller's to raise.
    std::exception_ptr keepSettings();
    // The ballot changes' journal steps for their facts.
    void journalFacts(std::size_t position, const BallotFacts& facts);
    // Writes the document to its file name and takes the file as its new base.
    void writeFile();

    SurveyDocument doc_;
    DocumentJournal journal_;
    SurveyLock lock_; // the lock of the file shown, when this program holds it
    ReportSettings reportSettings_;
    SurveyCompanion kept_;          // the companion's entries for the whole survey, as read or set
    std::string unusableCompanion_; // the survey whose companion could not be used: set aside
    std::string companionNote_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};
