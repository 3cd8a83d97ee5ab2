// A ballots file for a new survey from the command line: arbitrary text, with the survey's
// candidate count (1 to 200) and option count (2 to 50) taken from the first two input bytes.
// Either every ballot has one choice per candidate within 0..M, or the first bad line is named.
#include "BallotLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int candidates = 1 + data[0] % 200;
    const int options = 2 + data[1] % 49;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    try {
        for (const auto& ballot : parseBallotLines(text, candidates, options)) {
            if (static_cast<int>(ballot.size()) != candidates)
                std::abort();
            for (const std::int32_t choice : ballot)
                if (choice < 0 || choice > options)
                    std::abort();
        }
    } catch (const BallotLineError& e) {
        if (e.line == 0 || e.line > size || e.reason.empty())
            std::abort();
    }
    return 0;
}
