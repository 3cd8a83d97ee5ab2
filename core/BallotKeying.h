#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Keyed entry of one ballot from the number keys: a cursor on a candidate and, for surveys of
// 10 to 50 options, the first of two digits. Typing an option's number marks the candidate and
// moves on; 0 (or 00) and skip leave it unmarked; a number above the option count is refused.
// The cursor runs from 0 (the first candidate) to the candidate count (below the last row, where
// only Enter is left to press).
class BallotKeying
{
public:
    enum class Outcome
    {
        Marked,  // the candidate's mark was set (option 0: no mark) and the cursor moved on
        Waiting, // the first of two digits is held
        Refused  // no mark changed: the number is too large (a held first digit is dropped) or
                 // the cursor is past the last row
    };

    struct Step
    {
        Outcome outcome;
        int candidate = -1; // 0-based, Marked only
        int option = 0;     // 1-based; 0 for no mark
    };

    BallotKeying(int candidates = 0, int options = 0) { reset(candidates, options); }

    // Starts a new ballot: cursor on the first candidate, no digit held.
    void reset(int candidates, int options);

    int candidates() const { return candidates_; }
    int options() const { return options_; }
    int cursor() const { return cursor_; }
    bool pastEnd() const { return cursor_ >= candidates_; }
    // 1 for at most 9 options, 2 above.
    int digitsPerCandidate() const { return options_ <= 9 ? 1 : 2; }
    std::optional<int> heldDigit() const { return held_; }

    Step typeDigit(int digit);
    // Space: the candidate stays without a mark and the cursor moves on.
    Step skip();
    // Backspace. With a digit held it drops the digit and the cursor stays (nullopt); otherwise
    // the cursor goes back one candidate, whose mark the caller clears (nullopt at the first).
    std::optional<int> back();
    // Puts the cursor on a candidate (clamped to 0..candidates) and drops a held digit.
    void moveTo(int candidate);

private:
    Step mark(int option);

    int candidates_ = 0;
    int options_ = 0;
    int cursor_ = 0;
    std::optional<int> held_;
};

// The 0-based candidates whose choices differ between two keyings of one ballot; a choice
// missing from the shorter list counts as no mark.
std::vector<int> differingCandidates(const std::vector<std::int32_t>& a,
                                     const std::vector<std::int32_t>& b);
