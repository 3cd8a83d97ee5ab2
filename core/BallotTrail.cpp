/*
 * Stores each ballot's trail as one fact value and reads it back, shows single events as text, and
 * sums all trails into per-clerk figures. An event is six comma-separated fields (time, action
 * code, clerk, rows, differing, detail), events are joined by ';', and the text fields are
 * escaped. kActions ties each action to its stored code and its shown label, for encoding,
 * decoding and display alike. A trail is always read from the ledger and rewritten whole:
 * withTrailEvent and addReadEvents decode it, add events and encode it again.
 */
#include "BallotTrail.h"

#include "Charset.h"
#include "SheetCodes.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

struct ActionName
{
    TrailEvent::Action action;
    std::string_view code;
    std::string_view label; // UTF-8
};

constexpr ActionName kActions[] = {
    {TrailEvent::Action::Keyed, "keyed", "录入"},
    {TrailEvent::Action::Read, "read", "扫描读入"},
    {TrailEvent::Action::Reviewed, "reviewed", "扫描复查"},
    {TrailEvent::Action::Checked, "checked", "核对"},
    {TrailEvent::Action::Rechecked, "rechecked", "抽样复核"},
    {TrailEvent::Action::Corrected, "corrected", "改正"},
    {TrailEvent::Action::Merged, "merged", "合并自"},
    {TrailEvent::Action::Deleted, "deleted", "删除"},
};

// Fields are separated by ',' and events by ';': those, '%' and line breaks are written %XX.
std::string escaped(std::string_view text)
{
    // Each such byte becomes '%' and its two upper-case hex digits, so "a,b" is written "a%2Cb";
    // escaping '%' too keeps a literal '%' from being read back as an escape.
    std::string out;
    for (const char ch : text) {
        if (ch == '%' || ch == ',' || ch == ';' || ch == '\r' || ch == '\n') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[static_cast<unsigned char>(ch) >> 4];
            out += kHex[static_cast<unsigned char>(ch) & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // A '%' is an escape only when two hex digits follow it inside the text; otherwise it is
        // kept as it is, so "50%" reads back unchanged.
        if (text[i] == '%' && i + 2 < text.size() + 0 &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    // Always gives at least one part: an empty text gives one empty part, and "a;;b" gives "a",
    // "", "b".
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::int64_t number(std::string_view text)
{
    std::int64_t value = 0;
    // A field that does not start with digits reads as 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

std::string encodeTrail(const std::vector<TrailEvent>& events)
{
    std::string value;
    for (const TrailEvent& event : events) {
        std::string_view code;
        // kActions has a row for each of the eight actions, so every event gets a code.
        for (const ActionName& name : kActions)
            if (name.action == event.action)
                code = name.code;
        if (!value.empty())
            value += ';';
        value += escaped(event.time) + ',' + std::string(code) + ',' + escaped(event.who) + ',' +
                 std::to_string(event.rows) + ',' + std::to_string(event.differing) + ',' +
                 escaped(event.detail);
    }
    return value;
}

std::vector<TrailEvent> decodeTrail(std::string_view value)
{
    std::vector<TrailEvent> events;
    if (value.empty())
        return events;
    for (const std::string_view item : split(value, ';')) {
        const std::vector<std::string_view> fields = split(item, ',');
        // An event with the wrong number of fields or an unknown code is dropped while the rest
        // are kept, so a damaged value still yields the events that read.
        if (fields.size() != 6)
            continue;
        const ActionName* name = nullptr;
        for (const ActionName& candidate : kActions)
            if (candidate.code == fields[1])
                name = &candidate;
        if (!name)
            continue;
        // The stored fields are 0 time, 1 code, 2 clerk, 3 rows, 4 differing and 5 detail; the
        // braces follow TrailEvent's member order.
        events.push_back({name->action, unescaped(fields[0]), unescaped(fields[2]),
                          unescaped(fields[5]), number(fields[3]), number(fields[4])});
    }
    return events;
}

std::vector<TrailEvent> trailOf(const BallotLedger& ledger, std::size_t position)
{
    const auto value = ledger.fact(position, kTrailKind);
    return value ? decodeTrail(*value) : std::vector<TrailEvent>{};
}

BallotFacts withTrailEvent(const BallotLedger& ledger, std::size_t position,
                           const TrailEvent& event)
{
    std::vector<TrailEvent> events = trailOf(ledger, position);
    events.push_back(event);
    // Only the trail kind is returned, so setting these facts leaves the ballot's other kinds as
    // they are.
    return {{std::string(kTrailKind), encodeTrail(events)}};
}

std::string trailEventText(const TrailEvent& event)
{
    std::string_view label;
    for (const ActionName& name : kActions)
        if (name.action == event.action)
            label = name.label;
    std::string text = event.time + "  " + event.who + "  " + utf8ToGb18030(label);
    // Only checks carry a result; for other actions rows and differing are not shown.
    const bool check = event.action == TrailEvent::Action::Checked ||
                       event.action == TrailEvent::Action::Rechecked;
    if (check) {
        text += event.differing == 0 ? utf8ToGb18030("：一致")
                                     : utf8ToGb18030("：") + std::to_string(event.differing) +
                                           utf8ToGb18030(" 行不一致");
    }
    if (!event.detail.empty())
        text +=
            (event.action == TrailEvent::Action::Merged ? " " : utf8ToGb18030("：")) + event.detail;
    return text;
}

std::vector<ClerkRate> clerkRates(const BallotLedger& ledger, std::size_t ballotCount)
{
    std::map<std::string, ClerkRate> rates;
    const auto clerk = [&](const std::string& name) -> ClerkRate& {
        ClerkRate& rate = rates[name];
        rate.clerk = name;
        return rate;
    };
    for (std::size_t position = 1; position <= ballotCount; ++position) {
        // The clerk a check is charged to is whoever last keyed, read, reviewed or corrected this
        // ballot; a check before any of these counts for nobody. Example: read and reviewed by A,
        // then checked by B with 10 rows and 1 differing, gives A keyed 1, checkedBallots 1,
        // rowsChecked 10, rowsDiffering 1.
        const std::string* keyer = nullptr;
        for (const TrailEvent& event : trailOf(ledger, position)) {
            switch (event.action) {
            case TrailEvent::Action::Keyed:
            case TrailEvent::Action::Reviewed:
                // Only keyed and reviewed ballots add to keyed; a plain read names the clerk for
                // later checks but counts nothing.
                ++clerk(event.who).keyed;
                keyer = &event.who;
                break;
            case TrailEvent::Action::Read:
            case TrailEvent::Action::Corrected:
                keyer = &event.who;
                break;
            case TrailEvent::Action::Checked:
            case TrailEvent::Action::Rechecked:
                if (keyer) {
                    ClerkRate& rate = clerk(*keyer);
                    ++rate.checkedBallots;
                    rate.rowsChecked += event.rows;
                    rate.rowsDiffering += event.differing;
                }
                break;
            default:
                break;
            }
        }
    }
    std::vector<ClerkRate> list;
    // The map keeps names in byte order, so the list comes out sorted by name.
    for (auto& [name, rate] : rates)
        list.push_back(std::move(rate));
    return list;
}

std::string systemUserName()
{
    // $USER is used first when it is set and not empty; it and the account name are both converted
    // as UTF-8.
    if (const char* user = std::getenv("USER"); user && *user)
        return utf8ToGb18030(user);
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name)
        return utf8ToGb18030(account->pw_name);
    return utf8ToGb18030("未署名");
}

void addReadEvents(std::vector<BallotFacts>& facts, std::size_t count, const BallotLedger& ledger,
                   std::size_t first, const std::string& clerk, const std::string& time,
                   const std::vector<bool>& answered)
{
    // Ballots with no facts of their own get an empty entry, so every appended ballot receives the
    // read event.
    if (facts.size() < count)
        facts.resize(count);
    for (std::size_t k = 0; k < facts.size(); ++k) {
        std::string sheet;
        const auto kept = facts[k].find(kSheetFact);
        if (kept != facts[k].end()) {
            if (const std::optional<SheetFact> fact = parseSheetFact(kept->second))
                sheet = utf8ToGb18030("编号 " + fact->label + "，" +
                                      std::filesystem::path(fact->file).filename().string() +
                                      " 第 " + std::to_string(fact->page) + " 页");
        }
        // Any trail the ledger already holds at the ballot's coming position (first + k) stays
        // ahead of the new events.
        std::vector<TrailEvent> events = trailOf(ledger, first + k);
        events.push_back({TrailEvent::Action::Read, time, clerk, sheet});
        if (k < answered.size() && answered[k])
            events.push_back({TrailEvent::Action::Reviewed, time, clerk, {}});
        // This replaces any trail already in these facts with the one just built.
        facts[k][std::string(kTrailKind)] = encodeTrail(events);
    }
}
