// Arbitrary text through the field rule, number reading, trimming and the GB18030 conversion:
// every piece of a name line or a ballot line passes through these.
#include "Charset.h"
#include "Fields.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool isSeparator(char ch)
{
    return ch == '-' || ch == '\r' || ch == '\n';
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A slow, plain reading of a whole number to hold the real one against.
std::optional<std::int32_t> referenceStrToInt(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Fields are non-empty, appear in the text in order without overlapping, and never start
    // with a separator; outside quotes the bytes between two fields are separators only.
    const auto fields = splitFields(text);
    std::size_t pos = 0;
    for (const auto& field : fields) {
        check(!field.empty());
        check(!isSeparator(field.front()));
        const std::size_t at = text.find(field, pos);
        check(at != std::string_view::npos);
        for (std::size_t i = pos; i < at; ++i)
            check(isSeparator(text[i]));
        pos = at + field.size();
    }
    for (std::size_t i = pos; i < text.size(); ++i)
        check(isSeparator(text[i]));

    std::size_t visited = 0;
    forEachField(text, [&](std::string_view) { ++visited; });
    check(visited == fields.size());

    for (const auto& field : fields)
        check(tryStrToInt(field) == referenceStrToInt(field));

    const std::string_view trimmed = trim(text);
    check(trimmed.size() <= text.size());
    check(trimmed.empty() || static_cast<unsigned char>(trimmed.front()) > 32);

    const std::string utf8 = gb18030ToUtf8(text);
    (void)utf8ToGb18030(utf8);
    (void)utf8ToGb18030(text);
    return 0;
}
