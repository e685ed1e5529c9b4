// VORNA - one-dimensional thin-film device simulator
#pragma once

// Electron and hole continuity equations in the carrier variables u and v (box integration,
// Scharfetter-Gummel fluxes), their tridiagonal Jacobians and the Gummel loop of one carrier.
//
// Rows: an inner point balances its two fluxes against the generation and recombination of its
// box, scaled by H_j / (density factor x mean diffusion constant of the layer); contact rows
// carry surface recombination, the two points of an interface thermionic emission and the
// interface recombination. The Jacobians hold MINUS the derivative of the residual, so an
// update solves J delta = F and adds delta.

#include <array>

#include "model/limits.h"
#include "model/structures.h"
#include "solver/row_departure.h"

struct CalculationVariables;

// u_i - u_j and v_i - v_j, formed from the quasi-Fermi levels when those differ by more than
// 1e-4 kT so that the difference keeps its digits.
double u_difference(const CalculationVariables& cv, int i, int j);
double v_difference(const CalculationVariables& cv, int i, int j);

// Residuals (n_points doubles) and Jacobians (n_points rows) of the two continuity equations at
// the present state. Preconditions: update_psivar and the recombination totals are current.
void bereken_stelsel_u_Gummel(const CalculationVariables& cv, double* F);
void bereken_stelsel_v_Gummel(const CalculationVariables& cv, double* F);
void bereken_jac_u_Gummel(const CalculationVariables& cv, TriMatrix& J);
void bereken_jac_v_Gummel(const CalculationVariables& cv, TriMatrix& J);

// Row-scaled tridiagonal elimination of J delta = F (J and F are scaled in place). Returns 0, or
// -1 on a zero or non-finite pivot.
int bereken_delta_u_of_v_Gummel(const CalculationVariables& cv, TriMatrix& J, double* F, double* delta);
// The same elimination given each row's excess (main + sub + super, held apart from the
// Jacobian, null when unknown). Where the Jacobian is a weakly diagonally dominant M-matrix whose
// diagonal matches sub, super and the excess, the pivots are formed from the excesses without
// subtraction: a region that only a strongly depleted contact or a tiny recombination ties to
// the rest (its rows' excesses far below rounding of their diagonals) keeps its true, small
// pivot instead of a rounding residue of either sign.
int bereken_delta_u_of_v_Gummel(const CalculationVariables& cv, TriMatrix& J, double* F, double* delta,
                                const double* excess);

// A carrier loop stalls where Newton asks a carrier to fall below zero and the clamp leaves it where
// it was: at a contact that tunnelling ties to the points its paths end on, lit at once from thermal
// equilibrium, the electron loop at the fixed potential asks the contact's density (held at the
// rounding of its offset) to fall further at every pass, and the variable only flips between its
// two nearest doubles. Two such passes in a row (each a pass whose wanted step had no bound) that
// leave every point within kStalledMove of itself, relative to the density, form the same step
// again and again: the loop ends as at its limit, in the state it would reach there, without the
// passes between (a thousand passes of a 1000-point mesh cost seconds).
class StalledPasses {
public:
    static constexpr double kStalledMove = 1e-14;
    // Takes in the variable after a pass (`now`, n points, `offset` its density offset) and whether
    // the pass's wanted step had no bound; true where this pass and the one before stalled.
    bool stalled(const double* now, double offset, int n, bool unbounded);

private:
    // The variable after the last unbounded pass; read only after such a pass wrote it, so it
    // is left unset (a loop's start would otherwise clear it whole).
    std::array<double, MAX_MESH_POINTS> from_;
    bool before_ = false;                         // the pass before this one was unbounded
};

// Gummel loop of electrons (carrier -1) or holes (+1) at fixed potential. Returns 0 when it
// converged or the message mode accepted the iteration limit, -1 on failure. The step count is
// left in iter_u / iter_v (-1 on failure; iter_total is set to -1 when the limit failed).
int u_or_v_iteratie_Gummel(CalculationVariables& cv, int carrier);
// The same loop, told whether the recombination totals in cv already belong to the present
// state (as they do right after the potential loop, which ends without moving what it last
// evaluated): its first pass then uses them instead of evaluating them again.
int u_or_v_iteratie_Gummel(CalculationVariables& cv, int carrier, bool recombination_current);

// The complete derivatives of one carrier's residual row j (dF_j, not minus): with respect to
// the carrier's own variable, the potential and the other carrier's variable at the points
// j-1, j and j+1 (index 0, 1, 2). The separate, lumped and coupled Jacobians are all taken from
// these, so the three loops agree on every coupling. The dependence of the interface rates on
// the potential is not available from the recombination model and is left out.
struct ContinuityRowDerivatives {
    double own[3];
    double psi[3];
    double other[3];
    // -(own[0] + own[1] + own[2]), summed from the row's non-flux terms (recombination, contact
    // and interface rates) so that it keeps its precision where the flux terms are far larger.
    double excess;
};

// Residual (F, may be null) and row derivatives (d, may be null) of carrier -1 (electrons) or
// +1 (holes), outside MIS mode. With other_scale given, each derivative by the other carrier's
// variable at point j (d.other) is taken times other_scale[j] before the row's factor: the
// derivative by that variable divided by other_scale[j], whose unscaled form can leave the range
// of doubles where the row's factor and the other carrier's derivative both grow as e^(-+psi)
// (past some 350 kT/q of span; the small-signal system scales its unknowns so).
void continuity_rows(const CalculationVariables& cv, int carrier, double* F, ContinuityRowDerivatives* d,
                     const double* other_scale = nullptr);

// The residual F of every row of carrier -1 (electrons) or +1 (holes) at the present state, as the
// loops form it, and the sum of the magnitudes of that row's terms M (fluxes, generation,
// recombination, tunnel currents, contact and interface rates); each difference of the carrier
// variables is counted with `resolution` times the densities at its ends, what the variables can
// resolve. Reads the rates and tunnel currents as the state holds them; writes only F and M (n
// doubles each).
void continuity_residual_sizes(const CalculationVariables& cv, int carrier, double resolution, double* F, double* M);

// The largest departure of a row of the electron (carrier -1) or hole (carrier 1) continuity equation
// at the state cv holds, with its rates and tunnel currents as they stand, as the check of a state
// judges it (each difference of the variables counted with kCarrierResolution). Uses the potential
// loop's working arrays; O(N), nothing allocated once the loops have run on this mesh.
RowDeparture ContinuityDeparture(CalculationVariables& cv, int carrier);

// How the bulk rate enters the continuity rows: row j holds coef[k] 2^exponent[k] R at the points
// j-1, j, j+1 (k = 0, 1, 2), the generation with the opposite sign. A change in time of the carrier
// density enters the same places as the rate does (the box of the point, or the weighted half box
// next to a contact or an interface). All zero in MIS mode, whose rows hold no rates. The exponent
// is 0 but where the coefficient, which holds the row factor, is beyond the largest double (the
// carrier scarce); coef[k] is then its mantissa (WideForm), and its products with the rates are
// formed as Times forms them.
struct ContinuityRateCoupling {
    double coef[3];
    int exponent[3] = {0, 0, 0};
};
void continuity_rate_couplings(const CalculationVariables& cv, int carrier, ContinuityRateCoupling* out);

// Derivative of the right-contact row of carrier -1 (electrons) or +1 (holes) with respect to
// the normalised applied voltage V/(kT/q), through the contact's boundary value (X or 1/X).
double continuity_right_contact_voltage_derivative(const CalculationVariables& cv, int carrier);
