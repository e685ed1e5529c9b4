// The complete picture of one solved state along the device: band edges, quasi-Fermi levels,
// densities, charges, field, currents, generation, recombination and the cumulative currents,
// with the interface table. Written as the energy-band file (".eb"), stored for a recording
// step, or handed two at a time to script vectors.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/limits.h"

struct CalculationVariables;
struct RecordResults;

// Every profile of the energy-band file, SI units as named, one value per mesh point.
struct BandProfiles {
    int N = 0;
    std::array<double, MAX_MESH_POINTS> Ec{}, Ev{}, EFn{}, EFp{};   // eV
    std::array<double, MAX_MESH_POINTS> n{}, p{}, rhoDefect{}, netDoping{}, rho{};   // m^-3
    std::array<double, MAX_MESH_POINTS> E{};        // V/m
    std::array<double, MAX_MESH_POINTS> R{};        // m^-3 s^-1
    std::array<double, MAX_MESH_POINTS> G{};        // cm^-3 s^-1
    std::array<double, MAX_MESH_POINTS> Gcumul{}, RLR{}, RRL{};   // mA/cm2
    std::array<double, MAX_INTERFACES> IFR{};      // mA/cm2
    double JL = 0.0, JR = 0.0;                     // minority-carrier currents at the contacts
};

// Fills the profiles of the state (the current profiles are extracted for it first).
void ComputeBandProfiles(CalculationVariables& cv, BandProfiles& out);

// Profile of a quantity code 10..31 (29 none) as stored or handed over (its factor applied, no
// current sign). Returns false for a code without a profile.
bool BandProfileByCode(const BandProfiles& profiles, int code, std::vector<double>& values);
// The script vector name of a profile code ("" for none).
std::string BandProfileName(int code);
// The value of an interface code 110..121 for interface `iface` (and interface defect `defect`).
double BandInterfaceValue(const CalculationVariables& cv, int code, int iface, int defect);

// Receives a profile handed to a script vector: the vector's index, its values and its name.
using ScriptVectorFunction = std::function<void(int index, const std::vector<double>& values, const std::string& name)>;

// Stores the profiles of a recording step; storage belongs to the recorder, which passes it in.
using EBRecordFunction = void (*)(const BandProfiles& profiles, const CalculationVariables& cv,
                                  RecordResults* record);

// mode 0 window, 1 file chosen by the user, 2 recording step (the profiles handed to store; nothing
// is stored without one), 3 caller's handle, from 100 script vectors (100 + 100 Q + 10 A + O),
// handed to scriptVectors (nothing is handed over without one). Returns 0, or -1 when nothing was
// done.
int eb_naar_file(int mode, int handle, CalculationVariables* cv, RecordResults* record,
                 const ScriptVectorFunction& scriptVectors = nullptr, EBRecordFunction store = nullptr);
