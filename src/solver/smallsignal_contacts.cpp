// VORNA - one-dimensional thin-film device simulator
// Tunnelling to the contacts in the small-signal system: each path of a contact walk gives the
// derivatives of its share in the one walk that forms it (analytic, as the walk forms the share),
// and the share reaches the equations through the contact sum (the contact's row) and the
// currents of the intervals it crosses (the rows at both ends of each). Differencing the walks point
// by point instead cost two whole walks for every unknown of every point the paths touch. One
// derivative is not analytic: that of the rows' factors by their own point's potential
// (unit_result_rows), a central difference of step kShift, whose error falls as the step's square
// on factors as smooth as these exponentials. Held by tests/solver/test_tunnel.cpp
// (ContactTunnelling.PathDerivativesAreTheWalksDifferenceQuotients: the paths' derivatives) and
// tests/solver/smallsignal_test.cpp (TrapAssistedTunnelling.SmallSignalIsTheLinearisationOfTheDcState:
// the whole linearisation against the DC states).
#include "solver/smallsignal_contacts.h"

#include <algorithm>
#include <cmath>

#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/smallsignal_tunnel_record.h"
#include "solver/tunnel_common.h"
#include "solver/tunnelling.h"

namespace {

// Marks the points from the contact to the end of each path that carries anything (the walk goes
// on past the point where the barrier's transmission underflows).
class PathPoints final : public ContactTunnelVisitor {
public:
    PathPoints(std::array<int, MAX_MESH_POINTS>& marked, int n) : marked_(marked), n_(n) { wants_gradient = false; }
    void takePath(const ContactTunnelPath& path) override
    {
        if (path.conductance == 0.0) return;
        const int lo = std::max(std::min(path.contact, path.end), 0);
        const int hi = std::min(std::max(path.contact, path.end), n_ - 1);
        for (int i = lo; i <= hi; ++i) marked_[i] = 1;
    }

private:
    std::array<int, MAX_MESH_POINTS>& marked_;
    int n_;
};

// The patterns of Tunnelling::contact_row.
constexpr int kEvenIntervals = 0, kOddIntervals = 1, kContactSums = 2, kEnds = 3;

// Keeps a walk's paths; finish() adds them to the share. A path's share adds to the current of
// every interval from the contact to its end, so an interval's current holds the shares of every
// path that ends beyond it: summed from the far end towards the contact, each interval's
// derivative is one sum of gradients away from the next.
class ContactShare final : public ContactTunnelVisitor {
public:
    explicit ContactShare(Tunnelling& t) : t_(t) {}
    void takePath(const ContactTunnelPath& path) override
    {
        if (path.conductance == 0.0) return;   // nothing, and its points are not among the marked ones
        t_.contact_paths.push_back({path.end, path.share, path.share_by_voltage,
                                    static_cast<int>(t_.contact_entries.size()), path.end_weight});
        t_.contact_entries.insert(t_.contact_entries.end(), path.gradient->begin(), path.gradient->end());
        for (const auto& [m, weight] : *path.intervals) t_.interval_weight[m] = weight;
        contact_ = path.contact;
        direction_ = path.direction;
        electrons_ = path.electrons;
    }
    void finish();

private:
    // Adds the entries of path q to the running sums, and its share to its end's own term.
    void addShare(int q, double& share, double& by_voltage);
    // row -= coefficient times the running change, over the walk's columns.
    void subtract(int point, int r, double coefficient, const std::vector<double>& change);

    Tunnelling& t_;
    int contact_ = 0, direction_ = 1;
    bool electrons_ = true;
    int lo_ = 0, hi_ = 0;   // the columns the walk's gradients lie in
};

void ContactShare::addShare(int q, double& share, double& by_voltage)
{
    const std::vector<ContactPathRecord>& paths = t_.contact_paths;
    const int end = q + 1 < static_cast<int>(paths.size()) ? paths[q + 1].first_entry
                                                          : static_cast<int>(t_.contact_entries.size());
    for (int e = paths[q].first_entry; e < end; ++e) {
        const TunnelGradientEntry& g = t_.contact_entries[e];
        t_.contact_sum[3 * t_.place[g.point] + g.unknown] += g.value;
    }
    // A path ending on a contact or interface point: its share times its weight in that row.
    const ContactPathRecord& p = paths[q];
    const int carrier = electrons_ ? 0 : 1, r = electrons_ ? 1 : 2;
    const double coefficient = p.end_weight * t_.contact_row[kEnds][p.end][carrier];
    if (coefficient != 0.0) {
        double* row = t_.share.data() + static_cast<std::size_t>(3 * t_.place[p.end] + r) * t_.size;
        for (int e = p.first_entry; e < end; ++e) {
            const TunnelGradientEntry& g = t_.contact_entries[e];
            row[3 * t_.place[g.point] + g.unknown] -= coefficient * g.value;
        }
        // The weight goes with e^psi (electrons) or e^-psi (holes) of the contact point.
        row[3 * t_.place[contact_]] -= coefficient * (electrons_ ? 1.0 : -1.0) * p.share;
        t_.by_voltage[p.end][r] += coefficient * p.share_by_voltage;
    }
    share += paths[q].share;
    by_voltage += paths[q].share_by_voltage;
}

void ContactShare::subtract(int point, int r, double coefficient, const std::vector<double>& change)
{
    double* row = t_.share.data() + static_cast<std::size_t>(3 * t_.place[point] + r) * t_.size;
    for (int x = lo_; x < hi_; ++x) row[x] -= coefficient * change[x];
}

void ContactShare::finish()
{
    std::vector<ContactPathRecord>& paths = t_.contact_paths;
    if (paths.empty()) return;
    const int d = direction_, A = d == 1 ? 1 : 0, k0 = contact_;
    const int far = paths.back().end;
    const int carrier = electrons_ ? 0 : 1, r = electrons_ ? 1 : 2;
    // An interval's weight goes with e^psi (electrons) or e^-psi (holes) of the contact point.
    const double weight_slope = electrons_ ? 1.0 : -1.0;
    lo_ = 3 * t_.place[std::min(k0, far)];
    hi_ = 3 * t_.place[std::max(k0, far)] + 3;
    std::fill(t_.contact_sum.begin() + lo_, t_.contact_sum.begin() + hi_, 0.0);
    std::vector<double>& change = t_.contact_change;
    std::vector<double>& J = electrons_ ? t_.jn : t_.jp;
    IntervalArray& J_by_voltage = electrons_ ? t_.jn_by_voltage : t_.jp_by_voltage;
    double share = 0.0, by_voltage = 0.0;
    int q = static_cast<int>(paths.size()) - 1;
    for (int l = far;; l -= d) {
        for (; q >= 0 && paths[q].end == l; --q) addShare(q, share, by_voltage);
        const int m = l - A;
        const double w = t_.interval_weight[m];
        for (int x = lo_; x < hi_; ++x) change[x] = w * t_.contact_sum[x];
        change[3 * t_.place[k0]] += weight_slope * w * share;
        double* row = J.data() + static_cast<std::size_t>(t_.place[m]) * t_.size;
        for (int x = lo_; x < hi_; ++x) row[x] += change[x];
        J_by_voltage[m] += w * by_voltage;
        // The interval's current in the rows of both its ends.
        for (const int j : {m, m + 1}) {
            const double coefficient = t_.contact_row[m & 1][j][carrier];
            if (coefficient == 0.0) continue;
            subtract(j, r, coefficient, change);
            t_.by_voltage[j][r] += coefficient * w * by_voltage;
        }
        if (l == k0 + d) break;
    }
    // The contact sum, in the contact's row: every path's share.
    const double coefficient = t_.contact_row[kContactSums][k0][carrier];
    if (coefficient != 0.0) {
        subtract(k0, r, coefficient, t_.contact_sum);
        t_.by_voltage[k0][r] += coefficient * by_voltage;
    }
    paths.clear();
    t_.contact_entries.clear();
}

bool contact_tunnelling_on(const CalculationVariables& cv)
{
    return cv.cp->convergence.Tunnelcontact_allowed != 0 &&
           (tunnel::contact_switch(cv, 0) != 0 || tunnel::contact_switch(cv, 1) != 0);
}

}  // namespace

void unit_result_rows(CalculationVariables& cv, const Tunnelling& t, int patterns,
                      const std::function<void(int, bool)>& place, CarrierRows* value, CarrierRows* by_psi)
{
    const int N = cv.mesh.n_points;
    // Small beside the potential's own scale (1 kT) so that the difference's error (of order
    // kShift^2 of the factors) stays far below the solver's tolerances, large enough that the
    // rows' differences keep most of their digits.
    constexpr double kShift = 1e-4;
    std::array<double, MAX_MESH_POINTS> F1{}, F2{}, G1{}, G2{};
    InitialiseTunnelCurrent(cv, 0);
    cv.ifrec = IFRDCTerms{};
    for (int side : {0, 1, -1}) {
        for (int i = 0; i < N; ++i) {
            cv.psi[i] = t.psi[i] + side * kShift;
            cv.exp_psi[i] = std::exp(cv.psi[i]);
            cv.exp_min_psi[i] = std::exp(-cv.psi[i]);
        }
        bereken_stelsel_u_Gummel(cv, G1.data());
        bereken_stelsel_v_Gummel(cv, G2.data());
        for (int k = 0; k < patterns; ++k) {
            place(k, true);
            bereken_stelsel_u_Gummel(cv, F1.data());
            bereken_stelsel_v_Gummel(cv, F2.data());
            place(k, false);
            for (int i = 0; i < N; ++i) {
                const double row[2] = {F1[i] - G1[i], F2[i] - G2[i]};
                for (int r = 0; r < 2; ++r) {
                    if (side == 0) value[k][i][r] = row[r];
                    else if (side == 1) by_psi[k][i][r] = row[r] / (2.0 * kShift);
                    else by_psi[k][i][r] -= row[r] / (2.0 * kShift);
                }
            }
        }
    }
    for (int i = 0; i < N; ++i) {
        cv.psi[i] = t.psi[i];
        cv.exp_psi[i] = t.exp_psi[i];
        cv.exp_min_psi[i] = t.exp_min_psi[i];
    }
}

void mark_contact_paths(CalculationVariables& cv, std::array<int, MAX_MESH_POINTS>& marked)
{
    PathPoints points(marked, cv.mesh.n_points);
    ContactTunnelling(cv, &points);
}

void contact_tunnelling_columns(CalculationVariables& cv, Tunnelling& t)
{
    if (!contact_tunnelling_on(cv)) return;
    const int N = cv.mesh.n_points;
    set_state(cv, t);
    // Unit currents in every other interval, then unit contact sums, of both carriers at once (the
    // electrons' reach only the electron rows, the holes' the hole rows).
    unit_result_rows(
        cv, t, 4,
        [&](int k, bool on) {
            const double unit = on ? 1.0 : 0.0;
            if (k == kContactSums) {
                cv.Jn_tunnel_left = cv.Jn_tunnel_right = cv.Jp_tunnel_left = cv.Jp_tunnel_right = unit;
                return;
            }
            if (k == kEnds) {
                std::fill(cv.Jn_tunnel_end.begin(), cv.Jn_tunnel_end.begin() + N, unit);
                std::fill(cv.Jp_tunnel_end.begin(), cv.Jp_tunnel_end.begin() + N, unit);
                return;
            }
            for (int m = k; m + 1 < N; m += 2) cv.Jn_tunnel[m] = cv.Jp_tunnel[m] = unit;
        },
        t.contact_row.data(), t.contact_row_psi.data());
    InitialiseTunnelCurrent(cv, 0);
    t.contact_sum.assign(static_cast<std::size_t>(t.size), 0.0);
    t.contact_change.assign(static_cast<std::size_t>(t.size), 0.0);
    ContactShare share(t);
    for (const int carrier : {1, 0})
        for (const int side : {-1, 1}) {
            tunnelingToContacts(cv, side, carrier, nullptr, &share);
            share.finish();
        }
    // Each row's factor's derivative by its potential times the contacts' currents and sums.
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        for (int carrier = 0; carrier < 2; ++carrier) {
            const PointValues& J = carrier == 0 ? cv.Jn_tunnel : cv.Jp_tunnel;
            const double sum = i == 0       ? (carrier == 0 ? cv.Jn_tunnel_left : cv.Jp_tunnel_left)
                             : i == N - 1 ? (carrier == 0 ? cv.Jn_tunnel_right : cv.Jp_tunnel_right)
                                          : 0.0;
            const PointValues& ends = carrier == 0 ? cv.Jn_tunnel_end : cv.Jp_tunnel_end;
            double by_psi = t.contact_row_psi[kContactSums][i][carrier] * sum;
            by_psi += t.contact_row_psi[kEnds][i][carrier] * ends[i];
            if (i >= 1) by_psi += t.contact_row_psi[(i - 1) & 1][i][carrier] * J[i - 1];
            if (i + 1 < N) by_psi += t.contact_row_psi[i & 1][i][carrier] * J[i];
            t.share[static_cast<std::size_t>(3 * a + 1 + carrier) * t.size + 3 * a] -= by_psi;
        }
    }
}
