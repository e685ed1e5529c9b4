// VORNA - one-dimensional thin-film device simulator
#include "physics/smallsignal_terms.h"

#include <algorithm>
#include <cmath>

#include "model/defects.h"
#include "physics/energygrid.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_interface.h"
#include "physics/recombination_point.h"

// Works out how trapped charge and capture rates respond when trap occupations cannot keep pace
// with a small oscillation, as additions to a steady state that is already solved. For bulk
// defects, a walk over layers, defects, energy points and mesh points turns stored rates into
// either a closed formula for a single level or a small linear solve for a chain of charge states.
// Both add into the rows they are given, so the walk clears those rows first. Interface defects
// take a separate path that rebuilds each trap record, fills its tunnelling factors and then adds
// six-column rows for the two points of the interface.
void AddLevelDynamics(double Nt, double c_n, double c_p, double e_n, double e_p, double n, double p,
                      double dn_dU, double dp_dV, bool charged, double omega, double weight, RecACTerms::Row& dQ,
                      RecACTerms::Row& dRn, RecACTerms::Row& dRp)
{
    const double A = c_n * n + e_p;  // into the state with one electron more
    const double B = c_p * p + e_n;  // out of it
    const double D = A + B;
    // A neutral level follows the carriers at once (see the header): nothing to add.
    if (!charged || !(D > 0.0) || Nt == 0.0 || omega == 0.0) return;
    // D is above zero here, so the division is defined, and with non-negative rates f lies between
    // 0 and 1. For c_n = c_p = 1, no emission, n = 3 and p = 1, A = 3, D = 4 and f = 0.75.
    const double f = A / D;
    // df(0) per unit change of psi, U, V: (c_n (1 - f) dn - c_p f dp) / D.
    const double dn[3] = {n, dn_dU, 0.0};
    // p varies as e^-psi while n varies as e^psi, hence the minus sign in the psi column only.
    const double dp[3] = {-p, 0.0, dp_dV};
    const std::complex<double> jw(0.0, omega);
    // df(omega) - df(0) = -j omega df(0) / (D + j omega)
    const std::complex<double> lag = -jw / (D + jw);
    // Continuing n = 3, p = 1 from above, the psi column gives df0 = (0.25 * 3 + 0.75 * 1) / 4 =
    // 0.375. At omega = 4 the lag factor is -4j / (4 + 4j) = -0.5 - 0.5j, so half of the in-phase
    // response is lost and a part a quarter period behind appears.
    for (int k = 0; k < 3; ++k) {
        const double df0 = (c_n * (1.0 - f) * dn[k] - c_p * f * dp[k]) / D;
        const std::complex<double> ddf = weight * Nt * lag * df0;
        // A higher occupation leaves less room for electron capture and more electrons to emit, so
        // R_n falls, while R_p rises for the mirrored reason. The two factors add up to D, so dRn
        // - dRp changes by -D ddf, which is what keeps the charge balance at omega.
        dRn[k] += -(c_n * n + e_n) * ddf;
        dRp[k] += (c_p * p + e_p) * ddf;
        dQ[k] += -ddf;
    }
}

namespace {

// A chain of N levels has N + 1 charge states, so the matrices are sized for one more than the
// largest level count.
constexpr int kStates = MAX_DEFECT_LEVELS + 1;
using ChainMatrix = std::array<std::array<std::complex<double>, kStates>, kStates>;
using ChainColumns = std::array<std::array<std::complex<double>, 3>, kStates>;

// Solves the m x m system a x = b for three right-hand sides by Gaussian elimination with
// partial pivoting (a and b are overwritten); false when a pivot vanishes.
bool solve_small(int m, ChainMatrix& a, ChainColumns& b)
{
    for (int k = 0; k < m; ++k) {
        int pivot = k;
        for (int r = k + 1; r < m; ++r)
            if (std::abs(a[r][k]) > std::abs(a[pivot][k])) pivot = r;
        // Written as a negated comparison so that a NaN pivot is refused as well as a zero one.
        if (!(std::abs(a[pivot][k]) > 0.0)) return false;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (int r = k + 1; r < m; ++r) {
            const std::complex<double> factor = a[r][k] / a[k][k];
            if (factor == 0.0) continue;
            // Starting at column k is enough, because the columns to the left were already
            // eliminated in row r.
            for (int c = k; c < m; ++c) a[r][c] -= factor * a[k][c];
            for (int c = 0; c < 3; ++c) b[r][c] -= factor * b[k][c];
        }
    }
    // Back substitution runs upward from the last row: row k needs the solutions b[j] of the rows
    // below it, which by then have replaced their right-hand sides.
    for (int k = m - 1; k >= 0; --k)
        for (int c = 0; c < 3; ++c) {
            std::complex<double> x = b[k][c];
            for (int j = k + 1; j < m; ++j) x -= a[k][j] * b[j][c];
            b[k][c] = x / a[k][k];
        }
    return true;
}

}  // namespace

void AddChainDynamics(int levels, const ChainLevel* rates, double Nt, double n, double p, double dn_dU,
                      double dp_dV, bool charged, double omega, double weight, RecACTerms::Row& dQ,
                      RecACTerms::Row& dRn, RecACTerms::Row& dRp)
{
    if (!charged || Nt == 0.0 || omega == 0.0 || weight == 0.0) return;
    // The levels that take part, and the rates up and down across each.
    double U[MAX_DEFECT_LEVELS], D[MAX_DEFECT_LEVELS];
    int P = 0;
    // Only an unbroken run of levels from the bottom counts: the first one that fails a test ends
    // the chain, even if later ones would pass. D[k] must be above zero because its logarithm and
    // ratios are taken below, while U[k] may be zero.
    for (int k = 0; k < std::min(levels, MAX_DEFECT_LEVELS); ++k) {
        const ChainLevel& r = rates[k];
        if (r.c_n == 0.0 && r.c_p == 0.0) break;
        U[k] = r.c_n * n + r.e_p;
        D[k] = r.c_p * p + r.e_n;
        if (!(D[k] > 0.0) || !(U[k] >= 0.0)) break;
        ++P;
    }
    if (P == 0) return;
    // Steady occupations, from the ratios F_(m+1) / F_m = U_m / D_m taken in logarithms so that
    // states many decades apart keep their digits.
    double lf[kStates], F[kStates];
    lf[0] = 0.0;
    double top = 0.0;
    for (int k = 0; k < P; ++k) {
        // A zero upward rate makes the state above unreachable. Its logarithm is minus infinity,
        // which carries through to the states above it, and all of them get occupation zero from
        // the exponential.
        lf[k + 1] = U[k] > 0.0 ? lf[k] + std::log(U[k]) - std::log(D[k]) : -HUGE_VAL;
        top = std::max(top, lf[k + 1]);
    }
    double sum = 0.0;
    // Subtracting the largest logarithm makes the biggest term exactly 1, so nothing overflows.
    // With two ratios of 1e200 the logarithms are 0, 460.5 and 921; the direct product 1e400 would
    // not fit a double, but the scaled terms become 0, 1e-200 and 1.
    for (int k = 0; k <= P; ++k) sum += F[k] = std::exp(lf[k] - top);
    for (int k = 0; k <= P; ++k) F[k] /= sum;
    // The quasi-static changes dF(0) per unit change of psi, U and V.
    const double dn[3] = {n, dn_dU, 0.0};
    const double dp[3] = {-p, 0.0, dp_dV};
    const int M = P + 1;
    // Builds the matrix shared by both solves: P flow equations for P + 1 unknown occupations,
    // closed by the row of ones. For two levels at w = 0 the rows are (U0, -D0, 0) and (0, U1,
    // -D1), each times its s, then (1, 1, 1).
    auto system = [&](double w, ChainMatrix& a) {
        for (auto& row : a) row.fill(0.0);
        for (int m = 0; m < P; ++m) {
            // Each flow equation divided by the size of its rates.
            const double s = 1.0 / (U[m] + D[m] + w);
            // These entries are the j w S_m term, the summed change of states 0 to m. They are
            // assigned before the rates are added, since the other order would wipe out U[m].
            for (int k = 0; k <= m; ++k) a[m][k] = std::complex<double>(0.0, w * s);
            a[m][m] += U[m] * s;
            a[m][m + 1] -= D[m] * s;
        }
        for (int k = 0; k < M; ++k) a[P][k] = 1.0;
    };
    ChainMatrix a;
    ChainColumns quasi{}, lag{};
    system(0.0, a);
    for (int m = 0; m < P; ++m) {
        const double s = 1.0 / (U[m] + D[m]);
        // The right-hand side takes the same factor s as the matrix rows at w = 0. The last row
        // stays zero from the initialisation, so the changes add up to zero.
        for (int c = 0; c < 3; ++c) quasi[m][c] = -(rates[m].c_n * F[m] * dn[c] - rates[m].c_p * F[m + 1] * dp[c]) * s;
    }
    // Both solves come before the first addition to the rows, so a failed one leaves the caller's
    // totals untouched.
    if (!solve_small(M, a, quasi)) return;
    // dF(omega) - dF(0) solves the system at omega with -j omega S_m(dF(0)) on the right.
    system(omega, a);
    for (int c = 0; c < 3; ++c) {
        std::complex<double> S = 0.0;
        for (int m = 0; m < P; ++m) {
            // S grows with m, so at each level it holds the quasi-static change of all the states
            // below that level's upper one. The divisor repeats the row scaling that the matrix
            // has at omega.
            S += quasi[m][c];
            lag[m][c] = -std::complex<double>(0.0, omega) * S / (U[m] + D[m] + omega);
        }
        lag[P][c] = 0.0;
    }
    if (!solve_small(M, a, lag)) return;
    const double scale = weight * Nt;
    for (int c = 0; c < 3; ++c) {
        // For changes (-0.3, 0.1, 0.2) of three states, Q = -(1 * 0.1 + 2 * 0.2) = -0.5. With one
        // level, lag[0] = -lag[1] and the three sums reduce to the expressions in
        // AddLevelDynamics.
        std::complex<double> Rn = 0.0, Rp = 0.0, Q = 0.0;
        for (int m = 0; m < P; ++m) {
            const ChainLevel& r = rates[m];
            Rn += r.c_n * n * lag[m][c] - r.e_n * lag[m + 1][c];
            Rp += r.c_p * p * lag[m + 1][c] - r.e_p * lag[m][c];
        }
        // State m carries q0 - m charges and the changes add up to zero.
        for (int m = 1; m < M; ++m) Q -= static_cast<double>(m) * lag[m][c];
        dRn[c] += scale * Rn;
        dRp[c] += scale * Rp;
        dQ[c] += scale * Q;
    }
}

void totale_acr_bijdrage_multilevel(const CalculationVariables& cv, double omega, RecACTerms& terms)
{
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    // Clearing comes before the early return, so at omega = 0 or without parameters the caller
    // gets zeros rather than the values of an earlier frequency.
    for (int i = 0; i < N; ++i) terms.dQ[i] = terms.dRn[i] = terms.dRp[i] = RecACTerms::Row{};
    if (!cv.cp || omega == 0.0) return;
    const CalculationParameters& cp = *cv.cp;
    const int layers = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
    for (int l = 0; l < layers; ++l) {
        const int first = cv.mesh.first_point[l], last = std::min(cv.mesh.last_point[l], N - 1);
        const int defects = std::clamp(cp.srhteller[l], 0, MAX_BULK_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            const auto& levels = cv.rdata[l][d];
            if (levels[0].empty()) continue;
            // The level count, the charge type and, further down, the density Nt are taken from
            // the first level and hold for the whole chain.
            const int count = std::clamp(levels[0][0].n_levels, 1, MAX_DEFECT_LEVELS);
            bool charged = false;
            UpperChargeOfLevelType(levels[0][0].aard, charged);
            const bool distributed = cp.srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE;
            // Every level is read at the same energy point: only those that all levels have.
            int built = static_cast<int>(levels[0].size());
            // The loops below index every level with the same m, so the shortest list sets the
            // limit; one empty level leaves no energy points at all.
            for (int k = 1; k < count; ++k) built = std::min(built, static_cast<int>(levels[k].size()));
            const int energies = distributed ? std::clamp(std::min(cp.defectdiscretisations, built), 0,
                                                          MAX_ENERGY_POINTS)
                                             : std::min(built, 1);
            const EnergyGrid& grid = cp.srh_energy_axis[l][d][0];
            // For three points spaced 0.1 apart the weights are 0.05, 0.1 and 0.05. A distributed
            // defect with only one point has no interval, gets weight 0 and is skipped.
            for (int m = 0; m < energies; ++m) {
                // The trapezoidal weights of the steady-state totals.
                const double weight = !distributed ? 1.0
                                                   : (m > 0 ? grid.dE[m - 1] / 2.0 : 0.0) +
                                                         (m + 1 < energies ? grid.dE[m] / 2.0 : 0.0);
                if (weight == 0.0) continue;
                const RecData& r = levels[0][m];
                for (int i = first; i <= last; ++i) {
                    // The optical emission arrays count from the first point of the layer, whereas
                    // the thermal rates are indexed by mesh point.
                    const int j = i - first;
                    const double dn_dU = cv.mat.n_coef_x[i] * cv.exp_psi[i];
                    const double dp_dV = cv.mat.p_coef_x[i] * cv.exp_min_psi[i];
                    const double n = dn_dU * (cv.u0 + cv.u[i]);
                    const double p = dp_dV * (cv.v0 + cv.v[i]);
                    ChainLevel rates[MAX_DEFECT_LEVELS];
                    for (int k = 0; k < count; ++k) {
                        const RecData& q = levels[k][m];
                        // Beyond the stored length, or when the array is empty, the optical
                        // emission counts as zero.
                        const double gn = j < static_cast<int>(q.g_n_max.size()) ? q.g_n_max[j] : 0.0;
                        const double gp = j < static_cast<int>(q.g_p_max.size()) ? q.g_p_max[j] : 0.0;
                        rates[k] = ChainLevel{q.c_n[i], q.c_p[i], q.e_n[i] + gn, q.e_p[i] + gp};
                    }
                    if (count == 1)
                        AddLevelDynamics(r.Nt[i], rates[0].c_n, rates[0].c_p, rates[0].e_n, rates[0].e_p, n, p,
                                         dn_dU, dp_dV, charged, omega, weight, terms.dQ[i], terms.dRn[i],
                                         terms.dRp[i]);
                    else
                        AddChainDynamics(count, rates, r.Nt[i], n, p, dn_dU, dp_dV, charged, omega, weight,
                                         terms.dQ[i], terms.dRn[i], terms.dRp[i]);
                }
            }
        }
    }
}

namespace {

// One energy point of an interface defect, times weight, added to interface k of the terms.
void add_interface_level(CalculationVariables& cv, const IFRecData& trap, double omega, double weight,
                         InterfaceACTerms& t, int k)
{
    // The interface lies between the last point of layer k and the next mesh point, which belongs
    // to layer k + 1.
    const int L = cv.mesh.last_point[k], R = L + 1;
    const double dnL_du = cv.mat.n_coef_x[L] * cv.exp_psi[L], dnR_du = cv.mat.n_coef_x[R] * cv.exp_psi[R];
    const double dpL_dv = cv.mat.p_coef_x[L] * cv.exp_min_psi[L], dpR_dv = cv.mat.p_coef_x[R] * cv.exp_min_psi[R];
    const double nL = dnL_du * (cv.u0 + cv.u[L]), nR = dnR_du * (cv.u0 + cv.u[R]);
    const double pL = dpL_dv * (cv.v0 + cv.v[L]), pR = dpR_dv * (cv.v0 + cv.v[R]);
    // The tunnelling factors enlarge the capture coefficients, and since D multiplies these by n +
    // n1 or p + p1, emission grows by the same factor as capture.
    const double cnL = trap.c_n_left * (1.0 + trap.Gamma_n_left), cnR = trap.c_n_right * (1.0 + trap.Gamma_n_right);
    const double cpL = trap.c_p_left * (1.0 + trap.Gamma_p_left), cpR = trap.c_p_right * (1.0 + trap.Gamma_p_right);
    const double D = cnL * (nL + trap.n1_left) + cnR * (nR + trap.n1_right) + cpL * (pL + trap.p1_left) +
                     cpR * (pR + trap.p1_right);
    const bool charged = trap.defecttype == 1 || trap.defecttype == 2;
    if (!charged || !(D > 0.0) || trap.Nt == 0.0 || weight == 0.0) return;
    // The terms of D that fill the trap: electron capture and hole emission, from both sides.
    const double A = cnL * nL + cpL * trap.p1_left + cnR * nR + cpR * trap.p1_right;
    const double f = A / D;
    // Each side's rates are scaled with the factor of its own layer.
    const double SL = cv.cp->scales.inverse_density_length[k], SR = cv.cp->scales.inverse_density_length[k + 1];
    // Carrier changes per unit change of (psi, U, V) at L, then at R.
    const double dnL[6] = {nL, dnL_du, 0, 0, 0, 0}, dpL[6] = {-pL, 0, dpL_dv, 0, 0, 0};
    const double dnR[6] = {0, 0, 0, nR, dnR_du, 0}, dpR[6] = {0, 0, 0, -pR, 0, dpR_dv};
    const std::complex<double> jw(0.0, omega);
    const double Nt = weight * trap.Nt;
    for (int c = 0; c < 6; ++c) {
        const double num = cnL * (1.0 - f) * dnL[c] + cnR * (1.0 - f) * dnR[c] - cpL * f * dpL[c] - cpR * f * dpR[c];
        const std::complex<double> df = num / (D + jw);
        // Exactly zero at omega = 0, so the rates then gain nothing, while dQ still receives the
        // full static derivative through df.
        const std::complex<double> lag = df - num / D;
        t.dQ[k][c] += -kElementaryCharge * Nt * df;
        t.dRnL[k][c] += -SL * Nt * cnL * (nL + trap.n1_left) * lag;
        t.dRnR[k][c] += -SR * Nt * cnR * (nR + trap.n1_right) * lag;
        t.dRpL[k][c] += SL * Nt * cpL * (pL + trap.p1_left) * lag;
        t.dRpR[k][c] += SR * Nt * cpR * (pR + trap.p1_right) * lag;
    }
}

}  // namespace

// There is no early return at omega = 0, unlike for the bulk terms, because the charge rows are
// needed there too. The tunnelling factors have to be set between filling the trap record and
// adding its contribution.
void interface_ac_terms(CalculationVariables& cv, double omega, InterfaceACTerms& terms)
{
    terms.interfaces = 0;
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const int layers = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    terms.interfaces = std::max(0, layers - 1);
    std::array<double, MAX_MESH_POINTS> gamma{};   // tunnelling shares, not used here
    for (int k = 0; k < terms.interfaces; ++k) {
        terms.active[k] = 0;
        terms.dQ[k] = terms.dRnL[k] = terms.dRnR[k] = terms.dRpL[k] = terms.dRpR[k] = InterfaceACTerms::Row{};
        const int L = cv.mesh.last_point[k];
        // Needs a mesh point before L and one beyond R. With N = 100, L = 97 is the last accepted
        // value. An interface that fails this stays inactive with zero rows.
        if (L < 1 || L + 2 >= N) continue;
        const int defects = std::clamp(cp.number_of_ifr[k], 0, MAX_INTERFACE_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            // A copy, so that filling in the interface and defect numbers leaves the stored
            // parameters unchanged.
            InterfaceRecombinationParameters params = cp.ifr[k][d];
            params.interfacenumber = k;
            params.defectnumber = d;
            terms.active[k] = 1;
            const bool single = params.energy.distribution == ENERGYDISTR_SINGLE;
            const int points = single ? 1 : std::clamp(cp.defectdiscretisations, 1, MAX_ENERGY_POINTS);
            // For a single energy the grid stays empty and is not read: the energy comes from Et
            // and the weight is 1.
            const EnergyGrid grid = single ? EnergyGrid{}
                                           : bereken_energie_as(params.energy, points, cp.widthtail, cp.widthgauss);
            for (int e = 0; e < points; ++e) {
                IFRecData trap;
                ifr_input_energie(cv, single ? params.energy.Et : grid.E[e], params, trap);
                // The tunnelling enhancements as the steady state forms them.
                int far = 0;
                // The four calls share one buffer, so its first N - 1 entries are reset before
                // each one. The argument 1 goes with the electron factors and 0 with the hole
                // factors; +1 goes with the right side and -1 with the left.
                std::fill_n(gamma.begin(), std::max(N - 1, 0), 0.0);
                interfaceTrapTunneling(cv, trap, gamma.data(), 1, +1, trap.Gamma_n_right, far);
                std::fill_n(gamma.begin(), std::max(N - 1, 0), 0.0);
                interfaceTrapTunneling(cv, trap, gamma.data(), 0, +1, trap.Gamma_p_right, far);
                std::fill_n(gamma.begin(), std::max(N - 1, 0), 0.0);
                interfaceTrapTunneling(cv, trap, gamma.data(), 1, -1, trap.Gamma_n_left, far);
                std::fill_n(gamma.begin(), std::max(N - 1, 0), 0.0);
                interfaceTrapTunneling(cv, trap, gamma.data(), 0, -1, trap.Gamma_p_left, far);
                const double weight = single ? 1.0
                                             : (e > 0 ? grid.dE[e - 1] / 2.0 : 0.0) +
                                                   (e + 1 < points ? grid.dE[e] / 2.0 : 0.0);
                add_interface_level(cv, trap, omega, weight, terms, k);
            }
        }
    }
}
