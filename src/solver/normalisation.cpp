// VORNA - one-dimensional thin-film device simulator
#include "solver/normalisation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/core.h>

#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "physics/optcapture.h"
#include "physics/profile_conversions.h"
#include "solver/solver_constants.h"


namespace {

// Stand-in density scale (m^-3) for a layer whose scale is not representable: finite, so
// that the normalised arrays stay numbers, but the device is reported as not solvable.
constexpr double kStandInDensity = 1.0;

// Material values at one edge of a layer (at temperature), in SI units.
struct EdgeValues {
    // Band densities of states already taken to the working temperature, so that the interface
    // velocities can use them directly.
    double Nc = 0.0, Nv = 0.0;
    double density = 0.0;   // N_e
    double debye = 0.0;     // m
    double Dn = 0.0, Dp = 0.0;
    double chi = 0.0, Eg = 0.0, eps = 0.0;
    double vth_n = 0.0, vth_p = 0.0;
    // False once the density scale below had to be replaced; the other values stay usable, and the
    // caller turns the flag into its error return.
    bool representable = true;
};

// Evaluates one edge from the left or right value of each profile. r is T over the reference
// temperature and s its square root, so the caller computes the root once for all edges. The
// density is the larger of the intrinsic density and the net doping, and the Debye length follows
// from it.
EdgeValues edge_values(const MaterialParameters& mat, bool left, double kT, double r, double s)
{
    auto pick = [left](const Profile& p) { return left ? p.left : p.right; };
    EdgeValues e;
    e.chi = pick(mat.chi);
    e.Eg = pick(mat.Eg);
    e.eps = pick(mat.eps);
    e.vth_n = pick(mat.v_th_n);
    e.vth_p = pick(mat.v_th_p);
    // The factor r * s is (T/Tref)^1.5, the temperature law of a parabolic band: at a quarter of
    // the reference temperature it is 0.25 * 0.5 = 0.125.
    e.Nc = pick(mat.Nc) * r * s;
    e.Nv = pick(mat.Nv) * r * s;
    // n_i = sqrt(Nc Nv e^(-Eg/kT)) in logarithms: e^(-Eg/kT) alone underflows for Eg/kT > 745
    // (a 3 eV gap below about 47 K) although n_i itself is still a normal double.
    double ni = 0.0;
    // A density of states of zero has no logarithm; ni then stays 0 and the net doping alone sets
    // the scale.
    if (e.Nc > 0.0 && e.Nv > 0.0) ni = std::exp(0.5 * (std::log(e.Nc) + std::log(e.Nv) - e.Eg / kT));
    const double net = std::fabs(pick(mat.Nd) - pick(mat.Na));
    e.density = ni >= net ? ni : net;
    // Written as a negated comparison so that a NaN fails it too, along with zero and subnormal
    // values. The replacement has to come before the Debye length, which divides by the density.
    if (!(e.density >= DBL_MIN) || !std::isfinite(e.density)) {
        e.representable = false;
        e.density = kStandInDensity;
    }
    const double Vt = kT;
    e.debye = std::sqrt(kVacuumPermittivity * e.eps * Vt / (kElementaryCharge * e.density));
    // Einstein relation, D = mu kT/q, with kT in eV standing for the thermal voltage. With the
    // extra s, D grows as T^1.5 for a given mobility.
    e.Dn = pick(mat.mu_n) * Vt * s;
    e.Dp = pick(mat.mu_p) * Vt * s;
    return e;
}

// Scales a profile's values but not its positions. A shape parameter is scaled only where its flag
// marks it as a value of the profile's own kind; any other must keep its number or the shape would
// change.
void scale_profile_values(Profile& p, double factor)
{
    p.valueA *= factor;
    p.valueB *= factor;
    p.left *= factor;
    p.right *= factor;
    if (p.par1Scales == 1) p.par1 *= factor;
    if (p.par2Scales == 1) p.par2 *= factor;
    for (double& y : p.ylist) y *= factor;
}

}  // namespace

// The cap at 1 means that a step down speeds nothing up: x = -2 lets about 0.135 pass, while x = 0
// and x = 5 both give 1.
double ThermionicFunction(double x)
{
    return x < 0.0 ? std::exp(x) : 1.0;
}

void FreeCalculationParameters(CalculationParameters& /*set3*/) {}

// Works in passes whose order matters: edge values first, then the scales drawn from all layers,
// then the quantities divided by those scales. An unrepresentable layer does not stop the passes;
// set 3 is filled to the end before the error is returned.
int parameterset1_to_3(const InputParameters& set1, CalculationParameters& set3, double T,
                       const double* wavelengths, int count)
{
    FreeCalculationParameters(set3);
    const CellParameters& cell = set1.cellParas;
    const int n = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    const double r = T / kReferenceTemperature;
    const double s = std::sqrt(r);

    set3.convergence = set1.conv;
    // Only the address is kept, so set1 must outlive set3 and stay where it is.
    set3.settings.device = &set1.cellParas;
    set3.settings.workPoint.temperature = T;
    set3.kT = kThermalEnergy300 * r;
    set3.Vt = set3.kT;
    set3.number_of_layers = n;
    set3.defectdiscretisations = set1.conv.defectdiscretisations;
    set3.widthtail = set1.conv.widthtail;
    set3.widthgauss = set1.conv.widthgauss;
    for (int i = 0; i < n; ++i) set3.srhteller[i] = std::clamp(cell.layer[i].srhteller, 0, MAX_BULK_DEFECTS);
    // Interface i lies between layers i and i + 1, so n layers have n - 1 of them; writing i + 1 <
    // n also holds for n = 0.
    for (int i = 0; i + 1 < n; ++i)
        set3.number_of_ifr[i] = std::clamp(cell.interface[i].numberOfDefects, 0, MAX_INTERFACE_DEFECTS);

    std::array<EdgeValues, MAX_LAYERS> left{}, right{};
    bool representable = true;
    int bad_layer = -1;
    for (int i = 0; i < n; ++i) {
        const LayerParameters& layer = cell.layer[i];
        const MaterialParameters& mat = layer.material;
        // The graded quantities go over as they are; their profiles count in micrometres.
        const auto copy = [&](Profile& dst, const Profile& src) {
            CopyProfile(dst, src, 1.0);
            dst.thickness *= kMetreToMicrometre;
        };
        copy(set3.composition_profile[i], layer.composition);
        // Quantities without a solver profile have a null member pointer and are passed over.
        for (const DeviceQuantity& q : DeviceQuantities())
            if (q.solverProfile) copy((set3.*q.solverProfile)[i], *MaterialProfile(mat, q));
        CopyAbsorption(set3.absorption[i], mat.absorption);
        left[i] = edge_values(mat, true, set3.kT, r, s);
        right[i] = edge_values(mat, false, set3.kT, r, s);
        // Only the first layer that fails is remembered, for the message at the end.
        if ((!left[i].representable || !right[i].representable) && representable) {
            representable = false;
            bad_layer = i;
        }
    }

    set3.conduction_type_left_contact = cell.leftContact.majoritySign;
    if (n > 0) set3.conduction_type_right_contact = cell.rightContact.majoritySign;

    std::array<double, MAX_LAYERS> wn{}, wp{}, wn_right{}, wp_right{};
    for (int i = 0; i + 1 < n; ++i) {
        const EdgeValues& a = right[i];
        const EdgeValues& b = left[i + 1];
        // Band steps going from layer i to i + 1, negative where the carrier meets a barrier. With
        // chi 4.5 and Eg 1.1 on the left, 4.2 and 2.4 on the right, dEc is -0.3 and dEv is 0.3 -
        // 2.4 + 1.1 = -1.0: both carriers are held back on their way right.
        set3.interface_dEc[i] = b.chi - a.chi;
        set3.interface_dEv[i] = -set3.interface_dEc[i] - b.Eg + a.Eg;
        // The side with the smaller product of thermal velocity and density of states limits the
        // emission. Dividing by the density of states of the side the carriers leave turns that
        // flux back into a velocity.
        wn[i] = std::min(a.vth_n * s * a.Nc, b.vth_n * s * b.Nc) / a.Nc
              * ThermionicFunction(set3.interface_dEc[i] / set3.kT);
        wp[i] = std::min(a.vth_p * s * a.Nv, b.vth_p * s * b.Nv) / a.Nv
              * ThermionicFunction(set3.interface_dEv[i] / set3.kT);
        // The opposite direction uses the same minimum and the reversed step. Hence wn * a.Nc over
        // wn_right * b.Nc is exp(dEc/kT) for either sign of the step, which lets the two fluxes
        // cancel in equilibrium.
        wn_right[i] = std::min(a.vth_n * s * a.Nc, b.vth_n * s * b.Nc) / b.Nc
                    * ThermionicFunction(-set3.interface_dEc[i] / set3.kT);
        wp_right[i] = std::min(a.vth_p * s * a.Nv, b.vth_p * s * b.Nv) / b.Nv
                    * ThermionicFunction(-set3.interface_dEv[i] / set3.kT);
    }

    set3.Fi_m_left = cell.leftContact.Fi_m;
    set3.Fi_m_right = cell.rightContact.Fi_m;

    // Without layers the scales keep what set3 held before, as a length of 0 could not be divided
    // by.
    if (n > 0) {
        double D = 0.0;
        for (const auto* edges : {&left, &right}) {
            for (int i = 0; i < n; ++i) {
                if ((*edges)[i].Dn > D) D = (*edges)[i].Dn;
                if ((*edges)[i].Dp > D) D = (*edges)[i].Dp;
            }
        }
        double L = 0.0;
        for (int i = 0; i < n; ++i) L += cell.layer[i].material.thickness;
        set3.scales.length = L;
        set3.scales.diffusion = D;
        set3.scales.time = L * L / D;
        set3.scales.velocity = D / L;
        for (int i = 0; i < n; ++i) {
            // One scale serves the whole layer, so it is the larger of the two edges. It may jump
            // from one layer to the next, and normalised densities of different layers are not
            // directly comparable.
            const double Ni = std::max(left[i].density, right[i].density);
            set3.scales.density[i] = Ni;
            // This is the square of a Debye length over L: a Debye length of a tenth of the device
            // gives 0.01.
            set3.scales.poisson_factor[i] = kVacuumPermittivity * ((left[i].eps + right[i].eps) / 2.0) * set3.Vt
                                     / (kElementaryCharge * Ni * L * L);
            set3.scales.inverse_density_length[i] = 1.0 / (Ni * L);
            // A density can pass the edge test and still overflow here: 1e-300 in a device of 1e-6
            // m is a normal double, but the Poisson factor's divisor falls to 0.
            if (!std::isfinite(set3.scales.poisson_factor[i]) || !std::isfinite(set3.scales.inverse_density_length[i])) {
                if (representable) bad_layer = i;
                representable = false;
            }
        }
    }

    const double L = set3.scales.length;
    for (int i = 0; i < n; ++i) {
        const LayerParameters& layer = cell.layer[i];
        // A cross-section times Ni * L is a pure number: with Ni = 1e22 and L = 1e-6, a
        // cross-section of 1e-19 becomes 1e-3.
        const double NiL = set3.scales.density[i] * L;
        const double Ni = set3.scales.density[i];
        set3.layer_thickness_norm[i] = layer.material.thickness / L;
        set3.debye_length_left[i] = left[i].debye / L;
        set3.debye_length_right[i] = right[i].debye / L;
        set3.insulating_layer[i] = layer.layerOption;
        set3.layer_function[i] = layer.layerFunction;

        for (int j = 0; j < set3.srhteller[i]; ++j) {
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                BulkRecombinationParameters& lev = set3.srh[i][j][k];
                // Each level is copied afresh from set 1 before it is scaled, so a repeated call
                // does not scale it twice.
                CopyBulkRecombinationParameters(lev, layer.srh[j][k]);
                CopyOpticalCaptureTable(lev.optCaptHoles, set3.opticalCapture[i][j][k].holes);
                CopyOpticalCaptureTable(lev.optCaptElectrons, set3.opticalCapture[i][j][k].electrons);
                for (double& sg : lev.optCaptHoles.sigmas) sg *= NiL;
                for (double& sg : lev.optCaptElectrons.sigmas) sg *= NiL;
                for (double* sg : {&lev.sigma_n, &lev.sigma_p, &lev.sigma_n_plus, &lev.sigma_n_zero,
                                   &lev.sigma_p_zero, &lev.sigma_p_min, &lev.sigma_n_opt, &lev.sigma_p_opt})
                    *sg *= NiL;
                lev.Lkar /= L;
                lev.Nleft /= Ni;
                lev.Nright /= Ni;
                lev.Nt.thickness *= kMetreToMicrometre;
                scale_profile_values(lev.Nt, 1.0 / Ni);
                // Resampling follows the scaling, so it works on normalised cross-sections.
                InterpolateOpticalCaptureProperties(lev.optCaptHoles, wavelengths, count);
                InterpolateOpticalCaptureProperties(lev.optCaptElectrons, wavelengths, count);
            }
        }
        for (int m = 0; m < MAX_METASTABLE; ++m) {
            MetaStableDefectParameters& t = set3.metastable[i][m];
            t = layer.metadefect[m];
            t.sigma_acc_n *= NiL;
            t.sigma_acc_p *= NiL;
            t.sigma_don_n *= NiL;
            t.sigma_don_p *= NiL;
            scale_profile_values(t.Ntotal, 1.0 / Ni);
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = 0; j < set3.number_of_ifr[i]; ++j) {
            InterfaceRecombinationParameters& d = set3.ifr[i][j];
            d = cell.interface[i].ifdefect[j];
            // Each side of the interface takes the density scale of its own layer, i on the left
            // and i + 1 on the right.
            d.sigma_nleft *= set3.scales.density[i] * L;
            d.sigma_pleft *= set3.scales.density[i] * L;
            d.sigma_nright *= set3.scales.density[i + 1] * L;
            d.sigma_pright *= set3.scales.density[i + 1] * L;
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        set3.thermionic_velocity_n[i] = wn[i] / set3.scales.velocity;
        set3.thermionic_velocity_p[i] = wp[i] / set3.scales.velocity;
        set3.thermionic_velocity_n_right[i] = wn_right[i] / set3.scales.velocity;
        set3.thermionic_velocity_p_right[i] = wp_right[i] / set3.scales.velocity;
    }
    // Without layers the velocity scale may be 0; the contact velocities are then not used.
    const double v = set3.scales.velocity;
    set3.Sn_left = v != 0.0 ? cell.leftContact.Sn / v : 0.0;
    set3.Sp_left = v != 0.0 ? cell.leftContact.Sp / v : 0.0;
    set3.Sn_right = v != 0.0 ? cell.rightContact.Sn / v : 0.0;
    set3.Sp_right = v != 0.0 ? cell.rightContact.Sp / v : 0.0;

    set3.unrepresentable_layer = representable ? -1 : bad_layer;
    // The grading files are read now, once: a solve evaluates the tables.
    const bool gradingRead = ReadGradingFiles(cell, set3.gradingFiles);
    if (!representable) {
        VORNAErrorMessage("Error in parameterset1_to_3()",
                          fmt::format("Layer {} cannot be represented at {} K: its density scale (intrinsic "
                                      "density or net doping) is zero or beyond the range of the numbers "
                                      "the solver uses.",
                                      bad_layer + 1, T));
        return -1;
    }
    // An unrepresentable layer has returned -1 by now, so -2 is seen only when the scales
    // themselves are sound.
    return gradingRead ? 0 : -2;
}

// The tables are emptied first because the rebuild goes through them. The return code is not
// passed on: a layer that cannot be represented shows in set3.unrepresentable_layer and through
// the error reporter.
void InitialiseCalculationParameters(CalculationParameters& set3, const InputParameters& set1,
                                     const WorkPoint& workPoint)
{
    for (auto& layer : set3.srh)
        for (auto& defect : layer)
            for (auto& level : defect) {
                InitialiseOpticalCaptureProperties(level.optCaptHoles);
                InitialiseOpticalCaptureProperties(level.optCaptElectrons);
            }
    parameterset1_to_3(set1, set3, workPoint.temperature, nullptr, 0);
}
