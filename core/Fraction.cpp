#include "Fraction.h"

#include <stdexcept>

namespace {

using Int = Fraction::Int;

Int gcd(Int a, Int b)
{
    if (a < 0)
        a = -a;
    while (b != 0) {
        const Int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

Int checkedMul(Int a, Int b)
{
    Int result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        throw std::overflow_error("fraction too large");
    return result;
}

Int checkedAdd(Int a, Int b)
{
    Int result = 0;
    if (__builtin_add_overflow(a, b, &result))
        throw std::overflow_error("fraction too large");
    return result;
}

} // namespace

Fraction::Fraction(Int num, Int den)
{
    if (den <= 0)
        throw std::invalid_argument("a figure needs a positive denominator");
    const Int g = gcd(num, den);
    num_ = g ? num / g : 0;
    den_ = g ? den / g : 1;
}

Fraction Fraction::operator+(const Fraction& other) const
{
    const Int g = gcd(den_, other.den_);
    const Int left = checkedMul(num_, other.den_ / g);
    const Int right = checkedMul(other.num_, den_ / g);
    return Fraction(checkedAdd(left, right), checkedMul(den_ / g, other.den_));
}

Fraction Fraction::operator*(const Fraction& other) const
{
    // Cross-reduced first, so the products stay as small as they can.
    const Int g1 = gcd(num_, other.den_) ? gcd(num_, other.den_) : 1;
    const Int g2 = gcd(other.num_, den_) ? gcd(other.num_, den_) : 1;
    return Fraction(checkedMul(num_ / g1, other.num_ / g2), checkedMul(den_ / g2, other.den_ / g1));
}

int Fraction::compare(const Fraction& other) const
{
    const bool negative = num_ < 0;
    if (negative != (other.num_ < 0))
        return negative ? -1 : 1;
    if (negative) // both below zero: the larger magnitude is the smaller figure
        return Fraction(-other.num_, other.den_).compare(Fraction(-num_, den_));
    // Compares a/b with c/d through their continued fractions: whole parts first, then the
    // reciprocals of the remainders, in reverse order.
    Int a = num_, b = den_, c = other.num_, d = other.den_;
    bool flipped = false;
    for (;;) {
        const Int p = a / b;
        const Int q = c / d;
        if (p != q)
            return (p < q) != flipped ? -1 : 1;
        const Int r = a % b;
        const Int s = c % d;
        if (r == 0 || s == 0) {
            if (r == s)
                return 0;
            // The one with a remainder is the larger.
            return (r == 0) != flipped ? -1 : 1;
        }
        // a/b = p + r/b; compare r/b with s/d, i.e. d/s with b/r, reversed.
        a = b;
        b = r;
        c = d;
        d = s;
        flipped = !flipped;
    }
}

std::int64_t Fraction::rounded(std::int64_t scale) const
{
    const Int scaled = checkedMul(num_ < 0 ? -num_ : num_, scale);
    const auto magnitude = static_cast<std::int64_t>((scaled * 2 + den_) / (2 * den_));
    return num_ < 0 ? -magnitude : magnitude;
}

std::optional<Fraction> shareOf(std::int64_t count, std::int64_t total)
{
    if (total <= 0)
        return std::nullopt;
    return Fraction(count, total);
}
