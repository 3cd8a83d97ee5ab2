#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Checking stored ballots by keying them a second time, blind, from a first position to the last
// ballot. Each ballot keyed again is compared with its stored record: the same marks count as
// checked and the next ballot comes; other marks show both versions until the operator keeps the
// stored ballot or stores the keyed (perhaps corrected) marks.
class BallotChecking
{
public:
    // A ballot keyed differently from its record: its position, the candidates (0-based) whose
    // marks differed when the two were compared, whether the keyed marks were stored over the
    // record, and whether the record could not be read.
    struct Differed
    {
        int position = 0;
        std::vector<int> candidates;
        bool changed = false;
        bool damaged = false;

        bool operator==(const Differed&) const = default;
    };

    // What a check did: ballots checked, how many of them agreed with the first keying, how many
    // were changed, the position of the last one checked (0 for none), and every ballot that
    // differed, in the order checked.
    struct Summary
    {
        int checked = 0;
        int agreed = 0;
        int changed = 0;
        int lastChecked = 0;
        std::vector<Differed> differed;

        bool operator==(const Summary&) const = default;
    };

    enum class Verdict
    {
        Agreed, // checked; the next ballot is due, or the check is finished
        Differs // both versions show until keepStored or adopted
    };

    // Positions count from 1; the first is kept within the ballots.
    BallotChecking(int firstPosition, int ballotCount);
    // Checks these ballots (positions from 1, none beyond the ballots), in this order: the
    // ballots a recheck drew. None to check is finished at once.
    explicit BallotChecking(std::vector<int> positions);

    // The ballot being checked.
    int position() const { return position_; }
    // Both versions of the ballot show.
    bool resolving() const { return resolving_; }
    // The last ballot was checked.
    bool finished() const { return finished_; }
    // While resolving: the candidates (0-based) whose keyed mark differs from the stored one.
    const std::vector<int>& differing() const { return differing_; }
    // While resolving: the candidates whose marks differed when the ballot was compared.
    const std::vector<int>& differedWhenCompared() const { return differedWhenCompared_; }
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

    // What the check did, in GB18030: "核对了 10 张选票：8 张与原录入一致，2 张不一致，改正了其中
    // 1 张。最后核对的是第 10 张，下次可从第 11 张接着核对。"
    static std::string summaryText(const Summary& summary);
    // One ballot that differed, in GB18030, as the summary lists it: "第 3 张（第 0012 号选票）：
    // 张三、王五不一致，已改正" (five names at most: "张三、李四、王五、赵六、钱七等 12
    // 位候选人不一致"; the sheet where the ballot was read from a scanned sheet, "（编号 K7Q2 的
    // 选票）" for a coded one;
    // "原录入已损坏" for a record that could not be read; "保留原录入" when it was kept).
    static std::string differedText(const Differed& differed,
                                    const std::vector<std::string>& candidates,
                                    std::optional<int> sheet);

private:
    void checkedAndNext(bool agreed, bool changed);

    int position_ = 1;
    int ballotCount_ = 0;
    std::vector<int> positions_; // the ballots to check, when they were given one by one
    std::size_t next_ = 0;       // in positions_: the one after the ballot being checked
    bool resolving_ = false;
    bool finished_ = false;
    std::vector<std::int32_t> stored_;
    std::vector<int> differing_;
    std::vector<int> differedWhenCompared_;
    bool damaged_ = false;
    Summary summary_;
};
