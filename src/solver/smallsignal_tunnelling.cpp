// VORNA - one-dimensional thin-film device simulator
#include "solver/smallsignal_tunnelling.h"

#include <algorithm>
#include <cmath>

#include "model/calcrecords.h"
#include "physics/recombination_interface.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/smallsignal_contacts.h"
#include "solver/solver_constants.h"
#include "solver/tunnelling.h"
#include "solver/unknowns.h"

namespace {

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 1, MAX_LAYERS);
}

bool any_nonzero(const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != 0.0) return true;
    return false;
}

// The unknowns of the state as they were before any difference was taken, with its terms.
void restore_state(CalculationVariables& cv, const Tunnelling& t)
{
    set_state(cv, t);
    refresh_tunnelling(cv);
    cv.ifrec = t.ifrec;
}

// What tunnelling but band to band and to the contacts, and the interface defects, add to the residuals (rows:
// Poisson, electrons, holes) at the state moved by e times t.dx (natural unknowns: psi, U, V),
// and the tunnel currents per interval: the continuity rows as the residuals with them less the residuals
// without them (every other term is formed alike in both and cancels exactly), and each
// interface's trapped charge in the Poisson row of its left point.
void tunnelling_share(CalculationVariables& cv, Tunnelling& t, double e, RealRows& D, IntervalArray& jn,
                      IntervalArray& jp)
{
    const int N = cv.mesh.n_points;
    for (int i = 0; i < N; ++i) {
        cv.psi[i] = t.psi[i] + e * t.dx[i][0];
        cv.exp_psi[i] = std::exp(cv.psi[i]);
        cv.exp_min_psi[i] = std::exp(-cv.psi[i]);
        cv.u[i] = t.u[i] + e * t.dx[i][1];
        cv.v[i] = t.v[i] + e * t.dx[i][2];
        cv.phi_n[i] = std::log(cv.u0 + cv.u[i]);
        cv.phi_p[i] = std::log(cv.v0 + cv.v[i]);
        D[i] = {0.0, 0.0, 0.0};
    }
    refresh_tunnelling(cv, false, false);
    for (int k = 0; k + 1 < N; ++k) {
        jn[k] = cv.Jn_tunnel[k] + cv.Jn_btb[k];
        jp[k] = cv.Jp_tunnel[k] + cv.Jp_btb[k];
    }
    const double* h = cv.mesh.h.data();
    const int layers = layers_of(cv);
    const double Qscale = cv.cp->scales.length / (kVacuumPermittivity * cv.cp->Vt);
    for (int k = 0; k + 1 < layers; ++k) {
        const int L = cv.mesh.last_point[k], R = L + 1;
        if (L < 1 || R + 1 >= N) continue;
        D[L][0] = Qscale * cv.ifrec.Q_if[k] * (h[L - 1] + h[R]) / (cv.mat.eps_x[L] + cv.mat.eps_x[R]);
    }
    bereken_stelsel_u_Gummel(cv, t.F1.data());
    bereken_stelsel_v_Gummel(cv, t.F2.data());
    InitialiseTunnelCurrent(cv, 0);
    cv.ifrec = IFRDCTerms{};
    bereken_stelsel_u_Gummel(cv, t.G1.data());
    bereken_stelsel_v_Gummel(cv, t.G2.data());
    for (int i = 0; i < N; ++i) {
        D[i][1] = t.F1[i] - t.G1[i];
        D[i][2] = t.F2[i] - t.G2[i];
    }
}

// Marks points lo .. hi (clamped to the mesh).
void mark(std::array<int, MAX_MESH_POINTS>& marked, int lo, int hi, int N)
{
    for (int i = std::max(lo, 0); i <= std::min(hi, N - 1); ++i) marked[i] = 1;
}

}  // namespace

// Whether tunnelling or an interface defect's tunnelling adds anything to the state's equations.
bool tunnelling_present(const CalculationVariables& cv)
{
    const int N = cv.mesh.n_points, m = layers_of(cv);
    if (any_nonzero(cv.Jn_tunnel.data(), N - 1) || any_nonzero(cv.Jp_tunnel.data(), N - 1) ||
        any_nonzero(cv.Jn_btb.data(), N - 1) || any_nonzero(cv.Jp_btb.data(), N - 1) ||
        any_nonzero(cv.Gbtb_n_from_n.data(), N) || any_nonzero(cv.Gbtb_n_from_p.data(), N) ||
        any_nonzero(cv.Gbtb_p_from_n.data(), N) || any_nonzero(cv.Gbtb_p_from_p.data(), N) ||
        any_nonzero(cv.Jn_tunnel_first.data(), m) || any_nonzero(cv.Jn_tunnel_last.data(), m) ||
        any_nonzero(cv.Jp_tunnel_first.data(), m) || any_nonzero(cv.Jp_tunnel_last.data(), m) ||
        cv.Jn_tunnel_left != 0.0 || cv.Jn_tunnel_right != 0.0 || cv.Jp_tunnel_left != 0.0 || cv.Jp_tunnel_right != 0.0)
        return true;
    // In thermal equilibrium every tunnel current is zero, but not its derivatives, which the
    // paths put into the Jacobian's sparse elements.
    if (!cv.sparse_n.empty() || !cv.sparse_p.empty()) return true;
    const IFRDCTerms& r = cv.ifrec;
    for (int k = 0; k + 1 < m; ++k)
        if (r.Rn_left_tot[k] != r.Rn_left[k] || r.Rn_right_tot[k] != r.Rn_right[k] ||
            r.Rp_left_tot[k] != r.Rp_left[k] || r.Rp_right_tot[k] != r.Rp_right[k])
            return true;
    return false;
}

// The state's own tunnelling and interface terms, formed again.
void refresh_tunnelling(CalculationVariables& cv, bool band_to_band, bool contacts)
{
    InitialiseTunnelCurrent(cv, 0);
    totale_ifrdcbijdrage(cv);
    CarrierLoopTunnelling(cv, -1, band_to_band, contacts);
}

namespace {

// Marks the points band-to-band pairs depend on: both ends, the path between them (whose
// intervals carry their currents) and a neighbour on either side.
class PairPoints final : public BandToBandVisitor {
public:
    PairPoints(std::array<int, MAX_MESH_POINTS>& marked, int n) : marked_(marked), n_(n) { wants_gradient = false; }
    // The gradient's points (the path from p to q, and p + d on it) and the path's intervals.
    void pair(const BandToBandPair& pair) override
    {
        mark(marked_, std::min(pair.p, pair.q) - 1, std::max(pair.p, pair.q) + 1, n_);
    }

private:
    std::array<int, MAX_MESH_POINTS>& marked_;
    int n_;
};

// The band-to-band results' indices in Tunnelling::btb_row.
constexpr int kNFromN = 0, kPFromN = 1, kNFromP = 2, kPFromP = 3;

// Adds each pair's derivatives to the share: the continuity rows of its two ends, through what a
// unit of their result adds to them, and the currents of the intervals of its path.
class PairShare final : public BandToBandVisitor {
public:
    explicit PairShare(Tunnelling& t) : t_(t) {}
    void pair(const BandToBandPair& pair) override
    {
        const std::vector<TunnelGradientEntry>& gradient = *pair.gradient;
        add_row(pair.electron_starts ? kNFromN : kPFromP, pair.p, pair.start_weight, gradient);
        add_row(pair.electron_starts ? kPFromN : kNFromP, pair.q, pair.partner_weight, gradient);
        std::vector<double>& J = pair.electron_starts ? t_.jn : t_.jp;
        for (const auto& [k, weight] : *pair.intervals) {
            double* row = J.data() + static_cast<std::size_t>(t_.place[k]) * t_.size;
            for (const TunnelGradientEntry& e : gradient) row[3 * t_.place[e.point] + e.unknown] += weight * e.value;
        }
    }

private:
    void add_row(int result, int j, double weight, const std::vector<TunnelGradientEntry>& gradient)
    {
        const int a = t_.place[j];
        for (int r = 1; r <= 2; ++r) {
            const double c = t_.btb_row[result][j][r - 1] * weight;
            if (c == 0.0) continue;
            double* row = t_.share.data() + static_cast<std::size_t>(3 * a + r) * t_.size;
            for (const TunnelGradientEntry& e : gradient) row[3 * t_.place[e.point] + e.unknown] -= c * e.value;
        }
    }
    Tunnelling& t_;
};

PointValues& band_to_band_result(CalculationVariables& cv, int k)
{
    switch (k) {
    case kNFromN: return cv.Gbtb_n_from_n;
    case kPFromN: return cv.Gbtb_p_from_n;
    case kNFromP: return cv.Gbtb_n_from_p;
    default: return cv.Gbtb_p_from_p;
    }
}

// What a unit of each band-to-band result adds to the continuity rows of its point, and its
// derivative by that point's potential (unit_result_rows; a row holds its own point's results
// alone).
void band_to_band_rows(CalculationVariables& cv, Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    unit_result_rows(
        cv, t, 4,
        [&](int k, bool on) { std::fill_n(band_to_band_result(cv, k).begin(), N, on ? 1.0 : 0.0); },
        t.btb_row.data(), t.btb_row_psi.data());
}

// The share's columns of the points in t.differenced, by central differences.
void difference_columns(CalculationVariables& cv, Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    const int size = t.size;
    for (int i = 0; i < N; ++i) t.dx[i] = {0.0, 0.0, 0.0};
    for (int b = 0; b < t.count; ++b) {
        const int j = t.points[b];
        if (!t.differenced[j]) continue;
        for (int c = 0; c < 3; ++c) {
            const double step = c == 0 ? 1e-7 : 1e-7 * std::fabs(c == 1 ? cv.u0 + t.u[j] : cv.v0 + t.v[j]);
            if (!(step > 0.0) || !std::isfinite(step)) continue;
            t.dx[j][c] = 1.0;
            tunnelling_share(cv, t, step, t.plus, t.jn_plus, t.jp_plus);
            tunnelling_share(cv, t, -step, t.minus, t.jn_minus, t.jp_minus);
            t.dx[j][c] = 0.0;
            const int q = 3 * b + c;
            for (int a = 0; a < t.count; ++a) {
                const int i = t.points[a];
                for (int r = 0; r < 3; ++r)
                    t.share[static_cast<std::size_t>(3 * a + r) * size + q] = -(t.plus[i][r] - t.minus[i][r]) / (2.0 * step);
                if (i + 1 < N) {
                    t.jn[static_cast<std::size_t>(a) * size + q] = (t.jn_plus[i] - t.jn_minus[i]) / (2.0 * step);
                    t.jp[static_cast<std::size_t>(a) * size + q] = (t.jp_plus[i] - t.jp_minus[i]) / (2.0 * step);
                }
            }
        }
    }
}

// The share's and the tunnel currents' derivatives by the applied voltage at fixed unknowns, by
// a central difference of 1e-7 kT/q (only tunnelling to the right contact depends on it).
void voltage_column(CalculationVariables& cv, Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    constexpr double kStep = 1e-7;
    const double V_norm = cv.V_norm, exp_V = cv.exp_V, V = cv.V;
    for (int i = 0; i < N; ++i) t.dx[i] = {0.0, 0.0, 0.0};
    for (const int side : {1, -1}) {
        cv.V_norm = V_norm + side * kStep;
        cv.exp_V = std::exp(cv.V_norm);
        cv.V = cv.V_norm * cv.cp->Vt;
        if (side > 0) tunnelling_share(cv, t, 0.0, t.plus, t.jn_plus, t.jp_plus);
        else tunnelling_share(cv, t, 0.0, t.minus, t.jn_minus, t.jp_minus);
    }
    cv.V_norm = V_norm;
    cv.exp_V = exp_V;
    cv.V = V;
    for (int i = 0; i < N; ++i)
        for (int r = 0; r < 3; ++r) t.by_voltage[i][r] = (t.plus[i][r] - t.minus[i][r]) / (2.0 * kStep);
    for (int k = 0; k + 1 < N; ++k) {
        t.jn_by_voltage[k] = (t.jn_plus[k] - t.jn_minus[k]) / (2.0 * kStep);
        t.jp_by_voltage[k] = (t.jp_plus[k] - t.jp_minus[k]) / (2.0 * kStep);
    }
}

// Band to band's share, exact: every pair's derivatives (PairShare), and each row's factor's
// derivative by its potential times the state's result.
void band_to_band_columns(CalculationVariables& cv, Tunnelling& t)
{
    band_to_band_rows(cv, t);
    InitialiseTunnelCurrent(cv, 0);
    PairShare share(t);
    BandToBandTunneling(cv, &share);
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        for (int r = 1; r <= 2; ++r) {
            double by_psi = 0.0;
            for (int k = 0; k < 4; ++k) by_psi += t.btb_row_psi[k][i][r - 1] * band_to_band_result(cv, k)[i];
            t.share[static_cast<std::size_t>(3 * a + r) * t.size + 3 * a] -= by_psi;
        }
    }
}

}  // namespace

// The linearisation of tunnelling's share at the state (see Tunnelling), formed again only
// when the state changed. Band-to-band pairs and contact paths give their derivatives themselves,
// exactly, in one walk (BandToBandTunneling, tunnelingToContacts with a visitor); every other kind
// of tunnelling and the interface defects are differenced over the points they depend on: both points of every interface with
// defects, both ends of every interval that carries a tunnel current, every point a far Jacobian
// element of the steady state names, and their neighbours. Central differences with a step of
// 1e-7 kT/q in psi and 1e-7 of U or V: the tunnel exponents change fast with the band (a larger
// step loses the derivative to the curvature, and to a walk's discrete choices that it may
// cross), while the differences keep about nine digits.
void assemble_tunnelling(CalculationVariables& cv, Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    const int layers = layers_of(cv);
    refresh_tunnelling(cv, false, false);
    std::array<int, MAX_MESH_POINTS>& marked = t.place;
    std::fill_n(marked.begin(), N, 0);
    for (int k = 0; k + 1 < layers; ++k) {
        const int L = cv.mesh.last_point[k];
        if (cv.cp->number_of_ifr[k] > 0 || cv.Jn_tunnel_first[k + 1] != 0.0 || cv.Jn_tunnel_last[k] != 0.0 ||
            cv.Jp_tunnel_first[k + 1] != 0.0 || cv.Jp_tunnel_last[k] != 0.0)
            mark(marked, L - 1, L + 2, N);
    }
    for (int k = 0; k + 1 < N; ++k)
        if (cv.Jn_tunnel[k] != 0.0 || cv.Jp_tunnel[k] != 0.0) mark(marked, k - 1, k + 2, N);
    for (const SparseList* list : {&cv.sparse_n, &cv.sparse_p})
        for (const SparseElement& el : *list) {
            mark(marked, el.row - 1, el.row + 1, N);
            mark(marked, el.column - 1, el.column + 1, N);
        }
    for (int i = 0; i < N; ++i) t.differenced[i] = marked[i] ? 1 : 0;
    // The contact paths' and the band-to-band pairs' points; the walks leave the state's whole
    // tunnelling in cv, in the order of the carrier loops.
    mark_contact_paths(cv, marked);
    PairPoints pairs(marked, N);
    BandToBandTunneling(cv, &pairs);
    int count = 0;
    for (int i = 0; i < N; ++i) {
        if (marked[i]) t.points[count++] = i;
        t.place[i] = marked[i] ? count - 1 : -1;
    }
    const int size = 3 * count;
    bool same = t.mesh_points == N && t.count == count && t.size == size && t.key_V == cv.V;
    for (int i = 0; same && i < N; ++i)
        same = t.key_psi[i] == cv.psi[i] && t.key_u[i] == cv.u[i] && t.key_v[i] == cv.v[i];
    t.count = count;
    t.size = size;
    t.mesh_points = N;
    t.key_V = cv.V;
    for (int i = 0; i < N; ++i) {
        t.psi[i] = t.key_psi[i] = cv.psi[i];
        t.exp_psi[i] = cv.exp_psi[i];
        t.exp_min_psi[i] = cv.exp_min_psi[i];
        t.u[i] = t.key_u[i] = cv.u[i];
        t.v[i] = t.key_v[i] = cv.v[i];
        t.phi_n[i] = cv.phi_n[i];
        t.phi_p[i] = cv.phi_p[i];
    }
    t.ifrec = cv.ifrec;
    if (same) return;
    t.share.assign(static_cast<std::size_t>(size) * size, 0.0);
    t.jn.assign(static_cast<std::size_t>(count) * size, 0.0);
    t.jp.assign(static_cast<std::size_t>(count) * size, 0.0);
    difference_columns(cv, t);
    voltage_column(cv, t);
    band_to_band_columns(cv, t);
    contact_tunnelling_columns(cv, t);
    restore_state(cv, t);
}

// Adds the entries of the share that lie in the blocks of s (natural unknowns, rows not scaled;
// the carrier cross entries times their column's scale) and keeps the others, row by row, in
// t.far_start, t.far_column and t.far (only those that are not zero: a pair's row holds its
// path's columns, not the whole device's).
void add_tunnelling(Tunnelling& t, const RealRows& column_scale, SmallSignalSystem& s)
{
    const int size = t.size;
    t.far.clear();
    t.far_column.clear();
    t.far_start.assign(static_cast<std::size_t>(size) + 1, 0);
    for (int a = 0; a < t.count; ++a)
        for (int r = 0; r < 3; ++r) {
            const double* row = t.share.data() + static_cast<std::size_t>(3 * a + r) * size;
            for (int b = 0; b < t.count; ++b) {
                ComplexMatrix3* B = block(s, t.points[a], t.points[b]);
                for (int c = 0; c < 3; ++c) {
                    const double e = row[3 * b + c];
                    if (e == 0.0) continue;
                    if (B) {
                        (*B)[r][c] += CarrierCrossEntry(r, c) ? e * column_scale[t.points[b]][c] : e;
                    } else {
                        t.far.push_back(e);
                        t.far_column.push_back(3 * b + c);
                    }
                }
            }
            t.far_start[3 * a + r + 1] = static_cast<int>(t.far.size());
        }
}

void add_voltage_dependence(const Tunnelling& t, double A, SmallSignalSystem& s)
{
    for (int i = 0; i < s.n; ++i)
        for (int r = 0; r < 3; ++r) s.R[i][r] += A * t.by_voltage[i][r];
}

// out += the far entries applied to y, both in the solved (scaled) unknowns and rows.
void add_far(const Tunnelling& t, const RealRows& column_scale, const RealRows& row_scale, const ComplexVector3* y,
             ComplexVector3* out)
{
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        for (int r = 0; r < 3; ++r) {
            Complex sum = 0.0;
            for (int k = t.far_start[3 * a + r]; k < t.far_start[3 * a + r + 1]; ++k) {
                const int b = t.far_column[k] / 3, c = t.far_column[k] % 3;
                const int j = t.points[b];
                sum += t.far[k] * column_scale[j][c] * y[j][c];
            }
            out[i][r] += row_scale[i][r] * sum;
        }
    }
}

// The far entries' share of R - (S + far) s for the rigid shift s from split on. A row is
// unchanged by a shift of all its unknowns, so a row whose block entries all lie beyond the split
// changes by minus its far entries before the split, which keeps the digits that the product of
// its large block entries with the shift would lose; a row whose block entries all lie before
// the split changes by its far entries beyond it; a row whose block entries straddle the split
// (shift_right_hand_side took their product) adds the far entries beyond it.
void shift_far_right_hand_side(const Tunnelling& t, const RealRows& column_scale, const RealRows& row_scale,
                               SmallSignalSystem& s, int split, double A)
{
    const int N = s.n;
    const double r[3] = {-A, A, A};
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        int first = i > 0 ? i - 1 : i, last = i < N - 1 ? i + 1 : i;
        for (int l = 0; l + 1 < s.layers; ++l)
            if (s.last_point[l] == i && i + 2 < N) last = i + 2;
        for (int q = 0; q < 3; ++q) {
            Complex before = 0.0, beyond = 0.0;
            for (int k = t.far_start[3 * a + q]; k < t.far_start[3 * a + q + 1]; ++k) {
                const int b = t.far_column[k] / 3, c = t.far_column[k] % 3;
                const int j = t.points[b];
                (j < split ? before : beyond) += t.far[k] * column_scale[j][c] * r[c];
            }
            const bool straddles = (first < split && last >= split) || i == N - 1;
            const Complex change = straddles || last < split ? -beyond : before;
            s.R[i][q] += row_scale[i][q] * change;
        }
    }
}

// The change of the tunnel currents (normalised, per interval) for the solution y in the solved
// unknowns, less the rigid shift from split on. The currents are unchanged by a shift of all the
// points they depend on, so the shift adds minus their derivatives before the split times it
// (nothing when the split lies before them). Taken so, and not as the derivatives times the shift
// itself: where a band is flat, a walk's choice of the levels that carry a share makes the
// derivative against one point's potential differ from the side it is taken on, while a shift of
// the whole band changes nothing.
void tunnel_current_changes(Tunnelling& t, const RealRows& column_scale, const ComplexVector3* y, int split, double A)
{
    const int size = t.size;
    const double r[3] = {-A, A, A};
    for (auto& d : t.dJn) d = 0.0;
    for (auto& d : t.dJp) d = 0.0;
    const bool partial = t.count > 0 && split <= t.points[t.count - 1];
    for (int a = 0; a < t.count; ++a) {
        Complex n = 0.0, p = 0.0;
        for (int b = 0; b < t.count; ++b) {
            const int j = t.points[b];
            for (int c = 0; c < 3; ++c) {
                const std::size_t q = static_cast<std::size_t>(a) * size + 3 * b + c;
                Complex x = column_scale[j][c] * y[j][c];
                if (partial && j < split) x -= column_scale[j][c] * r[c];
                n += t.jn[q] * x;
                p += t.jp[q] * x;
            }
        }
        t.dJn[t.points[a]] = n;
        t.dJp[t.points[a]] = p;
    }
    // The applied voltage's own share. Where the tunnelling points follow the right contact
    // rigidly (partial), it is in the sum already: a rigid shift of the points together with the
    // contact moves no tunnel current, so the currents' change with the shift taken out of the
    // points is that with the voltage.
    if (!partial)
        for (int k = 0; k + 1 < t.mesh_points; ++k) {
            t.dJn[k] += A * t.jn_by_voltage[k];
            t.dJp[k] += A * t.jp_by_voltage[k];
        }
}

// Solves (S + far) x = s.R by restarted GMRES, right-preconditioned with the block
// elimination of S. Returns the residual reached relative to the right-hand side, or -1 when a
// block of the elimination was singular (its point in singular).
double solve_with_tunnelling(Tunnelling& t, SmallSignalSystem& s, SmallSignalWork& work, const RealRows& column_scale,
                             const RealRows& row_scale, ComplexVector3* x, int* singular)
{
    const int N = s.n;
    constexpr int m = Tunnelling::kKrylov;
    auto dot = [N](const ComplexVector3* a, const ComplexVector3* b) {
        Complex sum = 0.0;
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < 3; ++c) sum += std::conj(a[i][c]) * b[i][c];
        return sum;
    };
    auto norm = [&](const ComplexVector3* a) { return std::sqrt(std::max(dot(a, a).real(), 0.0)); };
    auto precondition = [&](const ComplexVector3* in, ComplexVector3* result) {
        for (int i = 0; i < N; ++i) s.R[i] = in[i];
        return los_stelsel_op(s, work, result, singular) == 0;
    };
    auto apply = [&](const ComplexVector3* x, ComplexVector3* result) {
        multiply(s, x, result);
        add_far(t, column_scale, row_scale, x, result);
    };
    for (int i = 0; i < N; ++i) t.b[i] = s.R[i];
    const double bnorm = norm(t.b.data());
    double relative = 0.0, before = HUGE_VAL;
    bool ok = precondition(t.b.data(), x);
    for (int restart = 0; ok && restart < 6; ++restart) {
        apply(x, t.w.data());
        for (int i = 0; i < N; ++i) t.V[0][i] = cmin3x1(t.b[i], t.w[i]);
        const double beta = norm(t.V[0].data());
        relative = bnorm > 0.0 ? beta / bnorm : 0.0;
        if (!(relative > 1e-15) || !(relative < 0.5 * before)) break;
        before = relative;
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < 3; ++c) t.V[0][i][c] /= beta;
        t.g.fill(0.0);
        t.g[0] = beta;
        int k = 0;
        while (k < m) {
            if (!(ok = precondition(t.V[k].data(), t.z.data()))) break;
            apply(t.z.data(), t.w.data());
            for (int j = 0; j <= k; ++j) {
                t.H[j][k] = dot(t.V[j].data(), t.w.data());
                for (int i = 0; i < N; ++i)
                    for (int c = 0; c < 3; ++c) t.w[i][c] -= t.H[j][k] * t.V[j][i][c];
            }
            const double h = norm(t.w.data());
            t.H[k + 1][k] = h;
            if (h > 0.0)
                for (int i = 0; i < N; ++i)
                    for (int c = 0; c < 3; ++c) t.V[k + 1][i][c] = t.w[i][c] / h;
            for (int j = 0; j < k; ++j) {
                const Complex a = t.H[j][k], b = t.H[j + 1][k];
                t.H[j][k] = t.cs[j] * a + t.sn[j] * b;
                t.H[j + 1][k] = -std::conj(t.sn[j]) * a + t.cs[j] * b;
            }
            const Complex a = t.H[k][k], b = t.H[k + 1][k];
            const double r = std::hypot(std::abs(a), std::abs(b));
            if (r == 0.0) {
                t.cs[k] = 1.0;
                t.sn[k] = 0.0;
            } else if (std::abs(a) == 0.0) {
                t.cs[k] = 0.0;
                t.sn[k] = std::conj(b) / std::abs(b);
            } else {
                t.cs[k] = std::abs(a) / r;
                t.sn[k] = (a / std::abs(a)) * std::conj(b) / r;
            }
            t.H[k][k] = t.cs[k] * a + t.sn[k] * b;
            t.H[k + 1][k] = 0.0;
            t.g[k + 1] = -std::conj(t.sn[k]) * t.g[k];
            t.g[k] = t.cs[k] * t.g[k];
            ++k;
            if (!(std::abs(t.g[k]) > 1e-15 * bnorm) || h == 0.0) break;
        }
        if (!ok) break;
        // y from the triangle, then x += P (V y).
        std::array<Complex, m> yk{};
        for (int j = k - 1; j >= 0; --j) {
            Complex sum = t.g[j];
            for (int q = j + 1; q < k; ++q) sum -= t.H[j][q] * yk[q];
            yk[j] = t.H[j][j] != 0.0 ? sum / t.H[j][j] : 0.0;
        }
        for (int i = 0; i < N; ++i) t.w[i] = ComplexVector3{};
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < N; ++i)
                for (int c = 0; c < 3; ++c) t.w[i][c] += yk[j] * t.V[j][i][c];
        if (!(ok = precondition(t.w.data(), t.z.data()))) break;
        for (int i = 0; i < N; ++i) x[i] = cplus3x1(x[i], t.z[i]);
    }
    for (int i = 0; i < N; ++i) s.R[i] = t.b[i];
    if (!ok) return -1.0;
    apply(x, t.w.data());
    for (int i = 0; i < N; ++i) t.w[i] = cmin3x1(t.b[i], t.w[i]);
    return bnorm > 0.0 ? norm(t.w.data()) / bnorm : 0.0;
}
