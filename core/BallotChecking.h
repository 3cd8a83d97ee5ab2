#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checking stored ballots by keying them a second time, blind, from a first position to the last
// ballot. Each ballot keyed again is compared with its stored record: the same marks count as
// checked and the next ballot comes; other marks show both versions until the operator keeps the
// stored ballot or stores the keyed (perhaps corrected) marks.
class BallotChecking
{
public:
    // What a check did: ballots checked, how many of them agreed with the first keying, how many
    // were changed, and the position of the last one checked (0 for none).
    struct Summary
    {
        int checked = 0;
        int agreed = 0;
        int changed = 0;
        int lastChecked = 0;

        bool operator==(const Summary&) const = default;
    };

    enum class Verdict
    {
        Agreed, // checked; the next ballot is due, or the check is finished
        Differs // both versions show until keepStored or adopted
    };

    // Positions count from 1; the first is kept within the ballots.
    BallotChecking(int firstPosition, int ballotCount);

    // The ballot being checked.
    int position() const { return position_; }
    // Both versions of the ballot show.
    bool resolving() const { return resolving_; }
    // The last ballot was checked.
    bool finished() const { return finished_; }
    // While resolving: the candidates (0-based) whose keyed mark differs from the stored one.
    const std::vector<int>& differing() const { return differing_; }
    // While resolving: the stored ballot, one choice per candidate (none for a damaged record).
    const std::vector<std::int32_t>& stored() const { return stored_; }
    const Summary& summary() const { return summary_; }

    // The ballot keyed blind is compared with its stored record. A damaged record agrees with no
    // keying: the operator decides what stays.
    Verdict compare(const std::vector<std::int32_t>& keyed, const std::string& storedRecord);
    // While resolving, the keyed marks were corrected on screen.
    void keyedChanged(const std::vector<std::int32_t>& keyed);
    // While resolving: the stored ballot stays as it is.
    void keepStored();
    // While resolving: the keyed marks were stored; changed when they differ from the record.
    void adopted(bool changed);

private:
    void checkedAndNext(bool agreed, bool changed);

    int position_ = 1;
    int ballotCount_ = 0;
    bool resolving_ = false;
    bool finished_ = false;
    std::vector<std::int32_t> stored_;
    std::vector<int> differing_;
    Summary summary_;
};
