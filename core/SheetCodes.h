#pragma once

#include "BallotLedger.h"

#include <cstddef>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

class SurveySession;

// The random codes of printed sheets and what the survey keeps of them beside its file.
//
// A sheet's code is drawn at random from the system's random source for the survey, unique
// within it and never drawn again by a later print run: the companion keeps every code printed
// ("sheets.printed") and the survey's identity ("survey.identity", drawn at its first print
// run). The sheets of a run are printed in the order their codes were drawn, which is random,
// so nothing in a code or in the stack tells in what order a sheet was printed or handed out.
//
// A ballot read from a scanned sheet keeps the fact "sheet" in the ledger (BallotLedger.h):
// its code (or, for sheets of versions 1 and 2, its number as "#0012"), the page of the scan
// file its first page was found on, the file's SHA-256 and the file's path.

inline constexpr char kSheetFact[] = "sheet";
inline constexpr char kIdentityKey[] = "survey.identity";
inline constexpr char kPrintedKey[] = "sheets.printed";

struct PrintRun
{
    std::string identity;           // the survey's
    std::vector<std::string> codes; // in print order
    std::vector<int> sheets;        // the codes' numbers (SheetCode.h), in the same order
};

// count codes not in used, drawn with random, in the order drawn. Raises TallyError when too
// few codes are left.
std::vector<std::string> drawSheetCodes(std::size_t count, const std::set<std::string>& used,
                                        std::mt19937_64& random);

// Draws a print run of count sheets for the survey, keeping its identity and the codes beside
// it at once. The survey must be saved, unchanged since, and open with modify rights (else
// TallyError). Raises FileError when the companion cannot be written; nothing is printed then.
PrintRun startPrintRun(SurveySession& session, std::size_t count);

// The survey's identity, or nothing when none is kept (no sheets printed, or the companion is
// missing): sheets are then told from another survey's by the names alone.
std::optional<std::string> surveyIdentity(const SurveySession& session);

// The sheet fact of a ballot read from a scan, and back.
struct SheetFact
{
    std::string label; // "K7Q2", or "#0012" for a numbered sheet
    int page = 1;      // of the scan file, from 1
    std::string hash;  // the scan file's SHA-256, hex
    std::string file;  // the scan file's path
};
std::string formatSheetFact(const SheetFact& fact);
std::optional<SheetFact> parseSheetFact(std::string_view text);
// The sheet fact's label for a sheet number (SheetCode.h).
std::string sheetFactLabel(int sheet);

// The code's numbers of the ballots read from coded sheets, from the ledger: a sheet among them
// is "重复" in any later run.
std::set<int> codedSheetsInLedger(const BallotLedger& ledger);

// A coded sheet that two ledgers both hold: merging them would count that paper twice.
struct RepeatedSheet
{
    std::string code;
    std::size_t first = 0;  // index of the first ledger that holds it
    std::size_t second = 0; // index of the other
};
std::optional<RepeatedSheet> findRepeatedSheet(const std::vector<const BallotLedger*>& ledgers);

// The sheet (a code's number, or the number of a sheet of versions 1 and 2) the ballot at
// position was read from; nothing for a ballot keyed by hand.
std::optional<int> sheetOfBallot(const BallotLedger& ledger, std::size_t position);

// What names the paper of the ballot at position: its code ("K7Q2", "#0012"), or nothing for a
// ballot keyed by hand.
std::optional<std::string> paperOf(const BallotLedger& ledger, std::size_t position);
