#include "model/units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// The shortest decimal that reads back as a number, in scientific form, written once so that its
// digits may be counted and its exponent moved without writing it again.
struct ShortestDecimal {
    char text[64];
    char* e = nullptr;  // the 'e' of the exponent; null where the number could not be written so
    int exponent = 0;

    explicit ShortestDecimal(double x)
    {
        if (!std::isfinite(x)) return;
        const auto written = std::to_chars(text, text + 40, x, std::chars_format::scientific);
        if (written.ec != std::errc()) return;
        char* at = std::find(text, written.ptr, 'e');
        if (at == written.ptr) return;
        const auto read = std::from_chars(at + 1 + (at[1] == '+'), written.ptr, exponent);
        if (read.ec != std::errc()) return;
        e = at;
    }
    // The number of its significant digits.
    int digits() const
    {
        return static_cast<int>(std::count_if(static_cast<const char*>(text), static_cast<const char*>(e), [](char c) { return c >= '0' && c <= '9'; }));
    }
    // The decimal with its exponent moved by `k`, read back: 2.123456 moved by -6 is the double
    // nearest 2.123456e-06. Nothing where the moved number lies outside the doubles' normal range.
    std::optional<double> moved(int k)
    {
        *e = 'e';
        const auto end = std::to_chars(e + 1, text + sizeof text, exponent + k);
        if (end.ec != std::errc()) return std::nullopt;
        double value = 0.0;
        const auto read = std::from_chars(text, end.ptr, value);
        if (read.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        if (value != 0.0 && std::fabs(value) < std::numeric_limits<double>::min()) return std::nullopt;
        return value;
    }
};

// The shortest decimal that reads back as `x`, with its exponent moved by `k`, read back; nothing
// where `x` is not finite or the moved number lies outside the doubles' normal range.
std::optional<double> MovedDecimal(double x, int k)
{
    ShortestDecimal d(x);
    if (!d.e) return std::nullopt;
    return d.moved(k);
}

// The powers of ten a factor may be, 10^-22 .. 10^22, each as the number 1e<k> holds it.
constexpr int kLargestPower = 22;
struct PowersOfTen {
    double of[2 * kLargestPower + 1];
    PowersOfTen()
    {
        for (int k = -kLargestPower; k <= kLargestPower; ++k) of[k + kLargestPower] = *MovedDecimal(1.0, k);
    }
    double operator()(int k) const { return of[k + kLargestPower]; }
};

double PowerOfTenNumber(int k)
{
    static const PowersOfTen powers;
    return powers(k);
}

// The k of a factor 10^k (as the number 1e<k> holds it; 10^k itself for |k| up to 22), or nothing for
// a factor that is no power of ten.
std::optional<int> PowerOfTen(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor)) return std::nullopt;
    const int k = static_cast<int>(std::lround(std::log10(factor)));
    if (k < -kLargestPower || k > kLargestPower) return std::nullopt;
    if (PowerOfTenNumber(k) != factor) return std::nullopt;
    return k;
}

// A value with this many significant digits or fewer is one a person wrote: it converts on its
// decimal form. Past them a value is the program's or a file's own number, which converts as the
// exact product rounded once. Where the two differ, the product's SI value is left without a user
// value that converts to it; with more digits taken as written, a file's SI value of 16 or 17 digits
// would more often be such a one and would not come back to the bit.
constexpr int kWrittenDigits = 10;

// The user value `user` of the unit 10^k in SI units.
double PowerOfTenToSI(double user, int k)
{
    ShortestDecimal written(user);
    if (written.e && written.digits() <= kWrittenDigits)
        if (const std::optional<double> si = written.moved(k)) return *si;
    // 10^|k| is exact: the quotient by it is the exact product by 10^k, rounded once.
    const double power = PowerOfTenNumber(std::abs(k));
    return k >= 0 ? user * power : user / power;
}

// `start` where it passes, else the nearest of its neighbours (a few steps either way) that passes;
// nothing where none does.
template <class Passes>
std::optional<double> NearestPassing(double start, Passes passes)
{
    if (passes(start)) return start;
    double up = start, down = start;
    for (int step = 0; step < 4; ++step) {
        up = std::nextafter(up, HUGE_VAL);
        if (passes(up)) return up;
        down = std::nextafter(down, -HUGE_VAL);
        if (passes(down)) return down;
    }
    return std::nullopt;
}

// The user value of 10^k whose conversion is `si` exactly, nearest the SI value's decimal moved into
// the user unit (`start`, where the caller has it already); nothing where no such value lies near it.
std::optional<double> UserValueGivingBack(double si, int k, std::optional<double> start)
{
    if (!start) return std::nullopt;
    return NearestPassing(*start, [si, k](double user) { return PowerOfTenToSI(user, k) == si; });
}

std::optional<double> UserValueGivingBack(double si, int k)
{
    return UserValueGivingBack(si, k, MovedDecimal(si, -k));
}

// A factor that is no power of ten: the quotient, or one of its nearest neighbours whose product is
// `si` again.
double QuotientGivingBack(double si, double factor)
{
    const double quotient = si / factor;
    if (!std::isfinite(quotient)) return quotient;
    return NearestPassing(quotient, [si, factor](double user) { return user * factor == si; }).value_or(quotient);
}

}  // namespace

// A factor that is a power of ten converts a value of up to ten digits on its decimal form, so that the
// two ways are inverses on what a person types and a file holds: 2.123456 um is the double nearest
// 2.123456e-06 m (the product 2.123456 * 1e-6 lies one bit below it), which a file writes as
// "2.123456e-06" and which reads back as 2.123456 um.
double ToSI(double user, double factor)
{
    if (factor == 1.0) return user;
    const std::optional<int> k = PowerOfTen(factor);
    if (!k || !std::isfinite(user)) return user * factor;
    return PowerOfTenToSI(user, *k);
}

// The user value whose conversion is `si`, so that a value read from a file in SI units is written
// back as the very number read. Where the user unit's numbers are coarser than the SI value's, no
// user value may give it back: then the nearest user value that its own SI value gives back, so that
// the file saved, read and saved again holds the same numbers.
double FromSI(double si, double factor)
{
    if (factor == 1.0) return si;
    const std::optional<int> k = PowerOfTen(factor);
    if (!k) return QuotientGivingBack(si, factor);
    const std::optional<double> start = MovedDecimal(si, -*k);
    if (!start) return si / factor;
    if (const std::optional<double> exact = UserValueGivingBack(si, *k, start)) return *exact;
    const auto keptThroughSI = [k = *k](double user) { return UserValueGivingBack(PowerOfTenToSI(user, k), k) == user; };
    return NearestPassing(*start, keptThroughSI).value_or(*start);
}
