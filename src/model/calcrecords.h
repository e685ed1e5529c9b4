// Records of the steady-state solver: the normalised calculation parameters (parameter set 3)
// with their scales, one solved state of the device (CalculationVariables) with its mesh, and
// the per-energy-point recombination data of bulk levels, interface defects and metastable
// transitions.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/iteration_scratch.h"
#include "model/limits.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/solve_holds.h"
#include "model/workpoint.h"
#include "model/recombination_terms.h"
#include "model/taught.h"

struct GenerationParameters;
struct CalculationVariables;

// Energy grid of one defect level or interface defect: the energies (eV) and the spacings
// that belong to them; entries beyond the point count are 0.
struct EnergyAxis {
    std::array<double, MAX_ENERGY_POINTS> E{};    // energy of each point, eV, on the level's own energy reference
    std::array<double, MAX_ENERGY_POINTS> dE{};   // spacing of the points, eV (one step for all; 0 for one point)
};
using EnergyGrid = EnergyAxis;

// Fixed-capacity work arrays of one mesh, for scratch that lives on a stack or in a workspace.
using MeshArray = std::array<double, MAX_MESH_POINTS>;
using IntervalArray = std::array<double, MAX_MESH_INTERVALS>;

// Values of a state per mesh point (n_points entries) or per interval (n_points - 1 entries),
// sized to the state's mesh, so that a copy of the state costs what its mesh holds.
using PointValues = std::vector<double>;

// Scales of the normalisation: what one unit of each normalised quantity is.
struct NormalisationScales {
    double length = 0.0;      // L, m: the total thickness of the device
    double time = 0.0;        // L^2 / D, s
    double diffusion = 0.0;   // D, m^2/s: the largest carrier diffusion constant at the layers' edges
    double velocity = 0.0;    // D / L, m/s
    std::array<double, MAX_LAYERS> inverse_density_length{};  // 1 / (N_i L), m^2, per layer
    // N_i, m^-3, per layer: the larger of its two edges' max(n_i, |Nd - Na|).
    std::array<double, MAX_LAYERS> density{};
    // eps0 eps_r Vt / (q N_i L^2), dimensionless, per layer (eps_r the mean of the layer's edge values).
    std::array<double, MAX_LAYERS> poisson_factor{};
};

// What a solve takes from outside the device description: the switches and the working point of the
// calculation, and the device as entered (its grading laws). The shell fills it from its panels and
// globals at the start of each calculation stage; tests and benchmarks fill it themselves. The
// numerical settings that the user can change between stages are in the convergence record beside it.
// Stages of other subsystems that the DC iteration runs between its outer iterations, for a caller
// that stands in for them (a test that makes a re-mesh fail); an empty entry runs the solver's own.
struct DcIterationHooks {
    // 1 when it changed the mesh, 0 when not, -1 when the new mesh would not fit.
    int (*RecalculateIntervals)(CalculationVariables& cv) = nullptr;
    // Occupation iteration under sub-gap light; sets iter_Ft.
    int (*IterateFt)(CalculationVariables& cv) = nullptr;
    // The loops of one outer iteration of the scheme `method` (ITERATION_*), for a caller that scripts
    // the iterations (a test of what acts between them): -1 when they failed, else the steps each
    // loop took (0: none beyond its termination).
    int (*OuterLoops)(CalculationVariables& cv, int method) = nullptr;
};

struct SolveSettings {
    int misMode = 0;             // 1: the MIS measurement: the carrier rows of an insulator contact
    int estimateVersion = 0;     // next-estimate rule of voltage stepping: 0 latest, 20 the older one
    int subgapLight = 0;         // 1: sub-gap optical transitions through defect levels are on
    int generationMode = 0;      // 1: the working point takes its generation profile from a file
    double frontReflection = 0.0;   // internal reflectance at the front of the cell, seen from inside
    int currentPlacement = 1;    // point currents: 0 interval currents, 1 means of the neighbouring
                                 // intervals, 2 means corrected by the half intervals' net recombination
    WorkPoint workPoint;         // temperature, bias, light, generation file of the calculation
    const CellParameters* device = nullptr;   // the device as entered (parameter set 1, SI units; not owned)
    // Wall-clock bound of the stage: a solve that is still iterating timeLimit seconds after
    // stageStart stops and reports so. 0: no bound.
    double timeLimit = 0.0;
    std::chrono::steady_clock::time_point stageStart{};
    DcIterationHooks dcIterationHooks;   // stand-ins for the stages between outer iterations
};

// True when the stage of these settings has run past its time limit.
inline bool StageTimeExceeded(const SolveSettings& s)
{
    if (!(s.timeLimit > 0.0)) return false;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - s.stageStart;
    return elapsed.count() > s.timeLimit;
}

// The header keys of a grading file; -1 where the file says nothing.
struct GradingFileKeys {
    int interpolation = -1;   // 1 logarithmic, 0 linear
    int position = -1;        // 0 absolute positions, 1 relative to the range
    int range = -1;           // 0 this layer, 1 shared with the neighbouring layers
};

// A grading file as read when a calculation is set up, so that a solve reads no file.
struct GradingFileTable {
    std::string path;            // the name completed to the file read
    bool counted = false;        // the file holds data lines (else it gave no data)
    bool usable = false;         // its table was read
    bool rising = true;          // its abscissae rise (else the profile is 0)
    GradingFileKeys keys;
    std::vector<double> x, y;
};

// The optical capture cross sections of one bulk level as read from the level's files or made by
// the photo-ionisation model when a calculation is set up: wavelengths in nm and cross sections in
// m^2, on the table's own wavelengths. Empty when the level's record is not in use.
struct LevelOpticalCapture {
    OpticalCaptureProperties electrons;
    OpticalCaptureProperties holes;
};
using OpticalCaptureTables =
    std::array<std::array<std::array<LevelOpticalCapture, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>;

// Parameter set 3: the device in normalised units, with its scales and the settings of the stage.
struct CalculationParameters {
    double kT = 0.0;   // eV, thermal energy at the calculation's temperature
    double Vt = 0.0;   // V, thermal voltage kT/q (the same number as kT)
    int number_of_layers = 0;
    int defectdiscretisations = 0;   // energy points of a distributed defect level (copy of the setting)
    double widthtail = 0.0;          // energy span of a band-tail grid, in characteristic energies (copy)
    double widthgauss = 0.0;         // energy span of a gaussian grid, in characteristic energies (copy)
    double Fi_m_right = 0.0;   // work function of the right (front) contact, eV
    double Fi_m_left = 0.0;    // work function of the left (back) contact, eV; energies count from its Fermi level
    std::array<double, MAX_LAYERS> layer_thickness_norm{};   // per layer, thickness / L
    // Per interface i (between layers i and i+1), eV: chi(right) - chi(left), i.e. Ec(left) - Ec(right) ...
    std::array<double, MAX_LAYERS> interface_dEc{};
    // ... and Ev(right) - Ev(left), from the edge values of the two layers.
    std::array<double, MAX_LAYERS> interface_dEv{};
    // The layers' layerOption; in MIS mode a 1 in the first (or else the last) layer marks it the insulator,
    // and the inner layers' quasi-Fermi levels follow the contact on the other side.
    std::array<int, MAX_LAYERS> insulating_layer{};
    std::array<int, MAX_LAYERS> layer_function{};     // the layers' layerFunction (copied, not read by the solver)
    std::array<double, MAX_LAYERS> debye_length_left{};    // Debye length at the layer's left edge, / L
    std::array<double, MAX_LAYERS> debye_length_right{};   // Debye length at the layer's right edge, / L
    int conduction_type_left_contact = 0;    // majority carriers at the left contact: -1 electrons, +1 holes, 0 none
    int conduction_type_right_contact = 0;   // the same at the right contact
    // Per layer, the grading profiles as entered (SI values, 300 K; profile thickness in um), which the mesh
    // arrays below evaluate.
    std::array<Profile, MAX_LAYERS> composition_profile{};   // composition y (0 pure A, 1 pure B)
    std::array<Profile, MAX_LAYERS> Eg_profile{};            // band gap, eV
    std::array<Profile, MAX_LAYERS> chi_profile{};           // electron affinity, eV
    std::array<Profile, MAX_LAYERS> eps_profile{};           // relative permittivity
    std::array<Profile, MAX_LAYERS> Nc_profile{};            // effective density of states, conduction band, m^-3
    std::array<Profile, MAX_LAYERS> Nv_profile{};            // effective density of states, valence band, m^-3
    std::array<Profile, MAX_LAYERS> v_th_n_profile{};        // thermal velocity of electrons, m/s
    std::array<Profile, MAX_LAYERS> v_th_p_profile{};        // thermal velocity of holes, m/s
    std::array<Profile, MAX_LAYERS> mu_n_profile{};          // electron mobility, m^2/Vs
    std::array<Profile, MAX_LAYERS> mu_p_profile{};          // hole mobility, m^2/Vs
    std::array<Profile, MAX_LAYERS> m_e_profile{};           // relative effective electron mass (tunnelling)
    std::array<Profile, MAX_LAYERS> m_h_profile{};           // relative effective hole mass (tunnelling)
    std::array<Profile, MAX_LAYERS> K_rad_profile{};         // radiative recombination constant, m^3/s
    std::array<Profile, MAX_LAYERS> c_n_auger_profile{};     // electron Auger constant, m^6/s
    std::array<Profile, MAX_LAYERS> c_p_auger_profile{};     // hole Auger constant, m^6/s
    std::array<Profile, MAX_LAYERS> Nd_profile{};            // shallow donor density, m^-3
    std::array<Profile, MAX_LAYERS> Na_profile{};            // shallow acceptor density, m^-3
    std::array<Absorption, MAX_LAYERS> absorption{};         // absorption model of each layer
    // Bulk defect levels, [layer][defect][level]: cross sections times N_i L, densities / N_i (the metastable
    // update rewrites those of its defects), Lkar / L, optical cross sections on the spectrum's wavelengths.
    std::array<std::array<std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>
        srh{};
    // Metastable transitions, [layer][transition]: cross sections times N_i L, total density / N_i.
    std::array<std::array<MetaStableDefectParameters, MAX_METASTABLE>, MAX_LAYERS> metastable{};
    // Energy grid of each bulk level, [layer][defect][level]; filled with the recombination data.
    std::array<std::array<std::array<EnergyAxis, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>
        srh_energy_axis{};
    // Energy grid of each interface defect, [interface][defect]; filled with the recombination data.
    std::array<std::array<EnergyAxis, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifr_energy_axis{};
    std::array<int, MAX_LAYERS> srhteller{};   // number of bulk defects in each layer
    // Interface defects, [interface][defect] (interface i between layers i and i+1): cross sections times
    // N_i L of the layer on their side; densities as entered (m^-2).
    std::array<std::array<InterfaceRecombinationParameters, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifr{};
    std::array<int, MAX_INTERFACES> number_of_ifr{};   // number of defects at each interface
    // Per interface i, / (D/L): thermionic emission velocity of electrons across it, referred to the left
    // layer's Nc: min(v_th Nc) of the two sides / Nc(left), times e^(dEc/kT) when dEc < 0.
    std::array<double, MAX_LAYERS> thermionic_velocity_n{};
    // The same for holes, with Nv and dEv.
    std::array<double, MAX_LAYERS> thermionic_velocity_p{};
    // The same two referred to the right layer's Nc and Nv: min(v_th Nc) / Nc(right), times e^(-dEc/kT)
    // when dEc > 0 (holes alike). Either carries the one flux; the right layer's row reads it from its
    // own side where a density factor has left the doubles, and the ratio of the two factors that
    // refers the left one to it is no number.
    std::array<double, MAX_LAYERS> thermionic_velocity_n_right{};
    std::array<double, MAX_LAYERS> thermionic_velocity_p_right{};
    double Sn_left = 0.0;    // surface recombination velocity of electrons at the left contact, / (D/L)
    double Sp_left = 0.0;    // that of holes at the left contact, / (D/L)
    double Sn_right = 0.0;   // that of electrons at the right contact, / (D/L)
    double Sp_right = 0.0;   // that of holes at the right contact, / (D/L)
    // The numerical settings, copied from parameter set 1 by the normalisation; the shell refreshes some of
    // them from the numerical panel at the start of each calculation stage.
    ConvergenceParameters convergence;
    // What the caller holds the DC solves of this calculation to while it runs them (SolveHoldScope).
    // Never a setting.
    SolveHolds holds;
    // The calculation's own: what the device taught it (model/taught.h). One record, which every
    // copy of these parameters shares (the settings a way of a step solves with included), and
    // which no state holds: a state copied or restored brings no lesson with it.
    std::shared_ptr<CalculationTaught> taught = std::make_shared<CalculationTaught>();
    int unrepresentable_layer = -1;   // first layer whose density scale is out of range; -1 none
    NormalisationScales scales;       // filled by the normalisation with the rest of this record
    SolveSettings settings;           // filled by the shell at the start of each calculation stage
    // The grading files of the device, read when this record is formed from parameter set 1 and
    // keyed by the names its profiles give (as given and completed).
    std::map<std::string, GradingFileTable> gradingFiles;
    // The optical capture tables of the bulk levels, [layer][defect][level], as read when the
    // calculation was set up (ReadOpticalCaptureParameters); the normalisation puts them on the
    // spectrum's wavelengths in the levels above and leaves them as they are.
    OpticalCaptureTables opticalCapture;
};

// True when the DC solves of this calculation re-mesh: the setting asks for it and no sweep holds the mesh.
inline bool RemeshOn(const CalculationParameters& cp)
{
    return cp.convergence.recalculateMesh != 0 && !cp.holds.on(SolveHold::FixedMesh);
}

// One energy point of one bulk level. The per-layer vectors hold the layer's points, indexed from
// the layer's first mesh point; the PointValues are indexed by mesh point and sized to the mesh.
struct RecData {
    int layer = 0;         // layer index
    int defect = 0;        // index of the defect in its layer
    int aard = 0;          // DefLevType: the charge transition of the level
    int defect_type = 0;   // DefectType
    int n_levels = 0;      // number of levels of the defect
    // By mesh point, filled over the layer's points (0 elsewhere). Density of this energy point, / N_i (per eV
    // for a distributed level; the energy points are summed with the grid spacings as weights).
    PointValues Nt;
    PointValues c_n;   // electron capture coefficient sigma_n v_th, times N_i L^2 / D
    PointValues c_p;   // hole capture coefficient sigma_p v_th, times N_i L^2 / D
    PointValues e_n;   // thermal electron emission rate c_n Nc e^(-(Ec - Et)/kT) / g, times L^2 / D
    PointValues e_p;   // thermal hole emission rate c_p g Nv e^(-(Et - Ev)/kT), times L^2 / D
    std::vector<double> f_t;           // fraction in the more negative state of the transition
    std::vector<double> een_min_f_t;   // fraction in the more positive state
    // Scratch of the occupation iteration under sub-gap light: the previous round's f_t, een_min_f_t, g_n_max
    // and g_p_max, then their relative changes; empty outside that iteration.
    std::vector<double> een_min_f_tOld;
    std::vector<double> f_tOld;
    std::vector<double> g_n_maxOld;
    std::vector<double> g_p_maxOld;
    double sigma_opt_p = 0.0;   // the level's sigma_p_opt (times N_i L)
    double sigma_opt_n = 0.0;   // the level's sigma_n_opt (times N_i L)
    const OpticalCaptureProperties* optcapt_p = nullptr;   // spectral optical capture of holes, inside parameter set 3
    const OpticalCaptureProperties* optcapt_n = nullptr;   // the same for electrons
    // Optical emission rates per point of the layer, summed over the absorbed wavelengths as optical cross
    // section times photon flux (g_n_max from optcapt_p's cross sections, g_p_max from optcapt_n's).
    std::vector<double> g_n_max;   // optical emission rate of electrons
    std::vector<double> g_p_max;   // optical emission rate of holes
};

// One energy point of one interface defect. Emission toward each side is held as the emission
// densities n1 and p1 (the emission coefficient is the capture coefficient times them); the
// four tunnelling enhancements are 0 when filled and written by the interface model.
struct IFRecData {
    int defecttype = 0;   // DefectType of the defect
    double Nt = 0.0;   // density of the energy point, m^-2 (per eV for a distributed defect)
    // Capture coefficients sigma v_th from each side (v_th of that side's interface point), times N_i L^2 / D
    // with N_i of that side's layer.
    double c_n_right = 0.0;
    double c_n_left = 0.0;
    double c_p_right = 0.0;
    double c_p_left = 0.0;
    double n1_right = 0.0;   // Nc e^(-(Ec - Et)/kT) of the right point, / N_i of the right layer
    double n1_left = 0.0;    // the same at the left point, / N_i of the left layer
    double p1_right = 0.0;   // Nv e^(-(Et - Ev)/kT) of the right point, / N_i of the right layer
    double p1_left = 0.0;    // the same at the left point, / N_i of the left layer
    int tunnel_to_trap = 0;        // 1: carriers may tunnel to this defect from the bands (the defect's switch)
    double m_h_tunnel = 0.0;       // relative hole mass for tunnelling to the defect
    double m_e_tunnel = 0.0;       // relative electron mass for tunnelling to the defect
    // Tunnelling enhancements of the capture of electrons and holes from the right and the left layer: the
    // capture coefficient becomes c (1 + Gamma).
    double Gamma_n_right = 0.0;
    double Gamma_n_left = 0.0;
    double Gamma_p_right = 0.0;
    double Gamma_p_left = 0.0;
    double Et = 0.0;   // eV above Ev of the left interface point
    int interface = 0;           // index k of the interface (between layers k and k+1)
    double f_t = 0.0;            // fraction occupied by an electron (the more negative state), as last solved
    double een_min_f_t = 0.0;    // 1 - f_t, the fraction in the more positive state
};

// One metastable transition of one layer.
struct MetaRecData {
    int layer = 0;               // layer index
    int active = 0;              // allowmeta: 1 the transition takes part in the metastable update
    // ElectronProcess: 0 the electron-driven rates go with the square of their capture or emission rate,
    // otherwise with its product with the hole rate of the same direction.
    int process_electrons = 0;
    int process_holes = 0;       // HoleProcess: the same for the hole-driven rates
    int DonorDefect = -1;        // the layer's defect that holds the donor configuration; -1 none
    int AcceptorDefect = -1;     // the layer's defect that holds the acceptor configuration; -1 none
    int donor_charge_state = 0;  // DonorChargeState (ChargeType: charge = value - 3)
    // By mesh point, filled over the layer's points. Capture coefficients sigma v_th of the acceptor and the
    // donor configuration, times N_i L^2 / D.
    PointValues c_n_acc;
    PointValues c_p_acc;
    PointValues c_n_don;
    PointValues c_p_don;
    // Activation energies, eV: acceptor to donor by electron emission (EE) or hole capture (HC), donor to
    // acceptor by electron capture (EC) or hole emission (HE).
    PointValues Eact_EE;
    PointValues Eact_HC;
    PointValues Eact_EC;
    PointValues Eact_HE;
    PointValues Eact_TR;   // transition energy, eV above Ev
    PointValues Nt;        // total density of the transition, / N_i
    std::vector<double> fraction_acceptor;   // per point of the layer: share of Nt in the acceptor configuration
    std::vector<double> fraction_donor;      // per point of the layer: share of Nt in the donor configuration
    double phonon_frequency = 0.0;           // PhononFrequency, Hz (copied; the update does not read it)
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
    int n_points = 0;                              // mesh points in use, 0 .. n_points-1
    std::array<int, MAX_LAYERS> layer_points{};    // points of each layer, its two edge points included
    // Index of each layer's first point; from layer 1 on it is last_point of the layer before + 1, at the
    // same position (each interface is a double point).
    std::array<int, MAX_LAYERS> first_point{};
    std::array<int, MAX_LAYERS> last_point{};      // index of each layer's last point
    int n_layers = 0;                              // layers of the mesh
    PointValues x;      // position from the left contact, / L
    PointValues x_m;    // the same in m
    PointValues x_um;   // the same in um
    PointValues h;  // interval i = x[i+1] - x[i], / L (0 across an interface)
    PointValues y;      // composition y at each point, from the layer's composition profile

    friend bool operator==(const Mesh&, const Mesh&) = default;
};

template <typename T>
using PerLevel = std::array<std::array<std::array<T, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>;

// The material at every point of one mesh, formed from parameter set 3 (at the calculation's
// temperature; N_i, L, D and D/L are the scales, N_i that of the point's layer). It belongs to the
// state whose mesh it describes: a copied state carries it along, and Full_x_Dependence forms it
// again whenever that state's mesh changes.
struct PointMaterial {
    PointValues Eg_x;         // band gap, eV
    PointValues chi_x;        // electron affinity, eV
    PointValues eps_x;        // relative permittivity
    PointValues Dn_x;         // electron diffusion constant, / D
    PointValues Dp_x;         // hole diffusion constant, / D
    PointValues Nc_x;         // effective density of states of the conduction band, / N_i
    PointValues Nv_x;         // effective density of states of the valence band, / N_i
    PointValues vth_n_x;      // thermal velocity of electrons, / (D/L)
    PointValues vth_p_x;      // thermal velocity of holes, / (D/L)
    PointValues K_rad_x;      // radiative constant, times N_i L^2 / D
    PointValues c_n_auger_x;  // electron Auger constant, times N_i^2 L^2 / D
    PointValues c_p_auger_x;  // hole Auger constant, times N_i^2 L^2 / D
    PointValues m_e_x;        // relative effective electron mass
    PointValues m_h_x;        // relative effective hole mass
    PointValues Na_x;         // shallow acceptor density, / N_i
    PointValues Nd_x;         // shallow donor density, / N_i
    PointValues doping_x;     // net doping Nd_x - Na_x, / N_i
    // Electron density factor Fn = Nc_x e^(-(Fi_m_left - chi)/kT), / N_i: n = n_coef_x e^psi (u + u0).
    PointValues n_coef_x;
    // Hole density factor Fp = Nv_x e^((Fi_m_left - chi - Eg)/kT), / N_i: p = p_coef_x e^-psi (v + v0).
    PointValues p_coef_x;
    // Band parameter of electrons, kT units: ln(Nc/Nc_max) + (chi - chi_max)/kT against the layer's maxima;
    // added to psi in the arguments of the Bernoulli functions.
    PointValues theta_n_x;
    // Band parameter of holes, kT units: (chi + Eg - max(chi + Eg))/kT - ln(Nv/Nv_max) within the layer.
    PointValues theta_p_x;
    // 1 where some point of the layer has the product of its density factors, Fn Fp, the intrinsic
    // density squared, below the normal doubles (a gap some 708 kT wide or more, far below room
    // temperature): its bulk rates are then formed from the densities point by point.
    std::array<int, MAX_LAYERS> intrinsic_below_doubles{};
};

// One solved state of the device.
struct CalculationVariables {
    PointMaterial mat;         // the material at the points of `mesh`
    PointValues psi;           // electrostatic potential per point, kT units (/ Vt); -gauge at the left contact
    PointValues exp_psi;       // e^psi
    PointValues exp_min_psi;   // e^-psi
    // Bernoulli function B(t) = t / (e^t - 1) of interval i-1..i, stored at its right point i (0 at i = 0):
    // Bn_plus[i] = B(dn), Bn_min[i] = B(-dn), dn the change of psi + theta_n_x over the interval; Bp_* the
    // same with theta_p_x.
    PointValues Bn_plus, Bn_min, Bp_plus, Bp_min;
    PointValues dBn_plus, dBn_min, dBp_plus, dBp_min;   // derivatives B'(t) of the four above
    PointValues u;             // electron variable per point: u + u0 = e^phi_n
    double u0 = 0.0;           // offset of u, set by the voltage (uvDefinition, alpha, beta, gamma)
    PointValues v;             // hole variable per point: v + v0 = e^-phi_p
    double v0 = 0.0;           // offset of v
    PointValues phi_p;         // hole quasi-Fermi potential -ln(v + v0), kT units
    PointValues phi_n;         // electron quasi-Fermi potential ln(u + u0), kT units (gauge at the left contact)
    // The reference of psi, phi_n and phi_p (kT): 0 while the levels stay within some 400 kT of the left
    // contact's, else the middle of their range, where the carrier variables would otherwise leave the
    // range of doubles (solver/gauge.h). The state's own: its numbers are held in it, and a copy
    // takes it with them.
    double gauge = 0.0;
    double V = 0.0;            // applied voltage of this state, V
    double V_norm = 0.0;       // V / Vt
    double exp_V = 1.0;        // e^V_norm: the value of u + u0 (and 1 / (v + v0)) at the right contact in gauge 0
    double maxstep_psi = 0.0;  // largest (clamped) psi step of the last potential iteration, kT
    double maxstep_u = 0.0;    // largest phi_n step of the last electron iteration, kT
    double maxstep_v = 0.0;    // largest phi_p step of the last hole iteration, kT
    double current = 0.0;          // terminal current: median of the total current over the points, mA/cm2
    double current_spread = 0.0;   // largest deviation of the total current from it, mA/cm2
    int current_uniform = 0;       // 1: that spread lies within the extraction tolerance
    Mesh mesh;                 // the present mesh
    Mesh initial_mesh;         // the mesh first built for the device; re-meshing never removes its points
    // The points (positions) the re-mesh of the last solved state would remove, and the point count of
    // the mesh it found them on: the next solve removes them from the state it starts on, while that
    // state is still on the same mesh (solver/remesh.h, RemoveListedPoints). They are the state's
    // own, formed on its mesh and numbers, and go with every copy of it (unlike what the device
    // taught the calculation, which is the calculation's: CalculationParameters::taught).
    std::vector<double> listedRemovals;
    int listedOnPoints = 0;
    int iter_total = 0;        // outer iterations of the last solve; -1 failed or reached maxiter
    // Iterations of the last potential, electron and hole loop (a coupled loop sets all three to its
    // count); -1 when the loop failed.
    int iter_psi = 0;
    int iter_u = 0;
    int iter_v = 0;
    int iter_Ft = 0;           // rounds of the last occupation iteration under sub-gap light
    GenerationParameters* gp = nullptr;       // referenced, not owned
    GenerationParameters* gp_qe = nullptr;    // the probe light of the quantum-efficiency sweep (not owned)
    GenerationParameters* gp_bias = nullptr;  // the bias light (not owned)
    CalculationParameters* cp = nullptr;      // parameter set 3 of this state (not owned)
    RecDCTerms rec_total;      // recombination and trapped-charge terms per point, all bulk mechanisms
    RecDCTerms rec_srh;        // the part of the bulk defects
    RecDCTerms rec_rad;        // the radiative part
    RecDCTerms rec_auger;      // the Auger part
    // rec_rad and rec_auger are known to hold +0 in every term over this many points since they
    // were last formed, no layer having either mechanism; 0 when that is not known. Clearing them
    // again is then skipped.
    int band_to_band_clear_points = 0;
    // The working arrays of the potential loop and of the carrier loops, kept from one call to
    // the next (each call starts them from zero).
    IterationScratch psi_scratch;
    IterationScratch carrier_scratch;
    CoupledWorkHandle coupled_work;   // the coupled corrections' working space
    IFRDCTerms ifrec;          // terms of all interface defects, per interface
    PerLevel<std::vector<RecData>> rdata{};   // one record per energy point
    // Metastable transitions of each layer, [layer][transition].
    std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS> mrdata{};
    std::array<std::array<bool, MAX_METASTABLE>, MAX_LAYERS> mrdata_built{};   // false: not built
    // Interface defects, [interface][defect]: one record per energy point.
    std::array<std::array<std::vector<IFRecData>, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> ifrdata{};
    std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> n_energies{};   // energy points of each bulk defect
    // Energy points of each interface defect.
    std::array<std::array<int, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES> n_if_energies{};
    int tunnelling = 0;        // 1 once a tunnelling mechanism took part in this state (the current views show it)
    // The tunnelling arrays below (the interval arrays over this many points less one, the point
    // arrays over this many points) are known to hold +0 since they were last cleared, no
    // tunnelling mechanism being switched on; 0 when that is not known. Clearing them again is
    // then skipped.
    int tunnel_clear_points = 0;
    // Tunnelling fluxes through each interval i (points i, i+1), positive towards the right contact,
    // / (D N_i / L) with N_i of the interval's layer: electrons and holes by intraband and contact tunnelling ...
    PointValues Jn_tunnel;
    PointValues Jp_tunnel;
    // What the contact paths that end on a contact or interface point take from that point, per
    // point (per area, / (D N_i / L) with N_i of the point's layer): those rows take no interval
    // currents, so the share reaches them here. Zero at every other point, whose rows take it as
    // the difference of their intervals' currents.
    PointValues Jn_tunnel_end;
    PointValues Jp_tunnel_end;
    PointValues Jn_btb;    // ... and by band-to-band tunnelling
    PointValues Jp_btb;
    // Band-to-band tunnelling per point, summed over the paths (per area, / (D N_i / L)); the electron
    // equation takes Gbtb_n_from_p - Gbtb_n_from_n, the hole equation Gbtb_p_from_n - Gbtb_p_from_p.
    PointValues Gbtb_n_from_n;   // electrons leaving the conduction-band start points of paths from that band
    PointValues Gbtb_p_from_n;   // holes generated at the valence-band ends of those paths
    PointValues Gbtb_n_from_p;   // electrons generated at the conduction-band ends of paths from the valence band
    PointValues Gbtb_p_from_p;   // holes leaving the valence-band start points of those paths
    // Tunnelling terms of the interface rows, per layer, in units of the carrier variable (added to the
    // thermionic difference of u or v): at the layer's last point and at its first point.
    std::array<double, MAX_LAYERS> Jn_tunnel_last{};
    std::array<double, MAX_LAYERS> Jn_tunnel_first{};
    std::array<double, MAX_LAYERS> Jp_tunnel_last{};
    std::array<double, MAX_LAYERS> Jp_tunnel_first{};
    // Tunnelling terms of the contact rows, in units of the carrier variable (added to its surface-
    // recombination term): electrons and holes at the left and the right contact.
    double Jn_tunnel_left = 0.0;
    double Jn_tunnel_right = 0.0;
    double Jp_tunnel_left = 0.0;
    double Jp_tunnel_right = 0.0;
    SparseList sparse_n;   // extra Jacobian elements of the electron equation from non-local tunnelling
    SparseList sparse_p;   // the same for the hole equation
};

// What the device taught the calculation that cv is solved in, on the leg under way.
inline TaughtRecord& Taught(const CalculationVariables& cv) { return cv.cp->taught->leg; }

// The potential and the quasi-Fermi levels of point i against the left contact's Fermi level, as
// they are shown, whatever gauge the state is held in.
inline double LeftReferencedPotential(const CalculationVariables& cv, int i)
{
    return cv.gauge == 0.0 ? cv.psi[i] : cv.psi[i] + cv.gauge;
}
inline double LeftReferencedElectronLevel(const CalculationVariables& cv, int i)
{
    return cv.gauge == 0.0 ? cv.phi_n[i] : cv.phi_n[i] - cv.gauge;
}
inline double LeftReferencedHoleLevel(const CalculationVariables& cv, int i)
{
    return cv.gauge == 0.0 ? cv.phi_p[i] : cv.phi_p[i] - cv.gauge;
}

// Sets the mesh's point count and sizes its arrays to it: n_points positions, n_points - 1
// intervals. A builder that places points one at a time sizes its mesh to MAX_MESH_POINTS first
// and to the points placed at the end; a shrink keeps the storage, so that costs one allocation.
void SizeMesh(Mesh& mesh, int points);
// Whether the two meshes have the same points, to the bit, in the same layers: what was formed on
// one holds on the other. (+0 and -0 differ here: a position compared as == alone could be served
// numbers formed from the other's bits.)
bool SameMesh(const Mesh& a, const Mesh& b);

// Sizes every array of the material to `points` entries.
void SizeToMesh(PointMaterial& mat, int points);

// Sizes the arrays of the state that follow its mesh (material, solution and tunnelling, per
// point or per interval) to cv.mesh.n_points. The points kept keep their values and new entries
// are 0; nothing is allocated unless the mesh outgrows every size the arrays held before. The
// recombination records are sized by their fillers, which write them over the whole mesh.
void SizeToMesh(CalculationVariables& cv);
