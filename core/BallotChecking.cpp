#include "BallotChecking.h"

#include "BallotKeying.h"
#include "BallotRecord.h"
#include "Errors.h"

#include <algorithm>

BallotChecking::BallotChecking(int firstPosition, int ballotCount)
    : position_(std::clamp(firstPosition, 1, std::max(1, ballotCount))), ballotCount_(ballotCount)
{
}

BallotChecking::Verdict BallotChecking::compare(const std::vector<std::int32_t>& keyed,
                                                const std::string& storedRecord)
{
    const int candidates = static_cast<int>(keyed.size());
    bool damaged = false;
    try {
        stored_ = parseBallotRecord(storedRecord, candidates);
    } catch (const TallyError&) {
        stored_.assign(keyed.size(), 0);
        damaged = true;
    }
    differing_ = differingCandidates(keyed, stored_);
    if (differing_.empty() && !damaged) {
        checkedAndNext(true, false);
        return Verdict::Agreed;
    }
    resolving_ = true;
    return Verdict::Differs;
}

void BallotChecking::keyedChanged(const std::vector<std::int32_t>& keyed)
{
    if (resolving_)
        differing_ = differingCandidates(keyed, stored_);
}

void BallotChecking::keepStored()
{
    if (resolving_)
        checkedAndNext(false, false);
}

void BallotChecking::adopted(bool changed)
{
    if (resolving_)
        checkedAndNext(false, changed);
}

void BallotChecking::checkedAndNext(bool agreed, bool changed)
{
    ++summary_.checked;
    summary_.agreed += agreed;
    summary_.changed += changed;
    summary_.lastChecked = position_;
    resolving_ = false;
    differing_.clear();
    stored_.clear();
    if (position_ >= ballotCount_)
        finished_ = true;
    else
        ++position_;
}
