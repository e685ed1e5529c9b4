// Numerical settings of a calculation, the record of their defaults and parameter set 1 (the
// problem's names, numerical settings and device in SI units).
#pragma once

#include <array>
#include <string>

#include "measure/nwsettings.h"
#include "model/records.h"

struct ConvergenceParameters {
    double clamp_psi = 0.5;
    double clamp_p = 0.5;
    double clamp_n = 0.5;
    double clampInitial = 10.0;
    int maxiter = 1000;
    double termination_psi = 0.001;
    double termination_Fn = 0.001;
    double termination_Fp = 0.001;
    double ipvTolerance = 1e-9;
    double currentTolAbs = 1e-6;
    double currentTolRel = 1e-5;
    double extractionLimitSmall = 1e-15;
    double extractionLimit = 1e-6;
    int boxWeights = 1;
    double termination_Meta_full = 0.001;
    int maxmetaiter_full = 250;
    int usemetaclamping = 0;
    double clamp_meta = 0.01;
    int defectdiscretisations = 7;
    int TunnelMassChoice = 0;
    double widthtail = 7.0;
    double widthgauss = 6.0;
    int applyTunnelPaths = 2;
    int TunnelBtoB_allowed = 0;
    int Tunneliface_allowed = 0;
    int Tunnelintraband_allowed = 0;
    int Tunnelcontact_allowed = 0;
    int switchIteration = 10;
    std::array<int, 4> subLoopMaxiter = {1000, 1000, 1000, 1000};
    int ipvMaxiter = 50;
    int iterationMethod = 11;
    int workingMethod = 11;
    int clampingMode = 1;
    int clampRamp = 10;
    std::array<int, 4> subLoopMessageMode = {2, 2, 2, 2};
    int sparsePsi = 1;
    int sparseUV = 1;
    std::array<double, 3> damping = {1.0, 1.0, 1.0};
    double alpha = 1.0;
    double beta = 1.0;
    double gamma = 1.0;
    int uvDefinition = 1;
    int allowReferenceChange = 1;
    int chargeInFlatband = 1;
    int numericalSwitch = 1;
    double recordVoltageMax = 2.0;
    double recordVoltageStep = 0.02;
    double tunnelEnergyLimit = 2.0;
    int recalculateMesh = 1;
    int maxMeshChanges = 10;
    double maxNeighbourRatio = 1.6;
    double minNeighbourRatio = 1.05;
    double generationLimit = 1.0;
    double recombinationLimit = 0.001;
};

// The defaults of the numerical, illumination, quantum-efficiency and N(W) settings, with the
// three flags that say whether the user departed from them. The record's one instance is the
// global DefaultParameters.
struct DefaultParametersRecord {
    ConvergenceParameters convergence;
    int illuminationSide = 1;
    int cutoffOn = 0;
    double cutoffShort = 200.0;
    double cutoffLong = 2000.0;
    int qeMode = 1;
    double intensity = 1.0;
    double qePower = 1.0;
    double qePhotons = 3e22;
    NWSettings nw;
    int numericalSettingsUnchanged = 1;
    int mottSchottkySettingsUnchanged = 1;
    int convergenceSettingsUnchanged = 1;
};

// Parameter set 1.
struct InputParameters {
    std::string problemname;
    std::string problempath;
    ConvergenceParameters conv;
    CellParameters cellParas;
};

extern DefaultParametersRecord DefaultParameters;
extern InputParameters parameterset1;

void SetDefaultValues();
void InitialiseConvergenceParameters(ConvergenceParameters& settings);
void InitialiseInputParameters(InputParameters& set);

// Optional user-interface hooks of the settings constructors, set by the application:
// refreshing the numerical and N(W) panels after the settings went back to their defaults,
// and resetting the problem remarks for a new problem.
struct SettingsPanelHooks {
    void (*convergenceInitialised)() = nullptr;
    void (*remarksReset)(const char* problemName) = nullptr;
};
extern SettingsPanelHooks settingsPanelHooks;
