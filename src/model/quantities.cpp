#include "model/quantities.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "model/batchcodes.h"
#include "model/conversion.h"
#include "model/defects.h"
#include "model/physical_constants.h"
#include "model/quantitylines.h"

namespace {

using M = MaterialParameters;
using B = BulkRecombinationParameters;
using T = MetaStableDefectParameters;
using I = InterfaceRecombinationParameters;
using R = QuantityRecord;
using C = CalculationParameters;

// One constructor per record, so that a row names only what its record has.
constexpr DeviceQuantity Graded(const char* name, const char* key, const char* unit, double factor, ValueRange range,
                                Profile M::*member, std::array<Profile, MAX_LAYERS> CalculationParameters::*copy,
                                int code, const char* script)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Material, code};
    q.scriptKey = script;
    q.profile = member;
    q.solverProfile = copy;
    return q;
}
// A row whose file key is matched with its case.
constexpr DeviceQuantity Exact(DeviceQuantity q)
{
    q.fileKeyExact = true;
    return q;
}
constexpr DeviceQuantity Contact(const char* name, const char* key, const char* unit, double factor,
                                 ValueRange range, double ContactParameters::*member, int code, const char* script)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Contact, code};
    q.scriptKey = script;
    q.contact = member;
    return q;
}
constexpr DeviceQuantity Level(const char* name, const char* key, const char* unit, double factor, ValueRange range,
                               double B::*member, int code = BP_NONE, const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::BulkDefect, code};
    q.scriptKey = script;
    q.level = member;
    return q;
}
constexpr DeviceQuantity Energy(R record, const char* name, const char* key, ValueRange range,
                                double EnergyType::*member, int code, const char* script)
{
    DeviceQuantity q{name, key, "eV", 1.0, range, record, code};
    q.scriptKey = script;
    q.energy = member;
    return q;
}
constexpr DeviceQuantity Transition(const char* name, const char* key, const char* unit, double factor,
                                    ValueRange range, double T::*member, int code = BP_NONE,
                                    const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Metastable, code};
    q.scriptKey = script;
    q.meta = member;
    return q;
}
constexpr DeviceQuantity IfDefect(const char* name, const char* key, const char* unit, double factor,
                                  ValueRange range, double I::*member, int code = BP_NONE,
                                  const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::InterfaceDefect, code};
    q.scriptKey = script;
    q.ifDefect = member;
    return q;
}
constexpr DeviceQuantity Interface(const char* name, const char* key, double InterfaceParameters::*member, int code,
                                   const char* script)
{
    DeviceQuantity q{name, key, "", 1.0, ValueRange::Positive, R::Interface, code};
    q.scriptKey = script;
    q.iface = member;
    return q;
}
constexpr DeviceQuantity Working(const char* name, const char* key, const char* unit, double factor,
                                 ValueRange range, double WorkPoint::*member, int code)
{
    DeviceQuantity q{name, key, unit, factor, range, R::WorkPoint, code};
    q.workPoint = member;
    return q;
}

// The composition of a layer and the grading of its absorption edge: profiles of the layer.
constexpr DeviceQuantity Composition()
{
    DeviceQuantity q{"composition", "composition grading", "", 1.0, ValueRange::Fraction, R::Material, BP2_COMPOSITION};
    q.scriptKey = "composition";
    q.layerProfile = &LayerParameters::composition;
    return q;
}
constexpr DeviceQuantity AbsorptionEdge()
{
    DeviceQuantity q{"absorption grading", "absorption grading", "nm", 1.0, ValueRange::Positive, R::Material,
                     BP2_ABS_INTERPOLATION};
    q.fileKeyExact = true;
    q.absorptionProfile = &Absorption::profile;
    return q;
}
// A constant of the absorption model of a pure material.
constexpr DeviceQuantity AbsorptionConstant(const char* name, const char* key, const char* unit,
                                            double Absorption::*member, int code, const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, FACTOR_ABSORPTION, ValueRange::NotNegative, R::Material, code};
    q.fileKeyExact = true;
    q.scriptKey = script;
    q.absorptionNumber = member;
    return q;
}
// A parameter of the optical-capture model of a level for one carrier.
constexpr DeviceQuantity OpticalCapture(const char* name, const char* key, const char* unit, ValueRange range,
                                        OpticalCaptureProperties BulkRecombinationParameters::*carrier,
                                        double OpticalCaptureProperties::*parameter, int code)
{
    DeviceQuantity q{name, key, unit, 1.0, range, R::BulkDefect, code};
    q.fileKeyExact = true;
    q.carrier = carrier;
    q.optical = parameter;
    return q;
}

constexpr DeviceQuantity NotEdited(DeviceQuantity q)
{
    q.editorControl = false;
    return q;
}

constexpr DeviceQuantity WidthOfDistribution(DeviceQuantity q)
{
    q.widthOfDistribution = true;
    return q;
}

constexpr DeviceQuantity Thickness()
{
    DeviceQuantity q{"thickness", "d", "um", FACTOR_THICKNESS, ValueRange::Positive, R::Material, BP2_THICKNESS};
    q.scriptKey = "thickness";
    q.number = &M::thickness;
    return q;
}
constexpr DeviceQuantity Absorption()
{
    // The absorption coefficients of a file or a model; no member of its own (a table of them,
    // or the model's four constants, each with a batch code of its own).
    return {"absorption", "absorption", "/cm", FACTOR_ABSORPTION, ValueRange::NotNegative};
}
constexpr DeviceQuantity TotalDensity()
{
    DeviceQuantity q{"Nt", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, R::BulkDefect, BP3_NT_TOTAL};
    q.scriptKey = "Ntotal";
    q.levelProfile = &B::Nt;
    return q;
}
constexpr DeviceQuantity TransitionDensity()
{
    DeviceQuantity q{"Ntotal", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, R::Metastable, BP3_META_NT};
    q.scriptKey = "Ntotal";
    q.metaProfile = &T::Ntotal;
    return q;
}

// The lines of the files. The formats are those the files have always had, and a file written
// again must stay the same to the byte, so rows of one kind may differ in their formats.
constexpr NumberFormat Fixed(int width, int precision) { return {width, precision, false}; }
constexpr NumberFormat Exponent(int width, int precision) { return {width, precision, true}; }

constexpr QuantityFileLine kThicknessLine{"[m]", "[\xB5m]", Exponent(9, 3)};
constexpr QuantityFileLine kRelativeLine{"[-]", "[-]", Fixed(13, 6)};
constexpr QuantityFileLine kEnergyProfileLine{"[eV]", "[eV]", Fixed(10, 6)};
constexpr QuantityFileLine kDensityOfStatesLine{"[/m^3]", "[/cm^3]", Exponent(13, 6)};
constexpr QuantityFileLine kMobilityLine{"[m^2/Vs]", "[cm^2/Vs]", Exponent(13, 6)};
constexpr QuantityFileLine kDopingLine{"[/m^3]", "[/cm^3]", Exponent(13, 6), {}, {}, nullptr,
                                       GradingInKey::XYOrUniform};
constexpr QuantityFileLine kThermalVelocityLine{"[m/s]", "[cm/s]", Exponent(10, 3)};
constexpr QuantityFileLine kLayerMassLine{"[-]", "[-]", Exponent(13, 6), Exponent(12, 4)};
constexpr QuantityFileLine kRadiativeLine{"[m^3/s]", "[cm^3/s]", Exponent(13, 6)};
constexpr QuantityFileLine kAugerLine{"[m^6/s]", "[cm^6/s]", Exponent(13, 6)};

constexpr QuantityFileLine kSurfaceVelocityLine{"[m/s]", nullptr, Exponent(10, 3), {}, Exponent(9, 3)};
constexpr QuantityFileLine kWorkFunctionLine{"[eV]", nullptr, Fixed(8, 4), {}, Fixed(5, 2)};
constexpr QuantityFileLine kContactMassLine{"", nullptr, Exponent(9, 2), Exponent(12, 4)};

constexpr QuantityFileLine kDefectDensityLine{"[/m^3]", "[/cm^3]", Exponent(13, 6), {}, {}, nullptr,
                                              GradingInKey::XYOrUniform};
constexpr QuantityFileLine kCrossSectionLine{"[m^2]", "[cm^2]", Exponent(9, 3)};
constexpr QuantityFileLine kLevelEnergyLine{"[eV]", "[eV]", Fixed(7, 3)};
constexpr QuantityFileLine kWidthLine{"[eV]", "[eV]", Fixed(7, 4)};
constexpr QuantityFileLine kOlderDensityLine{"[/m^3]", nullptr, Exponent(9, 3), {}, {}, "[/m^3 eV]"};

constexpr QuantityFileLine kTransitionDensityLine{"[1/m3]", "[1/cm3]", Exponent(10, 3), {}, {}, nullptr,
                                                  GradingInKey::XOrY};
constexpr QuantityFileLine kActivationEnergyLine{"[eV]", "[eV]", Fixed(7, 3)};
constexpr QuantityFileLine kFrequencyLine{"[Hz]", "[Hz]", Exponent(9, 3)};

constexpr QuantityFileLine kSheetDensityLine{"[/m^2]", nullptr, Exponent(9, 3), {}, {}, "[/m^2.eV]"};
constexpr QuantityFileLine kInterfaceCrossSectionLine{"[m^2]", nullptr, Exponent(9, 3)};
constexpr QuantityFileLine kInterfaceEnergyLine{"[eV]", nullptr, Fixed(5, 2)};
constexpr QuantityFileLine kInterfaceMassLine{"", nullptr, Exponent(9, 2), Fixed(5, 2)};

constexpr QuantityFileLine kWorkingPointLine{"", nullptr, Exponent(14, 6)};
constexpr QuantityFileLine kFrontReflectionLine{"", nullptr, Fixed(12, 8)};
constexpr QuantityFileLine kFrontTransmissionLine{"", nullptr, Exponent(11, 4)};

constexpr QuantityFileLine kCompositionLine{"[-]", nullptr, Fixed(9, 5)};
constexpr QuantityFileLine kAbsorptionEdgeLine{"[nm]", "[nm]", Fixed(8, 2)};
constexpr QuantityFileLine kAbsorptionALine{"[/(m*sqrt(eV))]", "[1/(cm*sqrt(eV))]", Exponent(9, 3)};
constexpr QuantityFileLine kAbsorptionBLine{"[sqrt(eV)/m]", "[sqrt(eV)/cm]", Exponent(9, 3)};
constexpr QuantityFileLine kFilterLine{"", nullptr, Exponent(14, 8), {}, {}, nullptr, GradingInKey::No, ": "};
constexpr QuantityFileLine kOlderLengthLine{"[m]", nullptr, Exponent(9, 3)};
constexpr QuantityFileLine kOpticalCaptureLine{"", "", Fixed(0, 0), {}, {}, nullptr, GradingInKey::No, ": "};
constexpr QuantityFileLine kInitialFractionLine{"", "", Exponent(9, 2), {}, {}, nullptr, GradingInKey::No, " :  "};

constexpr DeviceQuantity Written(DeviceQuantity q, const QuantityFileLine& line)
{
    q.fileLine = &line;
    return q;
}

constexpr auto NN = ValueRange::NotNegative;
constexpr auto POS = ValueRange::Positive;
constexpr auto ANY = ValueRange::Any;
constexpr auto FRACTION = ValueRange::Fraction;

constexpr DeviceQuantity kQuantities[] = {
    Written(Thickness(), kThicknessLine),
    // The permittivities of two layers are divided by their sum at an interface, the effective
    // densities of states by each other for the intrinsic level.
    Written(Graded("eps", "eps", "", 1.0, POS, &M::eps, &C::eps_profile, BP2_EPS, "epsilon"), kRelativeLine),
    Written(Graded("chi", "chi", "eV", 1.0, ANY, &M::chi, &C::chi_profile, BP2_CHI, "chi"), kEnergyProfileLine),
    Written(Exact(Graded("Eg", "Eg", "eV", 1.0, POS, &M::Eg, &C::Eg_profile, BP2_EG, "Eg")), kEnergyProfileLine),
    Written(Exact(Graded("Nc", "Nc", "/cm3", FACTOR_DENSITY, POS, &M::Nc, &C::Nc_profile, BP2_NC, "NC")),
            kDensityOfStatesLine),
    Written(Exact(Graded("Nv", "Nv", "/cm3", FACTOR_DENSITY, POS, &M::Nv, &C::Nv_profile, BP2_NV, "NV")),
            kDensityOfStatesLine),
    Written(Graded("mu_n", "mu_n", "cm2/Vs", FACTOR_MOBILITY, POS, &M::mu_n, &C::mu_n_profile, BP2_MU_N, "mun"),
            kMobilityLine),
    Written(Graded("mu_p", "mu_p", "cm2/Vs", FACTOR_MOBILITY, POS, &M::mu_p, &C::mu_p_profile, BP2_MU_P, "mup"),
            kMobilityLine),
    Written(Exact(Graded("Na", "Na", "/cm3", FACTOR_DENSITY, NN, &M::Na, &C::Na_profile, BP2_NA, "NA")), kDopingLine),
    Written(Exact(Graded("Nd", "Nd", "/cm3", FACTOR_DENSITY, NN, &M::Nd, &C::Nd_profile, BP2_ND, "ND")), kDopingLine),
    Written(Graded("v_th_n", "v_th_n", "cm/s", FACTOR_VELOCITY, POS, &M::v_th_n, &C::v_th_n_profile, BP2_VTH_N,
                   "vthn"),
            kThermalVelocityLine),
    Written(Graded("v_th_p", "v_th_p", "cm/s", FACTOR_VELOCITY, POS, &M::v_th_p, &C::v_th_p_profile, BP2_VTH_P,
                   "vthp"),
            kThermalVelocityLine),
    // The tunnelling masses, relative to the free electron mass.
    Written(Graded("m_e", "Relative electron mass", "", 1.0, POS, &M::m_e, &C::m_e_profile, BP2_MASS_E_LAYER,
                   "tunneling.me"),
            kLayerMassLine),
    Written(Graded("m_h", "Relative hole mass", "", 1.0, POS, &M::m_h, &C::m_h_profile, BP2_MASS_H_LAYER,
                   "tunneling.mh"),
            kLayerMassLine),
    Written(Graded("K_rad", "K_rad", "cm3/s", FACTOR_KRAD, NN, &M::K_rad, &C::K_rad_profile, BP2_KRAD, "radiative"),
            kRadiativeLine),
    Written(Graded("c_n_auger", "c_n_auger", "cm6/s", FACTOR_AUGER, NN, &M::c_n_auger, &C::c_n_auger_profile,
                   BP2_AUGER_N, "Augern"),
            kAugerLine),
    Written(Graded("c_p_auger", "c_p_auger", "cm6/s", FACTOR_AUGER, NN, &M::c_p_auger, &C::c_p_auger_profile,
                   BP2_AUGER_P, "Augerp"),
            kAugerLine),
    Absorption(),
    // The layer's composition y of the pure materials A (y = 0) and B (y = 1), and the absorption:
    // the wavelength of its edge (the band gap) over the composition, and the constants A and B of
    // its model, alpha = sqrt(hv - Eg) (A + B / hv), for either pure material. Light is only
    // absorbed, so neither constant may be negative; the edge is divided by.
    Written(Composition(), kCompositionLine),
    Written(AbsorptionEdge(), kAbsorptionEdgeLine),
    Written(AbsorptionConstant("A_pureA", "A", "/(cm sqrt(eV))", &Absorption::A_pureA, BP2_ABS_A_PUREA, "absorption.A"),
            kAbsorptionALine),
    Written(AbsorptionConstant("B_pureA", "B", "sqrt(eV)/cm", &Absorption::B_pureA, BP2_ABS_B_PUREA, "absorption.B"),
            kAbsorptionBLine),
    Written(AbsorptionConstant("A_pureB", "pure B material (y=1), A", "/(cm sqrt(eV))", &Absorption::A_pureB,
                               BP2_ABS_A_PUREB),
            kAbsorptionALine),
    Written(AbsorptionConstant("B_pureB", "pure B material (y=1), B", "sqrt(eV)/cm", &Absorption::B_pureB,
                               BP2_ABS_B_PUREB),
            kAbsorptionBLine),

    // A surface recombination velocity of 0 makes a contact blocking for that carrier.
    Written(Contact("Sn", "Sn", "cm/s", FACTOR_VELOCITY, NN, &ContactParameters::Sn, BP2_SN, "sn"),
            kSurfaceVelocityLine),
    Written(Contact("Sp", "Sp", "cm/s", FACTOR_VELOCITY, NN, &ContactParameters::Sp, BP2_SP, "sp"),
            kSurfaceVelocityLine),
    Written(Contact("Fi_m", "Fi_m", "eV", 1.0, ANY, &ContactParameters::Fi_m, BP2_WORKFUNCTION, "work"),
            kWorkFunctionLine),
    Written(Contact("m_e", "Relative electron mass", "", 1.0, POS, &ContactParameters::relativeElectronMass,
                    BP2_MASS_E_CONTACT, "tunneling.me"),
            kContactMassLine),
    Written(Contact("m_h", "Relative hole mass", "", 1.0, POS, &ContactParameters::relativeHoleMass,
                    BP2_MASS_H_CONTACT, "tunneling.mh"),
            kContactMassLine),
    // The wavelength-independent transmission or reflection of a contact's optical filter, a
    // fraction; the batch may give its complement instead.
    Written(Contact("filter", "filter value", "", 1.0, FRACTION, &ContactParameters::filterValue, BP2_FILTER,
                    "optical.value"),
            kFilterLine),
    DeviceQuantity{"filter complement", "filter complement", "", 1.0, FRACTION, R::Contact, BP2_FILTER_COMPLEMENT},

    // Capture cross sections may be 0 one at a time (a level that captures one carrier only);
    // the readers and set refuse a level left without any capture on their own.
    Written(TotalDensity(), kDefectDensityLine),
    Written(Level("sigma_n", "sigma_n", "cm2", FACTOR_CROSS_SECTION, NN, &B::sigma_n, BP3_SIGMA_N,
                  "capture.electron"),
            kCrossSectionLine),
    Written(Level("sigma_p", "sigma_p", "cm2", FACTOR_CROSS_SECTION, NN, &B::sigma_p, BP3_SIGMA_P, "capture.hole"),
            kCrossSectionLine),
    // The energy of a level from its reference, and the width of a distribution (its peak
    // density is the total over this width, so a distribution's width must be more than 0; a
    // single level has none and takes 0).
    Written(Energy(R::BulkDefect, "Et", "Et", ANY, &EnergyType::Et, BP3_ET, "Et"), kLevelEnergyLine),
    Written(WidthOfDistribution(Energy(R::BulkDefect, "Echar", "Ekar", POS, &EnergyType::Ekar, BP3_EKAR, "Echar")),
            kWidthLine),
    // The correlation energy of a defect's two levels; a negative one (negative U) is as real as
    // a positive one.
    Written(Energy(R::BulkDefect, "Ecor", "Correlation energy", ANY, &EnergyType::Ecor, BP_NONE, nullptr),
            kLevelEnergyLine),
    // The optical and charge-state cross sections of a defect, and its older density lines: the
    // decay length of an exponential density (divided by), derived from the density profile and
    // shown by no editor, and the densities at the two sides.
    DeviceQuantity{"sigma_opt", "sigma_opt", "cm2", FACTOR_CROSS_SECTION, NN, R::BulkDefect},
    Written(NotEdited(Level("Lkar", "Lkar", "um", FACTOR_LENGTH, POS, &B::Lkar)), kOlderLengthLine),
    // The model of a level's optical capture cross section of either carrier, 9.3e-21 (Eeff/E0)^2
    // / (n m*/m0) sqrt(Eth) (hv - Eth)^(3/2) / hv^3 up to the largest photon energy Emax: the
    // refractive index, the mass ratio and Emax are divided by, the field ratio is squared.
    Written(OpticalCapture("n (electrons)", "optical capture of electrons, n", "", POS, &B::optCaptElectrons,
                           &OpticalCaptureProperties::n, BP3_OPT_N_E),
            kOpticalCaptureLine),
    Written(OpticalCapture("m*/m0 (electrons)", "optical capture of electrons, m*/m0", "", POS, &B::optCaptElectrons,
                           &OpticalCaptureProperties::mRatio, BP3_OPT_M_E),
            kOpticalCaptureLine),
    Written(OpticalCapture("Eeff/E0 (electrons)", "optical capture of electrons, Eeff/E0", "", NN,
                           &B::optCaptElectrons, &OpticalCaptureProperties::EeffRatio, BP3_OPT_FIELD_E),
            kOpticalCaptureLine),
    Written(OpticalCapture("Emax (electrons)", "optical capture of electrons, Emax (eV)", "eV", POS,
                           &B::optCaptElectrons, &OpticalCaptureProperties::Emax, BP3_OPT_CUTOFF_E),
            kOpticalCaptureLine),
    Written(OpticalCapture("n (holes)", "optical capture of holes, n", "", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::n, BP3_OPT_N_H),
            kOpticalCaptureLine),
    Written(OpticalCapture("m*/m0 (holes)", "optical capture of holes, m*/m0", "", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::mRatio, BP3_OPT_M_H),
            kOpticalCaptureLine),
    Written(OpticalCapture("Eeff/E0 (holes)", "optical capture of holes, Eeff/E0", "", NN, &B::optCaptHoles,
                           &OpticalCaptureProperties::EeffRatio, BP3_OPT_FIELD_H),
            kOpticalCaptureLine),
    Written(OpticalCapture("Emax (holes)", "optical capture of holes, Emax (eV)", "eV", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::Emax, BP3_OPT_CUTOFF_H),
            kOpticalCaptureLine),
    Written(Level("Nleft", "Nleft", "/cm3", FACTOR_DENSITY, NN, &B::Nleft), kOlderDensityLine),
    Written(Level("Nright", "Nright", "/cm3", FACTOR_DENSITY, NN, &B::Nright), kOlderDensityLine),

    Written(TransitionDensity(), kTransitionDensityLine),
    Written(Transition("sigma_acc_n", "sigma_acc_n", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_acc_n),
            kCrossSectionLine),
    Written(Transition("sigma_acc_p", "sigma_acc_p", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_acc_p),
            kCrossSectionLine),
    Written(Transition("sigma_don_n", "sigma_don_n", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_don_n),
            kCrossSectionLine),
    Written(Transition("sigma_don_p", "sigma_don_p", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_don_p),
            kCrossSectionLine),
    // The activation energies of the transition's processes and the attempt frequency.
    Written(Transition("E_EE", "Eact_EE", "eV", 1.0, ANY, &T::Eact_EE, BP3_META_E_EE, "E_EE"), kActivationEnergyLine),
    Written(Transition("E_HC", "Eact_HC", "eV", 1.0, ANY, &T::Eact_HC, BP3_META_E_HC, "E_HC"), kActivationEnergyLine),
    Written(Transition("E_EC", "Eact_EC", "eV", 1.0, ANY, &T::Eact_EC, BP3_META_E_EC, "E_EC"), kActivationEnergyLine),
    Written(Transition("E_HE", "Eact_HE", "eV", 1.0, ANY, &T::Eact_HE, BP3_META_E_HE, "E_HE"), kActivationEnergyLine),
    Written(Transition("E_TR", "Eact_TR", "eV", 1.0, ANY, &T::Eact_TR, BP3_META_E_TR, "E_TR"), kActivationEnergyLine),
    Written(Transition("PhononFrequency", "Phonon frequency", "Hz", 1.0, POS, &T::PhononFrequency), kFrequencyLine),
    // The fraction of the transition's defects in the acceptor configuration at the start.
    Written(Transition("initialacceptorconfiguration", "initialacceptorconfiguration", "", 1.0, FRACTION,
                       &T::initialacceptorconfiguration),
            kInitialFractionLine),

    // An interface defect's density is a sheet density, given as its peak (N) or its total. Its
    // cross sections are held for either side; set and the batch give both sides one value and
    // read the right side back.
    Written(IfDefect("N", "N", "/cm2", FACTOR_SHEET_DENSITY, NN, &I::N, BP3_IF_NT_PEAK, "Npeak"), kSheetDensityLine),
    Written(IfDefect("sigma_n", "sigma_nleft", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_nleft),
            kInterfaceCrossSectionLine),
    Written(IfDefect("sigma_p", "sigma_pleft", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_pleft),
            kInterfaceCrossSectionLine),
    Written(IfDefect("sigma_nright", "sigma_nright", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_nright,
                     BP3_IF_SIGMA_N, "capture.electron"),
            kInterfaceCrossSectionLine),
    Written(IfDefect("sigma_pright", "sigma_pright", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_pright,
                     BP3_IF_SIGMA_P, "capture.hole"),
            kInterfaceCrossSectionLine),
    IfDefect("Ntotal", "Ntot", "/cm2", FACTOR_SHEET_DENSITY, NN, &I::Ntot, BP3_IF_NT_TOTAL, "Ntotal"),
    Written(Energy(R::InterfaceDefect, "Et", "Et", ANY, &EnergyType::Et, BP3_IF_ET, "Et"), kInterfaceEnergyLine),
    Written(WidthOfDistribution(
                Energy(R::InterfaceDefect, "Echar", "Ekar", POS, &EnergyType::Ekar, BP3_IF_EKAR, "Echar")),
            kInterfaceEnergyLine),
    Written(IfDefect("m_e", "Relative electron mass", "", 1.0, POS, &I::relativeElectronMass, BP3_IF_M_E,
                     "tunneling.me"),
            kInterfaceMassLine),
    Written(IfDefect("m_h", "Relative hole mass", "", 1.0, POS, &I::relativeHoleMass, BP3_IF_M_H, "tunneling.mh"),
            kInterfaceMassLine),

    Written(Interface("m_e", "Relative electron mass", &InterfaceParameters::relativeElectronMass, BP2_MASS_E_IF,
                      "IBtunneling.me"),
            kInterfaceMassLine),
    Written(Interface("m_h", "Relative hole mass", &InterfaceParameters::relativeHoleMass, BP2_MASS_H_IF,
                      "IBtunneling.mh"),
            kInterfaceMassLine),

    // The working point; the batch keeps per cm2 where the working point keeps per m2.
    Working("T", "temperature", "K", 1.0, POS, &WorkPoint::temperature, BP1_TEMPERATURE),
    Working("V", "voltage", "V", 1.0, ANY, &WorkPoint::voltage, BP1_VOLTAGE),
    Working("f", "frequency", "Hz", 1.0, POS, &WorkPoint::frequency, BP1_FREQUENCY),
    Written(Working("Rs", "Rs [Ohm.m2]", "Ohm.cm2", kSquareCentimetreToSquareMetre, NN,
                    &WorkPoint::seriesResistance, BP1_RS),
            kWorkingPointLine),
    Written(Working("Gsh", "Gsh [S/m2]", "S/cm2", kPerSquareCentimetreToPerSquareMetre, NN,
                    &WorkPoint::shuntConductance, BP1_GSH),
            kWorkingPointLine),
    // The shunt as a resistance, which the action panel keeps as the inverse of the conductance.
    Working("Rsh", "Rsh", "Ohm.cm2", kSquareCentimetreToSquareMetre, NN, nullptr, BP1_RSH),
    // The internal reflection at the front of the cell and its complement, the transmission.
    Written(Working("Rfront", "internal Rfront", "", 1.0, FRACTION, nullptr, BP1_RFRONT), kFrontReflectionLine),
    Written(Working("Tfront", "internal Tfront", "", 1.0, FRACTION, nullptr, BP1_TFRONT), kFrontTransmissionLine),
};

std::string Number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

}  // namespace

const DeviceQuantity* FindDeviceQuantity(std::string_view name, QuantityRecord record)
{
    for (const DeviceQuantity& q : kQuantities)
        if (q.record == record && (name == q.name || name == q.fileKey)) return &q;
    return nullptr;
}

std::span<const DeviceQuantity> DeviceQuantities() { return kQuantities; }

const DeviceQuantity* QuantityOfBatchCode(QuantityRecord record, int code)
{
    if (code == BP_NONE) return nullptr;
    for (const DeviceQuantity& q : kQuantities)
        if (q.record == record && q.batchCode == code) return &q;
    return nullptr;
}

const DeviceQuantity* GradedMaterialLine(std::string_view line, bool withMasses)
{
    const auto begins = [&](std::string_view key, bool exact) {
        if (line.size() < key.size()) return false;
        for (std::size_t i = 0; i < key.size(); ++i) {
            const unsigned char a = static_cast<unsigned char>(line[i]), b = static_cast<unsigned char>(key[i]);
            if (exact ? a != b : std::tolower(a) != std::tolower(b)) return false;
        }
        return true;
    };
    for (const DeviceQuantity& q : kQuantities) {
        if (q.record != QuantityRecord::Material || q.profile == nullptr) continue;
        if (!withMasses && (q.profile == &M::m_e || q.profile == &M::m_h)) continue;
        if (begins(q.fileKey, q.fileKeyExact)) return &q;
    }
    return nullptr;
}

bool IsGradedQuantity(const DeviceQuantity& q)
{
    return q.profile != nullptr || q.levelProfile != nullptr || q.metaProfile != nullptr;
}

Profile* MaterialProfile(MaterialParameters& m, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Material && q.profile ? &(m.*q.profile) : nullptr;
}
const Profile* MaterialProfile(const MaterialParameters& m, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Material && q.profile ? &(m.*q.profile) : nullptr;
}

Profile* LayerQuantityProfile(LayerParameters& layer, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::Material) return nullptr;
    if (q.layerProfile) return &(layer.*q.layerProfile);
    if (q.absorptionProfile) return &(layer.material.absorption.*q.absorptionProfile);
    return MaterialProfile(layer.material, q);
}
const Profile* LayerQuantityProfile(const LayerParameters& layer, const DeviceQuantity& q)
{
    return LayerQuantityProfile(const_cast<LayerParameters&>(layer), q);
}

double* QuantityNumber(MaterialParameters& m, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::Material) return nullptr;
    if (q.number) return &(m.*q.number);
    return q.absorptionNumber ? &(m.absorption.*q.absorptionNumber) : nullptr;
}

double* QuantityNumber(ContactParameters& c, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Contact && q.contact ? &(c.*q.contact) : nullptr;
}
double* QuantityNumber(BulkRecombinationParameters& level, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::BulkDefect) return nullptr;
    if (q.level) return &(level.*q.level);
    if (q.carrier && q.optical) return &(level.*q.carrier.*q.optical);
    return q.energy ? &(level.energy.*q.energy) : nullptr;
}
double* QuantityNumber(MetaStableDefectParameters& t, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Metastable && q.meta ? &(t.*q.meta) : nullptr;
}
double* QuantityNumber(InterfaceRecombinationParameters& d, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::InterfaceDefect) return nullptr;
    if (q.ifDefect) return &(d.*q.ifDefect);
    return q.energy ? &(d.energy.*q.energy) : nullptr;
}
double* QuantityNumber(InterfaceParameters& f, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Interface && q.iface ? &(f.*q.iface) : nullptr;
}

bool InValueRange(double value, ValueRange range)
{
    if (!std::isfinite(value)) return false;
    switch (range) {
    case ValueRange::Any: return true;
    case ValueRange::NotNegative: return value >= 0.0;
    case ValueRange::Positive: return value > 0.0;
    case ValueRange::Fraction: return value >= 0.0 && value <= 1.0;
    }
    return false;
}

std::string ValueRangeText(ValueRange range)
{
    switch (range) {
    case ValueRange::Any: return "any finite number";
    case ValueRange::NotNegative: return "0 or more";
    case ValueRange::Positive: return "more than 0";
    case ValueRange::Fraction: return "0 to 1";
    }
    return "";
}

ValueRange ProfileParameterRange(int law, int parameter)
{
    constexpr int kExponential = 4, kBeta = 5, kPower = 8;
    const bool shape = (law == kExponential && (parameter == 2 || parameter == 3)) ||
                       (law == kBeta && (parameter == 1 || parameter == 2)) || (law == kPower && parameter == 1);
    return shape ? ValueRange::Positive : ValueRange::Any;
}

std::optional<std::string> ValueRefusal(double value, ValueRange range, std::string_view field)
{
    if (InValueRange(value, range)) return std::nullopt;
    return std::string(field) + ": " + Number(value) + " lies outside its range (" + ValueRangeText(range) + ")";
}

ValueRange QuantityRange(const DeviceQuantity& q, const EnergyType& energy)
{
    return q.widthOfDistribution && energy.distribution == ENERGYDISTR_SINGLE ? ValueRange::NotNegative : q.range;
}

namespace {

std::optional<std::string> Refusal(const DeviceQuantity& q, double value, ValueRange range, std::string_view field)
{
    if (InValueRange(value, range) && std::isfinite(value * q.userToSI)) return std::nullopt;
    std::string text = field.empty() ? std::string(q.name) : std::string(field);
    text += ": " + Number(value) + " lies outside its range (" + ValueRangeText(range);
    if (q.userUnit[0] && range != ValueRange::Any) text += std::string(" ") + q.userUnit;
    return text + ")";
}

}  // namespace

std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, std::string_view field)
{
    return Refusal(q, value, q.range, field);
}

std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, const EnergyType& energy,
                                           std::string_view field)
{
    return Refusal(q, value, QuantityRange(q, energy), field);
}

const QuantityFileLine& FileLine(const DeviceQuantity& q) { return *q.fileLine; }

const char* FileUnit(const DeviceQuantity& q, QuantityWriter writer, bool perEnergy)
{
    const QuantityFileLine& line = FileLine(q);
    if (writer == QuantityWriter::Material) return line.userUnit;
    return perEnergy && line.siUnitPerEnergy ? line.siUnitPerEnergy : line.siUnit;
}

NumberFormat FileNumberFormat(const DeviceQuantity& q, QuantityWriter writer, bool rightContact)
{
    const QuantityFileLine& line = FileLine(q);
    if (rightContact && line.rightContact.width > 0) return line.rightContact;
    if (writer == QuantityWriter::Settings && line.settings.width > 0) return line.settings;
    return line.number;
}

std::string NumberFormatText(NumberFormat format)
{
    if (format.width == 0 && format.precision == 0 && !format.exponent) return "%f";
    return "%f[w" + std::to_string(format.width) + "p" + std::to_string(format.precision) +
           (format.exponent ? "e2]" : "]");
}

std::string FileLineKey(const DeviceQuantity& q, int gradedOn)
{
    switch (FileLine(q).gradingInKey) {
    case GradingInKey::No: break;
    case GradingInKey::XYOrUniform:
        return std::string(q.fileKey) + (gradedOn == 1 ? "(x)" : gradedOn == 0 ? "(y)" : "(uniform)");
    case GradingInKey::XOrY: return std::string(q.fileKey) + (gradedOn == 1 ? "(x)" : "(y)");
    }
    return q.fileKey;
}
