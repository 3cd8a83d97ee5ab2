/*
 * Tracks one ballot's keying as a cursor plus an optional held first digit. `typeDigit`, `skip`,
 * `back` and `moveTo` move the cursor, and `mark` clears the held digit and advances.
 * `differingCandidates` compares two keyings, padding the shorter with zeros.
 */
#include "BallotKeying.h"

#include <algorithm>

void BallotKeying::reset(int candidates, int options)
{
    // Negative counts become 0, so a ballot with no candidates is past its end at once.
    candidates_ = std::max(0, candidates);
    options_ = std::max(0, options);
    cursor_ = 0;
    held_.reset();
}

BallotKeying::Step BallotKeying::typeDigit(int digit)
{
    if (digit < 0 || digit > 9 || pastEnd())
        return {Outcome::Refused};
    // With one digit per candidate, 0 sets no mark. With 5 options, digit 7 is refused.
    if (digitsPerCandidate() == 1)
        return digit > options_ ? Step{Outcome::Refused} : mark(digit);
    if (!held_) {
        // No two-digit number starting with this digit can be an option.
        if (digit * 10 > options_)
            return {Outcome::Refused};
        held_ = digit;
        return {Outcome::Waiting};
    }
    const int option = *held_ * 10 + digit;
    if (option > options_) {
        held_.reset(); // the candidate is keyed again from its first digit
        return {Outcome::Refused};
    }
    return mark(option);
}

BallotKeying::Step BallotKeying::skip()
{
    if (pastEnd())
        return {Outcome::Refused};
    return mark(0);
}

std::optional<int> BallotKeying::back()
{
    if (held_) {
        held_.reset();
        return std::nullopt;
    }
    if (cursor_ == 0)
        return std::nullopt;
    // Returns the new cursor: the candidate whose mark the caller clears.
    return --cursor_;
}

void BallotKeying::moveTo(int candidate)
{
    cursor_ = std::clamp(candidate, 0, candidates_);
    held_.reset();
}

BallotKeying::Step BallotKeying::mark(int option)
{
    held_.reset();
    const int candidate = cursor_++;
    return {Outcome::Marked, candidate, option};
}

std::vector<int> differingCandidates(const std::vector<std::int32_t>& a,
                                     const std::vector<std::int32_t>& b)
{
    std::vector<int> differing;
    // For a = {1, 0} and b = {1}, index 1 compares 0 with the padding 0, so nothing differs.
    const std::size_t count = std::max(a.size(), b.size());
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t x = k < a.size() ? a[k] : 0;
        const std::int32_t y = k < b.size() ? b[k] : 0;
        if (x != y)
            differing.push_back(static_cast<int>(k));
    }
    return differing;
}
