#pragma once

// Flat-band contacts and the charge-neutral Fermi level of a bulk layer.

#include <array>

#include "model/records.h"
#include "model/calcrecords.h"
#include "model/physical_constants.h"

struct GradingFileReads;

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
    double kT = kThermalEnergy300;  // eV
    int numberOfDefects = 0;
    std::array<FlatbandLevel, MAX_BULK_DEFECTS> defect{};
};

// side -1 left contact, +1 right contact. given: 22 the band bending stays, 25 the
// barrier stays, any other value the work function stays. T is the temperature (K); the
// settings say whether defect charge enters the flat-band Fermi level and how defect
// distributions are discretised.
void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given,
                                            double T, const ConvergenceParameters& settings);

enum class ContactsToRefresh {
    None,          // no contact: the device is about to be calculated or written as it stands
    Both,          // both contacts, whatever their switches (a problem that is loaded or set)
    Recalculated,  // only a flat-band contact whose recalculate switch is on (the device changed)
};

// The one derivation of what follows from the device (user units) at temperature T: the end values
// of every graded quantity of every layer from its grading (RecalculateEndValues), then the contacts
// asked for, the left against the first layer and the right against the last, with the work function
// as the quantity that stands. Every calculation, every save and every refresh of a contact passes
// here before it reads an end value. A load hands in the grading files it reads (`reads`, else null).
void DeriveFromDevice(CellParameters& cell, double T, const ConvergenceParameters& settings, ContactsToRefresh which,
                      GradingFileReads* reads = nullptr);

// Refreshes the flat-band contacts of the device (user units) that ask for it.
void Recalculate_Workfunctions(CellParameters& cell, double T, const ConvergenceParameters& settings);

// Energies above Ev. type: -1 n-type (EF above Ei), +1 p-type, 0 intrinsic.
void CalculateNeutralBulkEquilibriumFermiLevel(const FlatbandLayer& layer, int& type, double& netCharge,
                                               double& EcMinusEF, double& EFMinusEv);
double NChargedInDefects(double EF, double n, double p, double Ei, double ni, const FlatbandLayer& layer);
double NChargedInOneDefect(double EF, double n, double p, double kT, double Ei, double ni, const FlatbandLevel& level);
double NChargedInOneDefectOneSubLevel(double EF, double n, double p, double kT, double E, double density, double Ei,
                                      double ni, const FlatbandLevel& level);


