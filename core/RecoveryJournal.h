#pragma once

#include "BallotLedger.h"
#include "Errors.h"
#include "FileBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The recovery journal: every change the user makes to a document is appended to it and made
// durable before the change counts as done, so that a crash, a killed process or a power cut
// loses nothing keyed since the last save. A journal starts with the whole document as it stood
// when the first change since opening or saving was made, then one line per step; a step never
// rewrites what is already there, so its cost does not grow with the number of ballots.
//
// The file is a text file of enciphered lines like a survey file: every line is the hex text of
// a plaintext line under the document key (the modify password, or else the open password),
// except the two password lines at the top, which are under the empty key, as in a survey file.
// Each plaintext line ends with a check value over the line's number and text, so a line that
// is missing, out of place or altered is noticed. A line without its line break at the end of the
// file is the write of a step that never returned; it is dropped.
//
// The line after the header holds the document's base (the file as it was opened or saved,
// see FileBase) when it has one; journals written before the base was kept have no such line
// and restore as they always did.
//
// Positions of ballots count from 1. Paths are byte strings as the system takes them.

// The document as the journal keeps it.
struct JournalDocument
{
    std::string fileName; // empty for a survey that was never saved
    std::string openPassword;
    std::string modifyPassword;
    std::int32_t colWidth = 0;
    std::int32_t rowHeight = 0;
    std::vector<std::string> candidates;
    std::vector<std::string> options;
    std::vector<std::string> ballots; // ballot records as held in memory
    BallotLedger ledger;              // the facts kept for single ballots
    // The file as it was opened or last saved, the journal's starting point; nothing when not
    // known (journals of earlier versions do not hold it).
    std::optional<FileBase> base;

    bool operator==(const JournalDocument&) const = default;
};

// A journal that cannot be read back as written. Nothing of it was applied; the file was
// renamed (keptAs) so that it is not offered again and can still be looked at.
class JournalDamaged : public TallyError
{
public:
    JournalDamaged(const std::string& path, const std::string& keptAs);
    const std::string& path() const { return path_; }
    const std::string& keptAs() const { return keptAs_; }

private:
    std::string path_;
    std::string keptAs_;
};

class RecoveryJournal
{
public:
    struct Recovered;

    // Writes a new journal for the document into folder (created if need be, readable by the
    // user only): whole, under a temporary name, flushed and then renamed, so a journal is never
    // seen half made. It stays open and locked for the steps that follow.
    static std::unique_ptr<RecoveryJournal> create(const std::string& folder,
                                                   const JournalDocument& doc);

    // The journals in folder that a program left behind, newest first. Journals in use by a
    // running program are among them; reopen tells them apart.
    static std::vector<std::string> leftBehind(const std::string& folder);

    // Reads a journal left behind and takes it over: the document as it stood after its last
    // whole step, and the journal ready for further steps (a torn last line is cut away).
    // nullopt when a running program holds the journal. A damaged journal is renamed and raises
    // JournalDamaged; a file that cannot be read raises FileError.
    static std::optional<Recovered> reopen(const std::string& path);

    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    // The steps, each written and flushed to disk before it returns. A step that fails raises
    // FileError and leaves the file as it was before the step; the journal is then broken and
    // must be replaced by a new one (create) before further steps.
    void addBallot(std::string_view record);
    void replaceBallot(std::size_t position, std::string_view record);
    void deleteBallot(std::size_t position); // the ballot's facts go with it
    // Sets facts of the ballot at position; an empty value removes that kind.
    void setBallotFacts(std::size_t position, const BallotFacts& facts);
    void setGridMetrics(std::int32_t colWidth, std::int32_t rowHeight);
    void setPasswords(std::string_view openPassword, std::string_view modifyPassword);
    void setFileName(std::string_view fileName);

    // Deletes the journal's file: the document was saved, or its changes were given up.
    void remove();

    const std::string& path() const { return path_; }
    bool broken() const { return broken_; }

private:
    RecoveryJournal(std::string path, int fd, std::size_t lines, std::uint64_t size,
                    std::string key);
    void appendStep(std::string_view body);

    std::string path_;
    int fd_ = -1;
    std::size_t lines_ = 0;  // the number of the next line
    std::uint64_t size_ = 0; // bytes of whole lines
    std::string key_;        // the document key in force
    bool broken_ = false;
};

struct RecoveryJournal::Recovered
{
    JournalDocument document;
    std::unique_ptr<RecoveryJournal> journal;
};

// The journal's text for a document, as create writes it (for tests and the benchmark).
std::string formatJournal(const JournalDocument& doc);
