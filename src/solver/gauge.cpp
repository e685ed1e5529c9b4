// VORNA - one-dimensional thin-film device simulator
#include "solver/gauge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/calcrecords.h"
#include "solver/psivar.h"

namespace {

// The least and the largest of the quasi-Fermi levels of cv's points, in one plain pass; a level
// that is not a number never wins a comparison. Each level keeps extremes of its own, so the
// comparisons of one do not wait on those of the other.
void LevelExtremes(const CalculationVariables& cv, double& least, double& most)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double* a = cv.phi_n.data();
    const double* b = cv.phi_p.data();
    double least_a = inf, least_b = inf, most_a = -inf, most_b = -inf;
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        least_a = a[i] < least_a ? a[i] : least_a;
        most_a = a[i] > most_a ? a[i] : most_a;
        least_b = b[i] < least_b ? b[i] : least_b;
        most_b = b[i] > most_b ? b[i] : most_b;
    }
    least = least_b < least_a ? least_b : least_a;
    most = most_b > most_a ? most_b : most_a;
}

}  // namespace

double GaugeFor(const CalculationVariables& cv, double V)
{
    const double bias = V / cv.cp->Vt, step = bias - cv.V_norm, g = cv.gauge;
    // Against the left contact: both contacts' levels at V, and the state's levels moved by as
    // much of the step as an estimate moves them.
    double lo = std::min(0.0, bias), hi = std::max(0.0, bias);
    // A level that is not finite tells nothing of where the state lies, and only then are the
    // finite ones sought apart.
    const int n = cv.mesh.n_points;
    double least, most;
    LevelExtremes(cv, least, most);
    if (!std::isfinite(least) || !std::isfinite(most)) {
        least = std::numeric_limits<double>::infinity();
        most = -least;
        for (int i = 0; i < n; ++i)
            for (const double level : {cv.phi_n[i], cv.phi_p[i]}) {
                if (!std::isfinite(level)) continue;
                least = std::min(least, level);
                most = std::max(most, level);
            }
    }
    // Moving every level by -g keeps their order: the extremes moved are those of the moved levels.
    if (least <= most) {
        lo = std::min(lo, least - g);
        hi = std::max(hi, most - g);
    }
    lo += std::min(step, 0.0);
    hi += std::max(step, 0.0);
    if (hi + g <= kGaugeKept && lo + g >= -kGaugeKept) return g;
    return -0.5 * (lo + hi);
}

BandEdges FurthestBandEdges(const CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    const double g = cv.gauge;
    BandEdges e;
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        const double conduction = (cp.Fi_m_left - cv.mat.chi_x[i]) / cp.kT - cv.psi[i] - g;
        const double valence = conduction - cv.mat.Eg_x[i] / cp.kT;
        if (!std::isfinite(conduction) || !std::isfinite(valence)) continue;
        if (e.valencePoint < 0 || valence < e.lowestValence) {
            e.lowestValence = valence;
            e.valencePoint = i;
        }
        if (e.conductionPoint < 0 || conduction > e.highestConduction) {
            e.highestConduction = conduction;
            e.conductionPoint = i;
        }
    }
    return e;
}

double BandGauge(const CalculationVariables& cv)
{
    const double g = cv.gauge;
    // Against the left contact (gauge 0): both contacts' levels and every point's band edges.
    double lo = std::min(0.0, cv.V_norm), hi = std::max(0.0, cv.V_norm);
    const BandEdges e = FurthestBandEdges(cv);
    if (e.valencePoint >= 0) {
        lo = std::min(lo, e.lowestValence);
        hi = std::max(hi, e.highestConduction);
    }
    if (hi + g <= kGaugeKept && lo + g >= -kGaugeKept) return g;
    return -0.5 * (lo + hi);
}

void ExpressInGauge(CalculationVariables& cv, double gauge)
{
    const double change = gauge - cv.gauge;
    if (change == 0.0) return;
    const double up = std::exp(change), down = std::exp(-change);
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        cv.psi[i] -= change;
        cv.phi_n[i] += change;
        cv.phi_p[i] += change;
        cv.u[i] *= up;
        cv.v[i] *= down;
    }
    cv.u0 *= up;
    cv.v0 *= down;
    cv.gauge = gauge;
    update_psivar(cv);
}

double ContactPotential(const CalculationVariables& cv, double V, bool right)
{
    const CalculationParameters& cp = *cv.cp;
    // 0.0 - gauge: a gauge of 0 leaves the left contact at +0.
    return right ? (cp.Fi_m_left - cp.Fi_m_right - V) / cp.kT - cv.gauge : 0.0 - cv.gauge;
}

