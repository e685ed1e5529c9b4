// Records of the steady-state solver: the normalised calculation parameters (parameter set 3)
// with their scales, one solved state of the device (CalculationVariables) with its mesh, and
// the per-energy-point recombination data of bulk levels, interface defects and metastable
// transitions.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"
#include "model/parameters.h"
#include "model/records.h"
#include "physics/recombination_terms.h"

struct GenerationParameters;

// Energy grid of one defect level or interface defect: the energies (eV) and the spacings
// that belong to them; entries beyond the point count are 0.
struct EnergyAxis {
    std::array<double, MAX_ENERGY_POINTS> E{};
    std::array<double, MAX_ENERGY_POINTS> dE{};
};
using EnergyGrid = EnergyAxis;

using MeshArray = std::array<double, MAX_MESH_POINTS>;
using IntervalArray = std::array<double, MAX_MESH_INTERVALS>;

// Scales of the normalisation (global schaal).
struct NormalisationScales {
    double length = 0.0;      // L, m
    double time = 0.0;        // L^2 / D, s
    double diffusion = 0.0;   // D, m^2/s
    double velocity = 0.0;    // D / L, m/s
    std::array<double, MAX_LAYERS> inverse_density_length{};  // 1 / (N_i L), m^2
    std::array<double, MAX_LAYERS> density{};                 // N_i, m^-3
    std::array<double, MAX_LAYERS> poisson_factor{};          // eps0 eps_r Vt / (q N_i L^2)
};

// Parameter set 3 (global parameterset3).
struct CalculationParameters {
    double kT = 0.0;   // eV
    double Vt = 0.0;   // V
    int number_of_layers = 0;
    int defectdiscretisations = 0;
    double widthtail = 0.0;
    double widthgauss = 0.0;
    double Fi_m_right = 0.0;
    double Fi_m_left = 0.0;
    std::array<double, MAX_LAYERS> layer_thickness_norm{};
    std::array<double, MAX_LAYERS> interface_dEc{};
    std::array<double, MAX_LAYERS> interface_dEv{};
    std::array<int, MAX_LAYERS> insulating_layer{};   // the layers' layerOption
    std::array<int, MAX_LAYERS> layer_function{};     // the layers' layerFunction
    std::array<double, MAX_LAYERS> debye_length_left{};
    std::array<double, MAX_LAYERS> debye_length_right{};
    int conduction_type_left_contact = 0;
    int conduction_type_right_contact = 0;
    std::array<Profile, MAX_LAYERS> composition_profile{};
    std::array<Profile, MAX_LAYERS> Eg_profile{};
    std::array<Profile, MAX_LAYERS> chi_profile{};
    std::array<Profile, MAX_LAYERS> eps_profile{};
    std::array<Profile, MAX_LAYERS> Nc_profile{};
    std::array<Profile, MAX_LAYERS> Nv_profile{};
    std::array<Profile, MAX_LAYERS> v_th_n_profile{};
    std::array<Profile, MAX_LAYERS> v_th_p_profile{};
    std::array<Profile, MAX_LAYERS> mu_n_profile{};
    std::array<Profile, MAX_LAYERS> mu_p_profile{};
    std::array<Profile, MAX_LAYERS> m_e_profile{};
    std::array<Profile, MAX_LAYERS> m_h_profile{};
    std::array<Profile, MAX_LAYERS> K_rad_profile{};
    std::array<Profile, MAX_LAYERS> c_n_auger_profile{};
    std::array<Profile, MAX_LAYERS> c_p_auger_profile{};
    std::array<Profile, MAX_LAYERS> Nd_profile{};
    std::array<Profile, MAX_LAYERS> Na_profile{};
    std::array<Absorption, MAX_LAYERS> absorption{};
    // Per mesh point, filled once the mesh exists.
    MeshArray Eg_x{};
    MeshArray chi_x{};
    MeshArray eps_x{};
    MeshArray Dn_x{};
    MeshArray Dp_x{};
    MeshArray Nc_x{};
    MeshArray Nv_x{};
    MeshArray vth_n_x{};
    MeshArray vth_p_x{};
    MeshArray K_rad_x{};
    MeshArray c_n_auger_x{};
    MeshArray c_p_auger_x{};
    MeshArray m_e_x{};
    MeshArray m_h_x{};
    MeshArray Na_x{};
    MeshArray Nd_x{};
    MeshArray doping_x{};
    MeshArray n_coef_x{};   // electron density factor Fn
    MeshArray p_coef_x{};   // hole density factor Fp
    MeshArray theta_n_x{};
    MeshArray theta_p_x{};
    std::array<std::array<std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>
        srh{};
    std::array<std::array<MetaStableDefectParameters, MAX_METASTABLE>, MAX_LAYERS> metastable{};
    std::array<std::array<std::array<EnergyAxis, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>
        srh_energy_axis{};
    std::array<std::array<EnergyAxis, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifr_energy_axis{};
    std::array<int, MAX_LAYERS> srhteller{};
    std::array<std::array<InterfaceRecombinationParameters, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifr{};
    std::array<int, MAX_INTERFACES> number_of_ifr{};
    std::array<double, MAX_LAYERS> thermionic_velocity_n{};
    std::array<double, MAX_LAYERS> thermionic_velocity_p{};
    double Sn_left = 0.0;
    double Sp_left = 0.0;
    double Sn_right = 0.0;
    double Sp_right = 0.0;
    ConvergenceParameters convergence;
    int unrepresentable_layer = -1;   // first layer whose density scale is out of range; -1 none
};

// One energy point of one bulk level. Arrays of the layer's points are indexed from the
// layer's first mesh point.
struct RecData {
    int layer = 0;
    int defect = 0;
    int aard = 0;          // DefLevType
    int defect_type = 0;   // DefectType
    int n_levels = 0;
    MeshArray Nt{};
    MeshArray c_n{};
    MeshArray c_p{};
    MeshArray e_n{};
    MeshArray e_p{};
    std::vector<double> f_t;           // fraction in the more negative state of the transition
    std::vector<double> een_min_f_t;   // fraction in the more positive state
    std::vector<double> een_min_f_tOld;
    std::vector<double> f_tOld;
    std::vector<double> g_n_maxOld;
    std::vector<double> g_p_maxOld;
    double sigma_opt_p = 0.0;   // the level's sigma_p_opt
    double sigma_opt_n = 0.0;   // the level's sigma_n_opt
    const OpticalCaptureProperties* optcapt_p = nullptr;   // inside parameter set 3
    const OpticalCaptureProperties* optcapt_n = nullptr;
    std::vector<double> g_n_max;   // optical emission rate of electrons
    std::vector<double> g_p_max;
};

// One energy point of one interface defect. Emission toward each side is held as the emission
// densities n1 and p1 (the emission coefficient is the capture coefficient times them); the
// four tunnelling enhancements are 0 when filled and written by the interface model.
struct IFRecData {
    int defecttype = 0;
    double Nt = 0.0;   // density of the energy point, m^-2
    double c_n_right = 0.0;
    double c_n_left = 0.0;
    double c_p_right = 0.0;
    double c_p_left = 0.0;
    double n1_right = 0.0;
    double n1_left = 0.0;
    double p1_right = 0.0;
    double p1_left = 0.0;
    int tunnel_to_trap = 0;
    double m_h_tunnel = 0.0;
    double m_e_tunnel = 0.0;
    double Gamma_n_right = 0.0;
    double Gamma_n_left = 0.0;
    double Gamma_p_right = 0.0;
    double Gamma_p_left = 0.0;
    double Et = 0.0;   // eV above Ev of the left interface point
    int interface = 0;
    double f_t = 0.0;
    double een_min_f_t = 0.0;
};

// One metastable transition of one layer.
struct MetaRecData {
    int layer = 0;
    int active = 0;              // allowmeta
    int process_electrons = 0;   // ElectronProcess
    int process_holes = 0;       // HoleProcess
    int DonorDefect = -1;
    int AcceptorDefect = -1;
    int donor_charge_state = 0;  // DonorChargeState
    MeshArray c_n_acc{};
    MeshArray c_p_acc{};
    MeshArray c_n_don{};
    MeshArray c_p_don{};
    MeshArray Eact_EE{};
    MeshArray Eact_HC{};
    MeshArray Eact_EC{};
    MeshArray Eact_HE{};
    MeshArray Eact_TR{};   // eV above Ev
    MeshArray Nt{};        // total density of the transition
    std::vector<double> fraction_acceptor;   // per point of the layer
    std::vector<double> fraction_donor;
    double phonon_frequency = 0.0;
};

// One extra Jacobian element of a continuity equation. A list is kept sorted by (row, column)
// without duplicate keys; an empty list has no elements.
struct SparseElement {
    int row = -1;
    int column = -1;
    double value = 0.0;
};
using SparseList = std::vector<SparseElement>;

struct Mesh {
    int n_points = 0;
    std::array<int, MAX_LAYERS> layer_points{};
    std::array<int, MAX_LAYERS> first_point{};
    std::array<int, MAX_LAYERS> last_point{};
    int n_layers = 0;
    MeshArray x{};
    MeshArray x_m{};
    MeshArray x_um{};
    IntervalArray h{};
    MeshArray y{};
};

template <typename T>
using PerLevel = std::array<std::array<std::array<T, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>;

// One solved state of the device.
struct CalculationVariables {
    MeshArray psi{};
    MeshArray exp_psi{};
    MeshArray exp_min_psi{};
    MeshArray Bn_plus{}, Bn_min{}, Bp_plus{}, Bp_min{};
    MeshArray dBn_plus{}, dBn_min{}, dBp_plus{}, dBp_min{};
    MeshArray u{};
    double u0 = 0.0;
    MeshArray v{};
    double v0 = 0.0;
    MeshArray phi_p{};
    MeshArray phi_n{};
    double V = 0.0;
    double V_norm = 0.0;
    double exp_V = 1.0;
    double maxstep_psi = 0.0;
    double maxstep_u = 0.0;
    double maxstep_v = 0.0;
    double current = 0.0;
    double current_spread = 0.0;
    int current_uniform = 0;
    Mesh mesh;
    Mesh initial_mesh;
    int iter_total = 0;
    int iter_psi = 0;
    int iter_u = 0;
    int iter_v = 0;
    int iter_Ft = 0;
    GenerationParameters* gp = nullptr;       // referenced, not owned
    GenerationParameters* gp_qe = nullptr;
    GenerationParameters* gp_bias = nullptr;
    CalculationParameters* cp = nullptr;
    RecDCTerms rec_total;
    RecDCTerms rec_srh;
    RecDCTerms rec_rad;
    RecDCTerms rec_auger;
    IFRDCTerms ifrec;
    PerLevel<std::vector<RecData>> rdata{};   // one record per energy point
    std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS> mrdata{};
    std::array<std::array<bool, MAX_METASTABLE>, MAX_LAYERS> mrdata_built{};   // false: not built
    std::array<std::array<std::vector<IFRecData>, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifrdata{};
    std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> n_energies{};
    std::array<std::array<int, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> n_if_energies{};
    int tunnelling = 0;
    IntervalArray Jn_tunnel{};
    IntervalArray Jp_tunnel{};
    IntervalArray Jn_btb{};
    IntervalArray Jp_btb{};
    MeshArray Gbtb_n_from_n{};
    MeshArray Gbtb_p_from_n{};
    MeshArray Gbtb_n_from_p{};
    MeshArray Gbtb_p_from_p{};
    std::array<double, MAX_LAYERS> Jn_tunnel_last{};
    std::array<double, MAX_LAYERS> Jn_tunnel_first{};
    std::array<double, MAX_LAYERS> Jp_tunnel_last{};
    std::array<double, MAX_LAYERS> Jp_tunnel_first{};
    double Jn_tunnel_left = 0.0;
    double Jn_tunnel_right = 0.0;
    double Jp_tunnel_left = 0.0;
    double Jp_tunnel_right = 0.0;
    SparseList sparse_n;
    SparseList sparse_p;
};

extern CalculationParameters parameterset3;
extern NormalisationScales schaal;
extern CalculationVariables currentCalcVars;
extern CalculationVariables evenwichtcv;
extern CalculationVariables kortsluitcv;
extern CalculationVariables werkpuntcv;
