// Current-density profiles of a solved state and its total current; the generation profile with
// the ideal light current.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"
#include "solver/currents.h"

struct CalculationVariables;
struct GenerationParameters;

// Electron, hole, tunnelling and total current densities at every mesh point (mA/cm2), positive
// towards increasing position, and the total current, of the last extraction: what the current
// graph of the energy-band panel draws and the band file and script read.
extern CurrentProfiles ebCurrents;

// How point currents are formed: 0 interval currents, 1 means of the neighbouring intervals
// (default), 2 means corrected by the recombination and generation of the half intervals.
extern int calculation_of_current;

// Fills ebCurrents and the state's total current (the median of j_tot); with redraw it also
// draws them on the current graph of the energy-band panel.
void extraheer_stroom(CalculationVariables* cv, int redraw);
// Draws the profiles j at positions x (um) on the current graph of the energy-band panel, signed
// as the device's currents are and as magnitudes when the panel's switch asks for it.
void DrawCurrentProfiles(const CurrentProfiles& j, const double* x, int N, bool tunnelling);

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
