#pragma once

#include <cstdint>
#include <optional>

// An exact rational figure, numerator over a positive denominator, kept in lowest terms. Figures a
// meeting decides by (a share of ballots, a rate, a weighted sum of groups' shares) are compared
// with their thresholds exactly: 4 of 6 is exactly 2/3, never a rounding step above or below.
class Fraction
{
public:
    __extension__ using Int = __int128;

    Fraction() = default;
    // den > 0; raises std::invalid_argument otherwise. A score may be below zero.
    Fraction(Int num, Int den);

    Int num() const { return num_; }
    Int den() const { return den_; }

    // Raises std::overflow_error when the exact result does not fit.
    Fraction operator+(const Fraction& other) const;
    Fraction operator*(const Fraction& other) const;

    bool operator==(const Fraction& other) const = default;
    // Exact, without multiplying the terms out (they may be large): below zero, zero or above
    // zero as this is less than, equal to or greater than other.
    int compare(const Fraction& other) const;
    bool operator<(const Fraction& other) const { return compare(other) < 0; }
    bool operator>(const Fraction& other) const { return compare(other) > 0; }
    bool operator<=(const Fraction& other) const { return compare(other) <= 0; }
    bool operator>=(const Fraction& other) const { return compare(other) >= 0; }

    // Rounded to the nearest multiple of 1/scale, halves away from zero, e.g. scale 1000 for
    // tenths of a percent.
    std::int64_t rounded(std::int64_t scale) const;
    double toDouble() const { return static_cast<double>(num_) / static_cast<double>(den_); }

private:
    Int num_ = 0;
    Int den_ = 1;
};

// The share count / total, nothing when total is 0.
std::optional<Fraction> shareOf(std::int64_t count, std::int64_t total);
