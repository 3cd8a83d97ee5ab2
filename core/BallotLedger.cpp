/*
 * `BallotLedger` keeps each ballot's facts, by kind, in a vector indexed by position − 1. Storing
 * writes companion entries "ballot.N" holding `recordAt(N, record)` and "ballot.N.KIND" holding
 * the facts. Loading treats any malformed key or value as damage to the whole ledger and drops the
 * facts of a ballot whose record line no longer matches, so facts stay with the ballot they were
 * written for. `readKeptLedger` loads the ledger kept beside a document file and answers error
 * text instead of throwing.
 */
#include "BallotLedger.h"

#include "Charset.h"
#include "SheetCode.h"
#include "SurveyCompanion.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kPrefix = "ballot.";

// Returned by reference for any position that has no facts.
const BallotFacts kNoFacts;

// The position in "ballot.N" or "ballot.N.KIND", and the kind (empty for the record's line);
// nothing when the key is not one the writer makes.
struct LedgerKey
{
    std::size_t position = 0;
    std::string kind;
};

std::optional<LedgerKey> parseKey(std::string_view key)
{
    // Callers pass only keys that start with the prefix (see the loop in `loadBallotLedger`).
    key.remove_prefix(kPrefix.size());
    const std::size_t dot = key.find('.');
    const std::string_view number = key.substr(0, dot);
    LedgerKey parsed;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), parsed.position);
    // Rejects non-digits, trailing text, zero and leading zeros, so "ballot.07" is not a second
    // spelling of "ballot.7". An empty number fails `from_chars` before `front` is read.
    if (error != std::errc() || end != number.data() + number.size() || parsed.position == 0 ||
        number.front() == '0')
        return std::nullopt;
    if (dot != std::string_view::npos) {
        // The kind is everything after the first dot. "ballot.3.a.b" gives "a.b", which
        // `validFactKind` refuses.
        parsed.kind = std::string(key.substr(dot + 1));
        if (!validFactKind(parsed.kind))
            return std::nullopt;
    }
    return parsed;
}

CompanionError damagedLedger()
{
    return CompanionError(utf8ToGb18030("随调查保存的选票记录已损坏，未使用。"));
}

} // namespace

bool validFactKind(std::string_view kind)
{
    return !kind.empty() && std::all_of(kind.begin(), kind.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '-';
    });
}

const BallotFacts& BallotLedger::facts(std::size_t position) const
{
    // Position 0, or one beyond the vector, gives the empty facts.
    if (position < 1 || position > facts_.size())
        return kNoFacts;
    return facts_[position - 1];
}

std::optional<std::string> BallotLedger::fact(std::size_t position, std::string_view kind) const
{
    const BallotFacts& all = facts(position);
    const auto found = all.find(std::string(kind));
    if (found == all.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::size_t> BallotLedger::positions() const
{
    std::vector<std::size_t> result;
    // Positions with at least one fact, 1-based and ascending.
    for (std::size_t i = 0; i < facts_.size(); ++i)
        if (!facts_[i].empty())
            result.push_back(i + 1);
    return result;
}

bool BallotLedger::empty() const
{
    return std::all_of(facts_.begin(), facts_.end(),
                       [](const BallotFacts& facts) { return facts.empty(); });
}

void BallotLedger::set(std::size_t position, const BallotFacts& facts)
{
    for (const auto& [kind, value] : facts)
        set(position, kind, value);
}

void BallotLedger::set(std::size_t position, const std::string& kind, const std::string& value)
{
    if (position < 1)
        return;
    // An empty value removes the kind, so `set` stores no empty values.
    if (value.empty()) {
        if (position <= facts_.size())
            facts_[position - 1].erase(kind);
        return;
    }
    // Growing fills any positions in between with empty maps.
    if (facts_.size() < position)
        facts_.resize(position);
    facts_[position - 1][kind] = value;
}

void BallotLedger::ballotDeleted(std::size_t position)
{
    // Erasing shifts later ballots' facts down by one, keeping them on their ballots after a
    // deletion.
    if (position >= 1 && position <= facts_.size())
        facts_.erase(facts_.begin() + static_cast<std::ptrdiff_t>(position - 1));
}

void BallotLedger::truncate(std::size_t count)
{
    if (facts_.size() > count)
        facts_.resize(count);
}

void BallotLedger::append(const BallotLedger& other, std::size_t offset)
{
    // Trims to `offset`, pads to `offset` with empty entries, then appends `other`. With 3
    // entries, offset 5 and 2 in `other`, the appended facts land on positions 6 and 7. An empty
    // `other` only truncates.
    truncate(offset);
    if (other.empty())
        return;
    facts_.resize(offset);
    facts_.insert(facts_.end(), other.facts_.begin(), other.facts_.end());
}

bool BallotLedger::operator==(const BallotLedger& other) const
{
    // Trailing empty entries are ignored, so ledgers that differ only in padding compare equal.
    const std::size_t common = std::min(facts_.size(), other.facts_.size());
    if (!std::equal(facts_.begin(), facts_.begin() + static_cast<std::ptrdiff_t>(common),
                    other.facts_.begin()))
        return false;
    const auto emptyFrom = [common](const std::vector<BallotFacts>& facts) {
        return std::all_of(facts.begin() + static_cast<std::ptrdiff_t>(common), facts.end(),
                           [](const BallotFacts& f) { return f.empty(); });
    };
    return emptyFrom(facts_) && emptyFrom(other.facts_);
}

// Replaces the record's part before its first '-' with the position: position 4 and "12-3-0" give
// "4-3-0". A record with no '-' gives only the number.
std::string recordAt(std::size_t position, std::string_view record)
{
    const std::size_t dash = record.find('-');
    std::string text = std::to_string(position);
    if (dash != std::string_view::npos)
        text += record.substr(dash);
    return text;
}

void eraseBallotLedger(SurveyCompanion& companion)
{
    std::erase_if(companion.entries,
                  [](const auto& entry) { return entry.first.starts_with(kPrefix); });
}

void storeBallotLedger(const BallotLedger& ledger, const std::vector<std::string>& ballots,
                       SurveyCompanion& companion)
{
    // Erasing first ensures that positions with no facts left lose their old entries.
    eraseBallotLedger(companion);
    for (const std::size_t position : ledger.positions()) {
        // Positions are ascending, so every one after the first beyond the ballots is beyond them
        // too.
        if (position > ballots.size())
            break;
        const std::string key = std::string(kPrefix) + std::to_string(position);
        companion.entries[key] = recordAt(position, ballots[position - 1]);
        for (const auto& [kind, value] : ledger.facts(position))
            companion.entries[key + "." + kind] = value;
    }
}

LoadedLedger loadBallotLedger(const SurveyCompanion& companion,
                              const std::vector<std::string>& ballots)
{
    // Records first, then the facts of each; a fact without its record's line is damage.
    std::map<std::size_t, std::string> records;
    std::map<std::size_t, BallotFacts> facts;
    // The map is ordered, so starting at the prefix and stopping at the first key without it
    // visits exactly the "ballot." keys.
    for (auto it = companion.entries.lower_bound(std::string(kPrefix));
         it != companion.entries.end() && it->first.starts_with(kPrefix); ++it) {
        const std::optional<LedgerKey> key = parseKey(it->first);
        // A malformed key, an empty value or a line break in a value makes the whole ledger
        // damaged.
        if (!key || it->second.empty() || it->second.find_first_of("\r\n") != std::string::npos)
            throw damagedLedger();
        if (key->kind.empty())
            records[key->position] = it->second;
        else
            facts[key->position][key->kind] = it->second;
    }
    LoadedLedger loaded;
    // Records without facts add nothing.
    for (const auto& [position, kinds] : facts) {
        const auto record = records.find(position);
        if (record == records.end())
            throw damagedLedger();
        // A record that no longer matches its ballot marks stale facts: they are listed as
        // dropped, not treated as damage.
        if (position > ballots.size() ||
            recordAt(position, ballots[position - 1]) != record->second) {
            loaded.dropped.push_back(position);
            continue;
        }
        loaded.ledger.set(position, kinds);
    }
    return loaded;
}

std::string readKeptLedger(SurveyDocument& doc)
{
    // Cleared first, so that a missing file or a failed load leaves an empty ledger.
    doc.ledger = {};
    if (doc.fileName.empty())
        return {};
    try {
        doc.ledger =
            loadBallotLedger(
                readCompanion(doc.fileName,
                              std::string(documentKey(doc.openPassword, doc.modifyPassword)),
                              surveyFingerprint(doc.candidates, doc.options)),
                doc.ballots)
                .ledger;
    } catch (const TallyError& e) {
        // An empty answer means the ledger was loaded or there was no file. The dropped positions
        // are not passed on.
        return e.what();
    }
    return {};
}
