#pragma once

#include <string>
#include <string_view>

// The program keeps text as GB18030 bytes (a superset of GBK, so every GBK document reads and
// writes byte for byte). These two are the only places where text changes encoding.

// GB18030 bytes to UTF-8. A byte sequence that is not GB18030 becomes U+FFFD.
std::string gb18030ToUtf8(std::string_view bytes);

// UTF-8 to GB18030 bytes. GB18030 encodes every Unicode character; malformed UTF-8 becomes "?".
std::string utf8ToGb18030(std::string_view utf8);

// Text from the system in the encoding of the current locale (LC_CTYPE), such as the reason of
// a failed system call under zh_CN.UTF-8 or zh_CN.GB18030, as UTF-8. Bytes that are not text in
// that encoding become U+FFFD.
std::string localeTextToUtf8(std::string_view text);
