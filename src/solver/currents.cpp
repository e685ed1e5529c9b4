#include "solver/currents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "model/generation_record.h"
#include "model/physical_constants.h"
#include "physics/generation.h"
#include "platform/analysis.h"
#include "solver/continuity.h"
#include "solver/continuity_loops.h"
#include "physics/half_box.h"

namespace {


// The value of interval i; the mesh's last point has no interval to its right.
double Interval(const PointValues& a, int i) { return i >= 0 && i < int(a.size()) ? a[i] : 0.0; }

// The Scharfetter-Gummel fluxes of interval i (points i and i + 1, not a double point) of a layer
// whose current scale is JL, in A/m2, are these factors times the difference of the carrier
// variables at its ends (u_difference, v_difference).
double ElectronFluxScale(const CalculationVariables& cv, int i, double JL)
{
    return 0.5 * JL * (cv.mat.Dn_x[i] + cv.mat.Dn_x[i + 1]) * cv.exp_psi[i] * cv.Bn_min[i + 1] * cv.mat.n_coef_x[i];
}

double HoleFluxScale(const CalculationVariables& cv, int i, double JL)
{
    return 0.5 * JL * (cv.mat.Dp_x[i] + cv.mat.Dp_x[i + 1]) * cv.exp_min_psi[i] * cv.Bp_plus[i + 1] * cv.mat.p_coef_x[i];
}

// The current scale of layer L: q D N_L / L, in A/m2 per unit of the normalised fluxes.
double LayerCurrentScale(const CalculationParameters& cp, int L)
{
    const double G_L = cp.scales.length;
    return G_L > 0.0 ? kElementaryCharge * cp.scales.diffusion * cp.scales.density[L] / G_L : 0.0;
}

// The terms of the currents of interval k (within a layer whose current scale is JL, h[k] > 0), in
// mA/cm2: the electron and hole fluxes' parts and what the variables hold of both.
[[gnu::always_inline]] inline FluxTerms IntervalTerms(const CalculationVariables& cv, int k, double JL)
{
    const Mesh& m = cv.mesh;
    constexpr double to_mA = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    const double n = std::fabs(ElectronFluxScale(cv, k, JL)) / m.h[k] * to_mA;
    const double p = std::fabs(HoleFluxScale(cv, k, JL)) / m.h[k] * to_mA;
    FluxTerms t;
    t.electrons = n * (std::fabs(cv.u0 + cv.u[k]) + std::fabs(cv.u0 + cv.u[k + 1]));
    t.holes = p * (std::fabs(cv.v0 + cv.v[k]) + std::fabs(cv.v0 + cv.v[k + 1]));
    t.held = n * (2.0 * std::fabs(cv.u0) + std::fabs(cv.u[k]) + std::fabs(cv.u[k + 1])) +
             p * (2.0 * std::fabs(cv.v0) + std::fabs(cv.v[k]) + std::fabs(cv.v[k + 1]));
    return t;
}

// The layer of point i, searched from layer `from` on (a layer at or before the point's own).
int LayerOfPoint(const Mesh& m, int i, int from)
{
    int layer = from;
    while (layer + 1 < std::clamp(m.n_layers, 0, MAX_LAYERS) && i > m.last_point[layer]) ++layer;
    return layer;
}

// Whether interval k lies within the layer [first, last] and has a width.
bool IntervalOfLayer(const Mesh& m, int k, int first, int last) { return k >= first && k < last && m.h[k] > 0.0; }

}  // namespace

FluxTerms FluxTermsAt(const CalculationVariables& cv, int i)
{
    FluxTerms t;
    if (!cv.cp) return t;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    if (i < 0 || i >= N) return t;
    const int layer = LayerOfPoint(m, i, 0);
    const int first = m.first_point[layer], last = std::min(m.last_point[layer], N - 1);
    const double JL = LayerCurrentScale(*cv.cp, layer);
    // The intervals the point's currents come from: the one on either side within its layer.
    for (const int k : {i - 1, i}) {
        if (!IntervalOfLayer(m, k, first, last)) continue;
        const FluxTerms own = IntervalTerms(cv, k, JL);
        t.electrons = std::max(t.electrons, own.electrons);
        t.holes = std::max(t.holes, own.holes);
        t.held = std::max(t.held, own.held);
    }
    return t;
}

namespace {

// The point of the finest read of the total current as the variables hold it: the one whose held
// terms (FluxTermsAt's) are smallest (in `terms`). One pass: an interval's terms, formed for the
// point to its left, serve the point to its right within the same layer.
int FinestPoint(const CalculationVariables& cv, double& terms)
{
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    int finest = 0;
    terms = 0.0;
    if (!cv.cp) return finest;
    terms = std::numeric_limits<double>::infinity();
    int layer = 0, formedLayer = -1, formedInterval = -1;
    double formedHeld = 0.0;
    int first = 0, last = -1;
    double JL = 0.0;
    for (int i = 0; i < N; ++i) {
        if (const int own = LayerOfPoint(m, i, layer); own != layer || i == 0) {
            layer = own;
            first = m.first_point[layer];
            last = std::min(m.last_point[layer], N - 1);
            JL = LayerCurrentScale(*cv.cp, layer);
        }
        double held = 0.0;
        for (const int k : {i - 1, i}) {
            if (!IntervalOfLayer(m, k, first, last)) continue;
            if (k != formedInterval || layer != formedLayer) {
                formedHeld = IntervalTerms(cv, k, JL).held;
                formedInterval = k;
                formedLayer = layer;
            }
            held = std::max(held, formedHeld);
        }
        // A point without an interval of its own (a layer of one point) carries no current read.
        if (held > 0.0 && held < terms) {
            terms = held;
            finest = i;
        }
    }
    if (!(terms < std::numeric_limits<double>::infinity())) terms = 0.0;
    return finest;
}

}  // namespace

void ExtractCurrentProfiles(const CalculationVariables& cv, CurrentProfiles& out)
{
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(m.n_layers, 0, MAX_LAYERS);

    auto& j_n = out.j_n;
    auto& j_p = out.j_p;
    auto& jn_tunnel = out.jn_tunnel;
    auto& jp_tunnel = out.jp_tunnel;
    auto& j_tot = out.j_tot;
    // Written for every point of a layer before they are read (the corrected placement alone).
    std::array<double, MAX_MESH_POINTS> Uplus, Umin;
    // The carrier differences of a layer's intervals, formed by the loops the continuity rows use
    // (continuity_loops::IntervalDifferences), with their working arrays.
    std::array<double, MAX_MESH_POINTS> du, dv, left, product, step;
    const int placement = cp.settings.currentPlacement;
    const bool corrected = placement == 2;
    const std::array<double, MAX_MESH_POINTS>* G = cv.gp ? &cv.gp->totalGeneration : nullptr;
    auto RminG = [&](int i) { return cv.rec_total.R[i] - (G ? (*G)[i] : 0.0); };

    for (int L = 0; L < layers; ++L) {
        const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
        if (first < 0 || first > last) continue;
        const double JL = LayerCurrentScale(cp, L);
        if (corrected) {
            for (int i = first; i < last; ++i) Uplus[i] = HalfBoxIntegral(m.h[i], RminG(i), RminG(i + 1)) * JL;
            Uplus[last] = 0.0;
            Umin[first] = 0.0;
            for (int i = first + 1; i <= last; ++i) Umin[i] = HalfBoxIntegral(m.h[i - 1], RminG(i), RminG(i - 1)) * JL;
        }
        // du[i] = u_difference(i + 1, i); dv[i] = v_difference(i + 1, i), whose negative is
        // v_difference(i, i + 1) but where it is zero or not a number (formed afresh there).
        if (first < last) {
            continuity_loops::IntervalDifferences(true, cv.u.data(), cv.phi_n.data(), cv.u0, first, last, du.data(),
                                                  left.data(), product.data(), step.data());
            continuity_loops::IntervalDifferences(false, cv.v.data(), cv.phi_p.data(), cv.v0, first, last, dv.data(),
                                                  left.data(), product.data(), step.data());
        }
        for (int i = first; i < last; ++i) {
            if (m.h[i] == 0.0) {   // a double point: no current crosses it
                j_n[i] = j_p[i] = 0.0;
                continue;
            }
            const double r = dv[i];
            const double hole_difference = (r < 0.0 || r > 0.0) ? -r : v_difference(cv, i, i + 1);
            j_n[i] = ElectronFluxScale(cv, i, JL) * du[i] / m.h[i];
            j_p[i] = HoleFluxScale(cv, i, JL) * hole_difference / m.h[i];
        }
        for (int i = first; i <= last; ++i) {
            jn_tunnel[i] = -JL * (Interval(cv.Jn_tunnel, i) + Interval(cv.Jn_btb, i));
            jp_tunnel[i] = JL * (Interval(cv.Jp_tunnel, i) + Interval(cv.Jp_btb, i));
        }
        if (placement == 0) {
            // each point carries the current of the interval to its right; the layer's last point
            // has none of its own and takes that of the interval before it
            if (last > first) {
                j_n[last] = j_n[last - 1];
                j_p[last] = j_p[last - 1];
            } else {
                j_n[last] = j_p[last] = 0.0;
            }
        }
    }
    if (placement != 0) {
        for (int L = layers - 1; L >= 0; --L) {
            const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
            if (first < 0 || first > last) continue;
            for (auto* a : {&j_n, &j_p, &jn_tunnel, &jp_tunnel}) {
                auto& v = *a;
                if (last > first) v[last] = v[last - 1];
                for (int i = last - 1; i > first; --i) v[i] = 0.5 * (v[i - 1] + v[i]);
            }
            if (last == first) j_n[last] = j_p[last] = 0.0;
            if (corrected) {
                j_n[first] -= 0.5 * Uplus[first];
                j_p[first] += 0.5 * Uplus[first];
                for (int i = first + 1; i < last; ++i) {
                    j_n[i] -= 0.5 * (Uplus[i] - Umin[i]);
                    j_p[i] += 0.5 * (Uplus[i] - Umin[i]);
                }
                if (last > first) {
                    j_n[last] += 0.5 * Umin[last];
                    j_p[last] -= 0.5 * Umin[last];
                }
            }
        }
    }
    constexpr double to_mA = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    for (int i = 0; i < N; ++i) {
        j_n[i] *= to_mA;
        j_p[i] *= to_mA;
        jn_tunnel[i] *= to_mA;
        jp_tunnel[i] *= to_mA;
        j_tot[i] = j_n[i] + j_p[i] + jn_tunnel[i] + jp_tunnel[i];
    }
    double median = 0.0;
    if (N > 0) Median(std::span<const double>(j_tot.data(), static_cast<std::size_t>(N)), median);
    out.current = median;
    double spread = 0.0;
    int worst = -1;
    for (int i = 0; i < N; ++i) {
        const double d = std::fabs(j_tot[i] - median);
        if (d > spread || worst < 0) {
            spread = d;
            worst = i;
        }
    }
    out.spread = spread;
    out.worstPoint = worst;
    // Where the terminal current is read. The median stands for the current the points agree on;
    // but where most points lie in heavily doped layers, their total current is a difference of
    // majority fluxes far larger than it, which the variables resolve only to some 1e-16 of the
    // densities they hold, offsets included (a dark current of 1e-7 mA/cm2 through an n-type window
    // whose electron fluxes are 6e9 mA/cm2 reads as 0 there). The finest read of the state (the
    // point whose terms the variables hold smallest) then gives the current: where it departs from
    // the median by more than it resolves itself and than the balance of the currents allows
    // (kBalanceTolerance), and the median's read does not resolve that departure. No read departs
    // from the median by more than the spread: where that lies within kBalanceTolerance of the
    // current, the median stands without a look further.
    out.readPoint = -1;
    if (N > 0 && spread > kBalanceTolerance * std::max(0.0, std::fabs(median) - spread)) {
        int read = 0;
        for (int i = 1; i < N; ++i)
            if (std::fabs(j_tot[i] - median) < std::fabs(j_tot[read] - median)) read = i;
        const double medianHeld = kCurrentResolution * FluxTermsAt(cv, read).held;
        double finestTerms = 0.0;
        const int finest = FinestPoint(cv, finestTerms);
        const double departure = std::fabs(j_tot[finest] - median);
        const double beyond = std::max(kCurrentResolution * finestTerms, kBalanceTolerance * std::fabs(j_tot[finest]));
        if (departure > beyond && departure <= medianHeld) {
            read = finest;
            out.current = j_tot[finest];
        }
        out.readPoint = read;
    }
    const ConvergenceParameters& conv = cp.convergence;
    out.uniform = spread <= std::max(conv.extractionLimitSmall, conv.extractionLimit * std::fabs(median)) ? 1 : 0;
}

void extraheer_stroom_into(CalculationVariables& cv, CurrentProfiles& out)
{
    if (!cv.cp) return;
    ExtractCurrentProfiles(cv, out);
    cv.current = out.current;
    cv.current_spread = out.spread;
    cv.current_uniform = out.uniform;
}

double CurrentResolution(const CalculationVariables& cv)
{
    double terms = 0.0;
    FinestPoint(cv, terms);
    return kCurrentResolution * terms;
}

double DensityResolution(const CalculationVariables& cv)
{
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    double terms = std::numeric_limits<double>::infinity();
    for (int i = 0; i < N; ++i) {
        const FluxTerms t = FluxTermsAt(cv, i);
        const double densities = t.electrons + t.holes;
        if (densities > 0.0 && densities < terms) terms = densities;
    }
    return terms < std::numeric_limits<double>::infinity() ? kCurrentResolution * terms : 0.0;
}

std::array<double, MAX_LAYERS> LayerCurrentFactors(const CalculationParameters& cp)
{
    std::array<double, MAX_LAYERS> F{};
    for (int l = 0; l < cp.number_of_layers && l < MAX_LAYERS; ++l)
        F[l] = kElementaryCharge * cp.scales.density[l] * cp.scales.diffusion / cp.scales.length;
    return F;
}

namespace {

// The electron and hole currents through the contact at point i (0 or N - 1), positive left to
// right (mA/cm2): the fluxes of the interval beside it (as the points' placement left them, undone)
// less what the contact's half box generates net, as the contact's rows have it (what enters the
// box leaves it or recombines there). G: the generation of the rows' boxes.
struct ContactFluxes {
    double electrons = 0.0, holes = 0.0;
};
ContactFluxes ContactFluxesAt(const CalculationVariables& cv, const CurrentProfiles& p, int i, const double* G)
{
    const Mesh& m = cv.mesh;
    const int N = m.n_points;
    const bool leftEnd = i == 0;
    const int layer = leftEnd ? 0 : std::clamp(m.n_layers, 1, MAX_LAYERS) - 1;
    const int inner = leftEnd ? 1 : N - 2;
    const double h = m.h[leftEnd ? 0 : N - 2];
    const double JL = LayerCurrentScale(*cv.cp, layer);
    constexpr double to_mA = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    double jn = p.j_n[i], jp = p.j_p[i];
    if (cv.cp->settings.currentPlacement == 2) {
        // The corrected placement moved the interval's currents to the point by a quarter box.
        const double* Gp = cv.gp ? cv.gp->totalGeneration.data() : nullptr;
        auto RminG = [&](int k) { return cv.rec_total.R[k] - (Gp ? Gp[k] : 0.0); };
        const double U = to_mA * 0.5 * HalfBoxIntegral(h, RminG(i), RminG(inner)) * JL;
        jn += leftEnd ? U : -U;
        jp += leftEnd ? -U : U;
    }
    const double net = to_mA * 0.5 * h * JL * (cv.rec_total.R[i] - (G ? G[i] : 0.0));
    ContactFluxes f;
    f.electrons = leftEnd ? jn - net : jn + net;
    f.holes = leftEnd ? jp + net : jp - net;
    return f;
}

// The electron (or hole) current into the contact at point i, positive left to right (mA/cm2). A
// contact that inverts the layer beside it holds its "minority" carriers in their thousands of
// times the current they carry, a difference the variables resolve only to some 1e-16 of those
// densities (and of the offsets they carry, which can leave it to some 1 mA/cm2); the terminal
// current less the other carrier's current then gives it, where the two depart by more than that
// form resolves and than a resolved current's part of it (kCurrentResolved), and the flux's own form
// does not resolve their departure.
// `finest`: the state's CurrentResolution, formed here when first needed (negative: not yet).
double ContactMinorityCurrent(const CalculationVariables& cv, const CurrentProfiles& p, int i, bool electrons,
                              const double* G, double& finest, double& resolution)
{
    const ContactFluxes c = ContactFluxesAt(cv, p, i, G);
    const double own = electrons ? c.electrons : c.holes;
    const double rest = p.current - (electrons ? c.holes : c.electrons) - p.jn_tunnel[i] - p.jp_tunnel[i];
    const FluxTerms t = FluxTermsAt(cv, i);
    const double ownResolution = kCurrentResolution * (electrons ? t.electrons : t.holes);
    const double departure = std::fabs(own - rest);
    bool byRest = departure > kCurrentResolved * std::fabs(rest) && departure <= kCurrentResolution * t.held;
    double restResolution = 0.0;
    if (byRest) {
        if (finest < 0.0) finest = CurrentResolution(cv);
        restResolution = finest + kCurrentResolution * (electrons ? t.holes : t.electrons);
        byRest = departure > restResolution;
    }
    resolution += byRest ? restResolution : ownResolution;
    return byRest ? rest : own;
}

// What the continuity rows of the interface points take of the bulk recombination beyond the box
// rule's half interval at the point's own rate (A/m2): each interface row takes its half box as a
// rate changing linearly along the interval (HalfBoxIntegral), the box rule 1/2 h R_b. The two part
// by h (R_o - R_b) / 8 an interval, which is nothing where the rate is smooth, but in a thin layer of
// a dense mid-gap defect (a tunnel-recombination junction, whose rates change by orders of
// magnitude across its first and last intervals) came to 3e-3 of the current of a weak light.
// Without box weights the rows take no half box; the box rule stands there as it is.
double InterfaceHalfBoxShare(const CalculationVariables& cv, const std::array<double, MAX_LAYERS>& F)
{
    if (cv.cp == nullptr || cv.cp->convergence.boxWeights == 0) return 0.0;
    const Mesh& mesh = cv.mesh;
    const double* R = cv.rec_total.R.data();
    const int layers = std::min(cv.cp->number_of_layers, mesh.n_layers);
    const auto part = [&](int b, int o, double h) { return HalfBoxIntegral(h, R[b], R[o]) - 0.5 * h * R[b]; };
    double share = 0.0;
    for (int l = 0; l < layers; ++l) {
        const int first = mesh.first_point[l], last = mesh.last_point[l];
        if (first >= last) continue;
        if (l >= 1) share += F[l] * part(first, first + 1, mesh.h[first]);
        if (l + 1 < layers) share += F[l] * part(last, last - 1, mesh.h[last - 1]);
    }
    return share;
}

}  // namespace

RecombinationCurrents RecombinationCurrentsOf(const CalculationVariables& cv, const CurrentProfiles& profiles,
                                              const std::array<double, MAX_LAYERS>& F)
{
    RecombinationCurrents r;
    const Mesh& mesh = cv.mesh;
    const int N = mesh.n_points;
    const int layers = cv.cp != nullptr ? cv.cp->number_of_layers : mesh.n_layers;
    if (N < 2 || N > MAX_MESH_POINTS || layers < 1 || layers > MAX_LAYERS) return r;

    // Interfaces: net electron capture from both sides, each in its own layer's scale.
    for (int i = 0; i + 1 < layers; ++i) {
        r.interfaces += kElementaryCharge * cv.ifrec.Rn_left_tot[i] * cv.cp->scales.velocity * cv.cp->scales.density[i] +
                        kElementaryCharge * cv.ifrec.Rn_right_tot[i] * cv.cp->scales.velocity * cv.cp->scales.density[i + 1];
    }

    // Minority carriers at the contacts. The profiles count positive from left to right, so a flow
    // into the left contact is a negative hole current and a flow into the right contact a negative
    // electron current.
    const int left = cv.cp != nullptr ? cv.cp->conduction_type_left_contact : 0;
    const int right = cv.cp != nullptr ? cv.cp->conduction_type_right_contact : 0;
    // The generation each box takes, as the continuity rows take it.
    std::array<double, MAX_MESH_POINTS> boxes;
    const double* G = cv.gp != nullptr ? RowGeneration(cv, *cv.gp, boxes) : nullptr;
    double finest = -1.0;
    double& res = r.minorityResolution;
    r.leftMinority = left == -1 ? -ContactMinorityCurrent(cv, profiles, 0, false, G, finest, res)
                                : ContactMinorityCurrent(cv, profiles, 0, true, G, finest, res);
    r.rightMinority = right == 1 ? -ContactMinorityCurrent(cv, profiles, N - 1, true, G, finest, res)
                                 : ContactMinorityCurrent(cv, profiles, N - 1, false, G, finest, res);

    // Bulk by the box rule; each point of a double point takes half of its one real neighbouring
    // interval (the interval between the two is 0 wide).
    double all = 0.0, srh = 0.0, rad = 0.0, auger = 0.0, gen = 0.0;
    for (int l = 0; l < layers; ++l) {
        for (int j = mesh.first_point[l]; j <= mesh.last_point[l]; ++j) {
            double w = 0.0;
            if (j == 0) {
                w = 0.5 * mesh.h[0];
            } else if (j == N - 1) {
                w = 0.5 * mesh.h[N - 2];
            } else {
                w = 0.5 * (mesh.h[j] + mesh.h[j - 1]);
            }
            const double f = w * F[l];
            all += f * cv.rec_total.R[j];
            srh += f * cv.rec_srh.R[j];
            rad += f * cv.rec_rad.R[j];
            auger += f * cv.rec_auger.R[j];
            if (G) gen += f * G[j];
        }
    }
    r.bulk = all;
    r.bulkAsRows = all + InterfaceHalfBoxShare(cv, F);
    r.srh = srh;
    r.radiative = rad;
    r.auger = auger;
    r.generation = kAmperePerSquareMetreToMilliamperePerSquareCentimetre * gen;
    return r;
}

double TotalRecombination(double bulk, double interfaces, double leftMinority, double rightMinority)
{
    constexpr double to_mA = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    return to_mA * bulk + to_mA * interfaces + leftMinority + rightMinority;
}
