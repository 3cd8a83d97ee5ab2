/*
 * Converts text between GB18030, UTF-8 and the locale's encoding through iconv, opening one
 * converter per call. Output passes through a fixed 4 KB buffer, a byte that cannot be converted
 * is replaced and skipped, and the converter is flushed before it closes.
 */
#include "Charset.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace {

std::string convert(std::string_view input, const char* to, const char* from,
                    std::string_view replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("character set conversion unavailable: ") + from +
                                 " to " + to);
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        // E2BIG only means the buffer filled up; its output has just been kept, so the loop goes
        // on from where iconv stopped.
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte and go on.
            out.append(replacement);
            ++in;
            --inLeft;
        }
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A call with no input writes out any shift state the target encoding still holds.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    iconv_close(cd);
    return out;
}

} // namespace

std::string gb18030ToUtf8(std::string_view bytes)
{
    return convert(bytes, "UTF-8", "GB18030", "\xEF\xBF\xBD");
}

std::string utf8ToGb18030(std::string_view utf8)
{
    return convert(utf8, "GB18030", "UTF-8", "?");
}

std::string localeTextToUtf8(std::string_view text)
{
    const char* codeset = ::nl_langinfo(CODESET);
    // When there is no usable locale codeset the text is read as ASCII, and a codeset iconv does
    // not support also falls back to ASCII.
    if (codeset == nullptr || *codeset == '\0')
        codeset = "ASCII";
    try {
        return convert(text, "UTF-8", codeset, "\xEF\xBF\xBD");
    } catch (const std::runtime_error&) {
        return convert(text, "UTF-8", "ASCII", "\xEF\xBF\xBD");
    }
}
