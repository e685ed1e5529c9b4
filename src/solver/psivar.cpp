// VORNA - one-dimensional thin-film device simulator
#include "solver/psivar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/samebits.h"
#include "solver/bernoulli.h"
#include "model/calcrecords.h"

namespace {

// Points handled per block of interval steps (kept on the stack).
constexpr int kStepBlock = 128;

// The steps of psi + theta_n and psi + theta_p over the intervals ending at points
// first..first+count-1 (first >= 1), forward and backward; each direction is formed afresh so
// that B(d) and B(-d) see the same rounding. `own` is 0 where the hole steps are the electron
// steps to the bit (their offsets equal, as in most devices), 1 where the holes need their own
// functions.
struct IntervalSteps {
    std::array<double, kStepBlock> dn, mdn, dp, mdp, own;
};

__attribute__((target_clones("avx2", "default"))) void interval_steps(
    int first, int count, const double* __restrict psi, const double* __restrict theta_n,
    const double* __restrict theta_p, double* __restrict dn, double* __restrict mdn, double* __restrict dp,
    double* __restrict mdp, double* __restrict own)
{
    for (int q = 0; q < count; ++q) {
        const int i = first + q;
        const double up_n = (psi[i] + theta_n[i]) - (psi[i - 1] + theta_n[i - 1]);
        const double down_n = (psi[i - 1] + theta_n[i - 1]) - psi[i] - theta_n[i];
        const double up_p = (psi[i] + theta_p[i]) - (psi[i - 1] + theta_p[i - 1]);
        const double down_p = (psi[i - 1] + theta_p[i - 1]) - psi[i] - theta_p[i];
        dn[q] = up_n;
        mdn[q] = down_n;
        dp[q] = up_p;
        mdp[q] = down_p;
        const bool same = std::bit_cast<std::uint64_t>(up_p) == std::bit_cast<std::uint64_t>(up_n)
                       && std::bit_cast<std::uint64_t>(down_p) == std::bit_cast<std::uint64_t>(down_n);
        own[q] = same ? 0.0 : 1.0;
    }
}

// The hole functions taken over from the electron ones where the steps are the same.
__attribute__((target_clones("avx2", "default"))) void take_over(
    int count, const double* __restrict own, const double* __restrict b_plus, const double* __restrict db_plus,
    const double* __restrict b_min, const double* __restrict db_min, double* __restrict p_plus,
    double* __restrict dp_plus, double* __restrict p_min, double* __restrict dp_min)
{
    for (int q = 0; q < count; ++q) {
        const bool same = own[q] == 0.0;
        p_plus[q] = same ? b_plus[q] : p_plus[q];
        dp_plus[q] = same ? db_plus[q] : dp_plus[q];
        p_min[q] = same ? b_min[q] : p_min[q];
        dp_min[q] = same ? db_min[q] : dp_min[q];
    }
}

}  // namespace

void update_psivar(CalculationVariables& cv)
{
    update_exp_psi(cv);
    update_interval_weights(cv);
}

void update_exp_psi(CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    if (n <= 0) return;
    const double* psi = cv.psi.data();
    double* exp_psi = cv.exp_psi.data();
    double* exp_min_psi = cv.exp_min_psi.data();
    for (int i = 0; i < n; ++i) {
        exp_psi[i] = std::exp(psi[i]);
        exp_min_psi[i] = std::exp(-psi[i]);
    }
}

void update_interval_weights(CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    if (n <= 0) return;
    const double* psi = cv.psi.data();
    double *Bn_plus = cv.Bn_plus.data(), *dBn_plus = cv.dBn_plus.data();
    double *Bn_min = cv.Bn_min.data(), *dBn_min = cv.dBn_min.data();
    double *Bp_plus = cv.Bp_plus.data(), *dBp_plus = cv.dBp_plus.data();
    double *Bp_min = cv.Bp_min.data(), *dBp_min = cv.dBp_min.data();
    Bn_plus[0] = Bn_min[0] = Bp_plus[0] = Bp_min[0] = 0.0;
    dBn_plus[0] = dBn_min[0] = dBp_plus[0] = dBp_min[0] = 0.0;

    IntervalSteps s;
    for (int first = 1; first < n; first += kStepBlock) {
        const int count = std::min(kStepBlock, n - first);
        interval_steps(first, count, psi, cv.mat.theta_n_x.data(), cv.mat.theta_p_x.data(), s.dn.data(),
                       s.mdn.data(), s.dp.data(), s.mdp.data(), s.own.data());
        for (int q = 0; q < count; ++q) {
            const int i = first + q;
            Bern_and_deriv_both_ways(s.dn[q], s.mdn[q], Bn_plus[i], dBn_plus[i], Bn_min[i], dBn_min[i]);
        }
        take_over(count, s.own.data(), Bn_plus + first, dBn_plus + first, Bn_min + first, dBn_min + first,
                  Bp_plus + first, dBp_plus + first, Bp_min + first, dBp_min + first);
        for (int q = 0; q < count; ++q) {
            if (s.own[q] == 0.0) continue;
            const int i = first + q;
            Bern_and_deriv_both_ways(s.dp[q], s.mdp[q], Bp_plus[i], dBp_plus[i], Bp_min[i], dBp_min[i]);
        }
    }
}
