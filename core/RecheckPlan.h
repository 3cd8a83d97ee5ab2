#pragma once

#include "DecisionMargin.h"
#include "Fraction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A random recheck sized to the decision: if as many ballots were wrong as could change an
// outcome (the margin), a sample of the size planned holds at least one of them with the chosen
// confidence. Ballots are drawn without replacement, so the figure is the exact hypergeometric
// one, not a rule of thumb.

// The fewest ballots n to draw from population so that, were `wrong` of them wrong, the draw
// misses them all with a chance of at most 1 - confidence: the smallest n with
// C(population - wrong, n) / C(population, n) <= 1 - confidence. Every ballot when wrong < 1;
// none when population < 1. The chance is multiplied out in long double; where it lies within a
// hair of the bound, the comparison is settled exactly from the prime factors of both sides.
// confidence lies strictly between 0 and 1.
std::int64_t recheckSampleSize(std::int64_t population, std::int64_t wrong,
                               const Fraction& confidence);

// The draw, repeatable with other tools. The k-th draw (k = 1, 2, 3, ...) takes the SHA-256
// digest of the ASCII text "SEED:k" (the seed's digits as given, a colon, k in decimal, nothing
// after it: printf '%s' 12345:1 | sha256sum), reads the 32 bytes as one unsigned number, first
// byte most significant, and divides it by r, the number of ballots not yet drawn
// (population - k + 1). The remainder i picks, of the ballots not yet drawn in the order of
// their positions, the one after i others (i = 0: the first). Answers the positions drawn
// (1-based) in the order drawn.
std::vector<std::int64_t> drawBallots(std::string_view seed, std::int64_t population,
                                      std::int64_t count);

// A seed as the 监票人 types it: 1 to 20 decimal digits, used as written.
bool isValidSeed(std::string_view seed);

// A seed from the system's random source: a number of up to 20 digits.
std::string randomSeed();

// "95", "95%", "99.5": a confidence in percent, strictly between 0 and 100; nothing otherwise.
std::optional<Fraction> parseConfidence(std::string_view text);
// "95%", "99.5%".
std::string confidenceText(const Fraction& confidence);

struct RecheckPlan
{
    std::int64_t population = 0;        // the ballots read
    std::optional<std::int64_t> margin; // none: no number of wrong ballots changes the decision
    Fraction confidence;
    std::string seed;
    std::int64_t sampleSize = 0;
    std::vector<std::int64_t> positions; // drawn, in the order drawn

    bool everything() const { return sampleSize >= population && population > 0; }
};

// The plan for a decision: the sample size for its margin and the ballots drawn from the seed.
RecheckPlan makeRecheckPlan(const DecisionMargin& margin, std::int64_t population,
                            const Fraction& confidence, std::string seed);

// The plan as the 监票人 reads it (GB18030 lines): the ballots, the margin, the confidence, the
// size and what it means, the seed (said to be drawn when it was) and the rule of the draw.
// The pull list follows apart (recheckPullRows).
std::vector<std::string> recheckPlanLines(const RecheckPlan& plan, bool seedDrawn);

// One line of the pull list: the draw's order, the ballot's position and its sheet code when the
// ballot was read from a sheet that has one (empty otherwise).
struct PullRow
{
    std::int64_t order = 0;
    std::int64_t position = 0;
    std::string sheetCode;
};
// The pull list in the order drawn; sheetCodes (by position - 1, empty where none) may be
// shorter than the ballots.
std::vector<PullRow> recheckPullRows(const RecheckPlan& plan,
                                     const std::vector<std::string>& sheetCodes = {});

class BallotLedger;

// The sheet codes of the first count ballots from their "sheet" facts (the code is the fact's
// first word), empty for ballots keyed by hand: for the pull list.
std::vector<std::string> sheetCodesOf(const BallotLedger& ledger, std::size_t count);
