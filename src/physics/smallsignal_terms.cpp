// VORNA - one-dimensional thin-film device simulator
#include "physics/smallsignal_terms.h"

#include <algorithm>

#include "model/defects.h"
#include "physics/recombination_bulk.h"

void AddLevelDynamics(double Nt, double c_n, double c_p, double e_n, double e_p, double n, double p,
                      double dn_dU, double dp_dV, bool charged, double omega, double weight, RecACTerms::Row& dQ,
                      RecACTerms::Row& dRn, RecACTerms::Row& dRp)
{
    const double A = c_n * n + e_p;  // into the state with one electron more
    const double B = c_p * p + e_n;  // out of it
    const double D = A + B;
    if (!(D > 0.0) || Nt == 0.0 || omega == 0.0) return;
    const double f = A / D;
    // df(0) per unit change of psi, U, V: (c_n (1 - f) dn - c_p f dp) / D.
    const double dn[3] = {n, dn_dU, 0.0};
    const double dp[3] = {-p, 0.0, dp_dV};
    const std::complex<double> jw(0.0, omega);
    // df(omega) - df(0) = -j omega df(0) / (D + j omega)
    const std::complex<double> lag = -jw / (D + jw);
    for (int k = 0; k < 3; ++k) {
        const double df0 = (c_n * (1.0 - f) * dn[k] - c_p * f * dp[k]) / D;
        const std::complex<double> ddf = weight * Nt * lag * df0;
        dRn[k] += -(c_n * n + e_n) * ddf;
        dRp[k] += (c_p * p + e_p) * ddf;
        if (charged) dQ[k] += -ddf;
    }
}

void totale_acr_bijdrage_multilevel(const CalculationVariables& cv, double omega, RecACTerms& terms)
{
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    for (int i = 0; i < N; ++i) terms.dQ[i] = terms.dRn[i] = terms.dRp[i] = RecACTerms::Row{};
    terms.quasiStaticDefects = 0;
    if (!cv.cp || omega == 0.0) return;
    const CalculationParameters& cp = *cv.cp;
    const int layers = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
    for (int l = 0; l < layers; ++l) {
        const int first = cv.mesh.first_point[l], last = std::min(cv.mesh.last_point[l], N - 1);
        const int defects = std::clamp(cp.srhteller[l], 0, MAX_BULK_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            const auto& levels = cv.rdata[l][d];
            if (levels[0].empty()) continue;
            if (levels[0][0].n_levels > 1) {
                ++terms.quasiStaticDefects;
                continue;
            }
            bool charged = false;
            UpperChargeOfLevelType(levels[0][0].aard, charged);
            const bool distributed = cp.srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE;
            const int built = static_cast<int>(levels[0].size());
            const int energies = distributed ? std::clamp(std::min(cp.defectdiscretisations, built), 0,
                                                          MAX_ENERGY_POINTS)
                                             : 1;
            const EnergyGrid& grid = cp.srh_energy_axis[l][d][0];
            for (int m = 0; m < energies; ++m) {
                // The trapezoidal weights of the steady-state totals.
                const double weight = !distributed ? 1.0
                                                   : (m > 0 ? grid.dE[m - 1] / 2.0 : 0.0) +
                                                         (m + 1 < energies ? grid.dE[m] / 2.0 : 0.0);
                if (weight == 0.0) continue;
                const RecData& r = levels[0][m];
                for (int i = first; i <= last; ++i) {
                    const int j = i - first;
                    const double gn = j < static_cast<int>(r.g_n_max.size()) ? r.g_n_max[j] : 0.0;
                    const double gp = j < static_cast<int>(r.g_p_max.size()) ? r.g_p_max[j] : 0.0;
                    const double dn_dU = cv.mat.n_coef_x[i] * cv.exp_psi[i];
                    const double dp_dV = cv.mat.p_coef_x[i] * cv.exp_min_psi[i];
                    const double n = dn_dU * (cv.u0 + cv.u[i]);
                    const double p = dp_dV * (cv.v0 + cv.v[i]);
                    AddLevelDynamics(r.Nt[i], r.c_n[i], r.c_p[i], r.e_n[i] + gn, r.e_p[i] + gp, n, p, dn_dU, dp_dV,
                                     charged, omega, weight, terms.dQ[i], terms.dRn[i], terms.dRp[i]);
                }
            }
        }
    }
}
