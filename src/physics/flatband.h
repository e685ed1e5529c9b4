#pragma once

// Flat-band contacts and the charge-neutral Fermi level of a bulk layer.

#include <array>

#include "model/records.h"
#include "solver/calcrecords.h"

// One defect of the bulk handed to the Fermi-level routine, represented by its
// first level, with Et above Ev.
struct FlatbandLevel {
    int type = 0;          // DefectType
    double density = 0.0;
    double sigma_n = 0.0;
    double sigma_p = 0.0;
    EnergyType energy;
    int N = 1;             // energy points
    EnergyGrid grid;
};

struct FlatbandLayer {
    double Nc = 0.0, Nv = 0.0, Nd = 0.0, Na = 0.0;
    double Eg = 0.0;       // eV
    double kT = 0.0259;    // eV
    int numberOfDefects = 0;
    std::array<FlatbandLevel, MAX_BULK_DEFECTS> defect{};
};

// side -1 left contact, +1 right contact. given: 22 the band bending stays, 25 the
// barrier stays, any other value the work function stays.
void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given);

// Refreshes the flat-band contacts of the committed device that ask for it.
void Recalculate_Workfunctions();

// Energies above Ev. type: -1 n-type (EF above Ei), +1 p-type, 0 intrinsic.
void CalculateNeutralBulkEquilibriumFermiLevel(const FlatbandLayer& layer, int& type, double& netCharge,
                                               double& EcMinusEF, double& EFMinusEv);
double NChargedInDefects(double EF, double n, double p, double Ei, double ni, const FlatbandLayer& layer);
double NChargedInOneDefect(double EF, double n, double p, double kT, double Ei, double ni, const FlatbandLevel& level);
double NChargedInOneDefectOneSubLevel(double EF, double n, double p, double kT, double E, double density, double Ei,
                                      double ni, const FlatbandLevel& level);

// The working-point temperature in K as the action panel shows it; set by the
// application. Unset, the working point's temperature is used.
extern double (*actionPanelTemperatureHook)();
