// The interval loop passes AVX vectors only between functions inlined into the AVX2 loop, so the
// warning that their calling convention would differ without AVX concerns no call in this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "physics/recombination_interface.h"

#include <algorithm>
#include <memory>

#include "model/defects.h"
#include "model/parameters.h"
#include "physics/energygrid.h"
#include "physics/recombination_loops.h"
#include "physics/recombination_point.h"
#include "physics/recombination_tunnel.h"
#include "physics/tunnelmass.h"

namespace {

int layerCount(const CalculationVariables& cv) {
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

int pointCount(const CalculationVariables& cv) { return std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS); }

using IntervalShares = std::array<double, MAX_MESH_INTERVALS>;


// Tunnel currents of the intervals on the right side of interface i: interval k carries the
// capture of every band point beyond it, converted to the normalisation of its own layer.
void addCurrentsRight(const CalculationVariables& cv, int i, const IntervalShares& gamma, int jFar,
                      double rate, IntervalArray& j) {
    const int R = cv.mesh.last_point[i] + 1;
    const int layers = layerCount(cv);
    double remaining = 0.0;
    for (int m = R; m < jFar; ++m) remaining += gamma[m];
    int layer = i + 1;
    double ratio = 1.0;
    for (int k = R; k < jFar; ++k) {
        if (layer + 1 < layers && k == cv.mesh.first_point[layer + 1]) {
            ++layer;
            ratio = cv.cp->scales.density[i + 1] / cv.cp->scales.density[layer];
        }
        j[k] -= remaining * rate * ratio;
        remaining -= gamma[k];
    }
}

void addCurrentsLeft(const CalculationVariables& cv, int i, const IntervalShares& gamma, int jFar,
                     double rate, IntervalArray& j) {
    const int L = cv.mesh.last_point[i];
    double remaining = 0.0;
    for (int m = std::max(jFar, 0); m <= L - 1; ++m) remaining += gamma[m];
    int layer = i;
    double ratio = 1.0;
    for (int k = L - 1; k >= jFar && k >= 0; --k) {
        if (layer - 1 >= 0 && k == cv.mesh.last_point[layer - 1]) {
            --layer;
            ratio = cv.cp->scales.density[i] / cv.cp->scales.density[layer];
        }
        j[k] += remaining * rate * ratio;
        remaining -= gamma[k];
    }
}

}  // namespace

void interfaceTrapTunneling(CalculationVariables& cv, const IFRecData& trap, double* gamma,
                            int carrier, int direction, double& Gamma, int& j_far) {
    if (!cv.cp || cv.cp->convergence.Tunneliface_allowed == 0 || trap.tunnel_to_trap == 0) return;
    const int iface = trap.interface;
    if (iface < 0 || iface >= layerCount(cv) - 1) return;
    cv.tunnelling = 1;
    const CalculationParameters& cp = *cv.cp;
    const bool electrons = carrier == 1;
    const int N = pointCount(cv);
    const int L = cv.mesh.last_point[iface];
    if (L < 0 || L + 1 >= N) return;

    // Band edge of the tunnelling carrier in kT, its energy counted upward, from L onward.
    // The walk reads the points of the mesh alone.
    std::array<double, MAX_MESH_POINTS> Ecv;
    std::fill_n(Ecv.data(), N, 0.0);
    const double kT = cp.kT;
    for (int k = L; k >= 0 && k < N; k += direction) {
        const double Ec = (cp.Fi_m_left - cv.mat.chi_x[k]) / kT - cv.psi[k];
        Ecv[k] = electrons ? Ec : -(Ec - cv.mat.Eg_x[k] / kT);
    }
    // The trap lies Et above the valence-band edge of L on either scale.
    const double Etrap = electrons ? Ecv[L] - (cv.mat.Eg_x[L] - trap.Et) / kT : Ecv[L] - trap.Et / kT;

    TrapTunnelBand band;
    band.n_points = N;
    band.Ecv = Ecv.data();
    band.h = cv.mesh.h.data();
    band.mass = electrons ? cv.mat.m_e_x.data() : cv.mat.m_h_x.data();
    band.var = electrons ? cv.u.data() : cv.v.data();
    band.var0 = electrons ? cv.u0 : cv.v0;
    band.first_point = cv.mesh.first_point.data();
    band.last_point = cv.mesh.last_point.data();
    band.n_layers = layerCount(cv);
    band.kT = kT;
    band.L0 = cv.cp->scales.length;
    const TrapTunnelResult r =
        TrapTunnelWalk(band, iface, direction, Etrap, electrons ? trap.m_e_tunnel : trap.m_h_tunnel,
                       cv.cp->convergence.TunnelMassChoice, ChooseTunnelMass, gamma);
    Gamma = r.Gamma;
    j_far = r.j_far;
}

void ifrdcbijdrage_een_niveau_tunnel(CalculationVariables& cv, IFRecData& trap, IFRDCTerms& terms,
                                     int defect, int energyIndex) {
    const int i = trap.interface;
    const int N = pointCount(cv);
    if (!cv.cp || i < 0 || i >= layerCount(cv) - 1) return;
    const int L = cv.mesh.last_point[i], R = L + 1;
    if (L < 0 || R >= N) return;

    // Enhancements: electrons and holes into the right layer, then into the left layer.
    // The tunnelling shares of every interval, per carrier and side.
    // The walks add their shares to the intervals of the mesh alone, and the currents read only
    // those: the intervals beyond it are neither cleared nor read.
    std::array<IntervalShares, 4> gamma;
    for (IntervalShares& g : gamma) std::fill_n(g.data(), std::max(N - 1, 0), 0.0);
    trap.Gamma_n_right = trap.Gamma_p_right = trap.Gamma_n_left = trap.Gamma_p_left = 0.0;
    int farNR = R, farPR = R, farNL = L, farPL = L;
    interfaceTrapTunneling(cv, trap, gamma[0].data(), 1, +1, trap.Gamma_n_right, farNR);
    interfaceTrapTunneling(cv, trap, gamma[1].data(), 0, +1, trap.Gamma_p_right, farPR);
    interfaceTrapTunneling(cv, trap, gamma[2].data(), 1, -1, trap.Gamma_n_left, farNL);
    interfaceTrapTunneling(cv, trap, gamma[3].data(), 0, -1, trap.Gamma_p_left, farPL);

    InterfaceTrapInput in;
    in.defecttype = trap.defecttype;
    in.Nt = trap.Nt;
    in.cnL = trap.c_n_left;
    in.cnR = trap.c_n_right;
    in.cpL = trap.c_p_left;
    in.cpR = trap.c_p_right;
    in.n1L = trap.n1_left;
    in.n1R = trap.n1_right;
    in.p1L = trap.p1_left;
    in.p1R = trap.p1_right;
    in.GnL = trap.Gamma_n_left;
    in.GnR = trap.Gamma_n_right;
    in.GpL = trap.Gamma_p_left;
    in.GpR = trap.Gamma_p_right;
    InterfaceCarriers c;
    c.dnL_du = cv.mat.n_coef_x[L] * cv.exp_psi[L];
    c.dnR_du = cv.mat.n_coef_x[R] * cv.exp_psi[R];
    c.dpL_dv = cv.mat.p_coef_x[L] * cv.exp_min_psi[L];
    c.dpR_dv = cv.mat.p_coef_x[R] * cv.exp_min_psi[R];
    c.nL = c.dnL_du * (cv.u[L] + cv.u0);
    c.nR = c.dnR_du * (cv.u[R] + cv.u0);
    c.pL = c.dpL_dv * (cv.v[L] + cv.v0);
    c.pR = c.dpR_dv * (cv.v[R] + cv.v0);
    c.SL = cv.cp->scales.inverse_density_length[i];
    c.SR = cv.cp->scales.inverse_density_length[i + 1];
    const InterfaceTrapResult r = InterfaceTrapPoint(in, c);
    if (!r.active) return;  // a trap without any capture path takes no part

    if (defect >= 0 && defect < MAX_INTERFACE_DEFECTS) {
        auto& stored = cv.ifrdata[i][defect];
        if (energyIndex >= 0 && energyIndex < static_cast<int>(stored.size())) {
            stored[energyIndex].f_t = r.f;
            stored[energyIndex].een_min_f_t = r.fbar;
        }
    }

    terms.Q_if[i] = r.Q_if;
    terms.Q_if_psi[i] = r.Q_if_psi;
    terms.Q_if_uL[i] = r.Q_if_uL;
    terms.Q_if_uR[i] = r.Q_if_uR;
    terms.Q_if_vL[i] = r.Q_if_vL;
    terms.Q_if_vR[i] = r.Q_if_vR;
    terms.Rn_left[i] = r.Rn_left;
    terms.Rn_left_tot[i] = r.Rn_left_tot;
    terms.Rn_left_uL[i] = r.Rn_left_uL;
    terms.Rn_left_uR[i] = r.Rn_left_uR;
    terms.Rn_left_vL[i] = r.Rn_left_vL;
    terms.Rn_left_vR[i] = r.Rn_left_vR;
    terms.Rn_right[i] = r.Rn_right;
    terms.Rn_right_tot[i] = r.Rn_right_tot;
    terms.Rn_right_uL[i] = r.Rn_right_uL;
    terms.Rn_right_uR[i] = r.Rn_right_uR;
    terms.Rn_right_vL[i] = r.Rn_right_vL;
    terms.Rn_right_vR[i] = r.Rn_right_vR;
    terms.Rp_left[i] = r.Rp_left;
    terms.Rp_left_tot[i] = r.Rp_left_tot;
    terms.Rp_left_vL[i] = r.Rp_left_vL;
    terms.Rp_left_vR[i] = r.Rp_left_vR;
    terms.Rp_left_uL[i] = r.Rp_left_uL;
    terms.Rp_left_uR[i] = r.Rp_left_uR;
    terms.Rp_right[i] = r.Rp_right;
    terms.Rp_right_tot[i] = r.Rp_right_tot;
    terms.Rp_right_vL[i] = r.Rp_right_vL;
    terms.Rp_right_vR[i] = r.Rp_right_vR;
    terms.Rp_right_uL[i] = r.Rp_right_uL;
    terms.Rp_right_uR[i] = r.Rp_right_uR;

    addCurrentsRight(cv, i, gamma[0], farNR, r.Rn_right, terms.jn_trap);
    addCurrentsRight(cv, i, gamma[1], farPR, r.Rp_right, terms.jp_trap);
    addCurrentsLeft(cv, i, gamma[2], farNL, r.Rn_left, terms.jn_trap);
    addCurrentsLeft(cv, i, gamma[3], farPL, r.Rp_left, terms.jp_trap);
}

void ifrdcbijdrage_distributie(CalculationVariables& cv, const InterfaceRecombinationParameters& defect,
                               IFRDCTerms& terms) {
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const int layers = layerCount(cv), N = pointCount(cv);
    InterfaceRecombinationParameters params = defect;  // the input routine takes a modifiable record
    const int index = defect.defectnumber;
    IFRecData trap;
    if (defect.energy.distribution == ENERGYDISTR_SINGLE) {
        ifr_input_energie(cv, defect.energy.Et, params, trap);
        ifrdcbijdrage_een_niveau_tunnel(cv, trap, terms, index, 0);
        return;
    }
    // A distribution sums its levels' terms: the terms of two neighbouring levels at a time.
    IFRDCTerms previous, present;
    ifr_dc_initialisatie(previous, layers, N);
    ifr_dc_initialisatie(present, layers, N);
    const int points = std::clamp(cp.defectdiscretisations, 1, MAX_ENERGY_POINTS);
    const EnergyGrid grid = bereken_energie_as(defect.energy, points, cp.widthtail, cp.widthgauss);
    ifr_input_energie(cv, grid.E[0], params, trap);
    ifrdcbijdrage_een_niveau_tunnel(cv, trap, present, index, 0);
    // Trapezoidal rule over the energy points; the densities are per unit energy of the grid.
    for (int e = 1; e < points; ++e) {
        previous = present;
        ifr_input_energie(cv, grid.E[e], params, trap);
        ifr_dc_initialisatie(present, layers, N);
        ifrdcbijdrage_een_niveau_tunnel(cv, trap, present, index, e);
        tel_ifrdcbijdragen_op(previous, present, previous, layers, N);
        maal_ifrdcbijdrage(grid.dE[e - 1] / 2.0, previous, previous, layers, N);
        tel_ifrdcbijdragen_op(terms, previous, terms, layers, N);
    }
}

void totale_ifrdcbijdrage(CalculationVariables& cv) {
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const int layers = layerCount(cv), N = pointCount(cv);
    ifr_dc_initialisatie(cv.ifrec, layers, N);
    // One defect's terms, made for the first defect: a device without interface defects, called
    // in every iteration, clears no record of them.
    std::unique_ptr<IFRDCTerms> terms;
    for (int i = 0; i < layers - 1; ++i) {
        const int defects = std::clamp(cp.number_of_ifr[i], 0, MAX_INTERFACE_DEFECTS);
        for (int j = 0; j < defects; ++j) {
            if (!terms) terms = std::make_unique<IFRDCTerms>();
            IFRDCTerms& defectTerms = *terms;
            ifr_dc_initialisatie(defectTerms, layers, N);
            InterfaceRecombinationParameters defect = cp.ifr[i][j];
            defect.interfacenumber = i;  // the place in the table decides, whatever the copy says
            defect.defectnumber = j;
            ifrdcbijdrage_distributie(cv, defect, defectTerms);
            tel_ifrdcbijdragen_op(cv.ifrec, defectTerms, cv.ifrec, layers, N);
        }
    }
    AddTrapTunnelCurrents(cv);
}

void AddTrapTunnelCurrents(CalculationVariables& cv) {
    const int N = pointCount(cv);
    const int count = std::max(N - 1, 0);
    const bool added = recombination_loops::AddTrapCurrents(cv.ifrec.jn_trap.data(), cv.ifrec.jp_trap.data(),
                                                            cv.Jn_tunnel.data(), cv.Jp_tunnel.data(), count);
    // The tunnel currents are no longer known to be clear.
    if (added) cv.tunnel_clear_points = 0;
}
