// VORNA - one-dimensional thin-film device simulator
#pragma once

// The reference of a state's potentials. Only differences of the potential and of the quasi-Fermi
// levels are physics: a state is held with its potential `gauge` below, and both quasi-Fermi levels
// `gauge` above, their values against the left contact's Fermi level. Every density, rate and
// current is the same in any gauge: n = n_coef e^psi (u + u0) with e^psi taken e^gauge smaller and
// u + u0 = e^phi_n e^gauge larger, p alike with v + v0 = e^-phi_p. Only the contacts' values and
// what is shown against the left contact's Fermi level name it.
//
// Near zero bias and room temperature the gauge is 0 and the levels count from the left contact,
// as they always did. Far from it the carrier variables e^phi_n and e^-phi_p would span the bias
// and more: a wide-gap layer's minority carriers under light, far in reverse bias or below room
// temperature, have levels beyond e^709.8, the largest double, while the left contact's stand at 1.
// Where the levels a bias step may reach come that far, the state goes to the gauge that centres
// them (and both contacts' levels), so that the variables keep within the doubles wherever the
// levels span less than twice the range.

#include <cmath>

#include "model/calcrecords.h"

// While the levels a step may reach lie within this of the gauge (kT), the state keeps its gauge.
inline constexpr double kGaugeKept = 400.0;

// The gauge of cv's state for a step to bias V (V, the solver's convention): its own while the
// levels of the state, shifted by the step, and both contacts' levels at V lie within kGaugeKept of
// it; else the gauge that centres them.
double GaugeFor(const CalculationVariables& cv, double V);

// The band edges of cv's points furthest apart, against the left contact's Fermi level (kT, whatever
// cv's gauge): the lowest valence band edge (the hole level at which the density would be Nv) and
// the highest conduction band edge (the electron level at which it would be Nc), with their points;
// -1 where no point has edges that are numbers.
struct BandEdges {
    double lowestValence = 0.0, highestConduction = 0.0;
    int valencePoint = -1, conductionPoint = -1;
};
BandEdges FurthestBandEdges(const CalculationVariables& cv);

// The gauge of cv's state for a solve that may take its levels anywhere between the bands (a light
// shone on a state in the dark, below room temperature): its own while every point's band edges
// (the electron level at which the density would be the conduction band's Nc, the hole level at which
// it would be Nv) and both contacts' levels lie within kGaugeKept of it; else the gauge that centres
// them. Under light the quasi-Fermi levels lie between the band edges, and at 50 K a wide-gap
// window's minority level lies some 800 kT from its majority level: from the dark state's gauge
// the variables would need e^800.
double BandGauge(const CalculationVariables& cv);

// cv's state, unchanged in every density, held in `gauge`: psi lower and phi_n, phi_p higher by its
// change, u, v and their offsets taken times e^change and e^-change, and what the potential gives
// formed again.
void ExpressInGauge(CalculationVariables& cv, double gauge);

// What a contact (right or left) imposes in cv's gauge at cv's bias: the quasi-Fermi level of
// both carriers (kT), u + u0 and v + v0; and its potential (kT/q) at bias V. Inline: every build
// of the carrier rows reads them.
inline double ContactLevel(const CalculationVariables& cv, bool right)
{
    return right ? cv.V_norm + cv.gauge : cv.gauge;
}
double ContactPotential(const CalculationVariables& cv, double V, bool right);
inline double ContactElectronValue(const CalculationVariables& cv, bool right)
{
    if (cv.gauge == 0.0) return right ? cv.exp_V : 1.0;
    return std::exp(ContactLevel(cv, right));
}
inline double ContactHoleValue(const CalculationVariables& cv, bool right)
{
    if (cv.gauge == 0.0) return right ? 1.0 / cv.exp_V : 1.0;
    return std::exp(-ContactLevel(cv, right));
}
