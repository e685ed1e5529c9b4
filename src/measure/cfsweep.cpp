/*
 * Calculates a capacitance-frequency sweep by solving the small-signal problem at logarithmically
 * spaced frequencies around the working point in cv. calccf checks its input, then for each
 * frequency asks whether to go on, calls the solver, and adds the external shunt and series
 * resistance to the admittance. The curves are built in local arrays in SI units, converted after
 * the loop, and moved into the result once the whole sweep has succeeded.
 */
#include "measure/cfsweep.h"

#include <cmath>
#include <memory>

#include "measure/sweep_stops.h"
#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"

namespace {

constexpr const char* kLimitTitle = "Error from function calccf()";
constexpr double kDegrees = 57.29577951308232;
constexpr double kToNanoFaradPerCm2 = 1e5;   // F/m2
constexpr double kToSiemensPerCm2 = 1e-4;    // S/m2
constexpr double kToOhmCm2 = 1e4;            // ohm m2

}  // namespace

// Evenly spaced in log10 f, so it needs n of at least 2 and positive ends; fa may exceed fb. From
// 100 to 1e6 Hz with n = 5, i = 1 gives 10^((3 x 2 + 1 x 6) / 4) = 1000 Hz.
double CfFrequency(double fa, double fb, int n, int i)
{
    return std::pow(10.0, ((n - 1 - i) * std::log10(fa) + i * std::log10(fb)) / (n - 1));
}

int calccf(CalculationVariables& cv, SweepAction& sweep, const CfSweepSetup& setup, SweepControl& control,
           CfSweepResult& result)
{
    // Cleared before the checks, so an early return leaves an empty result instead of the previous
    // sweep's.
    result = CfSweepResult{};
    sweep.pointsComputed = 0;
    const int n = sweep.pointsRequested;
    const double fa = sweep.start, fb = sweep.stop;
    if (n < 2 || n > MAX_SWEEP_POINTS) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<The C-f sweep needs 2 to %i frequencies, not %i", MAX_SWEEP_POINTS, n));
        return 0;
    }
    // Written as !(fa > 0.0) so that a NaN is refused too.
    if (!(fa > 0.0) || !(fb > 0.0) || !std::isfinite(fa) || !std::isfinite(fb)) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<C-f frequencies must be positive, not %f to %f Hz", fa, fb));
        return 0;
    }
    if (setup.smallSignal == nullptr) {
        VORNAErrorMessage(kLimitTitle, "No small-signal solver: the C-f sweep is not calculated.");
        return 0;
    }
    // A working point that failed is no state to linearise about.
    if (cv.iter_total == -1) return 0;

    control.progress("calculating cf ...");
    std::vector<double> f(n), C(n), G(n), Zre(n, 0.0), Zim(n, 0.0), Zmagn(n, 0.0), Zphase(n, 0.0);
    // The small-signal solution of each frequency, with the solver's working space: the sweep's own.
    const auto ac = std::make_unique<SmallSignalResult>();
    SmallSignalSettings ss;
    ss.amplitude = 1.0;
    for (int i = 0; i < n; ++i) {
        f[i] = CfFrequency(fa, fb, n, i);
        const double omega = kTwoPi * f[i];
        // The caller paused just before the sweep: the first frequency does not wait.
        int code = 1;
        // Stopping discards the points already solved and returns the code UserEndsSweep leaves.
        if (i > 0 && UserEndsSweep(control.beforePoint(), code)) {
            sweep.pointsComputed = 0;
            return code;
        }
        control.status(1);
        ss.frequency = f[i];
        std::string failure;
        if (FrequencyFailed(setup.smallSignal(cv, ss, *ac), f[i], failure)) {
            VORNAErrorMessage(kLimitTitle, failure);
            sweep.pointsComputed = 0;
            return 0;
        }
        // The callback gets the solver's own solution, before the external shunt and series
        // resistance are applied.
        control.smallSignalSolved(cv, *ac);
        std::complex<double> Y = ac->admittance;
        // The shunt lies across the device and the series resistance outside both, so this order
        // matters. Y = 0, Gsh = 10 S/m2 and Rs = 0.1 ohm m2 give 1 / (0.1 + 0.1) = 5 S/m2.
        if (setup.shuntOn == 1) Y += setup.Gsh;
        // An open device stays open behind a series resistance.
        if (setup.seriesOn == 1 && Y != 0.0) Y = 1.0 / (1.0 / Y + setup.Rs);
        G[i] = Y.real();
        C[i] = Y.imag() / omega;
        // Zero admittance has no finite impedance: Zre and Zim then keep their initial 0.
        if (G[i] != 0.0 || C[i] != 0.0) CxDiv(1.0, 0.0, G[i], omega * C[i], Zre[i], Zim[i]);
        control.progress(Fmt("%s<Calculating C(f) at %f[p3] V from %f[w8p2e2] Hz to %f[w8p2e2] Hz: f = %f[w8p2e2] Hz",
                             setup.shownVoltage, fa, fb, f[i]));
    }
    for (int i = 0; i < n; ++i) {
        // Z was formed from the SI values above, so converting C and G here doesn't disturb it. 1
        // F/m2 is 1e9 nF over 1e4 cm2, hence 1e5.
        C[i] *= kToNanoFaradPerCm2;
        G[i] *= kToSiemensPerCm2;
        Zre[i] *= kToOhmCm2;
        Zim[i] *= kToOhmCm2;
        double phase = 0.0;
        ToPolar(Zre[i], Zim[i], Zmagn[i], phase);
        Zphase[i] = phase * kDegrees;
    }
    control.status(0);
    sweep.pointsComputed = n;
    result.n = result.nc = n;
    result.f = std::move(f);
    result.C = std::move(C);
    result.G = std::move(G);
    result.Zre = std::move(Zre);
    result.Zim = std::move(Zim);
    result.Zmagn = std::move(Zmagn);
    result.Zphase = std::move(Zphase);
    return 1;
}
