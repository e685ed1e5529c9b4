// VORNA - one-dimensional thin-film device simulator
#include "solver/continuity.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <vector>

#include <fmt/core.h>

#include "model/errors.h"
#include "model/generation_record.h"
#include "physics/generation.h"
#include "model/calcrecords.h"
#include "physics/recombination_interface.h"
#include "physics/recombination_point.h"
#include "physics/half_box.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/continuity_loops.h"
#include "solver/gauge.h"
#include "solver/iteration_scratch.h"
#include "solver/poisson_iteration.h"
#include "solver/poisson_system.h"
#include "solver/row_departure.h"
#include "solver/solver_settings.h"
#include "solver/sparse_list.h"
#include "solver/sparse_lu.h"
#include "solver/tunnelling.h"
#include "solver/wide_product.h"

namespace {

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS);
}

// Everything that tells the electron rows from the hole rows.
struct Carrier {
    const double* var;     // u or v
    double off;            // u0 or v0
    const double* other;   // v or u
    const double* D;       // Dn_x or Dp_x
    const double* coef;    // n_coef_x or p_coef_x
    const double* boltz;   // exp_min_psi (electrons) or exp_psi (holes): row factor numerator
    const double* Bl;      // coefficient of the flux to the left neighbour, row j: index j
    const double* Br;      // coefficient of the flux to the right neighbour, row j: index j+1
    const double* dBl;
    const double* dBr;
    double s;              // +1 electrons, -1 holes: sign of the potential derivatives
    const double* Jt;      // tunnel current per interval
    const double* btb_sub; // band-to-band term subtracted in inner rows
    const double* btb_add; // ... and added
    const double* Jt_first;
    const double* Jt_last;
    double Jt_left, Jt_right;
    const double* vth;     // thermionic velocity per interface, referred to its left layer
    const double* vth_right;   // ... and to its right layer
    double S_L, S_R;
    double right_value;    // offset sum at the right contact
    double left_value;     // ... and at the left
    // Interface rates and their derivatives, per interface k. The rates are those of capture from
    // the interface point itself: what band carriers further away capture by tunnelling to the
    // defect leaves the equations of their own points through the tunnel currents, so counting the
    // enhanced rate here as well would take it twice. The derivatives are those of the enhanced
    // rate, the tunnelled share lumped at the interface point.
    const double* R_first;   // rate of the first point of layer k+1 (right point of interface k)
    const double* R_first_own_L;
    const double* R_first_own_R;
    const double* R_first_oth_L;
    const double* R_first_oth_R;
    const double* R_last;    // rate of the last point of layer k (left point of interface k)
    const double* R_last_own_L;
    const double* R_last_own_R;
    const double* R_last_oth_L;
    const double* R_last_oth_R;
    const double* R_own;     // dR/d(own variable) of the bulk rate
    const double* R_oth;     // dR/d(other variable)
    int electrons;
    // Null, or per point the factor each derivative by the other carrier's variable is taken
    // times before the row's factor (see continuity_rows).
    const double* oth_scale;
    // What tunnelling to the contacts takes from each contact and interface point (the rows
    // inside the layers take it from Jt).
    const double* Jt_end = nullptr;
};

Carrier carrier_of(const CalculationVariables& cv, int carrier)
{
    const CalculationParameters& cp = *cv.cp;
    const IFRDCTerms& r = cv.ifrec;
    if (carrier == -1) {
        return {cv.u.data(), cv.u0, cv.v.data(), cv.mat.Dn_x.data(), cv.mat.n_coef_x.data(), cv.exp_min_psi.data(),
                cv.Bn_plus.data(), cv.Bn_min.data(), cv.dBn_plus.data(), cv.dBn_min.data(), 1.0,
                cv.Jn_tunnel.data(), cv.Gbtb_n_from_n.data(), cv.Gbtb_n_from_p.data(), cv.Jn_tunnel_first.data(),
                cv.Jn_tunnel_last.data(), cv.Jn_tunnel_left, cv.Jn_tunnel_right, cp.thermionic_velocity_n.data(),
                cp.thermionic_velocity_n_right.data(),
                cp.Sn_left, cp.Sn_right, ContactElectronValue(cv, true), ContactElectronValue(cv, false),
                r.Rn_right.data(), r.Rn_right_uL.data(), r.Rn_right_uR.data(), r.Rn_right_vL.data(),
                r.Rn_right_vR.data(),
                r.Rn_left.data(), r.Rn_left_uL.data(), r.Rn_left_uR.data(), r.Rn_left_vL.data(),
                r.Rn_left_vR.data(),
                cv.rec_total.R_u.data(), cv.rec_total.R_v.data(), 1, nullptr, cv.Jn_tunnel_end.data()};
    }
    return {cv.v.data(), cv.v0, cv.u.data(), cv.mat.Dp_x.data(), cv.mat.p_coef_x.data(), cv.exp_psi.data(),
            cv.Bp_min.data(), cv.Bp_plus.data(), cv.dBp_min.data(), cv.dBp_plus.data(), -1.0,
            cv.Jp_tunnel.data(), cv.Gbtb_p_from_p.data(), cv.Gbtb_p_from_n.data(), cv.Jp_tunnel_first.data(),
            cv.Jp_tunnel_last.data(), cv.Jp_tunnel_left, cv.Jp_tunnel_right, cp.thermionic_velocity_p.data(),
            cp.thermionic_velocity_p_right.data(),
            cp.Sp_left, cp.Sp_right, ContactHoleValue(cv, true), ContactHoleValue(cv, false),
            r.Rp_right.data(), r.Rp_right_vL.data(), r.Rp_right_vR.data(), r.Rp_right_uL.data(),
            r.Rp_right_uR.data(),
            r.Rp_left.data(), r.Rp_left_vL.data(), r.Rp_left_vR.data(), r.Rp_left_uL.data(),
            r.Rp_left_uR.data(),
            cv.rec_total.R_v.data(), cv.rec_total.R_u.data(), 0, nullptr, cv.Jp_tunnel_end.data()};
}

// The factor a derivative by the other carrier's variable at point j is taken times (1 unless
// the caller asked for scaled derivatives). It multiplies the derivative before the row's factor,
// which grows as the other carrier's derivative does (e^(-+psi) both, on the side where this
// carrier is scarce): their product leaves the range of doubles beyond some 350 kT/q of span.
double other_scale(const Carrier& c, int j)
{
    return c.oth_scale ? c.oth_scale[j] : 1.0;
}

double difference(const CalculationVariables& cv, const Carrier& c, int i, int j)
{
    return c.electrons ? u_difference(cv, i, j) : v_difference(cv, i, j);
}

void clear(ContinuityRowDerivatives& d)
{
    for (int k = 0; k < 3; ++k) d.own[k] = d.psi[k] = d.other[k] = 0.0;
    d.excess = 0.0;
}

// The row factor of point j, eps_j = boltz_j / coef_j, times k x, given as `plain`, that product
// formed the ordinary way: `plain` where it is finite, else the product formed wide. Where the
// carrier is scarce eps_j alone exceeds the largest double, while its products with the rates and
// their derivatives, which scale with the carrier's density, lie well inside the range (or are
// zero, where a layer has no rate at all, which the plain product turns into infinity times zero).
[[gnu::always_inline]] inline double row_factor_times(const Carrier& c, int j, double plain, double k, double x)
{
    return FiniteOr(plain, [&] { return WideProduct({k, c.boltz[j], x}, {c.coef[j]}); });
}

// The generation and recombination of the half interval next to a contact or interface row b
// (b2 the other point of that interval): the recombination weighted 3/8 at b and 1/8 at b2, the
// generation that of b's half box (G the rows' generation, RowGeneration):
//     F_b -= w h eps_b (3/8 R_b + 1/8 R_b2 - 1/2 G_b).
// k2 is the column index (0 or 2) of b2 in the row derivatives.
void box_weighting(const CalculationVariables& cv, const Carrier& c, const double* G, int b, int b2, int k2,
                   double w, double h, double eps_b, double* F, ContinuityRowDerivatives* d)
{
    const RecDCTerms& R = cv.rec_total;
    const double g_b = G ? G[b] : 0.0;
    const double bracket = kHalfBoxOwnWeight * R.R[b] + kHalfBoxOtherWeight * R.R[b2] - 0.5 * g_b;
    const double f = w * h * eps_b;
    // f weight x, formed wide where the plain product is not finite (see row_factor_times).
    auto term = [&](double plain, double weight, double x) {
        return FiniteOr(plain, [&] { return WideProduct({w, h, weight, c.boltz[b], x}, {c.coef[b]}); });
    };
    if (F) F[b] -= term(f * bracket, 1.0, bracket);
    if (!d) return;
    d->own[1] -= term(f * kHalfBoxOwnWeight * c.R_own[b], kHalfBoxOwnWeight, c.R_own[b]);
    d->own[k2] -= term(f * kHalfBoxOtherWeight * c.R_own[b2], kHalfBoxOtherWeight, c.R_own[b2]);
    const double own = kHalfBoxOwnWeight * c.R_own[b] + kHalfBoxOtherWeight * c.R_own[b2];
    d->excess += term(f * own, 1.0, own);
    const double other_b = c.R_oth[b] * other_scale(c, b), other_b2 = c.R_oth[b2] * other_scale(c, b2);
    d->other[1] -= term(f * kHalfBoxOwnWeight * other_b, kHalfBoxOwnWeight, other_b);
    d->other[k2] -= term(f * kHalfBoxOtherWeight * other_b2, kHalfBoxOtherWeight, other_b2);
    // eps_b = boltz / coef changes with psi_b by -s eps_b.
    d->psi[1] -= term(w * h * (-c.s * eps_b) * bracket, -c.s, bracket) +
                 term(f * kHalfBoxOwnWeight * R.R_psi[b], kHalfBoxOwnWeight, R.R_psi[b]);
    d->psi[k2] -= term(f * kHalfBoxOtherWeight * R.R_psi[b2], kHalfBoxOtherWeight, R.R_psi[b2]);
}

// sqrt(a b) of two positive numbers, formed as the interval loops form it (GeometricMean).
double geometric_mean(double a, double b)
{
    const double P = a * b;
    return P <= DBL_MAX && P >= DBL_MIN ? std::sqrt(P) : std::sqrt(a) * std::sqrt(b);
}

}  // namespace

double u_difference(const CalculationVariables& cv, int i, int j)
{
    const double a = cv.u0 + cv.u[i];
    const double b = cv.u0 + cv.u[j];
    const double d = cv.phi_n[i] - cv.phi_n[j];
    if (a > 0.0 && b > 0.0 && std::fabs(d) > 1e-4) return 2.0 * geometric_mean(a, b) * std::sinh(d / 2.0);
    return cv.u[i] - cv.u[j];
}

double v_difference(const CalculationVariables& cv, int i, int j)
{
    const double a = cv.v0 + cv.v[i];
    const double b = cv.v0 + cv.v[j];
    const double d = cv.phi_p[j] - cv.phi_p[i];
    if (a > 0.0 && b > 0.0 && std::fabs(d) > 1e-4) return 2.0 * geometric_mean(a, b) * std::sinh(d / 2.0);
    return cv.v[i] - cv.v[j];
}

namespace {

// The rows as continuity_rows forms them. Without `couplings` the derivatives by the potential
// and by the other carrier are not formed inside the layers (they stay zero there; the contact
// and interface rows still get theirs): a loop of one carrier at fixed potential needs only the
// derivatives by the carrier's own variable, and those come out the same either way.
//
// The short form may put its rows inside the layers straight into a matrix and excesses (J, three
// doubles a row holding minus the derivatives, and excess, both by mesh point) instead of into d;
// the contact and interface rows still go to d.
//
// With M (and then F) given, and neither d nor J, the rows' residuals go to F and the sums of the
// magnitudes of their terms to M (see continuity_residual_sizes); every difference of the carrier
// variables is counted there with `resolution` times the densities at its ends.
//
// The rows are formed in mesh order, contact, then per layer its first point, its inner points and
// its last point, then the other contact: neighbouring rows share the difference of their interval.
template <bool couplings>
class RowForm {
public:
    RowForm(const CalculationVariables& cv, int carrier, double* F, ContinuityRowDerivatives* d, double* J,
            double* excess, double* M, double resolution, const double* oth_scale)
        : cv(cv), c(carrier_of(cv, carrier)), F(F), d(d), J(J), excess(excess), M(M), resolution(resolution),
          h(cv.mesh.h.data()), D(c.D), R(cv.rec_total), box(cv.cp->convergence.boxWeights), s(c.s)
    {
        c.oth_scale = oth_scale;
    }

    void form()
    {
        const int N = cv.mesh.n_points;
        const int L = layers_of(cv);
        if (N < 2 || L < 1) return;
        // Each box's generation: the photons it absorbs where they are known, else the rates at the points.
        G = cv.gp ? RowGeneration(cv, *cv.gp, pointBoxes) : nullptr;
        // Where the layers tile the mesh every row is written, and the derivatives by the own
        // variable and the excess are all set before anything is added to them: the rows need
        // clearing only for the couplings, which inside the layers are left out of the short form.
        if (d && (couplings || !LayersTileMesh(cv)))
            for (int j = 0; j < N; ++j) clear(d[j]);
        left_contact();
        for (int l = 0; l < L; ++l) {
            if (l >= 1) first_point(l);
            if constexpr (couplings) inner_points(l);
            else inner_points_short(l);
            if (l <= L - 2) last_point(l);
        }
        right_contact();
    }

private:
    double eps(int j) const { return c.boltz[j] / c.coef[j]; }
    double w_of(int i) const { return 2.0 * h[i] / (D[i] + D[i + 1]); }
    double Dbar(int l) const { return 0.5 * (D[cv.mesh.first_point[l]] + D[cv.mesh.last_point[l]]); }
    // Net band-to-band generation of the carrier at point j (per area).
    double btb(int j) const { return c.btb_add[j] - c.btb_sub[j]; }

    // A band-to-band pair may start or end on a contact or interface point; its generation then
    // enters that point's half box like its other sources, so that the current stays continuous:
    //     F_b += w eps_b Gbtb_b   (eps_b changes with psi_b by -s eps_b).
    void btb_boundary(int b, double w, double e)
    {
        const double g = btb(b);
        if (g == 0.0) return;
        if (F) F[b] += row_factor_times(c, b, w * e * g, w, g);
        if (d) d[b].psi[1] += row_factor_times(c, b, -s * w * e * g, -s * w, g);
    }

    // A contact path that ends on a contact or interface point takes its share from that point's
    // half box, as the difference of the intervals' currents takes it from a point inside a layer:
    //     F_b -= w eps_b Jt_end_b.
    void tunnel_end(int b, double w, double e)
    {
        const double t = c.Jt_end[b];
        if (t == 0.0) return;
        if (F) F[b] -= row_factor_times(c, b, w * e * t, w, t);
        if (d) d[b].psi[1] += row_factor_times(c, b, s * w * e * t, s * w, t);
    }

    // What a contact or interface row b takes from its half box (b2 the other point of that
    // interval, k2 its column): generation and recombination, band-to-band generation, tunnelling.
    void half_box(int b, int b2, int k2, double w, double hb, double e)
    {
        if (box) box_weighting(cv, c, G, b, b2, k2, w, hb, e, F, d ? &d[b] : nullptr);
        btb_boundary(b, w, e);
        tunnel_end(b, w, e);
    }

    // An interface rate depends on the potential of both interface points through their carrier
    // densities (n = coef e^psi U, p = coef e^-psi V at fixed U, V):
    //     dR/dpsi = U dR/dU - V dR/dV at either point.
    // own and oth hold the derivatives against this carrier's and the other carrier's variable.
    void interface_psi(double ownL, double ownR, double othL, double othR, int Lp, double& dL, double& dR) const
    {
        const int Rp = Lp + 1;
        const double UL = cv.u0 + cv.u[Lp], UR = cv.u0 + cv.u[Rp];
        const double VL = cv.v0 + cv.v[Lp], VR = cv.v0 + cv.v[Rp];
        const double duL = c.electrons ? ownL : othL, duR = c.electrons ? ownR : othR;
        const double dvL = c.electrons ? othL : ownL, dvR = c.electrons ? othR : ownR;
        dL = UL * duL - VL * dvL;
        dR = UR * duR - VR * dvR;
    }

    // Neighbouring rows share their interval: the difference of one row, asked the other way
    // round by the next, is the same formula on exchanged points and so exactly its negative
    // (the product under the root is symmetric and sinh is odd). A zero, whose sign could differ,
    // and anything not a number are formed afresh.
    double diff(int i, int j)
    {
        const bool reversed = i == last_j && j == last_i && (last_difference < 0.0 || last_difference > 0.0);
        last_difference = reversed ? -last_difference : difference(cv, c, i, j);
        last_i = i;
        last_j = j;
        return last_difference;
    }

    // The size of a term coefficient x (var_i - var_j) whose difference is dd.
    double flux_size(double coefficient, double dd, int i, int j) const
    {
        return std::fabs(coefficient) *
               (std::fabs(dd) + resolution * (2.0 * std::fabs(c.off) + std::fabs(c.var[i]) + std::fabs(c.var[j])));
    }

    // What the carrier variables at point j resolve of its bulk rate.
    double rate_size(int j) const
    {
        const double other_off = c.electrons ? cv.v0 : cv.u0;
        return resolution * (std::fabs(c.R_own[j]) * (std::fabs(c.off) + std::fabs(c.var[j])) +
                             std::fabs(c.R_oth[j]) * (std::fabs(other_off) + std::fabs(c.other[j])));
    }

    // The same of an interface rate, from its derivatives by this carrier's (own) and the other
    // carrier's variable at the interface's left point p and right point p + 1.
    double interface_rate_size(double ownL, double ownR, double othL, double othR, int p) const
    {
        const double other_off = c.electrons ? cv.v0 : cv.u0;
        return resolution * (std::fabs(ownL) * (std::fabs(c.off) + std::fabs(c.var[p])) +
                             std::fabs(ownR) * (std::fabs(c.off) + std::fabs(c.var[p + 1])) +
                             std::fabs(othL) * (std::fabs(other_off) + std::fabs(c.other[p])) +
                             std::fabs(othR) * (std::fabs(other_off) + std::fabs(c.other[p + 1])));
    }

    // The size of the half box's generation and recombination (box_weighting) and of its band-to-band
    // generation (btb_boundary) at a contact or interface row b.
    double boundary_size(int b, int b2, double w, double hb, double e) const
    {
        const double sources = std::fabs(c.btb_add[b]) + std::fabs(c.btb_sub[b]) + std::fabs(c.Jt_end[b]);
        double size = row_factor_times(c, b, std::fabs(w * e) * sources, w, sources);
        if (box) {
            const double g_b = G ? G[b] : 0.0, g_b2 = G ? G[b2] : 0.0;
            const double rates = kHalfBoxOwnWeight * (std::fabs(R.R[b]) + std::fabs(g_b) + rate_size(b)) +
                                 kHalfBoxOtherWeight * (std::fabs(R.R[b2]) + std::fabs(g_b2) + rate_size(b2));
            size += row_factor_times(c, b, std::fabs(w * hb * e) * rates, w * hb, rates);
        }
        return size;
    }

    // Row 0, left contact: F_0 = Br[1] (var_1 - var_0) - w_0 S_L (off + var_0 - left_value + Jt_left),
    // left_value 1 in gauge 0.
    void left_contact()
    {
        const double w = w_of(0);
        const double dd = diff(1, 0);
        const double value = c.left_value;
        if (F) F[0] = c.Br[1] * dd - w * c.S_L * (c.off + c.var[0] - value + c.Jt_left);
        if (M)
            M[0] = flux_size(c.Br[1], dd, 1, 0) +
                   std::fabs(w * c.S_L) * (std::fabs(c.off + c.var[0] - value) + std::fabs(c.Jt_left) +
                                           resolution * (std::fabs(c.off) + std::fabs(c.var[0]) + value)) +
                   boundary_size(0, 1, w, h[0], eps(0));
        if (d) {
            d[0].own[1] = -c.Br[1] - w * c.S_L;
            d[0].own[2] = c.Br[1];
            d[0].excess = w * c.S_L;
            d[0].psi[1] = s * c.dBr[1] * dd;
            d[0].psi[2] = -s * c.dBr[1] * dd;
        }
        half_box(0, 1, 2, w, h[0], eps(0));
    }

    // The coupling of the first point f of layer l to the other point p = f - 1 of its interface by
    // thermionic emission, in f's row: w times the velocity referred to the left layer, times the
    // ratio of the two density factors that refers it to f's. Where either factor has left the normal
    // doubles (a band edge some 708 kT or more from the left contact's Fermi level, far below room
    // temperature) that ratio is no number, infinite or not the ratio of the densities, while the
    // coupling itself is of the size of the velocity: it is then the velocity referred to f's layer,
    // the same flux formed without the factors. With f's factor zero the row then ties f's level to
    // p's, as the flux over the barrier does at any density too small to carry a current away.
    double interface_coupling(int l, double w) const
    {
        const int f = cv.mesh.first_point[l], p = f - 1, k = l - 1;
        if (std::isnormal(c.coef[p]) && std::isnormal(c.coef[f])) {
            const double K =
                (cv.cp->scales.density[l - 1] / cv.cp->scales.density[l]) * (c.coef[p] / c.coef[f]) * w * c.vth[k];
            if (std::fabs(K) <= DBL_MAX) return K;
        }
        return w * c.vth_right[k];
    }

    // The first point f of layer l (l >= 1); p = f - 1 is the other point of the interface.
    void first_point(int l)
    {
        const int f = cv.mesh.first_point[l], p = f - 1, k = l - 1;
        const double w = w_of(f);
        const double e = eps(f);
        const double K = interface_coupling(l, w);
        const double dd = diff(f + 1, f);
        // w e x of this row, formed wide where the plain product is not finite.
        auto we = [&](double x) { return row_factor_times(c, f, w * e * x, w, x); };
        if (F)
            F[f] = c.Br[f + 1] * dd + K * (diff(p, f) + c.Jt_first[l]) - we(c.R_first[k]);
        if (M)
            M[f] = flux_size(c.Br[f + 1], dd, f + 1, f) + flux_size(K, diff(p, f), p, f) +
                   std::fabs(K * c.Jt_first[l]) + boundary_size(f, f + 1, w, h[f], e) +
                   std::fabs(we(std::fabs(c.R_first[k]) +
                                interface_rate_size(c.R_first_own_L[k], c.R_first_own_R[k],
                                                    c.R_first_oth_L[k], c.R_first_oth_R[k], p)));
        if (d) {
            ContinuityRowDerivatives& r = d[f];
            r.own[0] = K - we(c.R_first_own_L[k]);
            r.own[1] = -c.Br[f + 1] - K - we(c.R_first_own_R[k]);
            r.own[2] = c.Br[f + 1];
            r.excess = we(c.R_first_own_L[k] + c.R_first_own_R[k]);
            r.other[0] = -we(c.R_first_oth_L[k] * other_scale(c, p));
            r.other[1] = -we(c.R_first_oth_R[k] * other_scale(c, f));
            r.psi[1] = s * c.dBr[f + 1] * dd + s * we(c.R_first[k]);
            r.psi[2] = -s * c.dBr[f + 1] * dd;
            double dL = 0.0, dR = 0.0;
            interface_psi(c.R_first_own_L[k], c.R_first_own_R[k], c.R_first_oth_L[k], c.R_first_oth_R[k], p, dL, dR);
            r.psi[0] -= we(dL);
            r.psi[1] -= we(dR);
        }
        half_box(f, f + 1, 2, w, h[f], e);
    }

    // The inner points of layer l in the short form: the differences of the layer's intervals
    // first, all at once; then the rows, by the vectorised loops.
    void inner_points_short(int l)
    {
        const int first = cv.mesh.first_point[l];
        const int last = cv.mesh.last_point[l];
        if (first + 1 < last) {
            // Row j takes its left difference (j-1, j) as the negative of row j-1's right one,
            // formed afresh where that is zero or not a number.
            const double* level = c.electrons ? cv.phi_n.data() : cv.phi_p.data();
            if (continuity_loops::IntervalDifferences(c.electrons, c.var, level, c.off, first, last, drs.data(),
                                                      dls.data(), products.data(), steps.data()) > 0)
                for (int j = first + 1; j < last; ++j) {
                    const double before = drs[j - 1];
                    if (!(before < 0.0 || before > 0.0)) dls[j] = difference(cv, c, j - 1, j);
                }
            last_i = last;
            last_j = last - 1;
            last_difference = drs[last - 1];
        }
        const InteriorRowInputs in{h,         D,    c.boltz, c.coef,  G,          R.R.data(), c.Jt, c.btb_add,
                                   c.btb_sub, c.Bl, c.Br,    c.R_own, dls.data(), drs.data(), Dbar(l)};
        if (M) {
            InteriorRowInputs sized = in;
            sized.var = c.var;
            sized.off = c.off;
            sized.resolution = resolution;
            sized.R_oth = c.R_oth;
            sized.other = c.other;
            sized.other_off = c.electrons ? cv.v0 : cv.u0;
            continuity_loops::InteriorRowSizes(sized, first + 1, last - 1, F, M);
        } else if (J) {
            continuity_loops::InteriorRowsToMatrix(in, first + 1, last - 1, F, J, excess);
        } else if (first + 1 < last) {
            // Into d by way of a matrix of their own: a negated negation is exact.
            continuity_loops::InteriorRowsToMatrix(in, first + 1, last - 1, F, own_matrix.data(), own_excess.data());
            for (int j = first + 1; j < last; ++j) {
                for (int k = 0; k < 3; ++k) d[j].own[k] = -own_matrix[3 * j + k];
                d[j].excess = own_excess[j];
            }
        }
    }

    // The inner points of layer l with their couplings to the potential and the other carrier.
    void inner_points(int l)
    {
        const int first = cv.mesh.first_point[l];
        const int last = cv.mesh.last_point[l];
        const double Dbar = this->Dbar(l);
        for (int j = first + 1; j < last; ++j) {
            const double H = 0.5 * (h[j - 1] + h[j]);
            const double e = eps(j);
            const double g = G ? G[j] : 0.0;
            const double cL = 0.25 * ((D[j - 1] + D[j]) / Dbar) * ((h[j - 1] + h[j]) / h[j - 1]);
            const double cR = 0.25 * ((D[j] + D[j + 1]) / Dbar) * ((h[j - 1] + h[j]) / h[j]);
            const double dl = diff(j - 1, j);
            const double dr = diff(j + 1, j);
            const double source = H * (g - R.R[j]) - (c.Jt[j] - c.Jt[j - 1]) + btb(j);
            const double a = H * e / Dbar;
            // a x and a H x, formed wide where the plain product is not finite.
            auto ax = [&](double plain, double x) {
                return FiniteOr(plain, [&] { return WideProduct({H, c.boltz[j], x}, {c.coef[j], Dbar}); });
            };
            auto aHx = [&](double plain, double x) {
                return FiniteOr(plain, [&] { return WideProduct({H, H, c.boltz[j], x}, {c.coef[j], Dbar}); });
            };
            const double source_term = ax(a * source, source);
            if (F) F[j] = source_term + cL * c.Bl[j] * dl + cR * c.Br[j + 1] * dr;
            if (!d) continue;
            ContinuityRowDerivatives& r = d[j];
            const double rate_term = aHx(a * H * c.R_own[j], c.R_own[j]);
            r.own[0] = cL * c.Bl[j];
            r.own[2] = cR * c.Br[j + 1];
            r.own[1] = -r.own[0] - r.own[2] - rate_term;
            r.excess = rate_term;
            const double other = c.R_oth[j] * other_scale(c, j);
            r.other[1] = -aHx(a * H * other, other);
            // Bl[j] depends on psi_j with sign s and on psi_(j-1) with -s; Br[j+1] on psi_j with s
            // and on psi_(j+1) with -s; the row factor on psi_j with -s.
            r.psi[0] = -s * cL * c.dBl[j] * dl;
            r.psi[2] = -s * cR * c.dBr[j + 1] * dr;
            r.psi[1] = s * cL * c.dBl[j] * dl + s * cR * c.dBr[j + 1] * dr - s * source_term
                     - aHx(a * H * R.R_psi[j], R.R_psi[j]);
        }
    }

    // The last point p of layer l (l below the last layer); fp = p + 1 is the first point of the next.
    void last_point(int l)
    {
        const int p = cv.mesh.last_point[l], fp = p + 1;
        const double w = w_of(p - 1);
        const double e = eps(p);
        const double dd = diff(p - 1, p);
        // w e x of this row, formed wide where the plain product is not finite.
        auto we = [&](double x) { return row_factor_times(c, p, w * e * x, w, x); };
        if (F)
            F[p] = c.Bl[p] * dd - w * c.vth[l] * (diff(p, fp) + c.Jt_last[l])
                 - we(c.R_last[l]);
        if (M)
            M[p] = flux_size(c.Bl[p], dd, p - 1, p) + flux_size(w * c.vth[l], diff(p, fp), p, fp) +
                   std::fabs(w * c.vth[l] * c.Jt_last[l]) + boundary_size(p, p - 1, w, h[p - 1], e) +
                   std::fabs(we(std::fabs(c.R_last[l]) +
                                interface_rate_size(c.R_last_own_L[l], c.R_last_own_R[l],
                                                    c.R_last_oth_L[l], c.R_last_oth_R[l], p)));
        if (d) {
            ContinuityRowDerivatives& r = d[p];
            r.own[0] = c.Bl[p];
            r.own[1] = -c.Bl[p] - w * c.vth[l] - we(c.R_last_own_L[l]);
            r.own[2] = w * c.vth[l] - we(c.R_last_own_R[l]);
            r.excess = we(c.R_last_own_L[l] + c.R_last_own_R[l]);
            r.other[1] = -we(c.R_last_oth_L[l] * other_scale(c, p));
            r.other[2] = -we(c.R_last_oth_R[l] * other_scale(c, fp));
            r.psi[0] = -s * c.dBl[p] * dd;
            r.psi[1] = s * c.dBl[p] * dd + s * we(c.R_last[l]);
            double dL = 0.0, dR = 0.0;
            interface_psi(c.R_last_own_L[l], c.R_last_own_R[l], c.R_last_oth_L[l], c.R_last_oth_R[l], p, dL, dR);
            r.psi[1] -= we(dL);
            r.psi[2] -= we(dR);
        }
        half_box(p, p - 1, 0, w, h[p - 1], e);
    }

    // Row N-1, right contact.
    void right_contact()
    {
        const int N = cv.mesh.n_points;
        const int b = N - 1;
        const double w = w_of(N - 2);
        const double dd = diff(N - 2, N - 1);
        if (F) F[b] = c.Bl[b] * dd - w * c.S_R * (c.off + c.var[b] - c.right_value + c.Jt_right);
        if (M)
            M[b] = flux_size(c.Bl[b], dd, N - 2, N - 1) +
                   std::fabs(w * c.S_R) * (std::fabs(c.off + c.var[b] - c.right_value) + std::fabs(c.Jt_right) +
                                           resolution * (std::fabs(c.off) + std::fabs(c.var[b]) + std::fabs(c.right_value))) +
                   boundary_size(b, b - 1, w, h[N - 2], eps(b));
        if (d) {
            d[b].own[0] = c.Bl[b];
            d[b].own[1] = -c.Bl[b] - w * c.S_R;
            d[b].excess = w * c.S_R;
            d[b].psi[0] = -s * c.dBl[b] * dd;
            d[b].psi[1] = s * c.dBl[b] * dd;
        }
        half_box(b, b - 1, 0, w, h[N - 2], eps(b));
    }

    const CalculationVariables& cv;
    Carrier c;
    double* F;
    ContinuityRowDerivatives* d;
    double* J;
    double* excess;
    double* M;
    double resolution;
    const double* h;
    const double* D;
    const RecDCTerms& R;
    int box;
    double s;
    std::array<double, MAX_MESH_POINTS> pointBoxes;
    const double* G = nullptr;
    // The interval asked last (diff).
    int last_i = -1, last_j = -1;
    double last_difference = 0.0;
    std::array<double, couplings ? 1 : MAX_MESH_POINTS> dls, drs;  // the short form's differences
    std::array<double, couplings ? 1 : MAX_MESH_POINTS> products, steps;  // ... and their working arrays
    // The short form's rows inside the layers when they are not put into J.
    std::array<double, couplings ? 1 : 3 * MAX_MESH_POINTS> own_matrix;
    std::array<double, couplings ? 1 : MAX_MESH_POINTS> own_excess;
};

template <bool couplings>
void rows(const CalculationVariables& cv, int carrier, double* F, ContinuityRowDerivatives* d, double* J = nullptr,
          double* excess = nullptr, double* M = nullptr, double resolution = 0.0, const double* oth_scale = nullptr)
{
    RowForm<couplings>(cv, carrier, F, d, J, excess, M, resolution, oth_scale).form();
}

}  // namespace

void continuity_rows(const CalculationVariables& cv, int carrier, double* F, ContinuityRowDerivatives* d,
                     const double* other_scale)
{
    rows<true>(cv, carrier, F, d, nullptr, nullptr, nullptr, 0.0, other_scale);
}

namespace {

// MIS mode: each layer's quasi-Fermi level follows one contact (plain differences, no
// recombination, generation or tunnelling). Row (a, b, c) means F_j = a var_(j-1) + b var_j + c var_(j+1)
// plus a constant at the contacts; the Jacobian is minus those coefficients.
void mis_rows(const CalculationVariables& cv, int carrier, double* F, TriMatrix* J, double* M = nullptr)
{
    const int N = cv.mesh.n_points;
    const int L = layers_of(cv);
    const double* x = carrier == -1 ? cv.u.data() : cv.v.data();
    const double off = carrier == -1 ? cv.u0 : cv.v0;
    const bool electrons = carrier == -1;
    const double right = electrons ? ContactElectronValue(cv, true) : ContactHoleValue(cv, true);
    const double left = electrons ? ContactElectronValue(cv, false) : ContactHoleValue(cv, false);
    const int* ins = cv.cp->insulating_layer.data();
    auto follow_left = [&](int j) {
        if (M) M[j] = std::fabs(off + x[j - 1]) + std::fabs(off + x[j]);
        if (F) F[j] = x[j - 1] - x[j];
        if (J) { (*J)[j][0] = -1.0; (*J)[j][1] = 1.0; (*J)[j][2] = 0.0; }
    };
    auto follow_right = [&](int j) {
        if (M) M[j] = std::fabs(off + x[j + 1]) + std::fabs(off + x[j]);
        if (F) F[j] = x[j + 1] - x[j];
        if (J) { (*J)[j][0] = 0.0; (*J)[j][1] = 1.0; (*J)[j][2] = -1.0; }
    };
    for (int j = 1; j <= cv.mesh.last_point[0] && j < N - 1; ++j) follow_left(j);
    for (int l = 1; l <= L - 2; ++l) {
        for (int j = cv.mesh.first_point[l]; j <= cv.mesh.last_point[l]; ++j) {
            if (ins[0] == 1) follow_right(j);
            else if (ins[L - 1] == 1) follow_left(j);
        }
    }
    if (L >= 2)
        for (int j = cv.mesh.first_point[L - 1]; j < cv.mesh.last_point[L - 1]; ++j) follow_right(j);
    if (F) {
        F[0] = left - off - x[0];
        F[N - 1] = right - off - x[N - 1];
    }
    if (M) {
        M[0] = left + std::fabs(off + x[0]);
        M[N - 1] = std::fabs(right) + std::fabs(off + x[N - 1]);
    }
    if (J) {
        (*J)[0][0] = 0.0; (*J)[0][1] = 1.0; (*J)[0][2] = 0.0;
        (*J)[N - 1][0] = 0.0; (*J)[N - 1][1] = 1.0; (*J)[N - 1][2] = 0.0;
    }
}

void residual(const CalculationVariables& cv, int carrier, double* F)
{
    if (cv.cp->settings.misMode != 0) {
        mis_rows(cv, carrier, F, nullptr);
        return;
    }
    continuity_rows(cv, carrier, F, nullptr);
}

// excess (may be null) receives each row's excess, or stays untouched in MIS mode. F (may be
// null) receives the residuals of the same rows, formed in the same pass.
void jacobian(const CalculationVariables& cv, int carrier, TriMatrix& J, double* excess = nullptr,
              double* F = nullptr)
{
    const int N = cv.mesh.n_points;
    if (cv.cp->settings.misMode != 0) {
        mis_rows(cv, carrier, F, &J);
        return;
    }
    std::array<ContinuityRowDerivatives, MAX_MESH_POINTS> d;
    if (N >= 2 && LayersTileMesh(cv)) {
        // The rows inside the layers go straight into J and the excesses; the contact and
        // interface rows come by way of d.
        std::array<double, MAX_MESH_POINTS> own_excess;
        double* x = excess ? excess : own_excess.data();
        rows<false>(cv, carrier, F, d.data(), J[0], x);
        auto take = [&](int j) {
            J[j][0] = j > 0 ? -d[j].own[0] : 0.0;
            J[j][1] = -d[j].own[1];
            J[j][2] = j < N - 1 ? -d[j].own[2] : 0.0;
            x[j] = d[j].excess;
        };
        take(0);
        const int L = layers_of(cv);
        for (int l = 0; l < L; ++l) {
            if (l >= 1) take(cv.mesh.first_point[l]);
            if (l <= L - 2) take(cv.mesh.last_point[l]);
        }
        take(N - 1);
        return;
    }
    rows<false>(cv, carrier, F, d.data());
    if (N < 1) return;
    // The contact rows have no neighbour beyond the mesh; the rows between them take all three.
    for (int j : {0, N - 1}) {
        J[j][0] = j > 0 ? -d[j].own[0] : 0.0;
        J[j][1] = -d[j].own[1];
        J[j][2] = j < N - 1 ? -d[j].own[2] : 0.0;
    }
    for (int j = 1; j < N - 1; ++j) {
        J[j][0] = -d[j].own[0];
        J[j][1] = -d[j].own[1];
        J[j][2] = -d[j].own[2];
    }
    if (excess)
        for (int j = 0; j < N; ++j) excess[j] = d[j].excess;
}

// Forward elimination of rows 1..N-1 of the scaled rows (three doubles a row), given row 0's
// reciprocal pivot and, in excess form, its t (see bereken_delta_u_of_v_Gummel): the elimination
// factors into gamma, the forward solution into delta (delta[0] set), each row's pivot into pivots.
template <bool exact>
void eliminate(const double* __restrict J, const double* __restrict F, const double* __restrict s, int N, double t,
               double inv_beta, double* __restrict delta, double* __restrict gamma, double* __restrict pivots)
{
    double previous = delta[0];
    auto row = [&](int i, double super) {
        gamma[i] = J[3 * i - 1] * inv_beta;
        double beta;
        if constexpr (exact) {
            t = s[i] - J[3 * i] * (t * inv_beta);
            beta = super + t;
        } else {
            beta = J[3 * i + 1] - gamma[i] * J[3 * i];
        }
        pivots[i] = beta;
        inv_beta = 1.0 / beta;
        previous = (F[i] - previous * J[3 * i]) * inv_beta;
        delta[i] = previous;
    };
    for (int i = 1; i < N - 1; ++i) row(i, -J[3 * i + 2]);
    // The last row has no super-diagonal: in excess form its pivot is 0 + t.
    if (N >= 2) row(N - 1, 0.0);
}

}  // namespace

void continuity_residual_sizes(const CalculationVariables& cv, int carrier, double resolution, double* F, double* M)
{
    const int N = cv.mesh.n_points;
    // Rows the layers leave out (a mesh they do not tile) are no rows: nothing to judge there.
    for (int j = 0; j < N; ++j) F[j] = M[j] = 0.0;
    if (cv.cp->settings.misMode != 0) mis_rows(cv, carrier, F, nullptr, M);
    else rows<false>(cv, carrier, F, nullptr, nullptr, nullptr, M, resolution);
}

RowDeparture ContinuityDeparture(CalculationVariables& cv, int carrier)
{
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    if (n < 2 || cv.cp == nullptr) return {};
    IterationScratch& s = cv.psi_scratch;
    s.reserve(n, true);
    continuity_residual_sizes(cv, carrier, kCarrierResolution, s.F.data(), s.delta.data());
    return WorstRow(cv, s.F.data(), s.delta.data(), s.excess.data(), n);
}

void bereken_stelsel_u_Gummel(const CalculationVariables& cv, double* F) { residual(cv, -1, F); }
void bereken_stelsel_v_Gummel(const CalculationVariables& cv, double* F) { residual(cv, 1, F); }
void bereken_jac_u_Gummel(const CalculationVariables& cv, TriMatrix& J) { jacobian(cv, -1, J); }
void bereken_jac_v_Gummel(const CalculationVariables& cv, TriMatrix& J) { jacobian(cv, 1, J); }

int bereken_delta_u_of_v_Gummel(const CalculationVariables& cv, TriMatrix& J, double* F, double* delta)
{
    return bereken_delta_u_of_v_Gummel(cv, J, F, delta, nullptr);
}

int bereken_delta_u_of_v_Gummel(const CalculationVariables& cv, TriMatrix& J, double* F, double* delta,
                                const double* excess)
{
    const int N = cv.mesh.n_points;
    if (N <= 0) return 0;
    std::array<double, MAX_MESH_POINTS> s;
    if (N > MAX_MESH_POINTS) excess = nullptr;
    const bool form = continuity_loops::ScaleRows(J[0], F, excess, s.data(), N);
    const bool exact = excess && form;
    std::array<double, MAX_MESH_POINTS> gamma;
    auto usable = [](double beta) { return !(beta == 0.0 || !std::isfinite(beta)); };
    auto failed = [](int i) {
        const std::string m = fmt::format(
            "bereken_delta_u_of_v_Gummel: alpha = 0 during forward substitution, meshpoint i = {} ", i);
        return LUDecompositionError(m.c_str());
    };
    double beta = J[0][1];
    // In excess form the pivot is beta_i = |super_i| + t_i with
    //     t_i = s_i + |sub_i| t_(i-1) / beta_(i-1),   t_0 = s_0,
    // the same value as main_i - gamma_i sub_i, but a sum of terms of one sign.
    double t = 0.0;
    if (exact) {
        t = s[0];
        beta = -J[0][2] + t;
    }
    if (!usable(beta))
        return LUDecompositionError("bereken_delta_u_of_v_Gummel: main[0] = 0 at left contact, at start algorithm");
    // One division per row: the pivot's reciprocal serves the row's solution and the next
    // row's elimination factors.
    double inv_beta = 1.0 / beta;
    delta[0] = F[0] * inv_beta;
    // The pivots are judged after the elimination, all at once: past an unusable one the rows
    // only carry infinities or NaN, which trap nowhere.
    std::array<double, MAX_MESH_POINTS> pivots;
    if (exact) eliminate<true>(J[0], F, s.data(), N, t, inv_beta, delta, gamma.data(), pivots.data());
    else eliminate<false>(J[0], F, s.data(), N, t, inv_beta, delta, gamma.data(), pivots.data());
    if (continuity_loops::CountUnusable(pivots.data(), 1, N - 1) > 0)
        for (int i = 1; i < N; ++i)
            if (!usable(pivots[i])) return failed(i);
    double next = delta[N - 1];
    for (int i = N - 2; i >= 0; --i) {
        next = delta[i] - gamma[i + 1] * next;
        delta[i] = next;
    }
    return 0;
}

namespace {

// A loop whose update leaves out the far elements of non-local tunnelling (a sparse mode that never
// uses the sparse elimination, while far elements exist) takes Newton steps with part of the
// Jacobian missing. Its steps shrink by a steady ratio, not quadratically, and where carriers
// tunnel through a conduction-band spike the elements left out tie the rows at the two ends of the
// spike together about as strongly as the rows' own terms: the ratio is 0.97-0.98 a step, and the
// first step below the termination leaves the state some fifty such steps from the solution, its
// rows at both ends of the spike departing by up to 1e-2 of their terms. A ratio measured from a
// few steps does not tell this (the first steps of a loop shrink fast, as the modes the band does
// hold die out). Such a loop therefore stops only on a step below the termination taken from a
// state whose rows of its own equation depart by at most kBandOnlyDeparture, a hundredth of what a
// solution may: the steps of the other loops after it (below their terminations) then leave the
// state a solution, and its current comes within 2e-4 of the one the sparse update reaches at
// every bias from -0.3 to 0.3 V (a tenth left 1.3e-3 at 0.3 V; each tenth less costs the spike
// device some 115 more steps). The departures are judged only once the steps are below the
// termination.
constexpr double kBandOnlyDeparture = 0.01 * kContinuityTolerance;

}  // namespace

bool StalledPasses::stalled(const double* now, double offset, int n, bool unbounded)
{
    bool unmoved = before_ && unbounded;
    for (int i = 0; unmoved && i < n; ++i)
        unmoved = std::fabs(now[i] - from_[i]) <= kStalledMove * std::fabs(from_[i] + offset);
    if (unbounded) std::copy(now, now + n, from_.begin());
    before_ = unbounded;
    return unmoved;
}

int u_or_v_iteratie_Gummel(CalculationVariables& cv, int carrier)
{
    return u_or_v_iteratie_Gummel(cv, carrier, false);
}

int u_or_v_iteratie_Gummel(CalculationVariables& cv, int carrier, bool recombination_current)
{
    const bool electrons = carrier == -1;
    const ConvergenceParameters& conv = cv.cp->convergence;
    const double clamp = electrons ? conv.clamp_n : conv.clamp_p;
    const int limit = electrons ? maxiter_u(conv) : maxiter_v(conv);
    const int mode = electrons ? message_mode_u(conv) : message_mode_v(conv);
    const double damping = electrons ? damping_u(conv) : damping_v(conv);
    int& counter = electrons ? cv.iter_u : cv.iter_v;
    SparseList& list = electrons ? cv.sparse_n : cv.sparse_p;

    const int n = cv.mesh.n_points;
    // The rows are all written before they are read when the layers tile the mesh; the MIS rows
    // leave some as they are, and they start from zero as in new arrays. The arrays are kept in
    // the state from one call to the next.
    IterationScratch& scratch = cv.carrier_scratch;
    scratch.reserve(n, LayersTileMesh(cv) && cv.cp->settings.misMode == 0);
    std::vector<double>& F = scratch.F;
    std::vector<double>& delta = scratch.delta;
    std::vector<double>& excess = scratch.excess;
    TriMatrix& J = scratch.J;
    std::vector<double> values;
    std::vector<int> pairs;
    int count = 0;

    counter = 0;
    int it = 0;
    int result = 0;
    const double tolerance = electrons ? conv.termination_Fn : conv.termination_Fp;
    bool small_steps = true;  // the step before was below the termination (or none was taken)
    StalledPasses stall;
    // A walk that cannot reach its end within the limit fails at once, where the limit would fail the
    // loop (a mode that accepts the state at the limit takes the walk's end as it is).
    ClampedWalk walk;
    const bool limit_fails = mode != 3 && mode != 4 && ClampsSteps(conv);
    for (;;) {
        InitialiseTunnelCurrent(cv, 0);
        // Totals kept from the loop before still hold its trap-assisted tunnel currents, which
        // the clearing just removed from the tunnel currents.
        if (recombination_current) AddTrapTunnelCurrents(cv);
        if (!recombination_current && RecombinationTotals(cv) == -1) {
            it = -1;
            result = -1;
            break;
        }
        // Every later pass follows a carrier step, which changes the rates.
        recombination_current = false;
        if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, electrons ? 1 : 0);
        // The sparse elements change only the matrix: the residuals come with the rows.
        jacobian(cv, carrier, J, excess.data(), F.data());
        if (cv.cp->settings.misMode == 0) {
            AdjustScalingSparseDiagonalElements(cv, carrier, list);
            Transfer_SparseDiagonalElements_to_jac(cv, J, list, excess.data());
            SetSparseStackToArrayAndAddMirrorElements(list, values, pairs, count);
        }
        // The far elements of non-local tunnelling take part only in the sparse update: mode 1
        // uses it when far elements exist, mode 3 always, other modes never.
        const int sparse_mode = electrons ? sparse_mode_u(conv) : sparse_mode_v(conv);
        const bool sparse = cv.cp->settings.misMode == 0 && (sparse_mode == 3 || (sparse_mode == 1 && count > 0));
        // The far elements left out of the update: how far the state the step starts from departs
        // from a solution of this equation, where that may decide (kBandOnlyDeparture).
        const bool band_only = cv.cp->settings.misMode == 0 && !sparse && count > 0;
        const bool judged = band_only && small_steps;
        const double departure = judged ? ContinuityDeparture(cv, carrier).departure : 0.0;
        const int solved = sparse ? bereken_delta_u_of_v_Gummel_sparse(cv, J, F.data(), values.data(), pairs.data(),
                                                                       count, delta.data(), scratch.envelope)
                                  : bereken_delta_u_of_v_Gummel(cv, J, F.data(), delta.data(),
                                                                cv.cp->settings.misMode == 0 ? excess.data() : nullptr);
        if (solved == -1) {
            it = -1;
            result = -1;
            break;
        }
        // Damped, and checked for values that are not finite.
        if (continuity_loops::DampSteps(delta.data(), damping, n) > 0) {
            it = -1;
            result = -1;
            break;
        }
        double step = 0.0;
        int where = -1;
        const double reach = LargestLevelClampAfter(conv, it, clamp);
        const int going_on =
            clamping_u_or_v(cv, delta.data(), clamp, carrier, it, &step, &where, ClampedWalk::whole(limit, reach));
        small_steps = step <= tolerance;
        const bool ends = going_on == 0 && (!band_only || (judged && departure <= kBandOnlyDeparture));
        // A variable that left the range of doubles fails the loop where it ends, before its
        // non-numbers reach the other equations (a non-number on the way fails the damping above);
        // the voltage stepping says why, once, if no way further mends it.
        if ((ends || it + 1 > limit) && !CarrierRangeReport(cv, carrier).empty()) {
            it = -1;
            result = -1;
            break;
        }
        if (ends) break;
        std::string beyond;
        if (limit_fails) {
            const ClampedWalk::Step pass{step, std::fabs(electrons ? cv.maxstep_u : cv.maxstep_v), reach, where};
            beyond = walk.beyond_reach(cv, electrons ? "electron quasi-Fermi level" : "hole quasi-Fermi level", it,
                                       limit, pass, tolerance);
        }
        ++it;
        if (!beyond.empty()) {
            if (mode == 1) VORNAErrorMessage("Error in u_or_v_iteratie_Gummel()", beyond);
            cv.iter_total = -1;
            result = -1;
            break;
        }
        const bool stalled = stall.stalled(electrons ? cv.u.data() : cv.v.data(), electrons ? cv.u0 : cv.v0, n,
                                           !(step < HUGE_VAL));
        if (it > limit || stalled) {
            if (mode == 1 || mode == 3) {
                std::string text = "Max no of iterations exceeded during Gummel-calculation of variable ";
                text += electrons ? "'u' (function of electron density)" : "'v' (function of hole density)";
                text += fmt::format("\nMax. dEF{}: {:10.2e}", electrons ? 'n' : 'p',
                                    electrons ? cv.maxstep_u : cv.maxstep_v);
                text += fmt::format("\nIteration count: {}", limit);
                text += fmt::format("\nNumber of sparse elements: {}", cv.cp->settings.misMode == 0 ? count : 0);
                VORNAErrorMessage("Error in u_or_v_iteratie_Gummel()", text);
            }
            if (mode == 3 || mode == 4) {
                result = 0;
            } else {
                cv.iter_total = -1;
                result = -1;
            }
            break;
        }
    }
    counter = it;
    return result;
}

void continuity_rate_couplings(const CalculationVariables& cv, int carrier, ContinuityRateCoupling* out)
{
    const int N = cv.mesh.n_points;
    const int L = layers_of(cv);
    for (int j = 0; j < N; ++j) out[j] = ContinuityRateCoupling{{0.0, 0.0, 0.0}};
    if (N < 2 || L < 1 || cv.cp->settings.misMode != 0) return;
    const Carrier c = carrier_of(cv, carrier);
    const double* h = cv.mesh.h.data();
    const double* D = c.D;
    const int box = cv.cp->convergence.boxWeights;
    auto eps = [&](int j) { return c.boltz[j] / c.coef[j]; };
    auto w_of = [&](int i) { return 2.0 * h[i] / (D[i] + D[i + 1]); };
    // Coefficient k of row j: `plain`, or where that is not finite the same product formed wide
    // (what `wide` gives).
    auto put = [&](int j, int k, double plain, auto&& wide) {
        if (std::fabs(plain) <= DBL_MAX) [[likely]] {
            out[j].coef[k] = plain;
            return;
        }
        const WideNumber w = wide();
        out[j].coef[k] = w.mantissa;
        out[j].exponent[k] = w.exponent;
    };
    // As box_weighting: 3/8 of the half interval at b, 1/8 at its other point (index k2).
    auto boundary = [&](int b, int k2, double w, double hb) {
        if (!box) return;
        const double f = w * hb * eps(b);
        put(b, 1, out[b].coef[1] - kHalfBoxOwnWeight * f,
            [&] { return WideForm({-kHalfBoxOwnWeight, w, hb, c.boltz[b]}, {c.coef[b]}); });
        put(b, k2, out[b].coef[k2] - kHalfBoxOtherWeight * f,
            [&] { return WideForm({-kHalfBoxOtherWeight, w, hb, c.boltz[b]}, {c.coef[b]}); });
    };
    boundary(0, 2, w_of(0), h[0]);
    for (int l = 0; l < L; ++l) {
        const int first = cv.mesh.first_point[l];
        const int last = cv.mesh.last_point[l];
        const double Dbar = 0.5 * (D[first] + D[last]);
        if (l >= 1) boundary(first, 2, w_of(first), h[first]);
        for (int j = first + 1; j < last; ++j) {
            const double H = 0.5 * (h[j - 1] + h[j]);
            put(j, 1, -(H * eps(j) / Dbar) * H, [&] { return WideForm({-H, H, c.boltz[j]}, {c.coef[j], Dbar}); });
        }
        if (l <= L - 2) boundary(last, 0, w_of(last - 1), h[last - 1]);
    }
    boundary(N - 1, 0, w_of(N - 2), h[N - 2]);
}

double continuity_right_contact_voltage_derivative(const CalculationVariables& cv, int carrier)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return 0.0;
    // The boundary value is X = e^(V/(kT/q)) for electrons and 1/X for holes (in gauge 0).
    const double dvalue = carrier == -1 ? ContactElectronValue(cv, true) : -ContactHoleValue(cv, true);
    if (cv.cp->settings.misMode != 0) return dvalue;  // F = value - off - var
    const Carrier c = carrier_of(cv, carrier);
    const double w = 2.0 * cv.mesh.h[N - 2] / (c.D[N - 2] + c.D[N - 1]);
    return w * c.S_R * dvalue;  // F = ... - w S_R (off + var - value)
}
