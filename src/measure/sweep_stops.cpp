// VORNA - one-dimensional thin-film device simulator
#include "measure/sweep_stops.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "platform/fmtio.h"
#include "solver/solution_check.h"

namespace {

// The rule ends the sweep, which says `words`.
bool Ends(std::string words, std::string& failure)
{
    failure = std::move(words);
    return true;
}

// A probe's state whose current resolves less than kProbeCurrentAccuracy of the probe's photon
// current (mA/cm2): no solve knows its difference to 0.01 points of QE.
bool BeyondResolution(const ProbeSolved& p, double photonCurrent)
{
    return !(p.resolution <= kProbeCurrentAccuracy * photonCurrent);
}

// A probe's difference that is known, but only to more than kLeastProbeAccuracy of the probe's
// photon current (mA/cm2), or on a state that does not resolve it (BeyondResolution): the cell's
// current does not resolve so small a probe.
bool Unresolved(const ProbeSolved& p, double photonCurrent)
{
    return p.known && p.report.converged() &&
           (!(p.uncertainty <= kLeastProbeAccuracy * photonCurrent) || BeyondResolution(p, photonCurrent));
}

// Where the QE sweep is cut, and why.
std::string WavelengthFailure(const std::vector<double>& lambda, int i, const ProbeSolved& p, double photonCurrent,
                              double voltageSign)
{
    const SolveReport& report = p.report;
    std::string why;
    if (Unresolved(p, photonCurrent) && BeyondResolution(p, photonCurrent))
        why = fmt::format("\nIts state resolves the current only to {:.3g} mA/cm2, more than 1e-4 of the probe's "
                          "photon current ({:.3g} mA/cm2, 0.01 points of QE): the cell's current does not resolve so "
                          "small a probe.",
                          p.resolution, photonCurrent);
    else if (Unresolved(p, photonCurrent))
        why = fmt::format("\nIts current difference is known only to {:.3g} mA/cm2, more than 1e-3 of the probe's "
                          "photon current ({:.3g} mA/cm2): the cell's current does not resolve so small a probe.",
                          p.uncertainty, photonCurrent);
    else if (report.converged())
        why = fmt::format("\nIts current difference is not known to 1e-4 of the probe's photon current ({:.3g} "
                          "mA/cm2).",
                          photonCurrent);
    std::string failure = (i > 0 ? Fmt("%s<Convergence failure at lambda = %f[p2] nm.\nQE calculation cut at "
                                       "lambda = %f[p2] nm.",
                                       lambda[i], lambda[i - 1])
                                 : Fmt("%s<Convergence failure at lambda = %f[p2] nm.\nNo QE calculation was done",
                                       lambda[i])) +
                          why;
    // A probe whose solve failed says why, on every road it fails by: the equation that does not hold
    // and where, else how the solve ended, and the ways of the stepping tried.
    if (!report.converged()) failure += "\n" + FailureReport(report, voltageSign);
    return failure;
}

}  // namespace

bool UserEndsSweep(int answer, int& code)
{
    if (answer == 1) return false;
    code = answer == 2 ? 2 : 0;
    return true;
}

bool VoltagePointFailed(const SolveReport& report, const char* sweep, double v, double previous, double voltageSign,
                        std::string& failure)
{
    return !report.converged() &&
           Ends(Fmt("%s<Convergence failure at V = %f[p6] Volt.\n%s calculation cut at V = %f[p6] Volt.",
                    v * voltageSign, sweep, previous * voltageSign),
                failure);
}

bool FrequencyFailed(int status, double f, std::string& failure)
{
    return status != 0 &&
           Ends(Fmt("%s<No small-signal solution at f = %f[w8p2e2] Hz: the C-f sweep is cut.", f), failure);
}

bool WavelengthFailed(const ProbeSolved& p, const std::vector<double>& lambda, int i, double photonCurrent,
                      double voltageSign, std::string& failure)
{
    const bool given = p.report.converged() && p.known && !Unresolved(p, photonCurrent);
    return !given && Ends(WavelengthFailure(lambda, i, p, photonCurrent, voltageSign), failure);
}

std::string ProbeBeyondBiasLight(double photonCurrent, double biasLightCurrent)
{
    if (!(biasLightCurrent > 0.0) || !(photonCurrent > biasLightCurrent)) return {};
    return fmt::format("\nThe probe's photon current ({:.3g} mA/cm2) is {:.3g} times the ideal current of the whole bias "
                       "light ({:.3g} mA/cm2): so strong a probe is no small signal, and the quantum efficiency it "
                       "gives would not be the cell's at its working point. Measure with a probe well below the bias "
                       "light's current (set qe.photonpower or qe.photonflux).",
                       photonCurrent, photonCurrent / biasLightCurrent, biasLightCurrent);
}

OpenCircuit OpenCircuitPassed(const std::vector<double>& J, int i, int startIndex)
{
    // From the last point of the first leg to the first of the second is no step of either leg.
    if (i < 1 || i == startIndex || !(J[i - 1] * J[i] < 0)) return OpenCircuit::NotPassed;
    return i < startIndex ? OpenCircuit::LegEnds : OpenCircuit::SweepEnds;
}

bool CurrentKnownAcrossTerminations(bool first, int iterations, bool finest, double before, double now,
                                    double tolerance)
{
    const bool stepped = iterations > 1 || finest;
    return !first && stepped && std::fabs(now - before) <= tolerance;
}

bool FinestTerminationReached(double t, double finest) { return t <= finest; }

bool ContinuesAtTighterTerminations(SolveOutcome outcome, bool finest)
{
    return outcome == SolveOutcome::NotASolution && !finest;
}
