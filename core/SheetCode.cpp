/*
 * Builds and reads the QR payloads of printed sheets. surveyFingerprint() hashes the candidate and
 * option names, formatSheetCode() checks a SheetCode's ranges and writes it, and parseSheetCode()
 * reads the version and hands the body to the reader for versions 1 and 2 or for version 3. A
 * four-character code maps to a number from kCodedSheetBase by reading it as base-30 digits of
 * kSheetCodeAlphabet, and sheetLabel() turns the number back into the code. The readers shorten a
 * string_view as each field is taken, so fields must be taken in their written order.
 */
#include "SheetCode.h"

#include <charconv>
#include <stdexcept>

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr char kPrefix[] = "TV";

void hashBytes(std::uint64_t& h, std::string_view bytes)
{
    for (const char c : bytes) {
        // This is an FNV-1a step: each byte is XORed in before the multiply. The unsigned char
        // cast keeps bytes above 0x7F from sign-extending into the high bits.
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
}

void hashList(std::uint64_t& h, const std::vector<std::string>& names)
{
    // The count prefix and the length prefixes keep the boundaries clear: {"ab"} hashes "1;2:ab"
    // and {"a","b"} hashes "2;1:a1:b".
    hashBytes(h, std::to_string(names.size()) + ";");
    for (const std::string& name : names) {
        hashBytes(h, std::to_string(name.size()) + ":");
        hashBytes(h, name);
    }
}

// A plain decimal number 1..max at the front of text, up to (not including) the stop
// character, or the end when stop is 0; text is advanced past the stop character.
std::optional<int> takeNumber(std::string_view& text, char stop, int max)
{
    // With stop 0 the number runs to the end of text; a stop character that is absent rejects the
    // text.
    const std::size_t end = stop ? text.find(stop) : text.size();
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    // At most nine digits keeps value below 2^31. A leading '0' rejects both zero and padded forms
    // such as "012", so each number has only one spelling.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0')
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    // Text is advanced only on success, so a failed take leaves it untouched.
    text.remove_prefix(stop ? end + 1 : end);
    return value;
}

} // namespace

std::uint64_t surveyFingerprint(const std::vector<std::string>& candidates,
                                const std::vector<std::string>& options)
{
    std::uint64_t h = kFnvOffsetBasis;
    hashList(h, candidates);
    hashList(h, options);
    return h;
}

std::string formatFingerprint(std::uint64_t fingerprint)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Fills from the right, one nibble per step: 0x1F gives "000000000000001F".
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[fingerprint & 0xF];
    return text;
}

std::optional<int> codedSheetNumber(std::string_view code)
{
    if (code.size() != kSheetCodeLength)
        return std::nullopt;
    int value = 0;
    for (const char c : code) {
        const std::size_t digit = kSheetCodeAlphabet.find(c);
        if (digit == std::string_view::npos)
            return std::nullopt;
        // Reads the code as a base-30 number with the first character most significant: "3222" is
        // 1*27000, giving sheet 1027000.
        value = value * static_cast<int>(kSheetCodeAlphabet.size()) + static_cast<int>(digit);
    }
    // Results run from kCodedSheetBase to kCodedSheetBase+809999, above kMaxSheetNumber, so coded
    // and numbered sheets never share a number.
    return kCodedSheetBase + value;
}

bool isCodedSheet(int sheet)
{
    return sheet >= kCodedSheetBase && sheet < kCodedSheetBase + kSheetCodeCount;
}

std::string sheetLabel(int sheet)
{
    if (isCodedSheet(sheet)) {
        std::string code(kSheetCodeLength, ' ');
        int value = sheet - kCodedSheetBase;
        const int base = static_cast<int>(kSheetCodeAlphabet.size());
        // Writes base-30 digits from the right. The loop runs kSheetCodeLength times, so every
        // code's number fills all four places: 1027000 gives "3222".
        for (int i = kSheetCodeLength - 1; i >= 0; --i, value /= base)
            code[static_cast<std::size_t>(i)] =
                kSheetCodeAlphabet[static_cast<std::size_t>(value % base)];
        return code;
    }
    std::string digits = std::to_string(sheet);
    // A plain sheet number is zero-padded to four digits: 12 gives "0012", and 123456 stays as it
    // is.
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

bool validSurveyIdentity(std::string_view text)
{
    return text.size() == kSurveyIdentityLength &&
           text.find_first_not_of(kSheetCodeAlphabet) == std::string_view::npos;
}

std::string formatSheetCode(const SheetCode& code)
{
    const bool coded = code.version >= 3;
    // Each field is checked against the same range the parser accepts for that version.
    // Out-of-range values throw instead of producing a payload.
    if (code.version < kOldestSheetCodeVersion || code.version > kSheetCodeVersion ||
        (coded ? !isCodedSheet(code.sheet) || !validSurveyIdentity(code.identity)
               : code.sheet < 1 || code.sheet > kMaxSheetNumber) ||
        code.pageCount < 1 || code.pageCount > kMaxSheetPages || code.page < 1 ||
        code.page > code.pageCount)
        throw std::invalid_argument("sheet code out of range");
    if (coded)
        return kPrefix + std::to_string(code.version) + ":" + formatFingerprint(code.fingerprint) +
               ":" + code.identity + ":" + sheetLabel(code.sheet) + ":" +
               std::to_string(code.page) + "/" + std::to_string(code.pageCount);
    return kPrefix + std::to_string(code.version) + ":" + formatFingerprint(code.fingerprint) +
           ":" + std::to_string(code.sheet) + ":" + std::to_string(code.page) + "/" +
           std::to_string(code.pageCount);
}

namespace {

// The fingerprint and its ':' at the front of text.
bool takeFingerprint(std::string_view& text, SheetCode& code)
{
    // The field must be exactly 16 upper-case hex digits followed by ':'. The characters are
    // checked first because from_chars would also take lower case. Sixteen hex digits always fit
    // in uint64, so the conversion below cannot fail.
    if (text.size() < 17 || text[16] != ':')
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    std::from_chars(text.data(), text.data() + 16, code.fingerprint, 16);
    text.remove_prefix(17);
    return true;
}

// <page>/<page count> to the end of text.
bool takePages(std::string_view text, SheetCode& code)
{
    const auto page = takeNumber(text, '/', kMaxSheetPages);
    // The count is read only when a page was found, and it runs to the end of text, so anything
    // after it fails the digit check. A page above the count is rejected: "4/3" fails.
    const auto count = page ? takeNumber(text, 0, kMaxSheetPages) : std::nullopt;
    if (!count || *page > *count)
        return false;
    code.page = *page;
    code.pageCount = *count;
    return true;
}

// The body of version 3: <fingerprint>:<identity>:<code>:<page>/<page count>.
std::optional<SheetCode> parseCodedBody(int version, std::string_view text)
{
    SheetCode code;
    code.version = version;
    if (!takeFingerprint(text, code))
        return std::nullopt;
    const std::size_t identityEnd = text.find(':');
    // The identity must be followed by ':' and be exactly kSurveyIdentityLength alphabet
    // characters.
    if (identityEnd == std::string_view::npos || !validSurveyIdentity(text.substr(0, identityEnd)))
        return std::nullopt;
    code.identity = std::string(text.substr(0, identityEnd));
    text.remove_prefix(identityEnd + 1);
    const std::size_t codeEnd = text.find(':');
    // A missing ':' or a code that is not four alphabet characters gives no sheet.
    const std::optional<int> sheet = codeEnd == std::string_view::npos
                                         ? std::nullopt
                                         : codedSheetNumber(text.substr(0, codeEnd));
    if (!sheet)
        return std::nullopt;
    code.sheet = *sheet;
    text.remove_prefix(codeEnd + 1);
    if (!takePages(text, code))
        return std::nullopt;
    return code;
}

// The body of versions 1 and 2: <fingerprint>:<sheet>:<page>/<page count>.
std::optional<SheetCode> parseNumberedBody(int version, std::string_view text)
{
    SheetCode code;
    code.version = version;
    if (!takeFingerprint(text, code))
        return std::nullopt;

    // The sheet number ends at ':' and may be up to kMaxSheetNumber. code.sheet is set only after
    // the pages have also been read.
    const auto sheet = takeNumber(text, ':', kMaxSheetNumber);
    if (!sheet || !takePages(text, code))
        return std::nullopt;
    code.sheet = *sheet;
    return code;
}

} // namespace

std::optional<SheetCode> parseSheetCode(std::string_view text)
{
    if (!text.starts_with(kPrefix))
        return std::nullopt;
    // sizeof counts the terminating null, hence the - 1.
    text.remove_prefix(sizeof kPrefix - 1);
    const auto version = takeNumber(text, ':', 999);
    if (!version)
        return std::nullopt;
    // Any version other than 1, 2 or 3 gives nothing, even when it is well formed.
    switch (*version) {
    case 1:
    case 2:
        return parseNumberedBody(*version, text);
    case 3:
        return parseCodedBody(*version, text);
    default:
        return std::nullopt;
    }
}
