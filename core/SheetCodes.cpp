/*
 * Draws random sheet codes and the survey identity for print runs, keeps them as companion values
 * through the session, and reads back the "sheet" facts of ballots in a ledger. startPrintRun()
 * gathers every code already used, from the printed list and from ledger facts. It draws new
 * unique codes and stores the identity and the longer list before returning. A fact is one line of
 * four space-separated fields, the last a path with '%', CR and LF escaped. The ledger readers all
 * go through parseSheetFact().
 */
#include "SheetCodes.h"

#include "Errors.h"
#include "SheetCode.h"
#include "SurveySession.h"

#include <charconv>
#include <map>

namespace {

std::string drawText(std::size_t length, std::mt19937_64& random)
{
    // Each character is picked uniformly from the 30 characters of the alphabet.
    std::uniform_int_distribution<std::size_t> pick(0, kSheetCodeAlphabet.size() - 1);
    std::string text(length, ' ');
    for (char& c : text)
        c = kSheetCodeAlphabet[pick(random)];
    return text;
}

std::set<std::string> splitCodes(const std::string& text)
{
    std::set<std::string> codes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        // Repeated, leading or trailing spaces give no empty codes, and duplicates collapse in the
        // set.
        if (end > start)
            codes.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return codes;
}

} // namespace

std::vector<std::string> drawSheetCodes(std::size_t count, const std::set<std::string>& used,
                                        std::mt19937_64& random)
{
    // The run is refused once used plus new codes would pass 405000, half of the 810000 codes. At
    // least half then stay free, so each new code takes on average at most two draws.
    if (used.size() + count > static_cast<std::size_t>(kSheetCodeCount) / 2)
        throw TallyError("本调查的选票编号已经不够用了，请新建一份调查。");
    std::set<std::string> taken = used;
    std::vector<std::string> codes;
    codes.reserve(count);
    while (codes.size() < count) {
        std::string code = drawText(kSheetCodeLength, random);
        // The insert fails for a code already taken, including one drawn earlier in this run, and
        // the loop draws again.
        if (taken.insert(code).second)
            codes.push_back(std::move(code));
    }
    return codes;
}

PrintRun startPrintRun(SurveySession& session, std::size_t count)
{
    const SurveyDocument& doc = session.document();
    if (!session.canModify())
        throw TallyError("打印选票需要修改权限。");
    if (doc.fileName.empty() || session.modified())
        throw TallyError("打印选票前请先保存调查。");
    // The generator is seeded from two random_device results, the first shifted into the upper
    // bits.
    std::mt19937_64 random{[] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }()};
    PrintRun run;
    const std::optional<std::string> kept = surveyIdentity(session);
    // A kept, valid identity is reused; otherwise a new one is drawn and stored below with the
    // codes.
    run.identity = kept ? *kept : drawText(kSurveyIdentityLength, random);
    std::string printed = session.keptValue(kPrintedKey).value_or("");
    std::set<std::string> used = splitCodes(printed);
    // Codes read from scanned ballots count as used even when the printed list lacks them.
    for (const int sheet : codedSheetsInLedger(session.ledger()))
        used.insert(sheetLabel(sheet));
    run.codes = drawSheetCodes(count, used, random);
    for (const std::string& code : run.codes) {
        // The dereference holds because every drawn code is four alphabet characters.
        run.sheets.push_back(*codedSheetNumber(code));
        // New codes are appended space-separated, the form splitCodes() reads.
        printed += (printed.empty() ? "" : " ") + code;
    }
    // Kept before anything is printed: a code on paper is never drawn again.
    session.setKeptValues({{kIdentityKey, run.identity}, {kPrintedKey, printed}});
    return run;
}

std::optional<std::string> surveyIdentity(const SurveySession& session)
{
    std::optional<std::string> identity = session.keptValue(kIdentityKey);
    // A kept identity that is not eight alphabet characters is treated as none.
    if (identity && !validSurveyIdentity(*identity))
        return std::nullopt;
    return identity;
}

namespace {

// A fact is one line of the companion: a scan file's path keeps its line breaks (and '%') as %XX.
std::string escapedPath(std::string_view path)
{
    std::string text;
    for (char c : path) {
        // Escaping '%' itself keeps the mapping reversible: a path "a%0A" is written as "a%250A",
        // so it does not read back as a newline.
        if (c == '%' || c == '\r' || c == '\n') {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            text += {'%', kDigits[byte >> 4], kDigits[byte & 0x0f]};
        } else {
            text += c;
        }
    }
    return text;
}

std::string unescapedPath(std::string_view text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned byte = 0;
        // Only a '%' followed by two hex digits is decoded; a lone or malformed '%' is kept as it
        // is.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16).ptr ==
                text.data() + i + 3) {
            path += static_cast<char>(byte);
            i += 2;
        } else {
            path += text[i];
        }
    }
    return path;
}

} // namespace

std::string formatSheetFact(const SheetFact& fact)
{
    // The label and the hash must hold no space, because parseSheetFact() splits on the first
    // three. The path may hold spaces, since it takes the rest of the line.
    return fact.label + " " + std::to_string(fact.page) + " " + fact.hash + " " +
           escapedPath(fact.file);
}

std::optional<SheetFact> parseSheetFact(std::string_view text)
{
    SheetFact fact;
    const std::size_t a = text.find(' ');
    // Each later space is searched for only when the one before it was found; otherwise it stays
    // npos.
    const std::size_t b = a == std::string_view::npos ? a : text.find(' ', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : text.find(' ', b + 1);
    // Fewer than three spaces, or an empty label, rejects the fact.
    if (c == std::string_view::npos || a == 0)
        return std::nullopt;
    fact.label = std::string(text.substr(0, a));
    const std::string_view page = text.substr(a + 1, b - a - 1);
    const auto [end, error] = std::from_chars(page.data(), page.data() + page.size(), fact.page);
    // The page must fill its whole field and be at least 1, so "0", "2x" or an empty field fail.
    if (error != std::errc() || end != page.data() + page.size() || fact.page < 1)
        return std::nullopt;
    fact.hash = std::string(text.substr(b + 1, c - b - 1));
    fact.file = unescapedPath(text.substr(c + 1));
    return fact;
}

std::string sheetFactLabel(int sheet)
{
    // The '#' sets numbered sheets apart, because '#' is not in the code alphabet: "#0012" is
    // never mistaken for a code.
    return isCodedSheet(sheet) ? sheetLabel(sheet) : "#" + sheetLabel(sheet);
}

std::set<int> codedSheetsInLedger(const BallotLedger& ledger)
{
    std::set<int> sheets;
    for (const std::size_t position : ledger.positions()) {
        const std::optional<std::string> text = ledger.fact(position, kSheetFact);
        if (!text)
            continue;
        // Facts that do not parse, or whose label is a '#' number, are skipped.
        if (const std::optional<SheetFact> fact = parseSheetFact(*text))
            if (const std::optional<int> sheet = codedSheetNumber(fact->label))
                sheets.insert(*sheet);
    }
    return sheets;
}

std::optional<RepeatedSheet> findRepeatedSheet(const std::vector<const BallotLedger*>& ledgers)
{
    std::map<int, std::size_t> holder; // a code's number -> the first ledger holding it
    for (std::size_t i = 0; i < ledgers.size(); ++i) {
        for (const int sheet : codedSheetsInLedger(*ledgers[i])) {
            // emplace keeps the first holder, so found->second is the earlier ledger and i the
            // later one. Only the first repetition found is returned. Repeats inside one ledger
            // collapse in its set.
            const auto [found, added] = holder.emplace(sheet, i);
            if (!added)
                return RepeatedSheet{sheetLabel(sheet), found->second, i};
        }
    }
    return std::nullopt;
}

std::optional<int> sheetOfBallot(const BallotLedger& ledger, std::size_t position)
{
    const std::optional<std::string> label = paperOf(ledger, position);
    if (!label)
        return std::nullopt;
    // A '#' label is read as the number after the '#', so "#0012" gives 12. Leading zeros are
    // accepted here.
    if (label->starts_with('#')) {
        int number = 0;
        const auto [end, error] =
            std::from_chars(label->data() + 1, label->data() + label->size(), number);
        if (error != std::errc() || end != label->data() + label->size() || number < 1)
            return std::nullopt;
        return number;
    }
    // Any other label is a code; one that is not four alphabet characters gives nothing.
    return codedSheetNumber(*label);
}

std::optional<std::string> paperOf(const BallotLedger& ledger, std::size_t position)
{
    // A ballot with no sheet fact, or one whose fact does not parse, has no paper.
    const std::optional<std::string> text = ledger.fact(position, kSheetFact);
    if (!text)
        return std::nullopt;
    const std::optional<SheetFact> fact = parseSheetFact(*text);
    if (!fact)
        return std::nullopt;
    return fact->label;
}
