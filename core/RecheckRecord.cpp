/*
 * Saves, restores and judges the record of a sampled recheck. storeRecheck writes a RecheckRecord
 * as "recheck."-prefixed text entries, and loadRecheck parses them back, refusing the whole record
 * if a required entry is missing or malformed. keptRecheck reads the entries from a document's
 * companion file or from a session, and keepRecheck writes them to a session. recheckClaim lets a
 * report cite the recheck only while the recorded ballots digest and decided outcomes still match.
 * recheckStatusText tells the user which state the record is in.
 */
#include "RecheckRecord.h"

#include "Charset.h"
#include "DecisionMargin.h"
#include "RecheckPlan.h"
#include "Sha256.h"
#include "SheetCode.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveySession.h"

#include <charconv>

namespace {

constexpr std::string_view kPrefix = "recheck.";
// keptRecheck and keepRecheck copy only these keys for a session, so a key that storeRecheck
// writes but that is missing here is lost on a session round trip.
constexpr const char* kKeys[] = {"recheck.seed",      "recheck.confidence", "recheck.margin",
                                 "recheck.size",      "recheck.drawn",      "recheck.checked",
                                 "recheck.differing", "recheck.decided",    "recheck.ballots",
                                 "recheck.clerk",     "recheck.time"};

// Only a whole non-negative decimal passes; "", "12x", "+3", "-3" and values beyond int64 give
// nothing.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::string numbers(const std::vector<std::int64_t>& values)
{
    std::string text;
    for (const std::int64_t value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

std::optional<std::vector<std::int64_t>> numberList(std::string_view text)
{
    std::vector<std::int64_t> values;
    // An empty text gives an empty list. An empty item inside, as in "1,,2" or ",1", fails the
    // whole list, while a trailing comma just ends it.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const auto value = number(text.substr(0, comma));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return values;
}

} // namespace

std::string ballotsDigest(const std::vector<std::string>& ballots)
{
    Sha256 hasher;
    // Each ballot is followed by a newline, so {"ab"} and {"a", "b"} hash differently. Any change
    // to a ballot or to their order changes the digest.
    for (const std::string& ballot : ballots) {
        hasher.update(ballot);
        hasher.update("\n");
    }
    return toHex(hasher.finish());
}

std::string decidedText(const std::vector<DecidedOutcome>& decided)
{
    std::string text;
    // The outcomes are joined with ";" in order, and recheckClaim compares the joined text, so
    // reordering them counts as a change.
    for (const DecidedOutcome& outcome : decided)
        text += (text.empty() ? "" : ";") + decidedOutcomeText(outcome);
    return text;
}

void storeRecheck(const RecheckRecord& record, SurveyCompanion& companion)
{
    // All earlier recheck entries are removed first, including keys outside kKeys, so nothing from
    // an older record survives; entries without the prefix stay.
    std::erase_if(companion.entries,
                  [](const auto& entry) { return entry.first.starts_with(kPrefix); });
    auto& e = companion.entries;
    e["recheck.seed"] = record.seed;
    // The confidence is stored as "num/den", the form loadRecheck splits at the slash.
    e["recheck.confidence"] = std::to_string(static_cast<long long>(record.confidence.num())) +
                              "/" + std::to_string(static_cast<long long>(record.confidence.den()));
    e["recheck.margin"] = std::to_string(record.margin);
    e["recheck.size"] = std::to_string(record.sampleSize);
    e["recheck.drawn"] = numbers(record.positions);
    e["recheck.checked"] = std::to_string(record.checked);
    e["recheck.differing"] = numbers(record.differing);
    e["recheck.decided"] = record.decided;
    e["recheck.ballots"] = record.ballotsDigest;
    e["recheck.clerk"] = record.clerk;
    e["recheck.time"] = record.time;
}

std::optional<RecheckRecord> loadRecheck(const SurveyCompanion& companion)
{
    const auto get = [&](const char* key) -> std::string {
        const auto found = companion.entries.find(key);
        return found == companion.entries.end() ? std::string() : found->second;
    };
    RecheckRecord record;
    record.seed = get("recheck.seed");
    const std::string confidence = get("recheck.confidence");
    const std::size_t slash = confidence.find('/');
    const auto num = number(std::string_view(confidence).substr(0, slash));
    const auto den = slash == std::string::npos
                         ? std::nullopt
                         : number(std::string_view(confidence).substr(slash + 1));
    const auto margin = number(get("recheck.margin"));
    const auto size = number(get("recheck.size"));
    const auto drawn = numberList(get("recheck.drawn"));
    const auto checked = number(get("recheck.checked"));
    const auto differing = numberList(get("recheck.differing"));
    // A missing or unreadable denominator becomes 0 and fails the check below, as does a numerator
    // at or above it.
    const std::int64_t below = den.value_or(0);
    // drawn must hold exactly size positions, so a missing drawn entry passes only when size is 0.
    // decided, ballots, clerk and time are free text and may be empty.
    if (!isValidSeed(record.seed) || !num || below == 0 || *num >= below || !margin || !size ||
        !drawn || !checked || !differing || drawn->size() != static_cast<std::size_t>(*size))
        return std::nullopt;
    record.confidence = Fraction(*num, below);
    record.margin = *margin;
    record.sampleSize = *size;
    record.positions = *drawn;
    record.checked = *checked;
    record.differing = *differing;
    record.decided = get("recheck.decided");
    record.ballotsDigest = get("recheck.ballots");
    record.clerk = get("recheck.clerk");
    record.time = get("recheck.time");
    return record;
}

std::optional<RecheckRecord> keptRecheck(const SurveyDocument& doc)
{
    // A document never saved has no companion file to read from.
    if (doc.fileName.empty())
        return std::nullopt;
    try {
        // The companion is read with the key made from the document's two passwords and the
        // fingerprint of its candidate and option names.
        return loadRecheck(readCompanion(
            doc.fileName, std::string(documentKey(doc.openPassword, doc.modifyPassword)),
            surveyFingerprint(doc.candidates, doc.options)));
    } catch (const TallyError&) {
        // Opening the survey says what is wrong with its companion; no claim is made from it.
        return std::nullopt;
    }
}

std::optional<RecheckRecord> keptRecheck(const SurveySession& session)
{
    SurveyCompanion entries;
    // Only keys the session holds are copied; absent ones read as empty text in loadRecheck.
    for (const char* key : kKeys)
        if (const auto value = session.keptValue(key))
            entries.entries[key] = *value;
    return loadRecheck(entries);
}

void keepRecheck(SurveySession& session, const RecheckRecord& record)
{
    SurveyCompanion entries;
    storeRecheck(record, entries);
    std::map<std::string, std::string> values;
    // Going through kKeys hands the session the same fixed key set that keptRecheck reads back,
    // each with a value.
    for (const char* key : kKeys) {
        const auto found = entries.entries.find(key);
        values[key] = found == entries.entries.end() ? std::string() : found->second;
    }
    session.setKeptValues(values);
}

std::optional<RecheckClaim> recheckClaim(const std::optional<RecheckRecord>& record,
                                         const std::vector<std::string>& ballots,
                                         const ReportSettings& settings)
{
    // A claim needs a clean record, some decided outcomes, and both the decided text and the
    // ballots digest unchanged since the recheck.
    if (!record || !record->clean() || settings.decided.empty() ||
        record->decided != decidedText(settings.decided) ||
        record->ballotsDigest != ballotsDigest(ballots))
        return std::nullopt;
    return RecheckClaim{record->checked, record->confidence};
}

std::string recheckStatusText(const std::optional<RecheckRecord>& record,
                              const std::vector<std::string>& ballots,
                              const ReportSettings& settings)
{
    // The cases are tried in order: unfinished, then differences found, then changes since, and
    // only then success. An unfinished record is reported as unfinished whatever else it holds.
    if (!record)
        return {};
    const auto gb = [](std::string_view utf8) { return utf8ToGb18030(utf8); };
    const std::string seed = gb("（种子 ") + record->seed + gb("）");
    if (!record->complete()) {
        return gb("上次抽样复核") + seed + gb("没有做完：复核了 ") +
               std::to_string(record->checked) + " / " + std::to_string(record->sampleSize) +
               gb(" 张，报告不能写明抽样复核。");
    }
    if (!record->differing.empty()) {
        return gb("上次抽样复核") + seed + gb("发现 ") + std::to_string(record->differing.size()) +
               gb(" 张选票与原录入不一致：请改正后以新的种子扩大抽样，或全部复核；报告不能写明"
                  "抽样复核。");
    }
    if (!recheckClaim(record, ballots, settings)) {
        return gb("上次抽样复核") + seed + gb("之后选票或作为结论的结果有了改动，不再适用。");
    }
    return gb("上次抽样复核") + seed + gb("：") + std::to_string(record->checked) +
           gb(" 张，未发现差错（置信度 ") + gb(confidenceText(record->confidence)) + gb("）。");
}
