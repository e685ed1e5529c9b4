// VORNA - one-dimensional thin-film device simulator
#pragma once

// What the tunnelling paths share: the carrier-dependent arrays and the device's switches.

#include <algorithm>

#include "model/parameters.h"
#include "model/calcrecords.h"

namespace tunnel {

struct CarrierArrays {
    const double* x;      // u or v
    double x0;            // u0 or v0
    const double* coef;   // n_coef_x or p_coef_x
    const double* Epm;    // exp_psi or exp_min_psi
    const double* m;      // m_e_x or m_h_x
    const double* vth;    // vth_n_x or vth_p_x
    const double* vif;    // thermionic velocity per interface
    double* J;            // Jn_tunnel or Jp_tunnel
    double* J_last;       // per layer
    double* J_first;
    SparseList* list;
    bool electrons;
};

inline CarrierArrays carrier_arrays(CalculationVariables& cv, int carrier)
{
    const CalculationParameters& cp = *cv.cp;
    if (carrier == 1)
        return {cv.u.data(), cv.u0, cv.mat.n_coef_x.data(), cv.exp_psi.data(), cv.mat.m_e_x.data(), cv.mat.vth_n_x.data(),
                cp.thermionic_velocity_n.data(), cv.Jn_tunnel.data(), cv.Jn_tunnel_last.data(),
                cv.Jn_tunnel_first.data(), &cv.sparse_n, true};
    return {cv.v.data(), cv.v0, cv.mat.p_coef_x.data(), cv.exp_min_psi.data(), cv.mat.m_h_x.data(), cv.mat.vth_p_x.data(),
            cp.thermionic_velocity_p.data(), cv.Jp_tunnel.data(), cv.Jp_tunnel_last.data(),
            cv.Jp_tunnel_first.data(), &cv.sparse_p, false};
}

// Layers of the device being solved; walks never go beyond them.
inline int layers(const CalculationVariables& cv)
{
    return std::clamp(std::min(cv.cp->number_of_layers, cv.mesh.n_layers > 0 ? cv.mesh.n_layers : MAX_LAYERS), 0,
                      MAX_LAYERS);
}

inline int points(const CalculationVariables& cv) { return std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS); }

// The device as entered, with its tunnelling switches and masses; none for a state without a
// device (never from the shell), which then has every tunnelling switch off.
inline const CellParameters* device(const CalculationVariables& cv) { return cv.cp->settings.device; }

inline int layer_switch(const CalculationVariables& cv, int l)
{
    const CellParameters* d = device(cv);
    return d ? d->layer[l].material.tunnelingInLayer : 0;
}

// Tunnelling switch of the left (side 0) or right (side 1) contact.
inline int contact_switch(const CalculationVariables& cv, int side)
{
    const CellParameters* d = device(cv);
    return d ? (side == 1 ? d->rightContact : d->leftContact).tunnelingToContact : 0;
}

// Intraband tunnelling switch of interface b.
inline int interface_switch(const CalculationVariables& cv, int b)
{
    const CellParameters* d = device(cv);
    return d ? d->interface[b].intrabandTunneling : 0;
}

// The left (side 0) or right (side 1) contact, or none without a device.
inline const ContactParameters* contact_of(const CalculationVariables& cv, int side)
{
    const CellParameters* d = device(cv);
    return d ? (side == 1 ? &d->rightContact : &d->leftContact) : nullptr;
}

inline int mass_choice(const CalculationVariables& cv) { return cv.cp->convergence.TunnelMassChoice; }

// Relative tunnelling mass at interface b; only read where its switch is on, so never without a
// device (1 there).
inline double interface_mass(const CalculationVariables& cv, int b, bool electrons)
{
    const CellParameters* d = device(cv);
    if (!d) return 1.0;
    const InterfaceParameters& i = d->interface[b];
    return electrons ? i.relativeElectronMass : i.relativeHoleMass;
}

// Layer of a point: the last layer whose first point is not after it.
inline int layer_of(const CalculationVariables& cv, int p)
{
    const int L = layers(cv);
    int l = 0;
    for (int k = 1; k < L; ++k)
        if (cv.mesh.first_point[k] <= p) l = k;
    return l;
}

inline double density(const CalculationVariables& cv, int l) { return cv.cp->scales.density[l]; }

}  // namespace tunnel
