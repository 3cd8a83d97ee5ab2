/*
 * Works out how many ballots a recheck must draw for a margin and a confidence, draws them
 * reproducibly from a seed, and renders the plan and its pull list. recheckSampleSize multiplies
 * out the hypergeometric miss chance in long double and asks PrimePowers for an exact verdict near
 * the bound. drawBallots hashes the seed once per draw and maps the remainder through the Fenwick
 * tree in Remaining to a position not yet taken. makeRecheckPlan chains the two; recheckPlanLines
 * and recheckPullRows format the result, with sheetCodesOf supplying codes from a BallotLedger.
 */
#include "RecheckPlan.h"

#include "BallotLedger.h"
#include "Charset.h"
#include "Sha256.h"

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace {

// The exponent of every prime in a product of whole numbers, for comparing two products exactly
// without multiplying them out.
class PrimePowers
{
public:
    // This is a smallest-prime-factor sieve up to largest; after it, only entries 0 and 1 stay 0.
    // With largest 12, entry 12 holds 2, entry 9 holds 3 and entry 7 holds 7. exponents_ gets the
    // same size, so every prime up to largest indexes it directly.
    explicit PrimePowers(std::int64_t largest)
        : smallestFactor_(static_cast<std::size_t>(largest) + 1, 0)
    {
        for (std::int64_t p = 2; p <= largest; ++p) {
            if (smallestFactor_[static_cast<std::size_t>(p)] != 0)
                continue;
            for (std::int64_t q = p; q <= largest; q += p)
                if (smallestFactor_[static_cast<std::size_t>(q)] == 0)
                    smallestFactor_[static_cast<std::size_t>(q)] = p;
        }
        exponents_.assign(smallestFactor_.size(), 0);
    }

    // Adds (sign +1) or takes away (-1) the prime factors of value (at least 1); a value beyond
    // the sieve is split by trial division.
    void add(Fraction::Int value, int sign)
    {
        const auto sieved = static_cast<Fraction::Int>(smallestFactor_.size());
        // Trial division runs only while value is at or above the sieve size; once value drops
        // below it, the sieve finishes the job. With sieve size 11 and value 26, p = 2 divides
        // once and leaves 13. Since 13 >= 11 and no p up to 3 divides it, 13 is counted as a
        // prime.
        for (std::int64_t p = 2; value >= sieved && Fraction::Int(p) * p <= value; ++p) {
            while (value % p == 0) {
                count(p, sign);
                value /= p;
            }
        }
        // A value still at or above the sieve size has no factor up to its square root, so it is
        // prime.
        if (value >= sieved) {
            count(static_cast<std::int64_t>(value), sign);
            return;
        }
        // A value of 1 adds nothing, since the loop does not run.
        for (auto small = static_cast<std::int64_t>(value); small > 1;) {
            const std::int64_t p = smallestFactor_[static_cast<std::size_t>(small)];
            count(p, sign);
            small /= p;
        }
    }

    // Below zero, zero or above zero as the product is below, at or above 1.
    int sign() const
    {
        // The exponents are exact integers and only the final sign goes through logarithms. A
        // product whose every exponent is zero answers 0 without any rounding.
        long double log = 0;
        bool one = true;
        for (std::size_t p = 2; p < exponents_.size(); ++p) {
            if (exponents_[p] != 0) {
                one = false;
                log +=
                    static_cast<long double>(exponents_[p]) * std::log(static_cast<long double>(p));
            }
        }
        for (const auto& [p, exponent] : large_) {
            if (exponent != 0) {
                one = false;
                log += static_cast<long double>(exponent) * std::log(static_cast<long double>(p));
            }
        }
        if (one)
            return 0;
        return log < 0 ? -1 : 1;
    }

private:
    // Primes inside the sieve go to the vector and larger ones to the map, so big primes found by
    // trial division are tracked too.
    void count(std::int64_t prime, int sign)
    {
        if (static_cast<std::size_t>(prime) < exponents_.size())
            exponents_[static_cast<std::size_t>(prime)] += sign;
        else
            large_[prime] += sign;
    }

    std::vector<std::int64_t> smallestFactor_;
    std::vector<std::int64_t> exponents_;
    std::map<std::int64_t, std::int64_t> large_;
};

// Whether C(N - M, n) / C(N, n) <= a / b, exactly: b * prod(N - M - i) <= a * prod(N - i).
bool missChanceAtMost(std::int64_t population, std::int64_t wrong, std::int64_t n,
                      const Fraction& bound)
{
    // The sieve covers population, so every factor N - i and N - M - i is split by the sieve; only
    // the bound's numerator and denominator may need trial division. The caller comes here only
    // while miss is nonzero, so each N - M - i for i < n is at least 1.
    PrimePowers product(population);
    product.add(bound.den(), 1);
    product.add(bound.num(), -1);
    for (std::int64_t i = 0; i < n; ++i) {
        product.add(population - wrong - i, 1);
        product.add(population - i, -1);
    }
    // A sign of at most 0 means b * prod(N - M - i) <= a * prod(N - i), which is the miss chance
    // being at most a / b.
    return product.sign() <= 0;
}

// The i-th (0-based) position not yet drawn, and the draws so far, in a Fenwick tree.
class Remaining
{
public:
    explicit Remaining(std::int64_t count) : tree_(static_cast<std::size_t>(count) + 1, 0)
    {
        // This builds a Fenwick tree of all ones in linear time by adding each node's sum into its
        // parent node.
        for (std::int64_t k = 1; k <= count; ++k) {
            tree_[static_cast<std::size_t>(k)] += 1;
            const std::int64_t parent = k + (k & -k);
            if (parent <= count)
                tree_[static_cast<std::size_t>(parent)] += tree_[static_cast<std::size_t>(k)];
        }
        // step_ ends as the largest power of two not above count, the first step of the descent in
        // take.
        for (step_ = 1; step_ * 2 <= count; step_ *= 2) {
        }
    }

    // Takes out the position after `index` others still in, and answers it (1-based).
    std::int64_t take(std::int64_t index)
    {
        // The descent moves position ahead while the prefix up to next holds fewer than left
        // entries still in, so position + 1 is the (index + 1)-th remaining one. index must be
        // below the number remaining. Example: from 5 untaken positions, take(2) answers 3; a
        // second take(2) then answers 4, because 3 is gone.
        std::int64_t position = 0;
        std::int64_t left = index + 1;
        const auto size = static_cast<std::int64_t>(tree_.size()) - 1;
        for (std::int64_t step = step_; step > 0; step /= 2) {
            const std::int64_t next = position + step;
            if (next <= size && tree_[static_cast<std::size_t>(next)] < left) {
                position = next;
                left -= tree_[static_cast<std::size_t>(next)];
            }
        }
        const std::int64_t taken = position + 1;
        // Removing the taken position lowers every node whose range covers it.
        for (std::int64_t k = taken; k <= size; k += k & -k)
            tree_[static_cast<std::size_t>(k)] -= 1;
        return taken;
    }

private:
    std::vector<std::int64_t> tree_;
    std::int64_t step_ = 1;
};

__extension__ using Unsigned128 = unsigned __int128;

std::int64_t remainder(const Sha256Digest& digest, std::int64_t divisor)
{
    // This is Horner's rule over the bytes, first byte most significant, reduced at every step.
    // rest stays below divisor, so rest * 256 + 255 fits in 128 bits for any positive int64
    // divisor.
    Unsigned128 rest = 0;
    for (const std::uint8_t byte : digest)
        rest = (rest * 256 + byte) % static_cast<Unsigned128>(divisor);
    return static_cast<std::int64_t>(rest);
}

} // namespace

std::int64_t recheckSampleSize(std::int64_t population, std::int64_t wrong,
                               const Fraction& confidence)
{
    // A confidence outside (0, 1) throws even when the population is empty.
    if (confidence <= Fraction(0, 1) || confidence >= Fraction(1, 1))
        throw std::invalid_argument("confidence must lie between 0 and 1");
    if (population < 1)
        return 0;
    if (wrong < 1)
        return population;
    // With wrong clamped to population, the first factor is 0 when all ballots are wrong, and one
    // draw suffices.
    wrong = std::min(wrong, population);
    // bound is 1 - confidence, equal to 1/20 for 95%.
    const Fraction bound = Fraction(1, 1) + Fraction(-confidence.num(), confidence.den());
    const long double limit =
        static_cast<long double>(bound.num()) / static_cast<long double>(bound.den());
    long double miss = 1;
    // After step n, miss is the product of (N - M - i) / (N - i) for i < n: the chance that n
    // draws without replacement hold no wrong ballot. Example: N = 20, M = 1 at 95% gives miss =
    // (20 - n) / 20. At n = 19 this equals the bound exactly, so the exact check decides, and it
    // answers 19.
    for (std::int64_t n = 1; n <= population; ++n) {
        miss *= static_cast<long double>(population - wrong - (n - 1)) /
                static_cast<long double>(population - (n - 1));
        // The rounding of n factors is far below a millionth of the bound; nearer than that,
        // the products are compared exactly.
        if (std::fabs(miss - limit) <= limit * 1e-9L) {
            if (missChanceAtMost(population, wrong, n, bound))
                return n;
        } else if (miss < limit) {
            return n;
        }
    }
    return population;
}

std::vector<std::int64_t> drawBallots(std::string_view seed, std::int64_t population,
                                      std::int64_t count)
{
    // count is clamped to population, so at draw k the divisor population - k + 1 is at least 1.
    // The remainder is therefore always a valid index into the ballots still in.
    count = std::min(count, population);
    std::vector<std::int64_t> drawn;
    if (count <= 0)
        return drawn;
    drawn.reserve(static_cast<std::size_t>(count));
    Remaining remaining(population);
    for (std::int64_t k = 1; k <= count; ++k) {
        // For seed "12345", the texts hashed are "12345:1", "12345:2" and so on.
        const Sha256Digest digest = sha256(std::string(seed) + ":" + std::to_string(k));
        drawn.push_back(remaining.take(remainder(digest, population - k + 1)));
    }
    return drawn;
}

bool isValidSeed(std::string_view seed)
{
    // The seed is kept and hashed as text, so leading zeros and every written digit change the
    // draw.
    return !seed.empty() && seed.size() <= 20 &&
           seed.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string randomSeed()
{
    std::random_device source;
    // Two draws become the high and low halves of one 64-bit number. Its decimal text is 1 to 20
    // digits, so it passes isValidSeed.
    const std::uint64_t high = source();
    const std::uint64_t low = source();
    return std::to_string((high << 32) | low);
}

std::optional<Fraction> parseConfidence(std::string_view text)
{
    if (!text.empty() && text.back() == '%')
        text.remove_suffix(1);
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    const auto digitsOnly = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // These limits allow at most three whole digits and six decimals, keeping value below 10^9 and
    // scale at most 10^8. Texts like ".5" and "95." are refused.
    if (whole.empty() || whole.size() > 3 || part.size() > 6 || !digitsOnly(whole) ||
        !digitsOnly(part) || (dot != std::string_view::npos && part.empty()))
        return std::nullopt;
    // Each decimal multiplies scale by 10. "99.5" gives value 995 and scale 1000, that is 0.995.
    std::int64_t scale = 100;
    std::int64_t value = std::stoll(std::string(whole));
    for (const char digit : part) {
        scale *= 10;
        value = value * 10 + (digit - '0');
    }
    const Fraction confidence(value, scale);
    // The range is checked after conversion, so "0", "0.0", "100" and "999" all give nothing.
    if (confidence <= Fraction(0, 1) || confidence >= Fraction(1, 1))
        return std::nullopt;
    return confidence;
}

std::string confidenceText(const Fraction& confidence)
{
    // Whole percents and up to six decimals, as typed.
    Fraction::Int scaled = confidence.num() * 100000000 / confidence.den();
    // scaled is the confidence times 10^8, truncated, which is the percent with six decimals.
    // 995/1000 gives 99500000: whole part 99, decimals "500000", trimmed to "5", giving "99.5%".
    std::string text = std::to_string(static_cast<long long>(scaled / 1000000));
    // Adding 10^6 and dropping the first character pads the decimals to six digits, so 50000
    // becomes "050000".
    std::string part = std::to_string(static_cast<long long>(scaled % 1000000 + 1000000)).substr(1);
    while (!part.empty() && part.back() == '0')
        part.pop_back();
    return text + (part.empty() ? "" : "." + part) + "%";
}

RecheckPlan makeRecheckPlan(const DecisionMargin& margin, std::int64_t population,
                            const Fraction& confidence, std::string seed)
{
    RecheckPlan plan;
    plan.population = population;
    plan.margin = margin.ballots;
    plan.confidence = confidence;
    plan.seed = std::move(seed);
    // Without a margin the sample size is 0, so drawBallots returns no positions.
    plan.sampleSize =
        margin.ballots ? recheckSampleSize(population, *margin.ballots, confidence) : 0;
    plan.positions = drawBallots(plan.seed, population, plan.sampleSize);
    return plan;
}

namespace {

std::string gb(std::string_view utf8)
{
    return utf8ToGb18030(utf8);
}

} // namespace

std::vector<std::string> recheckPlanLines(const RecheckPlan& plan, bool seedDrawn)
{
    const auto str = [](std::int64_t value) { return std::to_string(value); };
    std::vector<std::string> lines;
    lines.push_back(gb("选票：") + str(plan.population) + gb(" 张"));
    // Without a margin only the ballot count and the no-recheck line are produced; seed and draw
    // rule are left out.
    if (!plan.margin) {
        lines.push_back(gb("结论裕度：选票再怎样读错也不会改变结论，无需抽样复核。"));
        return lines;
    }
    lines.push_back(gb("结论裕度：至少 ") + str(*plan.margin) + gb(" 张选票有误才可能改变结论"));
    const std::string confidence = gb(confidenceText(plan.confidence));
    lines.push_back(gb("置信度：") + confidence);
    // everything() means the sample size reached the whole population, so the full-recheck wording
    // replaces the chance statement.
    if (plan.everything()) {
        lines.push_back(gb("抽样：须全部复核 ") + str(plan.population) +
                        gb(" 张选票（抽样达不到这一置信度）"));
    } else {
        lines.push_back(gb("抽样：") + str(plan.sampleSize) + gb(" 张。假如有 ") +
                        str(*plan.margin) +
                        gb(" 张选票有误，抽出的选票中至少有一张有误的把握不低于 ") + confidence +
                        gb("（不放回抽样，超几何分布）"));
    }
    // plan.seed is appended as it is, not passed through gb like the literals around it.
    lines.push_back(gb("种子：") + plan.seed + (seedDrawn ? gb("（由系统的随机源产生）") : ""));
    lines.push_back(gb("抽签规则：第 k 次抽签取文本“") + plan.seed +
                    gb(":k”的 SHA-256 值，作为无符号整数除以尚未抽出的选票数，余数 i 即选出尚未"
                       "抽出的选票中按位置排的第 i+1 张"));
    return lines;
}

std::vector<PullRow> recheckPullRows(const RecheckPlan& plan,
                                     const std::vector<std::string>& sheetCodes)
{
    std::vector<PullRow> rows;
    for (std::size_t k = 0; k < plan.positions.size(); ++k) {
        // Positions are 1-based; a position beyond the end of sheetCodes, as with an empty list,
        // gets an empty code.
        const auto index = static_cast<std::size_t>(plan.positions[k] - 1);
        rows.push_back({static_cast<std::int64_t>(k + 1), plan.positions[k],
                        index < sheetCodes.size() ? sheetCodes[index] : std::string()});
    }
    return rows;
}

std::vector<std::string> sheetCodesOf(const BallotLedger& ledger, std::size_t count)
{
    std::vector<std::string> codes(count);
    for (const std::size_t position : ledger.positions()) {
        // Ledger positions outside 1..count are skipped, so every write lands inside codes.
        if (position < 1 || position > count)
            continue;
        // The code is the fact up to its first space, or the whole fact when it has none, since
        // npos makes substr take the rest.
        if (const auto sheet = ledger.fact(position, "sheet"))
            codes[position - 1] = sheet->substr(0, sheet->find(' '));
    }
    return codes;
}
