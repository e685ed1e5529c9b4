// VORNA - one-dimensional thin-film device simulator
// Products of a carrier row's factor with the terms it scales, formed beyond the range of doubles.
//
// Each row of a carrier's continuity equation is taken times its row factor, e^-psi / n_coef for
// electrons and e^psi / p_coef for holes: the reciprocal of the carrier's density per unit of its
// variable. Where the carrier is scarce (holes deep in a wide-gap n-type layer far into reverse,
// some 600 kT/q above the reference) the factor alone exceeds the largest double, while its
// products with the rates and their derivatives, which scale with the carrier's density, are far
// inside the range. A product formed plainly then overflows on its way (or gives infinity times
// zero where the layer has no rate at all), and the row is lost.
//
// Here such a product is formed with the binary exponents of its operands summed apart from their
// mantissas: the mantissas lie in [1/2, 1), so their products and quotient stay normal numbers,
// and only the result is scaled back. Scaling by a power of two rounds nothing, so each step
// rounds as the plain one would: wherever the plain product's intermediates are all normal
// numbers the two agree to the bit. The callers form the plain product first and take this one
// only where that is not finite (FiniteOr).
#pragma once

#include <cfloat>
#include <cmath>
#include <initializer_list>

// A number as a mantissa and a binary exponent apart: mantissa 2^exponent, the mantissa in
// [1/2, 1) (or zero, or not finite, where the number is).
struct WideNumber {
    double mantissa = 0.0;
    int exponent = 0;
};

// The product of `factors` over the product of `divisors` as a wide number, no intermediate
// leaving the range of doubles: zero where a factor is zero. Where an operand is infinite or not a
// number, or a divisor is zero, the plain product and quotient (as IEEE arithmetic gives them),
// with exponent 0.
inline WideNumber WideForm(std::initializer_list<double> factors, std::initializer_list<double> divisors = {})
{
    bool regular = true;
    for (const double f : factors) {
        if (f == 0.0) return {};
        if (!std::isfinite(f)) regular = false;
    }
    for (const double d : divisors)
        if (d == 0.0 || !std::isfinite(d)) regular = false;
    if (!regular) {
        double plain = 1.0;
        for (const double f : factors) plain *= f;
        for (const double d : divisors) plain /= d;
        return {plain, 0};
    }
    double mantissa = 1.0;
    long exponent = 0;
    int e = 0;
    // Renormalised at every step, so that any number of operands keeps the mantissa normal.
    for (const double f : factors) {
        mantissa *= std::frexp(f, &e);
        exponent += e;
        mantissa = std::frexp(mantissa, &e);
        exponent += e;
    }
    for (const double d : divisors) {
        mantissa /= std::frexp(d, &e);
        exponent -= e;
        mantissa = std::frexp(mantissa, &e);
        exponent += e;
    }
    // Far beyond either end of the range the number is infinite or zero as a double all the same.
    constexpr long limit = 4L * (DBL_MAX_EXP - DBL_MIN_EXP);
    if (exponent > limit) exponent = limit;
    if (exponent < -limit) exponent = -limit;
    return {mantissa, static_cast<int>(exponent)};
}

// x times a wide number, as a double: scaled back only after the mantissa's product.
inline double Times(const WideNumber& w, double x)
{
    return std::ldexp(w.mantissa * x, w.exponent);
}

// The product of `factors` over the product of `divisors` (WideForm) as a double: infinite only
// where the result itself is beyond the largest double, subnormal or zero only where it is below
// the smallest normal one.
[[gnu::cold]] inline double WideProduct(std::initializer_list<double> factors,
                                        std::initializer_list<double> divisors = {})
{
    const WideNumber w = WideForm(factors, divisors);
    return std::ldexp(w.mantissa, w.exponent);
}

// `plain` where it is a finite number, else what `wide` gives, the same product formed wide (as a
// double, or as a wide number, which then holds `plain` with exponent 0): the callers' products
// are finite nearly always, and `wide` is called (its operands gathered) only where they are not.
template <class Wide>
[[gnu::always_inline]] inline auto FiniteOr(double plain, Wide&& wide) -> decltype(wide())
{
    if (std::fabs(plain) <= DBL_MAX) [[likely]]
        return decltype(wide()){plain};
    return wide();
}

// `plain` where it is a finite number, else the same product formed wide: `plain` is the product
// of `factors` over `divisors` as the caller forms it in the ordinary way.
inline double FiniteOrWide(double plain, std::initializer_list<double> factors,
                           std::initializer_list<double> divisors = {})
{
    return FiniteOr(plain, [&] { return WideProduct(factors, divisors); });
}
