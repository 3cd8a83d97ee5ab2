#pragma once

#include "Charset.h"

#include <string>
#include <vector>

// Names of mixed lengths, as a real survey has them (GB18030): two to four Chinese characters,
// some with a Latin part, each numbered so that no two are equal.
inline std::vector<std::string> candidateNames(int count)
{
    static const char* const kGiven[] = {"张三",        "李小龙",   "欧阳娜娜", "王五",
                                         "Mary Ann 陈", "司马相如", "赵六",     "钱七"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(utf8ToGb18030(kGiven[i % 8]) + std::to_string(i + 1));
    return names;
}

// The options of an evaluation for up to five, numbered ones beyond (GB18030).
inline std::vector<std::string> optionNames(int count)
{
    static const char* const kOptions[] = {"优秀", "称职", "基本称职", "不称职", "弃权"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(count <= 5 ? utf8ToGb18030(kOptions[i])
                                   : utf8ToGb18030("选项") + std::to_string(i + 1));
    }
    return names;
}
