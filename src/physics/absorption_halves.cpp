#include "physics/absorption_halves.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "physics/absorption.h"

namespace {

// A half's rules agree to this part of its optical depth, or to kAbsoluteDepth where that is
// smaller. The difference of the two rules overstates the error of the finer one, so the depths
// err well below what the boxes' photons are held to (the light each graded layer absorbs, on any
// mesh: AbsorbedLight in tests/measure/absorbed_light_test.cpp); a tighter figure buys nothing
// that test can see and costs evaluations.
constexpr double kRelativeDepth = 1e-5;
constexpr double kAbsoluteDepth = 1e-10;
// Bisections of a half at most: a piece 2^-kMaxDepth of it long is taken as Simpson's rule gives it.
constexpr int kMaxDepth = 24;

struct Integrand {
    const GradedAbsorptionLaw& law;
    HalfMeansWork& work;
    int a;

    // The absorption (per metre) of wavelength a at position x (um).
    double operator()(double x) const
    {
        const std::uint64_t key = std::bit_cast<std::uint64_t>(x);
        auto it = work.mixing.find(key);
        if (it == work.mixing.end()) {
            const double at[3] = {law.layerStart, x, law.layerEnd};
            double y[3] = {0.0, 0.0, 0.0};
            interpolation(*law.composition, at, y, 0, 3, *law.device);
            it = work.mixing
                     .emplace(key, AlphaMixingAt(*law.material, law.compositionLaw, law.tables->absorption, y[1],
                                                 *law.device))
                     .first;
        }
        const LayerAbsorption& t = *law.tables;
        // One wavelength's evaluations follow each other along the half: its tables' intervals
        // are searched from the last ones found where the tables rise.
        MixingHints none;
        return MixedAlphaNear(it->second, law.wavelengths[a], t.lambdaA.data(), t.alphaA.data(), t.nA,
                              t.lambdaB.data(), t.alphaB.data(), t.nB, work.tablesRise ? work.hints : none,
                              TableLogs{work.logA.data(), work.logB.data()});
    }
};

// Adaptive Simpson's rule over [xa, xb] (f at its ends and middle, `whole` Simpson's rule over it):
// the two halves' rules are taken where they agree with the whole's to eps, else each half is
// bisected in turn.
double Refine(const Integrand& f, double xa, double xb, double fa, double fm, double fb, double whole, double eps,
              int depth)
{
    const double xm = 0.5 * (xa + xb);
    const double fl = f(0.5 * (xa + xm)), fr = f(0.5 * (xm + xb));
    const double w = (xb - xa) / 12.0;
    const double left = (fa + 4.0 * fl + fm) * w, right = (fm + 4.0 * fr + fb) * w;
    const double both = left + right;
    if (depth <= 0 || std::fabs(both - whole) <= eps) return both + (both - whole) / 15.0;
    return Refine(f, xa, xm, fa, fl, fm, left, 0.5 * eps, depth - 1) +
           Refine(f, xm, xb, fm, fr, fb, right, 0.5 * eps, depth - 1);
}

// The mean over the half from xa to xb of wavelength a: f at its ends (fa, fb) and middle (fq),
// `rough` its mean by the parabola through the whole interval's three values.
double HalfMean(const Integrand& f, double xa, double xb, double fa, double fq, double fb, double rough)
{
    const double width = xb - xa;                       // um
    const double simpson = (fa + 4.0 * fq + fb) / 6.0;  // mean
    // The depth of the half is the mean times its width in metres.
    const double perDepth = width / kMetreToMicrometre;
    const double eps = std::max(kRelativeDepth * std::fabs(simpson) * perDepth, kAbsoluteDepth) / perDepth;
    if (std::fabs(simpson - rough) <= eps) return simpson;
    return std::max(Refine(f, xa, xb, fa, fq, fb, simpson * width, eps * width, kMaxDepth) / width, 0.0);
}

}  // namespace

void HalfMeanAbsorption(const GradedAbsorptionLaw& law, double x0, double x1, const double* y, const double* a0,
                        const double* aq1, const double* am, const double* aq3, const double* a1, HalfMeansWork& work,
                        double* first, double* second)
{
    const int n = law.count;
    const LayerAbsorption& t = *law.tables;
    work.mixing.clear();
    work.tablesRise = TablesRise(t.lambdaA.data(), t.nA, t.lambdaB.data(), t.nB);
    LogsOfTable(t.alphaA.data(), t.nA, work.logA);
    LogsOfTable(t.alphaB.data(), t.nB, work.logB);
    const double xm = 0.5 * (x0 + x1);
    for (int a = 0; a < n; ++a) {
        work.hints = MixingHints{};
        const Integrand f{law, work, a};
        // The parabola through the start, middle and end, over each half (over the half's width).
        const double rough1 = (5.0 * a0[a] + 8.0 * am[a] - a1[a]) / 12.0;
        const double rough2 = (-a0[a] + 8.0 * am[a] + 5.0 * a1[a]) / 12.0;
        first[a] = HalfMean(f, x0, xm, a0[a], aq1[a], am[a], rough1);
        second[a] = HalfMean(f, xm, x1, am[a], aq3[a], a1[a], rough2);
    }
}
