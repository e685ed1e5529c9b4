// The device records: a device (CellParameters) of up to seven layers between two contacts,
// the interfaces between neighbouring layers, the defects of layers and interfaces and the
// graded profiles of every quantity that may vary across a layer.
//
// One record type serves two unit systems: the device inside parameter set 1 is in SI units
// (all defaults below are SI); the devices the user works on (zonnecel, current_cell,
// cell_for_batch) are in user units. Records are plain values: a copy is deep and a record
// that goes out of scope leaves nothing behind. The Initialise/Copy/Free routines keep the
// partial semantics the rest of the program relies on (fields a constructor does not list
// keep their values, a Free releases only arrays).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/limits.h"

// Quantity ids of a Profile, generated from the rows of the quantity table.
enum ProfileQuantity : int {
    QUANTITY_NONE = -1,
#define QUANTITY_ROW(...)
#define PROFILE_ROW(handle, name, id, slot, ...) QUANTITY_##name = id,
#include "model/quantity_rows.h"
#undef PROFILE_ROW
#undef QUANTITY_ROW
};

// A graded quantity of a layer.
struct Profile {
    int law = 0;           // GradingLaw, 0..13
    int gradedOn = 0;      // 0 composition y, 1 position x, 2 uniform
    double valueA = 0.0;   // value in pure A (y = 0)
    double valueB = 0.0;   // value in pure B (y = 1)
    double par1 = 0.0;
    double par2 = 0.0;
    double par3 = 0.0;
    double left = 0.0;     // value at x = 0
    double right = 0.0;    // value at x = thickness
    int par1Scales = 0;    // 1 when par1 is itself a value of the quantity
    int par2Scales = 0;
    std::string gradingFile;     // law 12
    std::vector<double> xlist;   // point table (law 13): positions or compositions
    std::vector<double> ylist;   // values of the point table
    int nlist = 0;
    int fileState = 0;
    int logInterpolation = 0;
    int relativePositions = 0;
    int layer = 0;
    int quantity = QUANTITY_NONE;
    double thickness = 1e-6;     // m in SI records, um in user units
    int sharedRange = 0;
    int firstLayer = 0;
    int lastLayer = 0;

    bool operator==(const Profile&) const = default;
};

// Energy level or distribution of a defect level.
struct EnergyType {
    int distribution = 0;    // EnergyDistrType
    double Ekar = 0.0;       // characteristic energy, eV
    double Ecor = 0.0;       // correlation energy, eV
    double Et = 0.0;         // eV, from the reference energyReference names
    int energyReference = 0; // 0..2 bulk, 3..9 interface
    double peakToTotal = 0.0;
    int useCorrelationEnergy = 0;
    int degeneracyFactorsOne = 0;

    bool operator==(const EnergyType&) const = default;
};

// Optical capture cross sections of a bulk level for one carrier.
struct OpticalCaptureProperties {
    std::string filename;
    std::vector<double> sigmas;       // m^2
    std::vector<double> wavelengths;  // nm
    int enabled = 0;
    double n = 3.0;
    double mRatio = 1.0;
    double EeffRatio = 1.0;
    double Emax = 10.0;
    int fromModel = 0;
    int startIndex = 0;
    int numberOfPoints = 0;

    bool operator==(const OpticalCaptureProperties&) const = default;
};

// One level of a bulk defect. The defect-wide fields (type, numberOfLevels, the distribution
// part of energy, the density) are taken from level 0 of the defect.
struct BulkRecombinationParameters {
    int layernumber = 0;
    int defectnumber = 0;
    int aard = 0;            // DefLevType
    int type = 0;            // DefectType
    int numberOfLevels = 1;
    int levelnumber = 0;
    double sigma_n = 1e-19;
    double sigma_p = 1e-19;
    double sigma_n_plus = 1e-25;   // legacy cross sections: converted and copied, used by no model
    double sigma_n_zero = 1e-25;
    double sigma_p_zero = 1e-25;
    double sigma_p_min = 1e-25;
    double sigma_n_opt = 0.0;
    double sigma_p_opt = 0.0;
    OpticalCaptureProperties optCaptElectrons;
    OpticalCaptureProperties optCaptHoles;
    EnergyType energy;
    int spatialProfile = 0;  // SpatialDistrType, older description of the density
    double Lkar = 0.0;       // m
    double Nleft = 0.0;
    double Nright = 0.0;
    Profile Nt;              // density, quantity 21

    bool operator==(const BulkRecombinationParameters&) const = default;
};

// One interface defect.
struct InterfaceRecombinationParameters {
    int interfacenumber = 0;
    int defectnumber = 0;
    int type = 0;                 // DefectType
    double sigma_nleft = 1e-19;
    double sigma_nright = 1e-19;
    double sigma_pleft = 1e-19;
    double sigma_pright = 1e-19;
    double N = 1e10;              // density as entered (peak per eV for a distribution), m^-2
    double Ntot = 1e10;           // total density, m^-2
    int tunnelingToTrap = 0;
    double relativeHoleMass = 1.0;
    double relativeElectronMass = 1.0;
    EnergyType energy;

    bool operator==(const InterfaceRecombinationParameters&) const = default;
};

// Flags of MetaStableDefectParameters::EactComputed, in their order.
enum EactIndex : int { EACT_TR = 0, EACT_EC = 1, EACT_EE = 2, EACT_HC = 3, EACT_HE = 4 };

// A metastable transition between two bulk defects of a layer.
struct MetaStableDefectParameters {
    int layernumber = 0;
    int allowmeta = 0;
    double initialacceptorconfiguration = 0.5;
    std::array<std::int8_t, 5> EactComputed = {0, 0, 1, 0, 1};  // TR, EC, EE, HC, HE
    int MetastabilityType = 0;
    int ElectronProcess = 0;
    int HoleProcess = 0;
    double sigma_acc_n = 1e-19;
    double sigma_acc_p = 1e-19;
    double sigma_don_n = 1e-19;
    double sigma_don_p = 1e-19;
    double Eact_EE = 0.0;
    double Eact_HC = 0.0;
    double Eact_EC = 0.0;
    double Eact_HE = 0.0;
    double Eact_TR = 0.0;
    int TransitionEnergyReference = 0;
    double PhononFrequency = 5e12;
    Profile Ntotal;               // quantity 21
    int DonorChargeState = 3;     // ChargeType
    int DonorDefect = -1;
    int AcceptorDefect = -1;

    bool operator==(const MetaStableDefectParameters&) const = default;
};

// Absorption model of a material.
struct Absorption {
    Profile profile;          // quantity 30; band-gap and anchor wavelengths in nm
    double A_pureA = 1e7;
    double B_pureA = 0.0;
    double A_pureB = 1e7;
    double B_pureB = 0.0;
    int sourcePureA = 0;      // 0 the model, 1 a file
    int sourcePureB = 0;
    std::string filePureA;
    std::string filePureB;

    bool operator==(const Absorption&) const = default;
};

struct MaterialParameters {
    std::string name;
    int compositionMode = 0;
    double thickness = 2e-6;      // m
    double thicknessUnit = 0.0;   // um; 0 chosen from the value
    Profile chi;
    Profile Eg;
    Profile eps;
    Profile Nc;
    Profile Nv;
    Profile Nd;
    Profile Na;
    Profile mu_n;
    Profile mu_p;
    Profile m_e;
    Profile m_h;
    Profile v_th_n;
    Profile v_th_p;
    Profile K_rad;
    int tunnelingInLayer = 0;
    Profile c_n_auger;
    Profile c_p_auger;
    Absorption absorption;

    bool operator==(const MaterialParameters&) const = default;
};

struct LayerParameters {
    std::string name;
    int layerOption = 0;
    int layernumber = 0;
    MaterialParameters material;
    std::array<std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS> srh{};
    int srhteller = 0;
    int compositionMode = 0;   // 0 pure A, 20 pure B, 21 uniform at one y, 1 graded
    int gradingTarget = 0;
    int gradingOnPosition = 0;
    Profile composition;
    int newLayer = 0;
    std::array<MetaStableDefectParameters, MAX_METASTABLE> metadefect{};
    int layerFunction = 0;

    bool operator==(const LayerParameters&) const = default;
};

struct InterfaceParameters {
    int interfacenumber = 0;
    std::array<InterfaceRecombinationParameters, MAX_INTERFACE_DEFECTS> ifdefect{};
    std::string interfacename;
    int intrabandTunneling = 0;
    double relativeHoleMass = 1.0;
    double relativeElectronMass = 1.0;
    int numberOfDefects = 0;

    bool operator==(const InterfaceParameters&) const = default;
};

struct ContactParameters {
    double Fi_m = 5.0;
    double barrier = 0.2;
    double bandbending = 0.0;
    double Sn = 1e3;
    double Sp = 1e5;
    int flatband = 1;
    int recalculate = 1;
    int filterOn = 0;
    int wavelengthIndependent = 0;
    int filterTransmission = 1;
    double filterValue = 0.0;
    std::string filterfile;
    int tunnelingToContact = 0;
    double relativeHoleMass = 1.0;
    double relativeElectronMass = 1.0;
    int majoritySign = 0;   // -1 electrons, +1 holes, 0 undecided

    bool operator==(const ContactParameters&) const = default;
};

struct CellParameters {
    std::array<LayerParameters, MAX_LAYERS> layer{};
    std::array<InterfaceParameters, MAX_INTERFACES> interface{};
    int numberOfLayers = 0;
    ContactParameters leftContact;
    ContactParameters rightContact;
    int voltageAppliedTo = -1;
    int cellReference = 1;
    int voltageSign = 1;
    int currentSign = 1;

    bool operator==(const CellParameters&) const = default;
};

// Defect-panel kind of every bulk defect of every layer, kept for the defect editors.
inline constexpr int DEFPANEL_SINGLELEVEL = 0;

// Profile
void InitialiseProfile(Profile& profile);
void CopyProfile(Profile& destination, const Profile& source, double factor);
void MakeUniform(Profile& profile, int which);
void UpdateThicknessInProfiles_Layer(LayerParameters& layer);

// Defect levels
void InitialiseOpticalCaptureProperties(OpticalCaptureProperties& record);
void AllocateOpticalCaptureProperties(OpticalCaptureProperties& record, int count);
void FreeOpticalCaptureProperties(OpticalCaptureProperties& record);
void CopyOpticalCaptureProperties(OpticalCaptureProperties& destination, const OpticalCaptureProperties& source);
// Only the table (wavelengths, cross sections, point count) of source; the settings stay.
void CopyOpticalCaptureTable(OpticalCaptureProperties& destination, const OpticalCaptureProperties& source);
void InitialiseBulkRecombinationParameters(BulkRecombinationParameters& level, int layerIndex, int defectIndex);
void CopyBulkRecombinationParameters(BulkRecombinationParameters& destination,
                                     const BulkRecombinationParameters& source);
void InitialiseInterfaceRecombinationParameters(InterfaceRecombinationParameters& defect, int interfaceIndex,
                                                int defectIndex);
void InitialiseMetaStableDefectParameters(MetaStableDefectParameters& transition, int layerIndex);
int CheckMETAMode(const CellParameters& cell);

// Device
void InitialiseCellDefinition(CellParameters& cell);
void InitialiseLayerParameters(LayerParameters& layer, int layerIndex, int newLayer);
void InitialiseMaterialParameters(MaterialParameters& material);
void InitialiseInterfaceParameters(InterfaceParameters& interface, int interfaceIndex);
void InitialiseContactParameters(ContactParameters& contact, int side);
void FreeCellDefinition(CellParameters& cell);
// Every bulk level's optical capture records back to their defaults (off, no file), as when a
// problem's sub-gap optical transitions are switched off.
void SwitchOffOpticalCapture(CellParameters& cell);
void CopyCellParameters(CellParameters& destination, const CellParameters& source);

