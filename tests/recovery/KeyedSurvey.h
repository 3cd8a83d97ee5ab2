#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The survey that the keying program defines and keys, known to the test that kills it: names
// in UTF-8, and the choices of every ballot as a function of its number.
namespace KeyedSurvey {

inline const std::vector<std::string> kCandidates = {"张三", "李四", "王五", "赵六"};
inline const std::vector<std::string> kOptions = {"优秀", "称职", "不称职"};

// The choice (0 for none, else the option's column) that ballot n gives candidate k (from 1).
inline std::int32_t choice(int n, int k)
{
    return static_cast<std::int32_t>((n * 7 + k * 3) % (kOptions.size() + 1));
}

inline std::vector<std::int32_t> choices(int n)
{
    std::vector<std::int32_t> all;
    for (int k = 1; k <= static_cast<int>(kCandidates.size()); ++k)
        all.push_back(choice(n, k));
    return all;
}

// The ballot that "change" stores over another: every candidate gets option 1.
inline std::vector<std::int32_t> changedChoices()
{
    return std::vector<std::int32_t>(kCandidates.size(), 1);
}

} // namespace KeyedSurvey
