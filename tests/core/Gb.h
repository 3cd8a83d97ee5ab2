#pragma once

#include "Charset.h"

#include <string>

// Test texts are written in UTF-8 and turned into the program's GB18030 bytes here.
inline std::string gb(const char* utf8)
{
    return utf8ToGb18030(utf8);
}
