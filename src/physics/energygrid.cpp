/*
 * Turns defect records into numbers at mesh points: capture and emission rates for bulk levels,
 * capture rates and the densities n1 and p1 for interfaces, capture rates and activation energies
 * for metastable transitions. bereken_energie_as samples a distributed level at energies in the
 * same frame as Et, which is the frame of the E argument of the bulk and interface routines. Those
 * two shift E to a height above a valence band edge and weigh the density with DistributionShape.
 * The routines that take cv read its mesh ranges and material arrays, so both must be filled
 * beforehand.
 */
#include "physics/energygrid.h"

#include <algorithm>
#include <cmath>

#include "model/defects.h"
#include "model/physical_constants.h"
#include "model/samebits.h"
#include "physics/activation_energy.h"
#include "physics/gradedmesh.h"

// Samples the level from one end of its range to the other, both ends included. N is clamped to
// the grid's capacity; an N of 0 or an unknown distribution returns the grid as initialised.
EnergyGrid bereken_energie_as(EnergyType et, int N, double widthtail, double widthgauss)
{
    EnergyGrid grid{};
    N = std::clamp(N, 0, MAX_ENERGY_POINTS);
    if (et.distribution < 0 || et.distribution > 4 || N == 0) return grid;
    // A distributed level needs two points to have a spacing; one point sits at Et.
    const double steps = (N > 1) ? N - 1 : 0;
    for (int i = 0; i < N; ++i) {
        double dE = 0.0, E = et.Et;
        switch (et.distribution) {
        case ENERGYDISTR_SINGLE:
            break;
        case ENERGYDISTR_UNIFORM:
            dE = steps > 0 ? et.Ekar / steps : 0.0;
            E = steps > 0 ? et.Et - 0.5 * et.Ekar + i * dE : et.Et;
            break;
        case ENERGYDISTR_GAUSS:
            // Dividing by steps / widthgauss makes the whole span widthgauss times Ekar: Ekar 0.1
            // eV, widthgauss 6 and N 7 give dE 0.1 eV and E from Et - 0.3 to Et + 0.3.
            dE = steps > 0 ? et.Ekar / (steps / widthgauss) : 0.0;
            E = steps > 0 ? et.Et - 0.5 * widthgauss * et.Ekar + i * dE : et.Et;
            break;
        case ENERGYDISTR_CBTAIL:
            dE = steps > 0 ? et.Ekar / (steps / widthtail) : 0.0;
            // This tail runs down from Et, so E falls with i while dE stays positive; the valence
            // band tail below is its mirror image.
            E = et.Et - i * dE;
            break;
        case ENERGYDISTR_VBTAIL:
            dE = steps > 0 ? et.Ekar / (steps / widthtail) : 0.0;
            E = et.Et + i * dE;
            break;
        }
        grid.E[i] = E;
        grid.dE[i] = dE;
    }
    return grid;
}

// The factor is one over the integral of DistributionShape across energy: sqrt(pi) Ekar for the
// Gaussian, Ekar for a one-sided tail or the uniform band. Ekar must be nonzero except for a
// single level, and an unknown distribution leaves the field as it was.
void DeterminePeakToTotal(EnergyType* et)
{
    switch (et->distribution) {
    case ENERGYDISTR_SINGLE: et->peakToTotal = 1.0; break;
    case ENERGYDISTR_UNIFORM:
    case ENERGYDISTR_CBTAIL:
    case ENERGYDISTR_VBTAIL: et->peakToTotal = 1.0 / et->Ekar; break;
    case ENERGYDISTR_GAUSS: et->peakToTotal = 1.0 / (std::sqrt(kPi) * et->Ekar); break;
    default: break;
    }
}

// Density relative to its value at x0, where the shape is 1. One Ekar away from x0 the Gaussian
// has dropped to exp(-1), about 0.37. Both energies must be measured from the same edge, since
// only their difference counts.
double DistributionShape(const EnergyType& et, double x, double x0)
{
    switch (et.distribution) {
    case ENERGYDISTR_GAUSS: return std::exp(-(x - x0) * (x - x0) / (et.Ekar * et.Ekar));
    case ENERGYDISTR_CBTAIL: return std::exp((x - x0) / et.Ekar);
    case ENERGYDISTR_VBTAIL: return std::exp(-(x - x0) / et.Ekar);
    default: return 1.0;
    }
}

namespace {


}  // namespace

// Fills rd for one bulk level sampled at energy E, which a single level replaces by its own Et.
// The rate arrays and Nt are indexed by mesh point, while the occupation and maximum generation
// arrays hold the layer's points alone.
void r_input_energie(CalculationVariables& cv, double E, BulkRecombinationParameters& level, RecData& rd)
{
    CalculationParameters& cp = *cv.cp;
    const int L = std::clamp(level.layernumber, 0, MAX_LAYERS - 1);
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    rd.layer = level.layernumber;
    rd.defect = level.defectnumber;
    rd.aard = level.aard;
    rd.defect_type = level.type;
    rd.n_levels = level.numberOfLevels;
    const int first = std::max(cv.mesh.first_point[L], 0);
    const int last = std::min(cv.mesh.last_point[L], N - 1);
    const int points = std::max(last - first + 1, 0);
    // Sized to the mesh and zero outside the layer; the rates of the layer's points are all written
    // below, the density only where the profile can be evaluated.
    for (PointValues* a : {&rd.c_n, &rd.c_p, &rd.e_n, &rd.e_p}) a->resize(N);
    rd.Nt.assign(N, 0.0);
    const auto clear_rates = [&rd](int from, int to) {
        for (int k = from; k < to; ++k) rd.c_n[k] = rd.c_p[k] = rd.e_n[k] = rd.e_p[k] = 0.0;
    };
    // Resizing keeps old values, so points outside the layer are zeroed explicitly. For an empty
    // layer, with last before first, the two ranges together cover the whole mesh.
    clear_rates(0, std::min(first, N));
    clear_rates(std::max(last + 1, 0), N);
    for (int i = first; i <= last; ++i) {
        rd.c_n[i] = level.sigma_n * cv.mat.vth_n_x[i];
        rd.c_p[i] = level.sigma_p * cv.mat.vth_p_x[i];
    }
    rd.sigma_opt_n = level.sigma_n_opt;
    rd.sigma_opt_p = level.sigma_p_opt;
    // These are pointers into level, not copies, so level must outlive their use through rd.
    rd.optcapt_n = &level.optCaptElectrons;
    rd.optcapt_p = &level.optCaptHoles;
    rd.f_t.assign(points, 0.5);
    rd.een_min_f_t.assign(points, 0.5);
    rd.g_n_max.assign(points, 0.0);
    rd.g_p_max.assign(points, 0.0);

    const EnergyType& et = level.energy;
    if (et.distribution == ENERGYDISTR_SINGLE) E = et.Et;
    // Degeneracy of the level's transition: (n - j) / (j + 1) for level j of n.
    const int n = std::max(level.numberOfLevels, 1);
    const int j = std::clamp(level.levelnumber, 0, n - 1);
    // For two levels this gives 2 / 1 = 2 for level 0 and 1 / 2 = 0.5 for level 1.
    const double g = et.degeneracyFactorsOne ? 1.0 : static_cast<double>(n - j) / (j + 1);
    const double kT = cp.kT;
    // This changes the caller's record; et refers to the same energy and sees the new value.
    DeterminePeakToTotal(&level.energy);
    double shape = 1.0;
    // The level's energy and its two Boltzmann factors depend on the point only through Eg, Nv
    // and Nc, which a layer mostly holds constant: they are formed again only where one of those
    // changes from the point before (bit for bit), and are otherwise the very values formed there.
    // The forming reads the point through its PointInputs alone (it captures nothing else of the
    // point), so the one comparison of those records covers every input it reads.
    struct PointInputs {
        double Eg, Nv, Nc;
        bool same(const PointInputs& o) const { return SameBits(Eg, o.Eg) && SameBits(Nv, o.Nv) && SameBits(Nc, o.Nc); }
    };
    struct LevelFactors {
        double x, x0, boltzmann_n, boltzmann_p;
    };
    // Returns heights above E_V whatever the reference. A new input that varies with the point
    // must be added to PointInputs and to its comparison, or later points would keep stale
    // factors.
    const auto formFactors = [E, &et, kT](const PointInputs& in) {
        LevelFactors f{E, et.Et, 0.0, 0.0};
        if (et.energyReference == 1) {
            // The intrinsic level above E_V: with Eg 1.2, kT 0.02585 eV and Nv / Nc = 10 it is 0.6
            // + 0.030 = 0.630 eV.
            const double Ei = 0.5 * in.Eg + 0.5 * kT * std::log(in.Nv / in.Nc);
            f.x = E + Ei;
            f.x0 = et.Et + Ei;
        } else if (et.energyReference == 2) {
            // Here E counts downwards from the conduction band, so the subtraction turns it into a
            // height above E_V.
            f.x = in.Eg - E;
            f.x0 = in.Eg - et.Et;
        }
        f.boltzmann_n = std::exp(-(in.Eg - f.x) / kT);
        f.boltzmann_p = std::exp(-f.x / kT);
        return f;
    };
    // The flag forces the forming at the first point, whatever held starts with, and stays false
    // for an empty layer, whose shape then remains 1.
    bool formed = false;
    PointInputs held{0.0, 0.0, 0.0};
    LevelFactors factors{E, et.Et, 0.0, 0.0};
    for (int i = first; i <= last; ++i) {
        const PointInputs here{cv.mat.Eg_x[i], cv.mat.Nv_x[i], cv.mat.Nc_x[i]};
        if (!formed || !here.same(held)) {
            held = here;
            factors = formFactors(here);
            formed = true;
        }
        // Detailed balance: g divides one rate and multiplies the other, so the product e_n e_p
        // does not depend on g or on the level's position in the gap.
        rd.e_n[i] = (rd.c_n[i] / g) * held.Nc * factors.boltzmann_n;
        rd.e_p[i] = rd.c_p[i] * g * held.Nv * factors.boltzmann_p;
    }
    const double x = factors.x, x0 = factors.x0;
    // x - x0 is the same at every point of the layer, so one shape serves them all: the one of
    // the last point, as before.
    if (formed) shape = DistributionShape(et, x, x0);
    Full_Nt_x_Dependence(cv, level, rd, shape);
}

// Interface k joins the last point l of layer k to the first point r of layer k + 1. Energies are
// heights above the valence band edge on the left side, and the right side is reached through the
// band offsets.
void ifr_input_energie(CalculationVariables& cv, double E, InterfaceRecombinationParameters& defect, IFRecData& rd)
{
    CalculationParameters& cp = *cv.cp;
    const int k = std::clamp(defect.interfacenumber, 0, MAX_INTERFACES - 1);
    const int l = std::clamp(cv.mesh.last_point[k], 0, MAX_MESH_POINTS - 1);
    const int r = std::clamp(cv.mesh.first_point[k + 1], 0, MAX_MESH_POINTS - 1);
    rd.interface = k;
    rd.defecttype = defect.type;
    rd.c_n_right = defect.sigma_nright * cv.mat.vth_n_x[r];
    rd.c_p_right = defect.sigma_pright * cv.mat.vth_p_x[r];
    rd.c_n_left = defect.sigma_nleft * cv.mat.vth_n_x[l];
    rd.c_p_left = defect.sigma_pleft * cv.mat.vth_p_x[l];
    rd.tunnel_to_trap = defect.tunnelingToTrap;
    rd.m_h_tunnel = defect.relativeHoleMass;
    rd.m_e_tunnel = defect.relativeElectronMass;
    rd.Gamma_n_right = rd.Gamma_n_left = rd.Gamma_p_right = rd.Gamma_p_left = 0.0;

    const EnergyType& et = defect.energy;
    if (et.distribution == ENERGYDISTR_SINGLE) E = et.Et;
    const double kT = cp.kT;
    const double dEc = cp.interface_dEc[k], dEv = cp.interface_dEv[k];
    // A positive dEv puts the right valence edge above the left one, a positive dEc puts the right
    // conduction edge below the left one. With Eg 1.2 on the left, dEc 0.1 and dEv -0.2, the
    // interface gap runs from 0 to 1.1 eV.
    const double highestEv = dEv >= 0.0 ? dEv : 0.0;
    const double lowestEc = dEc > 0.0 ? cv.mat.Eg_x[l] - dEc : cv.mat.Eg_x[l];
    double x, x0;
    switch (et.energyReference) {
    case 4:
        // The one reference counted downwards, from the lower conduction edge; the others add E to
        // an origin X.
        x = lowestEc - E;
        x0 = lowestEc - et.Et;
        break;
    default: {
        double X = highestEv; // 3 and any value outside 3..9
        switch (et.energyReference) {
        case 5: X = 0.5 * cv.mat.Eg_x[l] + 0.5 * kT * std::log(cv.mat.Nv_x[l] / cv.mat.Nc_x[l]); break;
        case 6: X = 0.5 * cv.mat.Eg_x[r] + 0.5 * kT * std::log(cv.mat.Nv_x[r] / cv.mat.Nc_x[r]) + dEv; break;
        case 7: X = 0.0; break;
        case 8: X = dEv; break;
        case 9: X = 0.5 * (lowestEc + highestEv); break;
        default: break;
        }
        x = X + E;
        x0 = X + et.Et;
    }
    }
    rd.Et = x;
    rd.n1_left = cv.mat.Nc_x[l] * std::exp(-(cv.mat.Eg_x[l] - x) / kT);
    // The right conduction edge lies at Eg - dEc on the left's scale: with Eg 1.2, dEc 0.1 and x
    // 0.5, the distance is 0.6 eV against 0.7 on the left.
    rd.n1_right = cv.mat.Nc_x[r] * std::exp(-(cv.mat.Eg_x[l] - x - dEc) / kT);
    rd.p1_left = cv.mat.Nv_x[l] * std::exp(-x / kT);
    rd.p1_right = cv.mat.Nv_x[r] * std::exp(-(x - dEv) / kT);
    // defect.N is the density at x0. For an unknown distribution rd.Nt keeps the value it had on
    // entry.
    if (et.distribution >= 0 && et.distribution <= 4) rd.Nt = defect.N * DistributionShape(et, x, x0);
}

// Copies the transition's settings into mrd and works out its rates and five energies at each
// point of the layer. It also stores the layer number in the transition itself.
void mr_input_energie(CalculationVariables& cv, MetaStableDefectParameters& transition, MetaRecData& mrd, int layer)
{
    const int L = std::clamp(layer, 0, MAX_LAYERS - 1);
    transition.layernumber = layer;
    mrd.layer = layer;
    mrd.active = transition.allowmeta;
    mrd.process_electrons = transition.ElectronProcess;
    mrd.process_holes = transition.HoleProcess;
    mrd.DonorDefect = transition.DonorDefect;
    mrd.AcceptorDefect = transition.AcceptorDefect;
    mrd.donor_charge_state = transition.DonorChargeState;
    mrd.phonon_frequency = transition.PhononFrequency;

    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int first = std::max(cv.mesh.first_point[L], 0);
    const int last = std::min(cv.mesh.last_point[L], N - 1);
    // Sized to the mesh and zero outside the layer.
    for (PointValues* a : {&mrd.c_n_acc, &mrd.c_p_acc, &mrd.c_n_don, &mrd.c_p_don, &mrd.Eact_EE, &mrd.Eact_HC,
                           &mrd.Eact_EC, &mrd.Eact_HE, &mrd.Eact_TR, &mrd.Nt})
        a->assign(N, 0.0);
    const auto& flag = transition.EactComputed;
    // The activation energies depend on the point only through its gap: they are worked out again
    // only where the gap changes from the point before (bit for bit).
    for (int i = first; i <= last; ++i) {
        // The rates are written before the shortcut below, because the thermal velocities may
        // change where the gap does not.
        mrd.c_n_acc[i] = transition.sigma_acc_n * cv.mat.vth_n_x[i];
        mrd.c_p_acc[i] = transition.sigma_acc_p * cv.mat.vth_p_x[i];
        mrd.c_n_don[i] = transition.sigma_don_n * cv.mat.vth_n_x[i];
        mrd.c_p_don[i] = transition.sigma_don_p * cv.mat.vth_p_x[i];
        const double Eg = cv.mat.Eg_x[i];
        // The test on first keeps the copy from reaching the point before the layer, whose entries
        // are zero.
        if (i > first && SameBits(Eg, cv.mat.Eg_x[i - 1])) {
            mrd.Eact_EE[i] = mrd.Eact_EE[i - 1];
            mrd.Eact_HC[i] = mrd.Eact_HC[i - 1];
            mrd.Eact_EC[i] = mrd.Eact_EC[i - 1];
            mrd.Eact_HE[i] = mrd.Eact_HE[i - 1];
            mrd.Eact_TR[i] = mrd.Eact_TR[i - 1];
            continue;
        }
        // A fresh copy per point keeps the record's energies intact, so results for one gap never
        // feed into the next.
        MetaStableDefectParameters t = transition;
        // The transition energy comes first since the other four are derived from it. It is taken
        // from the hole pair when an electron energy is itself to be computed, else from the
        // electron pair.
        if (flag[EACT_TR]) {
            if (flag[EACT_EC] || flag[EACT_EE]) RecalculateActivationEnergy(t, t.HoleProcess, EACT_TR, 0, Eg);
            else RecalculateActivationEnergy(t, t.ElectronProcess, EACT_TR, 1, Eg);
        }
        if (flag[EACT_EC]) RecalculateActivationEnergy(t, t.ElectronProcess, EACT_EC, 1, Eg);
        if (flag[EACT_EE]) RecalculateActivationEnergy(t, t.ElectronProcess, EACT_EE, 1, Eg);
        if (flag[EACT_HC]) RecalculateActivationEnergy(t, t.HoleProcess, EACT_HC, 0, Eg);
        if (flag[EACT_HE]) RecalculateActivationEnergy(t, t.HoleProcess, EACT_HE, 0, Eg);
        // Converted to a height above E_V only now: the calls above read Eact_TR in its stored
        // reference and would shift it twice. With Eg 1.2, a stored 0.3 below the conduction band
        // becomes 0.9.
        if (t.TransitionEnergyReference == 2) t.Eact_TR = Eg - t.Eact_TR;
        else if (t.TransitionEnergyReference == 1) t.Eact_TR = 0.5 * Eg + t.Eact_TR;
        mrd.Eact_EE[i] = t.Eact_EE;
        mrd.Eact_HC[i] = t.Eact_HC;
        mrd.Eact_EC[i] = t.Eact_EC;
        mrd.Eact_HE[i] = t.Eact_HE;
        mrd.Eact_TR[i] = t.Eact_TR;
    }
    const int points = std::max(last - first + 1, 0);
    // Both fractions are indexed from the layer's first point and sum to 1: an initial acceptor
    // share of 0.3 leaves 0.7 for the donor.
    mrd.fraction_acceptor.assign(points, transition.initialacceptorconfiguration);
    mrd.fraction_donor.assign(points, 1.0 - transition.initialacceptorconfiguration);
    Full_MetaNt_x_Dependence(cv, transition, mrd);
}
