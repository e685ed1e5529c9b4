// Current-density profiles of a solved state and its total current; the generation profile with
// the ideal light current.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"

struct CalculationVariables;
struct GenerationParameters;

// Electron, hole, tunnelling and total current densities at every mesh point (mA/cm2), positive
// towards increasing position, of the last extraction.
extern std::array<double, MAX_MESH_POINTS> j_n, j_p, jn_tunnel, jp_tunnel, j_tot;
// Copies as last extracted, for the identification of clicked curves and the absolute redraw.
extern std::array<double, MAX_MESH_POINTS> eb_jn, eb_jp, eb_jtot, eb_jntunnel, eb_jptunnel;

// How point currents are formed: 0 interval currents, 1 means of the neighbouring intervals
// (default), 2 means corrected by the recombination and generation of the half intervals.
extern int calculation_of_current;

// Fills the five profiles and the state's total current (the median of j_tot); with redraw it
// also draws them on the current graph of the energy-band panel.
void extraheer_stroom(CalculationVariables* cv, int redraw);
// Draws the extracted profiles (eb_*) at positions x (um) on the current graph of the energy-band
// panel, signed as the device's currents are and as magnitudes when the panel's switch asks for it.
void DrawCurrentProfiles(const double* x, int N, bool tunnelling);

// The generation profile of the state in m^-3 s^-1 times `factor` (1e-6 gives cm^-3 s^-1), one
// value per mesh point, and the ideal light current (mA/cm2) stored in the generation record.
void ExtractGeneration(const CalculationVariables* cv, GenerationParameters* gp, std::vector<double>* profile,
                       double factor);
// The ideal light current (mA/cm2) of the state's generation on the state's own mesh, by the
// integral of ExtractGeneration, stored in the state's generation record as well (0 without one).
double IdealLightCurrentOfState(const CalculationVariables& cv);
// The ideal light current of a generation file before its attenuation filter, from that of its
// generation as put on a mesh (which the filter's transmission, in %, already scaled). Not
// computable (NaN) when the filter lets nothing through.
double FileIdealLightCurrent(double attenuatedIdealLightCurrent, double attenuationPercent);
