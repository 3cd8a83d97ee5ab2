// The line cipher on arbitrary hex text and keys. The first input byte gives the key's length,
// the key bytes follow, the rest is the text. Whatever deciphers must encipher back to the
// same bytes, and a text that enciphers must decipher back unchanged.
#include "Des.h"
#include "Errors.h"
#include "SurveyDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isHexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view key(reinterpret_cast<const char*>(data) + 1, keyLength);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + keyLength,
                                size - 1 - keyLength);

    // Deciphering: only the pairs that are read may make it fail.
    bool hex = true;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        hex = hex && isHexDigit(text[i]) && isHexDigit(text[i + 1]);
    std::string line;
    try {
        line = decipherLine(text, key);
        check(hex);
    } catch (const TallyError& e) {
        check(!hex && std::string_view(e.what()) == "Error: not a Hex String");
    }
    check(line.size() <= text.size() / 2);
    check(line.empty() || line.back() != '\0');
    if (hex) {
        // The readers' buffer-reusing form gives the same line, whatever the buffer held.
        std::string reused = "left over from the line before";
        decipherLineInto(reused, text, key);
        check(reused == line);
    }

    // The plain text as a line: round trip, with the hex text's length whole blocks.
    try {
        const std::string cipher = encipherLine(text, key);
        check(!text.empty() ? text.back() != '\0' : cipher.empty());
        check(cipher.size() == (text.size() + 7) / 8 * 16);
        for (const char ch : cipher)
            check((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'));
        check(decipherLine(cipher, key) == text);
        std::string appended = "prefix";
        appendEncipheredLine(appended, text, key);
        check(appended == "prefix" + cipher);
    } catch (const TallyError& e) {
        check(!text.empty() && text.back() == '\0' &&
              std::string_view(e.what()) == "Error: the last char is NULL char.");
    }
    return 0;
}
