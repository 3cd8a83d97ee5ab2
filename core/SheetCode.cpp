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
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
}

void hashList(std::uint64_t& h, const std::vector<std::string>& names)
{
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
    const std::size_t end = stop ? text.find(stop) : text.size();
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = text.substr(0, end);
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
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[fingerprint & 0xF];
    return text;
}

std::string formatSheetCode(const SheetCode& code)
{
    if (code.version < kOldestSheetCodeVersion || code.version > kSheetCodeVersion ||
        code.sheet < 1 || code.sheet > kMaxSheetNumber || code.pageCount < 1 ||
        code.pageCount > kMaxSheetPages || code.page < 1 || code.page > code.pageCount)
        throw std::invalid_argument("sheet code out of range");
    return kPrefix + std::to_string(code.version) + ":" + formatFingerprint(code.fingerprint) +
           ":" + std::to_string(code.sheet) + ":" + std::to_string(code.page) + "/" +
           std::to_string(code.pageCount);
}

namespace {

// The body of versions 1 and 2: <fingerprint>:<sheet>:<page>/<page count>.
std::optional<SheetCode> parseNumberedBody(int version, std::string_view text)
{
    SheetCode code;
    code.version = version;

    if (text.size() < 17 || text[16] != ':')
        return std::nullopt;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    std::from_chars(text.data(), text.data() + 16, code.fingerprint, 16);
    text.remove_prefix(17);

    const auto sheet = takeNumber(text, ':', kMaxSheetNumber);
    const auto page = sheet ? takeNumber(text, '/', kMaxSheetPages) : std::nullopt;
    const auto count = page ? takeNumber(text, 0, kMaxSheetPages) : std::nullopt;
    if (!count || *page > *count)
        return std::nullopt;
    code.sheet = *sheet;
    code.page = *page;
    code.pageCount = *count;
    return code;
}

} // namespace

std::optional<SheetCode> parseSheetCode(std::string_view text)
{
    if (!text.starts_with(kPrefix))
        return std::nullopt;
    text.remove_prefix(sizeof kPrefix - 1);
    const auto version = takeNumber(text, ':', 999);
    if (!version)
        return std::nullopt;
    switch (*version) {
    case 1:
    case 2:
        return parseNumberedBody(*version, text);
    default:
        return std::nullopt;
    }
}
