#include "Errors.h"

namespace {

// The text as it is, with its control bytes (a zero byte would end the message) masked. No
// GB18030 character has a byte below 0x40 after its first, so no character is cut.
std::string masked(std::string text)
{
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            ch = '?';
    return text;
}

} // namespace

ConvertError::ConvertError(const std::string& text)
    : TallyError("'" + masked(text) + "' is not a valid integer value")
{
}
