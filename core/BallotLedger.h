#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SurveyCompanion;

// Facts kept for single ballots beside the survey (its file format has no room for them): the
// sheet a ballot was read from, and any other kind of per-ballot fact (who keyed, read, checked
// or corrected it). A fact is a kind ("sheet", "trail", ...) and a value, both GB18030 without
// line breaks; a kind is letters, digits and '-' only.
//
// The ledger follows its ballots through every change the survey session makes: an added ballot
// may come with facts, a replaced one keeps its facts (the paper is the same; new facts may be
// added with it), a deleted one takes its facts along, appended and merged ballots bring theirs.
// The session journals each change of facts with the ballots (so recovery restores them), and
// writes the ledger into the companion file (SurveyCompanion) with every save and Save As.
//
// To keep a new kind of fact: pick a kind name, hand facts to SurveySession::addBallot,
// appendBallots or setBallotFact, and read them back with BallotLedger::fact. Nothing else is
// needed: journaling, saving, merging and the check on open treat every kind alike.
//
// In the companion, every ballot with facts has a line "ballot.N=RECORD" (its record as the
// file holds it, numbered N) and one line "ballot.N.KIND=VALUE" per fact. On open, the facts of
// a ballot whose record no longer stands at N (edited or deleted by a program that does not
// know the ledger) are dropped, and the others stay.

using BallotFacts = std::map<std::string, std::string>; // kind -> value

class BallotLedger
{
public:
    // The facts of the ballot at position (1-based); empty when it has none.
    const BallotFacts& facts(std::size_t position) const;
    std::optional<std::string> fact(std::size_t position, std::string_view kind) const;
    // The positions that have facts, ascending.
    std::vector<std::size_t> positions() const;
    bool empty() const;

    // Sets the facts given on the ballot at position; an empty value removes that kind.
    void set(std::size_t position, const BallotFacts& facts);
    void set(std::size_t position, const std::string& kind, const std::string& value);
    // The ballot at position is gone: the facts after it move up one place.
    void ballotDeleted(std::size_t position);
    // Keeps only the first count ballots' facts.
    void truncate(std::size_t count);
    // The ballots of another ledger appended after the first `offset` ballots.
    void append(const BallotLedger& other, std::size_t offset);

    bool operator==(const BallotLedger& other) const;

private:
    std::vector<BallotFacts> facts_; // [position - 1]; may end before the last ballot
};

// Whether kind may name a fact.
bool validFactKind(std::string_view kind);

// Writes the ledger of these ballots into the companion, replacing any "ballot." lines there.
void storeBallotLedger(const BallotLedger& ledger, const std::vector<std::string>& ballots,
                       SurveyCompanion& companion);

struct LoadedLedger
{
    BallotLedger ledger;
    std::vector<std::size_t> dropped; // positions whose record no longer matched
};

// The ledger kept in a companion, checked against the ballots as the file holds them. Lines of
// the ledger that are not well formed raise CompanionError.
LoadedLedger loadBallotLedger(const SurveyCompanion& companion,
                              const std::vector<std::string>& ballots);

// Removes the ledger's lines from a companion, leaving what is kept for the whole survey.
void eraseBallotLedger(SurveyCompanion& companion);

// A ballot's record as a file holds it at position (renumbered, as saving does).
std::string recordAt(std::size_t position, std::string_view record);

struct SurveyDocument;

// Reads the ledger kept beside doc's file into doc.ledger (empty when none is kept or it cannot
// be used); the note (GB18030) says what could not be used, empty for nothing. For other files
// read for merging, whose ballots bring their facts along.
std::string readKeptLedger(SurveyDocument& doc);
