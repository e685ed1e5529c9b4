// VORNA - one-dimensional thin-film device simulator
#include "solver/psivar.h"

#include <cmath>

#include "model/samebits.h"
#include "solver/bernoulli.h"
#include "model/calcrecords.h"

namespace {


}  // namespace

void update_psivar(CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    if (n <= 0) return;
    const double* psi = cv.psi.data();
    const double* theta_n = cv.mat.theta_n_x.data();
    const double* theta_p = cv.mat.theta_p_x.data();

    cv.exp_psi[0] = std::exp(psi[0]);
    cv.exp_min_psi[0] = std::exp(-psi[0]);
    cv.Bn_plus[0] = cv.Bn_min[0] = cv.Bp_plus[0] = cv.Bp_min[0] = 0.0;
    cv.dBn_plus[0] = cv.dBn_min[0] = cv.dBp_plus[0] = cv.dBp_min[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        cv.exp_psi[i] = std::exp(psi[i]);
        cv.exp_min_psi[i] = std::exp(-psi[i]);
        // Each direction is formed afresh so that B(dn) and B(-dn) see the same rounding.
        const double dn = (psi[i] + theta_n[i]) - (psi[i - 1] + theta_n[i - 1]);
        const double mdn = (psi[i - 1] + theta_n[i - 1]) - psi[i] - theta_n[i];
        const double dp = (psi[i] + theta_p[i]) - (psi[i - 1] + theta_p[i - 1]);
        const double mdp = (psi[i - 1] + theta_p[i - 1]) - psi[i] - theta_p[i];
        Bern_and_deriv_both_ways(dn, mdn, cv.Bn_plus[i], cv.dBn_plus[i], cv.Bn_min[i], cv.dBn_min[i]);
        // Where both bands see the same steps (their offsets equal, as in most devices), the hole
        // functions are the electron ones: the same function of the very same bits.
        if (SameBits(dp, dn) && SameBits(mdp, mdn)) {
            cv.Bp_plus[i] = cv.Bn_plus[i];
            cv.dBp_plus[i] = cv.dBn_plus[i];
            cv.Bp_min[i] = cv.Bn_min[i];
            cv.dBp_min[i] = cv.dBn_min[i];
        } else {
            Bern_and_deriv_both_ways(dp, mdp, cv.Bp_plus[i], cv.dBp_plus[i], cv.Bp_min[i], cv.dBp_min[i]);
        }
    }
}
