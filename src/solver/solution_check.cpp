// VORNA - one-dimensional thin-film device simulator
#include "solver/solution_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "model/calcrecords.h"
#include "model/physical_constants.h"
#include "solver/continuity.h"
#include "solver/currents.h"
#include "solver/iteration_scratch.h"
#include "solver/nearest_row.h"
#include "solver/poisson_iteration.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::infinity();

// The terminal current against j_total_rec - j_total_gen. The two sums are one law when the left
// contact takes the electrons and the right one the holes as minority carriers (or the other way
// round, the current then counted the other way); contacts of one type give no such law.
CurrentBalance balance_of(const CalculationVariables& cv, const CurrentProfiles& profiles)
{
    CurrentBalance b;
    const int left = cv.cp->conduction_type_left_contact;
    const int right = cv.cp->conduction_type_right_contact;
    double orientation = 0.0;
    if (left != -1 && right != 1) orientation = 1.0;
    else if (left == -1 && right == 1) orientation = -1.0;
    if (orientation == 0.0) return b;
    const RecombinationCurrents r = RecombinationCurrentsOf(cv, profiles, LayerCurrentFactors(*cv.cp));
    b.formed = true;
    b.terminal = profiles.current;
    // The sum of the continuity rows: the bulk as the rows take it.
    b.recombination = TotalRecombination(r.bulkAsRows, r.interfaces, r.leftMinority, r.rightMinority);
    b.generation = r.generation;
    // Tunnelling carries current past the sums above (to the contacts, between layers): there the
    // balance is formed for the reports only.
    b.judged = cv.tunnelling == 0;
    b.largest = std::max({std::fabs(b.terminal), std::fabs(b.recombination), std::fabs(b.generation)});
    b.gap = std::fabs(b.terminal - orientation * (b.recombination - b.generation));
    // The currents read are resolved to what their terms resolve: the minority currents at the
    // contacts, and the total current at its finest read. The latter, and where the terminal
    // current was read, matter only where the gap exceeds the tolerance (an O(N) look each).
    b.resolution = r.minorityResolution;
    if (!(b.gap <= kBalanceTolerance * b.largest)) {
        b.resolution += DensityResolution(cv);
        const int N = cv.mesh.n_points;
        int read = profiles.readPoint;
        if (read < 0 || read >= N) {
            read = 0;
            for (int i = 1; i < N; ++i)
                if (std::fabs(profiles.j_tot[i] - b.terminal) < std::fabs(profiles.j_tot[read] - b.terminal)) read = i;
        }
        b.at = kMetreToMicrometre * cv.cp->scales.length * cv.mesh.x[read];
    }
    if (!(b.gap == b.gap) || !(b.largest == b.largest)) b.departure = kNotANumber;
    else if (b.largest > 0.0) b.departure = b.gap / b.largest;
    else if (b.gap > 0.0) b.departure = kNotANumber;
    return b;
}

const char* equation_name(int e)
{
    switch (e) {
    case 0: return "Poisson's equation";
    case 1: return "the electron continuity equation";
    default: return "the hole continuity equation";
    }
}

}  // namespace

bool CurrentBalance::holds() const
{
    return !formed || !judged || gap <= kBalanceTolerance * largest + resolution;
}

double ResolvedCurrentTolerance(double current, double floor, double resolution)
{
    return std::max(kCurrentResolved * std::fabs(current), floor) + resolution;
}

bool SolutionCheck::holds() const
{
    if (!correction.holds()) return false;
    for (int e = 0; e < 3; ++e)
        if (!(rows[e].departure <= EquationTolerance(e))) return false;
    if (!balance.holds()) return false;
    return potentialCorrection <= kPotentialCorrectionTolerance;
}

SolutionCheck CheckSolution(CalculationVariables& cv, const CurrentProfiles* profiles)
{
    SolutionCheck check;
    check.voltage = cv.V;
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    if (n < 2 || cv.cp == nullptr) return check;
    // The residuals and sizes go to the loops' working arrays, which hold nothing between loops.
    check.potentialCorrection = PotentialCorrection(cv);
    IterationScratch& s = cv.psi_scratch;
    s.reserve(n, true);
    PoissonResidualSizes(cv, kPotentialResolution, s.F.data(), s.delta.data());
    check.rows[0] = WorstRow(cv, s.F.data(), s.delta.data(), s.excess.data(), n);
    if (profiles == nullptr) return check;
    for (int e = 1; e <= 2; ++e) check.rows[e] = ContinuityDeparture(cv, e == 1 ? -1 : 1);
    check.balance = balance_of(cv, *profiles);
    return check;
}

namespace {

// The mesh point of a row and the layer that holds it, counted from the left contact as the layers
// of the definition are.
std::string where(const RowDeparture& r)
{
    if (r.layer < 0) return fmt::format("mesh point {}", r.point + 1);
    return fmt::format("mesh point {}, layer {}", r.point + 1, r.layer + 1);
}

}  // namespace

std::string SolutionVerdict(const SolutionCheck& check, double voltageSign)
{
    if (check.holds()) return {};
    std::string text = fmt::format("The solution at V = {:.4f} Volt has not converged", check.voltage * voltageSign);
    const char* joint = ": ";
    for (int e = 0; e < 3; ++e) {
        const RowDeparture& r = check.rows[e];
        if (r.departure <= EquationTolerance(e)) continue;
        text += joint;
        joint = "; ";
        if (std::isfinite(r.departure))
            text += fmt::format("{} departs by {:.3g} of the size of its terms at x = {:.4g} um ({}), where "
                                "at most {:g} is allowed",
                                equation_name(e), r.departure, r.at, where(r), EquationTolerance(e));
        else
            text += fmt::format("{} is not a number at x = {:.4g} um ({})", equation_name(e), r.at, where(r));
    }
    if (!(check.potentialCorrection <= kPotentialCorrectionTolerance)) {
        text += joint;
        joint = "; ";
        text += std::isfinite(check.potentialCorrection)
                    ? fmt::format("the potential lies up to {:.3g} kT from solving Poisson's equation, where at most "
                                  "{:g} kT is allowed",
                                  check.potentialCorrection, kPotentialCorrectionTolerance)
                    : std::string("Poisson's equation cannot be solved for a correction at the state");
    }
    const CurrentCorrection& c = check.correction;
    if (!c.holds()) {
        text += joint;
        joint = "; ";
        text += std::isfinite(c.moved)
                    ? fmt::format("the terminal current is not resolved: after {} corrections one more moved it by "
                                  "{:.3g} mA/cm2, where at most {:.3g} mA/cm2 is allowed",
                                  c.corrections, c.moved, c.allowed)
                    : std::string("the terminal current is not a number after a correction");
    }
    const CurrentBalance& b = check.balance;
    if (!b.holds()) {
        text += joint;
        joint = "; ";
        text += std::isfinite(b.departure)
                    ? fmt::format("the terminal current departs from j_total_rec - j_total_gen by {:.3g} of the "
                                  "largest of the three (read at x = {:.4g} um), where at most {:g} is allowed",
                                  b.departure, b.at, kBalanceTolerance)
                    : std::string("the terminal current or j_total_rec - j_total_gen is not a number");
    }
    if (b.formed)
        text += fmt::format(" (terminal current {:.6g} mA/cm2, j_total_rec {:.6g} mA/cm2, j_total_gen {:.6g} mA/cm2)",
                            b.terminal, b.recombination, b.generation);
    return text + ".";
}

std::string NearestToBreaking(const SolutionCheck& check)
{
    int nearest = -1;
    double part = -1.0;
    for (int e = 0; e < 3; ++e) {
        const RowDeparture& r = check.rows[e];
        if (r.point < 0) continue;
        const double p = r.departure / EquationTolerance(e);
        if (!(p <= part)) {
            nearest = e;
            part = p;
        }
    }
    if (nearest < 0) return {};
    const RowDeparture& r = check.rows[nearest];
    std::string text =
        fmt::format("no equation departs beyond its tolerance; nearest is {}, which departs by {:.3g} of the size of "
                    "its terms at x = {:.4g} um ({}), where at most {:g} is allowed",
                    equation_name(nearest), r.departure, r.at, where(r), EquationTolerance(nearest));
    // The potential's Newton correction is judged beside the rows: a small departure in a steep
    // potential can still be a large correction.
    if (check.potentialCorrection / kPotentialCorrectionTolerance > part)
        text += fmt::format(", and the potential lies up to {:.3g} kT from solving Poisson's equation, where at most "
                            "{:g} kT is allowed",
                            check.potentialCorrection, kPotentialCorrectionTolerance);
    return text;
}
