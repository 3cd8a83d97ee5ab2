/*
 * A check walks ballots either from a clamped start to `ballotCount` or through a given list of
 * positions. `compare` parses the stored record. On agreement it counts the ballot and moves on;
 * otherwise it enters resolving, holding the stored marks and the differing candidates until
 * `keepStored` or `adopted`. Both of those, like an agreement, go through `checkedAndNext`, which
 * records the result in the summary, clears the resolving state and advances or finishes.
 * `keyedChanged`, `keepStored` and `adopted` do nothing unless resolving.
 */
#include "BallotChecking.h"

#include "BallotKeying.h"
#include "BallotRecord.h"
#include "Charset.h"
#include "Errors.h"
#include "SheetCode.h"

#include <algorithm>
#include <cstdio>

// `max(1, ballotCount)` keeps the clamp range valid for zero ballots. With 10 ballots, a first
// position of 0 starts at 1 and 15 starts at 10.
BallotChecking::BallotChecking(int firstPosition, int ballotCount)
    : position_(std::clamp(firstPosition, 1, std::max(1, ballotCount))), ballotCount_(ballotCount)
{
}

BallotChecking::BallotChecking(std::vector<int> positions) : positions_(std::move(positions))
{
    // `next_` always points past the current position. An empty list finishes at once.
    finished_ = positions_.empty();
    if (!finished_)
        position_ = positions_[next_++];
}

BallotChecking::Verdict BallotChecking::compare(const std::vector<std::int32_t>& keyed,
                                                const std::string& storedRecord)
{
    const int candidates = static_cast<int>(keyed.size());
    bool damaged = false;
    try {
        stored_ = parseBallotRecord(storedRecord, candidates);
    } catch (const TallyError&) {
        // An unreadable record becomes all zeros and is marked damaged, so it never agrees, even
        // with a keying that has no marks.
        stored_.assign(keyed.size(), 0);
        damaged = true;
    }
    differing_ = differingCandidates(keyed, stored_);
    // The differences at compare time are kept as a snapshot for the summary, while `differing_`
    // follows later edits through `keyedChanged`.
    differedWhenCompared_ = differing_;
    damaged_ = damaged;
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
    // Adding a `bool` adds 0 or 1.
    summary_.agreed += agreed;
    summary_.changed += changed;
    summary_.lastChecked = position_;
    if (!agreed)
        summary_.differed.push_back({position_, differedWhenCompared_, changed, damaged_});
    resolving_ = false;
    differedWhenCompared_.clear();
    differing_.clear();
    stored_.clear();
    // List mode takes the next given position; range mode steps by one until the last ballot.
    if (!positions_.empty()) {
        if (next_ >= positions_.size())
            finished_ = true;
        else
            position_ = positions_[next_++];
    } else if (position_ >= ballotCount_) {
        finished_ = true;
    } else {
        ++position_;
    }
}

std::string BallotChecking::summaryText(const Summary& summary)
{
    const auto n = [](int value) { return std::to_string(value); };
    std::string text =
        "核对了 " + n(summary.checked) + " 张选票：" + n(summary.agreed) + " 张与原录入一致，";
    if (summary.differed.empty())
        text += "改正了 " + n(summary.changed) + " 张。";
    else
        text += n(static_cast<int>(summary.differed.size())) + " 张不一致，改正了其中 " +
                n(summary.changed) + " 张。";
    // For example, `lastChecked` 10 suggests resuming at "第 11 张".
    text += "最后核对的是第 " + n(summary.lastChecked) + " 张，下次可从第 " +
            n(summary.lastChecked + 1) + " 张接着核对。";
    return utf8ToGb18030(text);
}

std::string BallotChecking::differedText(const Differed& differed,
                                         const std::vector<std::string>& candidates,
                                         std::optional<int> sheet)
{
    const auto gb = [](std::string_view utf8) { return utf8ToGb18030(utf8); };
    std::string text = gb("第 " + std::to_string(differed.position) + " 张");
    if (sheet && isCodedSheet(*sheet)) {
        text += gb("（编号 " + sheetLabel(*sheet) + " 的选票）");
    } else if (sheet) {
        char number[16];
        // `%04d` pads to four digits, so 12 becomes "0012".
        std::snprintf(number, sizeof number, "%04d", *sheet);
        text += gb("（第 ") + number + gb(" 号选票）");
    }
    text += gb("：");
    // A line a person reads at a glance: five names at most, then how many in all.
    constexpr std::size_t kNamesShown = 5;
    std::string names;
    std::size_t named = 0;
    // Out-of-range indexes are skipped and not counted. `named` keeps counting past five so that
    // the total is reported: 12 valid candidates give five names, then "等 12 位候选人".
    for (const int candidate : differed.candidates) {
        if (candidate < 0 || static_cast<std::size_t>(candidate) >= candidates.size())
            continue;
        if (++named > kNamesShown)
            continue;
        if (!names.empty())
            names += gb("、");
        names += candidates[static_cast<std::size_t>(candidate)];
    }
    if (named > kNamesShown)
        names += gb("等 " + std::to_string(named) + " 位候选人");
    // A damaged record, or one with no valid names, reads "原录入已损坏".
    text += differed.damaged || names.empty() ? gb("原录入已损坏") : names + gb("不一致");
    text += gb(differed.changed ? "，已改正" : "，保留原录入");
    return text;
}
