// VORNA - one-dimensional thin-film device simulator
#include "solver/clamping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "model/calcrecords.h"

double MaximumAbsoluteValue(const double* values, int n)
{
    double max = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(values[i]);
        if (a > max) max = a;
    }
    return max;
}

int PointOfMaximumAbsoluteValue(const double* values, int n)
{
    int at = -1;
    double max = -1.0;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(values[i]);
        if (a > max) {
            max = a;
            at = i;
        }
    }
    return at;
}

double RampedClampLimit(const ConvergenceParameters& settings, int iteration, double final_clamp)
{
    if (iteration < settings.clampRamp) {
        return settings.clampInitial
             + (final_clamp - settings.clampInitial) * double(iteration) / double(settings.clampRamp);
    }
    return final_clamp;
}

double ApplyClamping(double* values, int n, const ConvergenceParameters& settings, int iteration,
                     int type)
{
    double final_clamp = settings.clamp_psi;
    if (type == CLAMP_ELECTRONS) final_clamp = settings.clamp_n;
    if (type == CLAMP_HOLES) final_clamp = settings.clamp_p;
    const double limit = RampedClampLimit(settings, iteration, final_clamp);
    const double max = MaximumAbsoluteValue(values, n);
    const int mode = settings.clampingMode;
    if (mode == 0 || max <= limit) return max;
    if (mode < 0 || mode > 4) return limit;
    if (mode == 1 || mode == 3) {
        const double f = limit / max;
        for (int i = 0; i < n; ++i) values[i] *= f;
    } else if (mode == 2) {
        for (int i = 0; i < n; ++i) {
            if (values[i] > limit) values[i] = limit;
            if (values[i] < -limit) values[i] = -limit;
        }
    } else {
        const double g = ((max - limit) / max) / limit;
        for (int i = 0; i < n; ++i) values[i] = values[i] / (std::fabs(values[i]) * g + 1.0);
    }
    return limit;
}

namespace {

struct CarrierView {
    double* carrier;
    double c0;
    double* qf;      // quasi-Fermi level, kT
    double s;        // +1 electrons (phi_n = ln(u0 + u)), -1 holes (phi_p = -ln(v0 + v))
    double* maxstep;
    double tolerance;
    double final_clamp;
};

CarrierView carrier_view(CalculationVariables& cv, int type)
{
    const ConvergenceParameters& c = cv.cp->convergence;
    if (type == CLAMP_ELECTRONS)
        return {cv.u.data(), cv.u0, cv.phi_n.data(), 1.0, &cv.maxstep_u, c.termination_Fn, c.clamp_n};
    return {cv.v.data(), cv.v0, cv.phi_p.data(), -1.0, &cv.maxstep_v, c.termination_Fp,
            type == CLAMP_HOLES ? c.clamp_p : 1.0};
}

// r[i] = delta[i] / (c0 + carrier[i]), the relative change of the density at every point.
void relative_changes(const double* __restrict delta, const double* __restrict carrier, double c0, int n,
                      double* __restrict r)
{
    for (int i = 0; i < n; ++i) r[i] = delta[i] / (c0 + carrier[i]);
}

// carrier[i] += delta[i], and density[i] = c0 + carrier[i] of the new value.
void step_densities(const double* __restrict delta, double* __restrict carrier, double c0, int n,
                    double* __restrict density)
{
    for (int i = 0; i < n; ++i) {
        carrier[i] += delta[i];
        density[i] = c0 + carrier[i];
    }
}

// Where some relative change delta[i] / (c0 + carrier[i]) is beyond the doubles (a minority level
// below room temperature that light moves by hundreds of kT: its step of e^800 of the variable), the
// whole update is first scaled down, in logarithms, until the largest relative change is
// e^kLargestRelativeLog: the clamp that follows scales the whole update down further all the same,
// so the direction of the update is kept, where the plain relative changes (one infinite) would
// scale every step to zero and the loop stand still. The largest relative change in logarithm (kT of
// level it stands for), or 0 where none could be formed and nothing was scaled.
constexpr double kLargestRelativeLog = 600.0;
double scale_beyond_doubles(double* delta, const double* carrier, double c0, int n)
{
    double largest = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        if (delta[i] != 0.0 && c0 + carrier[i] > 0.0)
            largest = std::max(largest, std::log(std::fabs(delta[i])) - std::log(c0 + carrier[i]));
    if (!std::isfinite(largest)) return 0.0;
    const double shift = largest - kLargestRelativeLog;
    for (int i = 0; i < n; ++i)
        if (delta[i] != 0.0) delta[i] = std::copysign(std::exp(std::log(std::fabs(delta[i])) - shift), delta[i]);
    return largest;
}

// The point of the largest level step among the relative changes r of a density: the deepest drop
// or the highest rise, whichever moves the level further.
int point_of_largest_level_step(const double* r, int n)
{
    int low = -1, high = -1;
    for (int i = 0; i < n; ++i) {
        if (low < 0 || r[i] < r[low]) low = i;
        if (high < 0 || r[i] > r[high]) high = i;
    }
    if (low < 0) return -1;
    const double down = r[low] > -1.0 ? -std::log1p(r[low]) : HUGE_VAL;
    return down >= std::log1p(r[high]) ? low : high;
}

}  // namespace

int clamping_u_or_v(CalculationVariables& cv, double* delta, double clamp, int type, int iteration, double* wanted_out,
                    int* where, double located)
{
    if (where) *where = -1;
    const int n = cv.mesh.n_points;
    const ConvergenceParameters& conv = cv.cp->convergence;
    CarrierView c = carrier_view(cv, type);
    *c.maxstep = 0.0;
    // The step the loop wanted, before any clamp: a loop stops only on a step it did not need to
    // cut. Where the clamp lies at or below the termination, a clamped step would otherwise pass
    // the stop test on its first try and end the loop on a state no step has solved.
    double wanted = 0.0;

    if (conv.clampingMode == 1) {
        // Direct clamp of the relative change r = delta / (c0 + carrier): no drop of more than
        // e^-clamp and no rise of more than e^clamp at any point.
        // The relative changes are formed all at once and then scanned for both extremes; a
        // drop clamped rescales the steps, and the rise is then taken from the new ones.
        std::array<double, MAX_MESH_POINTS> work;
        double* __restrict r = work.data();
        double rmin = 0.0, rmax = 0.0;
        const auto extremes = [&] {
            relative_changes(delta, c.carrier, c.c0, n, r);
            rmin = rmax = 0.0;
            for (int i = 0; i < n; ++i) {
                rmin = std::min(rmin, r[i]);
                rmax = std::max(rmax, r[i]);
            }
        };
        extremes();
        double beyond = 0.0;
        if (!std::isfinite(rmin) || !std::isfinite(rmax)) {
            beyond = scale_beyond_doubles(delta, c.carrier, c.c0, n);
            extremes();
        }
        wanted = std::max({rmin > -1.0 ? -std::log1p(rmin) : HUGE_VAL, std::log1p(rmax), beyond});
        if (where && wanted > located) *where = point_of_largest_level_step(r, n);
        const double low = std::exp(-clamp) - 1.0;
        double down;
        if (rmin < low) {
            const double f = rmin / low;
            for (int i = 0; i < n; ++i) delta[i] /= f;
            down = clamp;
            relative_changes(delta, c.carrier, c.c0, n, r);
            rmax = 0.0;
            for (int i = 0; i < n; ++i) rmax = std::max(rmax, r[i]);
        } else {
            down = -std::log1p(rmin);
        }
        const double high = std::exp(clamp) - 1.0;
        double up;
        if (rmax <= high) {
            up = std::log1p(rmax);
        } else {
            const double f = rmax / high;
            for (int i = 0; i < n; ++i) delta[i] /= f;
            up = clamp;
        }
        *c.maxstep = std::fabs(up) >= std::fabs(down) ? up : down;
        // The new densities first, then their levels, a library call each.
        double* __restrict density = work.data();
        step_densities(delta, c.carrier, c.c0, n, density);
        for (int i = 0; i < n; ++i) c.qf[i] = c.s * std::log(density[i]);
    } else {
        const double t = RampedClampLimit(conv, iteration, c.final_clamp);
        // The step of the quasi-Fermi level, in a fixed-capacity scratch (no allocation).
        std::array<double, MAX_MESH_POINTS> delta_EF;
        const double floor_w = std::exp(-10.0 * t);
        for (int i = 0; i < n; ++i) {
            const double w = std::exp(-c.s * c.qf[i]) * delta[i] + 1.0;
            delta_EF[i] = w > floor_w ? c.s * std::log(w) : -c.s * 10.0 * t;
        }
        wanted = MaximumAbsoluteValue(delta_EF.data(), n);
        if (where && wanted > located) *where = PointOfMaximumAbsoluteValue(delta_EF.data(), n);
        *c.maxstep = ApplyClamping(delta_EF.data(), n, conv, iteration, type);
        for (int i = 0; i < n; ++i) {
            c.qf[i] += delta_EF[i];
            c.carrier[i] = std::exp(c.s * c.qf[i]) - c.c0;
        }
    }
    const double step = std::max(std::fabs(*c.maxstep), wanted);
    if (wanted_out) *wanted_out = step;
    return step > c.tolerance ? 1 : 0;
}

ResolvedSteps ResolvedCarrierSteps(const CalculationVariables& cv, const double* du, const double* dv)
{
    const int n = cv.mesh.n_points;
    const ConvergenceParameters& conv = cv.cp->convergence;
    const double tu = conv.termination_Fn, tv = conv.termination_Fp;
    double low[2] = {0.0, 0.0}, high[2] = {0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const double ru = du[i] / (cv.u0 + cv.u[i]), rv = dv[i] / (cv.v0 + cv.v[i]);
        // A step that cannot be taken where one unit of rounding of the density exceeds the termination.
        const bool lost_u = !StepResolved(du[i], cv.u[i], cv.u0) && !StepResolved(tu * (cv.u0 + cv.u[i]), cv.u[i], cv.u0);
        const bool lost_v = !StepResolved(dv[i], cv.v[i], cv.v0) && !StepResolved(tv * (cv.v0 + cv.v[i]), cv.v[i], cv.v0);
        if (lost_u || lost_v) continue;
        low[0] = std::min(low[0], ru);
        high[0] = std::max(high[0], ru);
        low[1] = std::min(low[1], rv);
        high[1] = std::max(high[1], rv);
    }
    const auto level = [&](int c) {
        return std::max(low[c] > -1.0 ? -std::log1p(low[c]) : HUGE_VAL, std::log1p(high[c]));
    };
    return {level(0), level(1)};
}

void ApplyDecreasesExponentially(double c0, const double* carrier, double* delta, int n)
{
    for (int i = 0; i < n; ++i) {
        const double base = c0 + carrier[i];
        if (delta[i] < 0.0 && base > 0.0) delta[i] = base * std::expm1(delta[i] / base);
    }
}

namespace {

// Whether a carrier variable is finite and its level s * level below kLargestCarrierLevel.
inline bool within_range(double carrier, double level, double s)
{
    return std::isfinite(carrier) & (s * level < kLargestCarrierLevel);
}

// Whether a carrier variable is out of range at one of n points: one pass without an early exit,
// so that it vectorises (AVX2: the mask of a double comparison is 64 bits wide, as the count is).
__attribute__((target_clones("avx2", "default"))) bool any_out_of_range(const double* __restrict carrier,
                                                                       const double* __restrict level, double s,
                                                                       int n)
{
    std::int64_t out = 0;
    for (int i = 0; i < n; ++i) out |= within_range(carrier[i], level[i], s) ? 0 : 1;
    return out != 0;
}

}  // namespace

std::string CarrierRangeReport(const CalculationVariables& cv, int type)
{
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    const bool electrons = type == CLAMP_ELECTRONS;
    const double* carrier = electrons ? cv.u.data() : cv.v.data();
    const double* level = electrons ? cv.phi_n.data() : cv.phi_p.data();
    const double s = electrons ? 1.0 : -1.0;
    // Every loop that ends asks this: the usual case, a state within range, is told first.
    if (!any_out_of_range(carrier, level, s, n)) return {};
    for (int i = 0; i < n; ++i) {
        if (within_range(carrier[i], level[i], s)) continue;
        int layer = 0;
        while (layer + 1 < std::min(cv.mesh.n_layers, MAX_LAYERS) && i > cv.mesh.last_point[layer]) ++layer;
        return fmt::format("The {} quasi-Fermi level at x = {:.6g} um (layer {}) lies {:.0f} kT from that of the left "
                           "contact (kT = {:.5g} eV): its variable, e to that level, reaches the largest numbers "
                           "the solver holds (e^709.8). This state cannot be represented at this bias and "
                           "temperature; a smaller bias or a higher temperature keeps it within range.",
                           electrons ? "electron" : "hole", cv.mesh.x_um[i], layer + 1,
                           s * (electrons ? LeftReferencedElectronLevel(cv, i) : LeftReferencedHoleLevel(cv, i)),
                           cv.cp ? cv.cp->kT : 0.0);
    }
    return {};
}

bool ClampsSteps(const ConvergenceParameters& settings)
{
    return settings.clampingMode >= 1 && settings.clampingMode <= 4;
}

double LargestClampAfter(const ConvergenceParameters& settings, int iteration, double final_clamp)
{
    return std::max(RampedClampLimit(settings, iteration + 1, final_clamp), final_clamp);
}

double LargestLevelClampAfter(const ConvergenceParameters& settings, int iteration, double final_clamp)
{
    return settings.clampingMode == 1 ? final_clamp : LargestClampAfter(settings, iteration, final_clamp);
}

std::string ClampedWalk::beyond_reach(const CalculationVariables& cv, const char* variable, int pass, int limit,
                                      const Step& step, double termination)
{
    const Step last = before_;
    const bool walking = known_ && last.taken < last.asked &&
                         std::fabs(step.asked - (last.asked - last.taken)) <= last.taken;
    before_ = step;
    known_ = true;
    const int left = std::max(limit - pass, 0);
    const double cover = left * step.reach + termination;   // what the passes left can still walk
    if (!(step.taken < step.asked && walking && step.asked - step.taken - cover > whole(limit, step.reach))) return {};
    std::string where;
    if (step.point >= 0 && step.point < std::min(cv.mesh.n_points, MAX_MESH_POINTS)) {
        int layer = 0;
        while (layer + 1 < std::min(cv.mesh.n_layers, MAX_LAYERS) && step.point > cv.mesh.last_point[layer]) ++layer;
        where = fmt::format(" at x = {:.6g} um (layer {})", cv.mesh.x_um[step.point], layer + 1);
    }
    return fmt::format("The iteration cannot end within its limit of {} steps: at step {} the {} asks for a step of "
                       "{:.4g} kT{}, while its clamp allows at most {:.3g} kT a step, {:.4g} kT in the {} steps left, "
                       "and the iteration ends only on a step within its termination of {:.3g} kT. It would end "
                       "further from its solution than all its steps go, and stops here. A clamp that covers that "
                       "step within the limit (or a higher limit) lets the iteration walk it.",
                       limit, pass + 1, variable, step.asked, where, step.reach, left * step.reach, left, termination);
}
