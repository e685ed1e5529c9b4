// VORNA - one-dimensional thin-film device simulator
#include "solver/remesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/errors.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/position_resolution.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/energygrid.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/gradedmesh.h"
#include "physics/grading.h"
#include "solver/calcvars.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"

namespace {

// Bounds of the metastable fractions before their log-odds are taken: both stay positive and
// below 1, so every log-odds is finite (within about +-230).
constexpr double kFractionLow = 1e-100;
constexpr double kFractionHigh = 0.999999999999999;

// At most this many new points per interval and call, and removals in a row.
constexpr double kMaxNewPoints = 5.0;
constexpr int kMaxRemovalsInRow = 4;

// A refinement that would not fit is made at a larger ratio, found to within this share of its
// logarithm, and widened by kFitWidening at most kFitWidenings times where it still does not fit.
constexpr double kFitPrecision = 1e-3;
constexpr double kFitWidening = 1.05;
constexpr int kFitWidenings = 20;

// Elementary charge as the measures convert normalised rates to current densities.

// Working data of one re-mesh, owned by the call.
struct Workspace {
    Mesh oldMesh;
    Mesh newMesh;
    // The state's values on the old mesh, carried onto the new one.
    PointValues psi, u, v, phi_n, phi_p;
    MeshArray oldValues{};
    MeshArray newA{};
    MeshArray newB{};
    MeshArray newC{};
    MeshArray newD{};
    MeshArray sampled{};
};

// A mesh about to be filled: no layer indices, and room for as many positions as a mesh can
// hold; the filler writes the positions of the points it places and the mesh is then sized to
// them, which gives its other arrays their (zero) entries.
void start_mesh(Mesh& m, int layers)
{
    m.x.assign(MAX_MESH_POINTS, 0.0);
    for (PointValues* a : {&m.x_m, &m.x_um, &m.y, &m.h}) a->clear();
    m.n_points = 0;
    m.layer_points.fill(0);
    m.first_point.fill(0);
    m.last_point.fill(0);
    m.n_layers = layers;
}

int layer_count(const CalculationVariables& cv)
{
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}


// Nearest integer, halves away from zero.
int nearest_integer(double value)
{
    return int(std::lround(value));
}

// Points an interval whose measure's logarithm is logMeasure gets from a cut at the ratio whose
// logarithm is logRatio: the nearest integer to logMeasure / logRatio - 1/2, at most kMaxNewPoints.
int new_points(double logMeasure, double logRatio)
{
    return nearest_integer(std::min(logMeasure / logRatio - 0.5, kMaxNewPoints));
}

// Index of the left end of the old interval of layer L that holds position x, searched forward
// from i and never beyond the layer's last interval.
int old_interval(const Mesh& om, int L, int i, double x)
{
    const int last = om.last_point[L];
    while (i + 1 < last && om.x[i + 1] <= x) ++i;
    return i;
}

// Carries a layer-local array (one value per old point of layer L) onto the new points of L,
// linearly in position, into out (one value per new point). False when the old array does not
// cover the old layer, which then carries nothing.
bool carry_layer(const std::vector<double>& a, const Mesh& om, const Mesh& nm, int L, double* out)
{
    const int fo = om.first_point[L], lo = om.last_point[L];
    const int fn = nm.first_point[L], ln = nm.last_point[L];
    if (int(a.size()) < lo - fo + 1 || lo < fo) return false;
    if (lo == fo) {
        for (int j = fn; j <= ln; ++j) out[j - fn] = a[0];
        return true;
    }
    int i = fo;
    for (int j = fn; j < ln; ++j) {
        i = old_interval(om, L, i, nm.x[j]);
        const int k = i - fo;
        const double h = om.x[i + 1] - om.x[i];
        out[j - fn] = (a[k] * (om.x[i + 1] - nm.x[j]) + a[k + 1] * (nm.x[j] - om.x[i])) / h;
    }
    out[ln - fn] = a[lo - fo];
    return true;
}

// True when psi, u and v are numbers at each of the n points: x - x is 0 for a number and not a
// number for an infinity or a NaN, so the sum is 0 exactly when every value is a number (one pass,
// no branch per value).
bool finite_state(const CalculationVariables& cv, int n)
{
    const double* psi = cv.psi.data();
    const double* u = cv.u.data();
    const double* v = cv.v.data();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += (psi[i] - psi[i]) + (u[i] - u[i]) + (v[i] - v[i]);
    return sum == 0.0;
}

// Stage 3: the new mesh into the record, then the material quantities on it.
void install_mesh(CalculationVariables& cv, const Mesh& nm, int layers)
{
    Mesh& mesh = cv.mesh;
    const double L = cv.cp->scales.length;
    SizeMesh(mesh, nm.last_point[layers - 1] + 1);
    for (int l = 0; l < layers; ++l) {
        mesh.first_point[l] = nm.first_point[l];
        mesh.last_point[l] = nm.last_point[l];
        mesh.layer_points[l] = nm.last_point[l] - nm.first_point[l] + 1;
    }
    mesh.x[0] = mesh.x_m[0] = mesh.x_um[0] = 0.0;
    for (int i = 1; i < mesh.n_points; ++i) {
        mesh.x[i] = nm.x[i];
        mesh.h[i - 1] = mesh.x[i] - mesh.x[i - 1];
        mesh.x_m[i] = L * mesh.x[i];
        mesh.x_um[i] = kMetreToMicrometre * L * mesh.x[i];
    }
    Full_x_Dependence(cv);
}

// Stage 4: psi, u and v onto the new mesh, then everything that follows from psi, and the
// quasi-Fermi levels rebuilt from the carried u and v (so that a loop that steps them and
// rebuilds u and v starts from the carried state).
void carry_solution(CalculationVariables& cv, Workspace& w, int layers)
{
    for (auto [a, old] : {std::pair{&cv.psi, &w.psi}, {&cv.u, &w.u}, {&cv.v, &w.v}, {&cv.phi_n, &w.phi_n},
                          {&cv.phi_p, &w.phi_p}}) {
        InterpolateAndCopy(a->data(), old->data(), w.newMesh, w.oldMesh, layers);
        if (a == &cv.psi) update_psivar(cv);
    }
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        const double en = cv.u[i] + cv.u0, ep = cv.v[i] + cv.v0;
        if (en > 0.0 && std::isfinite(en)) cv.phi_n[i] = std::log(en);
        if (ep > 0.0 && std::isfinite(ep)) cv.phi_p[i] = -std::log(ep);
    }
}

// Stage 4 where the calculation asks for it (SolveHold::RemeshCarriesLevels): the quasi-Fermi levels
// carried onto the new mesh in place of those carry_solution rebuilt, and the carrier variables rebuilt
// from them, at the points where they are numbers. A lit solve from the dark below room temperature
// moves the levels by hundreds of kT, and an iterate's levels may lie some 25 kT apart at the ends of an
// interval the re-mesh divides. The variable carried linearly keeps every new point's level within
// a few kT of the larger end's (1.8 kT at a sixth of the interval from the other end), some 20 kT
// above a level between the two; the carrier loop that follows then asks for a step of 36 times a
// density, which its clamp cuts to e^-3 a step at that point alone, until the density falls below
// the rounding of its offset and its level is not a number: at 50 K, the minority carriers of a
// wide-gap layer beside a lit absorber, which lie hundreds of kT below their level in the absorber.
void carry_levels(CalculationVariables& cv, Workspace& w, int layers)
{
    InterpolateAndCopy(cv.phi_n.data(), w.phi_n.data(), w.newMesh, w.oldMesh, layers);
    InterpolateAndCopy(cv.phi_p.data(), w.phi_p.data(), w.newMesh, w.oldMesh, layers);
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        const double en = cv.u[i] + cv.u0, ep = cv.v[i] + cv.v0;
        if (std::isfinite(cv.phi_n[i])) cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        else if (en > 0.0 && std::isfinite(en)) cv.phi_n[i] = std::log(en);
        if (std::isfinite(cv.phi_p[i])) cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
        else if (ep > 0.0 && std::isfinite(ep)) cv.phi_p[i] = -std::log(ep);
    }
}

// Stage 5a: the fractions of one metastable transition slot, carried in log-odds form.
void carry_metastable(CalculationVariables& cv, Workspace& w, int L, int t)
{
    const Mesh& om = w.oldMesh;
    const Mesh& nm = w.newMesh;
    MetaRecData& r = cv.mrdata[L][t];
    std::vector<double>& ft = r.fraction_acceptor;
    std::vector<double>& fc = r.fraction_donor;
    const int fo = om.first_point[L], lo = om.last_point[L];
    const int fn = nm.first_point[L], ln = nm.last_point[L];
    const int old_points = lo - fo + 1;
    const bool carried = int(ft.size()) >= old_points && int(fc.size()) >= old_points && lo > fo;
    if (carried) {
        int i = fo;
        for (int j = fn; j < ln; ++j) {
            i = old_interval(om, L, i, nm.x[j]);
            const int k = i - fo;
            coerce(&ft[k], kFractionLow, kFractionHigh);
            coerce(&fc[k], kFractionLow, kFractionHigh);
            coerce(&ft[k + 1], kFractionLow, kFractionHigh);
            coerce(&fc[k + 1], kFractionLow, kFractionHigh);
            const double F0 = std::log(fc[k] / ft[k]);
            const double F1 = std::log(fc[k + 1] / ft[k + 1]);
            const double h = om.x[i + 1] - om.x[i];
            const double F = (F0 * (om.x[i + 1] - nm.x[j]) + F1 * (nm.x[j] - om.x[i])) / h;
            const double E = std::exp(F);
            w.newA[j - fn] = 1.0 / (E + 1.0);
            w.newB[j - fn] = 1.0 / (1.0 / E + 1.0);
        }
        w.newA[ln - fn] = ft[lo - fo];
        w.newB[ln - fn] = fc[lo - fo];
    }
    mr_input_energie(cv, cv.cp->metastable[L][t], r, L);
    if (!carried) return;
    const int n = std::min({ln - fn + 1, int(r.fraction_acceptor.size()), int(r.fraction_donor.size())});
    for (int k = 0; k < n; ++k) {
        r.fraction_acceptor[k] = w.newA[k];
        r.fraction_donor[k] = w.newB[k];
    }
}

// A point-table density profile over positions, re-sampled at the new points of its layer.
// The table itself is evaluated there, so the carried profile is the old one whatever factor
// the level's energy distribution puts on its densities. Tables over the composition do not
// depend on the mesh and stay.
void resample_point_table(CalculationVariables& cv, Workspace& w, Profile& p, int L)
{
    if (p.law != 13 || p.gradedOn != 1) return;
    const int f = cv.mesh.first_point[L];
    const int n = cv.mesh.last_point[L] - f + 1;
    interpolation(p, cv.mesh.x_um.data() + f, w.sampled.data(), 0, n,
                  GradingDevice{cv.cp->settings.device, kMetreToMicrometre, nullptr, &cv.cp->gradingFiles});
    p.nlist = n;
    p.xlist.assign(cv.mesh.x_um.begin() + f, cv.mesh.x_um.begin() + f + n);
    p.ylist.assign(w.sampled.begin(), w.sampled.begin() + n);
}

// Stage 5b: every bulk level of layer L at every energy point: occupations and optical rates
// carried linearly, recombination data rebuilt on the new mesh, point tables re-sampled.
void carry_bulk(CalculationVariables& cv, Workspace& w, int L)
{
    CalculationParameters& cp = *cv.cp;
    const int fn = w.newMesh.first_point[L], ln = w.newMesh.last_point[L];
    const int defects = std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS);
    for (int d = 0; d < defects; ++d) {
        const int levels = std::clamp(cp.srh[L][d][0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
        for (int l = 0; l < levels; ++l) {
            BulkRecombinationParameters& level = cp.srh[L][d][l];
            // The table is shared by every energy point of the level: one re-sampling, before
            // the first rebuild reads it.
            resample_point_table(cv, w, level.Nt, L);
            std::vector<RecData>& records = cv.rdata[L][d][l];
            for (int e = 0; e < int(records.size()); ++e) {
                RecData& R = records[e];
                const bool a = carry_layer(R.f_t, w.oldMesh, w.newMesh, L, w.newA.data());
                const bool b = carry_layer(R.een_min_f_t, w.oldMesh, w.newMesh, L, w.newB.data());
                const bool c = carry_layer(R.g_n_max, w.oldMesh, w.newMesh, L, w.newC.data());
                const bool g = carry_layer(R.g_p_max, w.oldMesh, w.newMesh, L, w.newD.data());
                r_input_energie(cv, cp.srh_energy_axis[L][d][l].E[e], level, R);
                const int n = ln - fn + 1;
                if (a && int(R.f_t.size()) >= n) std::copy_n(w.newA.begin(), n, R.f_t.begin());
                if (b && int(R.een_min_f_t.size()) >= n) std::copy_n(w.newB.begin(), n, R.een_min_f_t.begin());
                if (c && int(R.g_n_max.size()) >= n) std::copy_n(w.newC.begin(), n, R.g_n_max.begin());
                if (g && int(R.g_p_max.size()) >= n) std::copy_n(w.newD.begin(), n, R.g_p_max.begin());
            }
        }
    }
}

// The working point's generation file onto the new mesh. Equal positions other than a step at a
// layer interface are refused with a report rather than divided by. When the file gives nothing,
// the profile the record had is carried over to the new mesh instead. 1 when the file served.
int generation_from_file(CalculationVariables& cv, Workspace& w, GenerationParameters& gp, int layers)
{
    const WorkPoint& wp = cv.cp->settings.workPoint;
    if (wp.dark != 1) {
        // The file is read and checked (steps at the interfaces, no other equal positions) there.
        if (bereken_generatie_uit_file(cv, gp) == 1) return 1;
        std::copy_n(gp.totalGeneration.begin(), w.oldMesh.n_points, w.oldValues.begin());
        InterpolateAndCopy(gp.totalGeneration.data(), w.oldValues.data(), w.newMesh, w.oldMesh, layers);
        gp.boxGenerationPoints = 0;   // rates at the new points
        return 0;
    }
    return bereken_generatie_uit_file(cv, gp);
}

// Absorption, fluxes and generation of one record from its spectrum on the new mesh. A record
// without a spectrum has nothing to compute them from: its generation profile (set by other
// means) is carried over to the new mesh instead. `alike`, where given, had its absorption put on
// the new mesh just before (bepaal_alfa).
void optics_from_spectrum(CalculationVariables& cv, Workspace& w, GenerationParameters& gp, int layers,
                          const GenerationParameters* alike = nullptr)
{
    if (gp.numberOfWavelengths <= 0) {
        std::copy_n(gp.totalGeneration.begin(), w.oldMesh.n_points, w.oldValues.begin());
        InterpolateAndCopy(gp.totalGeneration.data(), w.oldValues.data(), w.newMesh, w.oldMesh, layers);
        gp.boxGenerationPoints = 0;   // rates at the new points
        return;
    }
    bepaal_alfa(cv, gp, alike);
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
}

// Absorption of a record whose generation comes from the file, keeping its generation profile for
// the file step. No spectral light enters, so the record holds no spectral rows: readers of the
// fluxes take a missing row as no light, and a later spectral calculation sizes them again. The
// file's generation does not use the absorption, so it is carried onto the new mesh from what the
// record holds rather than computed.
void optics_for_file(CalculationVariables& cv, GenerationParameters& gp)
{
    CarryAbsorptionToMesh(cv, gp);
    ForgetSpectralRows(gp);
}

// Stage 6: the optics of every linked generation record on the new mesh. A record linked twice
// is computed once.
void refresh_optics(CalculationVariables& cv, Workspace& w, int layers)
{
    GenerationParameters* sum = cv.gp;
    GenerationParameters* bias = cv.gp_bias == sum ? nullptr : cv.gp_bias;
    GenerationParameters* probe = (cv.gp_qe == sum || cv.gp_qe == cv.gp_bias) ? nullptr : cv.gp_qe;
    if (cv.cp->settings.workPoint.generationFromFile == 0) {
        // The record in use first: where a bias and a probe light are linked beside it, it holds
        // the light of both, and its absorption on the new mesh lends theirs.
        if (sum) optics_from_spectrum(cv, w, *sum, layers);
        const GenerationParameters* lends = sum && sum->numberOfWavelengths > 0 ? sum : nullptr;
        for (GenerationParameters* g : {bias, probe})
            if (g) optics_from_spectrum(cv, w, *g, layers, lends);
        return;
    }
    // From the file: the bias light is the file's profile, a probe light of the quantum
    // efficiency sweep comes from its spectrum and the record in use holds their sum.
    if (probe && bias && sum) {
        optics_for_file(cv, *bias);
        generation_from_file(cv, w, *bias, layers);
        optics_from_spectrum(cv, w, *probe, layers);
        optics_for_file(cv, *sum);
        AddQEGeneration(cv, *bias, *probe, *sum);
        return;
    }
    for (GenerationParameters* g : {sum, bias}) {
        if (!g) continue;
        optics_for_file(cv, *g);
        generation_from_file(cv, w, *g, layers);
    }
    if (probe) optics_from_spectrum(cv, w, *probe, layers);
}

// Stages 3 to 6: w.newMesh into the record and everything of the state carried onto it.
void carry_state(CalculationVariables& cv, Workspace& w, int layers)
{
    // The values on the old mesh are kept aside first: the state's arrays take the new mesh's
    // size when it is installed.
    w.psi = cv.psi;
    w.u = cv.u;
    w.v = cv.v;
    w.phi_n = cv.phi_n;
    w.phi_p = cv.phi_p;
    install_mesh(cv, w.newMesh, layers);
    carry_solution(cv, w, layers);
    if (cv.cp->holds.on(SolveHold::RemeshCarriesLevels)) carry_levels(cv, w, layers);
    for (int L = 0; L < layers; ++L) {
        for (int t = 0; t < MAX_METASTABLE; ++t)
            if (cv.mrdata_built[L][t]) carry_metastable(cv, w, L, t);
        carry_bulk(cv, w, L);
    }
    refresh_optics(cv, w, layers);
    // What the iteration derives from the state is formed again on the new mesh: the
    // recombination terms, and the tunnel currents with their lists, which the next carrier
    // loop fills.
    RecombinationTotals(cv);
    InitialiseTunnelCurrent(cv, 0);
}

// The largest logarithm of a measure: e^700 is still a double.
constexpr double kLargestLogRatio = 700.0;

// A net rate of layer `layer` (scaled) over a unit of scaled length, as a current density (A/m^2).
double RateToCurrent(const CalculationVariables& cv, int layer)
{
    return kElementaryCharge * cv.cp->scales.diffusion * cv.cp->scales.density[layer] / cv.cp->scales.length;
}



// True when a tunnelling switch of the device is on (a layer's, a contact's or an interface's): a
// tunnelling path is summed over the band's steps from point to point, so a junction carriers tunnel
// through keeps the potential's own measure, depleted or not.
bool device_tunnels(const CalculationVariables& cv)
{
    const CellParameters* d = cv.cp ? cv.cp->settings.device : nullptr;
    if (d == nullptr) return false;
    if (d->leftContact.tunnelingToContact || d->rightContact.tunnelingToContact) return true;
    const int layers = layer_count(cv);
    for (int l = 0; l < layers; ++l)
        if (d->layer[l].material.tunnelingInLayer) return true;
    for (int b = 0; b + 1 < layers; ++b)
        if (d->interface[b].intrabandTunneling) return true;
    return false;
}

}  // namespace

int coerce(double* value, double lower, double upper)
{
    if (*value > upper || std::isnan(*value)) {
        *value = upper;
        return 1;
    }
    if (*value < lower) {
        *value = lower;
        return 1;
    }
    return 0;
}

int PointExists(const Mesh& mesh, int layer, double position)
{
    if (layer < 0 || layer >= MAX_LAYERS) return 0;
    const int last = std::min(mesh.last_point[layer], int(mesh.x.size()) - 1);
    int i = std::max(mesh.first_point[layer], 0);
    while (i <= last && mesh.x[i] < position) ++i;
    return (i <= last && mesh.x[i] == position) ? 1 : 0;
}

void InterpolateAndCopy(double* target, const double* source, const Mesh& targetMesh, const Mesh& sourceMesh,
                        int layerCount)
{
    for (int L = 0; L < layerCount; ++L) {
        const int fo = sourceMesh.first_point[L], lo = sourceMesh.last_point[L];
        const int fn = targetMesh.first_point[L], ln = targetMesh.last_point[L];
        if (lo > fo) {
            int k = fo;
            for (int j = fn; j < ln; ++j) {
                k = old_interval(sourceMesh, L, k, targetMesh.x[j]);
                target[j] = (source[k] * (sourceMesh.x[k + 1] - targetMesh.x[j]) +
                             source[k + 1] * (targetMesh.x[j] - sourceMesh.x[k])) /
                            sourceMesh.h[k];
            }
        } else {
            for (int j = fn; j < ln; ++j) target[j] = source[fo];
        }
        target[ln] = source[lo];
    }
}

RemeshSettings ReadRemeshSettings(const CalculationVariables& cv)
{
    ConvergenceParameters committed;
    if (cv.cp) committed = cv.cp->convergence;
    RemeshSettings s;
    s.maxRatio = committed.maxNeighbourRatio;
    s.minRatio = committed.minNeighbourRatio;
    s.generationLimit = 0.01 * committed.generationLimit;
    s.recombinationLimit = 0.01 * committed.recombinationLimit;
    // Under light an interval may miss a share of the generated current that shrinks with the
    // square of the ratio's logarithm: a finer ratio asks for a finer answer, but not at the cube
    // the missed share falls by with the interval's length (at 1.1 that filled the mesh of a
    // cell with a blocking back contact).
    if (cv.gp && cv.cp) {
        const double r = std::log(s.maxRatio) / std::log(ConvergenceParameters{}.maxNeighbourRatio);
        s.bendLimit = kMissedRecombinationShare * r * r * GeneratedCurrent(cv);
    }
    if (cv.cp && cv.cp->scales.length > 0.0) s.leastInterval = kWrittenPositionResolution / cv.cp->scales.length;
    // The settings record holds the ratios in range and in order (its one check judges every way
    // they enter), so the cut rule's logarithm of maxRatio is positive.
    return s;
}

bool DepletedByDensities(const CalculationVariables& cv, const RemeshSettings& s)
{
    const int n = cv.mesh.n_points;
    if (n < 2 || int(cv.psi.size()) < n) return false;
    const double fall = std::fabs(cv.psi[n - 1] - cv.psi[0]);
    return fall > kDepletedShareOfMesh * MAX_MESH_POINTS * std::log(s.maxRatio) && !device_tunnels(cv);
}

double pairRatio(double a, double b, double minRatio)
{
    const bool same_sign = (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0);
    if (!same_sign) return minRatio;
    const double x = std::fabs(a), y = std::fabs(b);
    return x > y ? x / y : y / x;
}

double GeneratedCurrent(const CalculationVariables& cv)
{
    const double* G = cv.gp->totalGeneration.data();
    double total = 0.0;
    for (int L = 0; L < cv.mesh.n_layers; ++L) {
        double layer = 0.0;
        for (int i = cv.mesh.first_point[L] + 1; i <= cv.mesh.last_point[L]; ++i)
            layer += 0.5 * (G[i] + G[i - 1]) * (cv.mesh.x[i] - cv.mesh.x[i - 1]);
        total += layer * RateToCurrent(cv, L);
    }
    return total;
}

double ResolvedGenerationMeasure(double ratio, double h, const RemeshSettings& s)
{
    if (!(s.leastInterval > 0.0)) return ratio;
    // A cut into k + 1 parts is asked for by a measure of maxRatio^(k + 1/2) (PlaceNewPoints).
    const double parts = std::floor(h / s.leastInterval);
    if (parts < 2.0) return 1.0;
    if (parts - 1.0 >= kMaxNewPoints) return ratio;
    return std::min(ratio, std::pow(s.maxRatio, parts - 0.5));
}

double MissedRecombinationMeasure(double h, double bend, double rateToCurrent, const RemeshSettings& s)
{
    const double share = rateToCurrent * h * h * h * bend / (12.0 * s.bendLimit);
    if (!(share >= kLeastCountedShare)) return 1.0;
    return std::exp(std::min(std::log(s.maxRatio) * std::cbrt(share), kLargestLogRatio));
}

void MeasureLayerIntervals(const CalculationVariables& cv, int layer, const RemeshSettings& s, double* ratio)
{
    const Mesh& mesh = cv.mesh;
    const int first = mesh.first_point[layer], last = mesh.last_point[layer];
    ratio[first] = 1.0;
    const double rateToCurrent = RateToCurrent(cv, layer);
    const double* G = cv.gp ? cv.gp->totalGeneration.data() : nullptr;
    const double* R = cv.rec_total.R.data();
    const double* E = cv.exp_psi.data();
    const double* U = cv.u.data();
    const double* V = cv.v.data();
    // Held apart from the records: a measure written may be any double the compiler cannot tell
    // from them.
    const double u0 = cv.u0, v0 = cv.v0, minRatio = s.minRatio;
    const double generationLimit = s.generationLimit, recombinationLimit = s.recombinationLimit;
    const bool bends = G != nullptr && s.bendLimit > 0.0;
    // h^3 |R''| below this leaves the measure at 1 (told by products, the cube root and exponential
    // taken only for the intervals that count).
    const double counted = bends ? 12.0 * kLeastCountedShare * s.bendLimit / rateToCurrent : 0.0;
    // The loop is made twice, so that the measure of a state that is not measured by its densities
    // costs what it did before that rule.
    const auto measure = [&](auto byDensities) {
        double bendBefore = 0.0;   // at the layer's first point: no second difference there
        for (int i = first + 1; i <= last; ++i) {
            double m;
            if (decltype(byDensities)::value && DepletedPoint(cv, i) && DepletedPoint(cv, i - 1)) {
                m = pairRatio(ElectronDensity(cv, i), ElectronDensity(cv, i - 1), minRatio);
                m = std::max(m, pairRatio(HoleDensity(cv, i), HoleDensity(cv, i - 1), minRatio));
            } else {
                m = pairRatio(E[i], E[i - 1], minRatio);
                m = std::max(m, pairRatio(U[i] + u0, U[i - 1] + u0, minRatio));
                m = std::max(m, pairRatio(V[i] + v0, V[i - 1] + v0, minRatio));
            }
            if (G && (G[i] * rateToCurrent > generationLimit || G[i - 1] * rateToCurrent > generationLimit))
                m = std::max(m, ResolvedGenerationMeasure(pairRatio(G[i], G[i - 1], minRatio), mesh.x[i] - mesh.x[i - 1], s));
            if (std::fabs(R[i]) * rateToCurrent > recombinationLimit || std::fabs(R[i - 1]) * rateToCurrent > recombinationLimit)
                m = std::max(m, pairRatio(R[i], R[i - 1], minRatio));
            if (bends) {
                const double bendHere = RecombinationBend(mesh, G, R, i, first, last);
                const double h = mesh.x[i] - mesh.x[i - 1], bend = std::max(bendBefore, bendHere);
                if (h * h * h * bend >= counted) m = std::max(m, MissedRecombinationMeasure(h, bend, rateToCurrent, s));
                bendBefore = bendHere;
            }
            ratio[i] = m;
        }
    };
    if (s.depletedByDensities) measure(std::true_type{});
    else measure(std::false_type{});
}

double SpanMeasure(const CalculationVariables& cv, int layer, const RemeshSettings& s, int a, int b, double bend)
{
    const Mesh& mesh = cv.mesh;
    const double rateToCurrent = RateToCurrent(cv, layer);
    const double* G = cv.gp ? cv.gp->totalGeneration.data() : nullptr;
    const double* R = cv.rec_total.R.data();
    const double minRatio = s.minRatio;
    // A depleted span is judged as its intervals are (MeasureLayerIntervals): by its densities.
    double m;
    if (s.depletedByDensities && DepletedPoint(cv, a) && DepletedPoint(cv, b)) {
        m = pairRatio(ElectronDensity(cv, b), ElectronDensity(cv, a), minRatio);
        m = std::max(m, pairRatio(HoleDensity(cv, b), HoleDensity(cv, a), minRatio));
    } else {
        m = pairRatio(cv.exp_psi[b], cv.exp_psi[a], minRatio);
        m = std::max(m, pairRatio(cv.u[b] + cv.u0, cv.u[a] + cv.u0, minRatio));
        m = std::max(m, pairRatio(cv.v[b] + cv.v0, cv.v[a] + cv.v0, minRatio));
    }
    const double h = mesh.x[b] - mesh.x[a];
    if (G && (G[b] * rateToCurrent > s.generationLimit || G[a] * rateToCurrent > s.generationLimit))
        m = std::max(m, ResolvedGenerationMeasure(pairRatio(G[b], G[a], minRatio), h, s));
    if (std::fabs(R[b]) * rateToCurrent > s.recombinationLimit || std::fabs(R[a]) * rateToCurrent > s.recombinationLimit)
        m = std::max(m, pairRatio(R[b], R[a], minRatio));
    if (G && s.bendLimit > 0.0) m = std::max(m, MissedRecombinationMeasure(h, bend, rateToCurrent, s));
    return m;
}

int PlaceNewPoints(const Mesh& om, const Mesh& initialMesh, int layers, const RemeshSettings& s, double* ratio,
                   Mesh& nm, std::vector<double>* listed)
{
    int changed = 0;
    const double logMax = std::log(s.maxRatio);
    for (int L = 0; L < layers; ++L) {
        const int first = om.first_point[L], last = om.last_point[L];
        // Whether a position of the layer is a point of the initial mesh, as PointExists tells; the
        // positions asked rise along the layer, so the search goes on from where it last stopped.
        // A record that never built a mesh of its own (a copy target) has no initial points.
        const int initialLast =
            L < MAX_LAYERS ? std::min(initialMesh.last_point[L], int(initialMesh.x.size()) - 1) : -1;
        int initialAt = L < MAX_LAYERS ? std::max(initialMesh.first_point[L], 0) : 0;
        const auto initialPoint = [&](double position) {
            while (initialAt <= initialLast && initialMesh.x[initialAt] < position) ++initialAt;
            return initialAt <= initialLast && initialMesh.x[initialAt] == position;
        };
        // Opening of the layer: its first point (the interface with the layer before) stays.
        nm.first_point[L] = L == 0 ? 0 : nm.last_point[L - 1] + 1;
        int next = nm.first_point[L] + 1;
        int removedInRow = 0;
        if (next >= MAX_MESH_POINTS) return -1;
        nm.x[nm.first_point[L]] = om.x[first];

        for (int i = first + 1; i <= last - 1; ++i) {
            if (ratio[i] >= s.maxRatio) {
                removedInRow = 0;
                const int newPoints = new_points(std::log(ratio[i]), logMax);
                if (newPoints > 0) changed = 1;
                if (next + newPoints >= MAX_MESH_POINTS) return -1;
                for (int j = 0; j < newPoints; ++j)
                    nm.x[next++] = ((j + 1) * om.x[i] + (newPoints - j) * om.x[i - 1]) / (newPoints + 1);
                // The old point itself keeps its exact position, so a point of the generator's
                // mesh stays recognisable in later calls.
                nm.x[next++] = om.x[i];
            } else if (ratio[i] * ratio[i + 1] <= s.minRatio && removedInRow < kMaxRemovalsInRow &&
                       !initialPoint(om.x[i])) {
                ++removedInRow;
                ratio[i + 1] *= ratio[i];
                if (listed != nullptr) {
                    listed->push_back(om.x[i]);
                    nm.x[next++] = om.x[i];
                } else {
                    changed = 1;
                }
            } else {
                nm.x[next++] = om.x[i];
                removedInRow = 0;
            }
            if (next >= MAX_MESH_POINTS) return -1;
        }
        // Close the layer with its last point; the next layer's first point takes the following
        // index at the same position.
        nm.last_point[L] = next;
        nm.x[next] = om.x[last];
    }
    return changed;
}

namespace {

// The smallest ratio, not below s.maxRatio, at which cutting the intervals of `mesh` by their
// measures keeps the mesh within its capacity; the intervals a cut never touches (a layer's last)
// are left out, and so are the points the removals give back, so the ratio found errs towards
// fewer points. A bisection of the logarithm to within 1e-3 of it.
double ratio_that_fits(const Mesh& mesh, int layers, const MeshArray& measured, const RemeshSettings& s)
{
    std::array<double, MAX_MESH_POINTS> logMeasure{};
    int cut = 0;
    double high = std::log(s.maxRatio);
    for (int L = 0; L < layers; ++L)
        for (int i = mesh.first_point[L] + 1; i < mesh.last_point[L]; ++i)
            if (measured[i] >= s.maxRatio) {
                logMeasure[cut++] = std::log(measured[i]);
                high = std::max(high, logMeasure[cut - 1]);
            }
    const int room = MAX_MESH_POINTS - 1 - mesh.n_points;
    const auto fits = [&](double logRatio) {
        int added = 0;
        for (int k = 0; k < cut && added <= room; ++k)
            if (logMeasure[k] >= logRatio) added += new_points(logMeasure[k], logRatio);
        return added <= room;
    };
    double low = std::log(s.maxRatio);
    high *= 1.0 + kFitPrecision;   // no cut at all: the old mesh, which fits
    while (high - low > kFitPrecision * low)
        (fits(0.5 * (low + high)) ? high : low) = 0.5 * (low + high);
    return std::exp(high);
}

// Keeps in `listed` (positions of cv's mesh in its order, as the placing lists them) only the points
// whose removal leaves an interval that measures at most the minimum ratio on cv's state
// (SpanMeasure). The placing judges a removal by the product of the two intervals' measures, which
// the measures that grow faster than the length of an interval (the recombination's bend, the
// generation profile cut no finer than written positions) do not bound: a point listed so would be
// put back by the first re-mesh of the next solve, and each of the two mesh changes forms the optics
// anew.
void keep_spans_within(const CalculationVariables& cv, const RemeshSettings& s, std::vector<double>& listed)
{
    if (listed.empty()) return;
    const Mesh& mesh = cv.mesh;
    const int layers = layer_count(cv);
    const double* G = cv.gp ? cv.gp->totalGeneration.data() : nullptr;
    const double* R = cv.rec_total.R.data();
    std::size_t next = 0, kept = 0;
    for (int L = 0; L < layers && next < listed.size(); ++L) {
        const int first = mesh.first_point[L], last = mesh.last_point[L];
        const auto bendAt = [&](int i) { return G && s.bendLimit > 0.0 ? RecombinationBend(mesh, G, R, i, first, last) : 0.0; };
        int left = first;
        double bendSpan = bendAt(first);
        for (int i = first + 1; i < last && next < listed.size(); ++i) {
            if (mesh.x[i] == listed[next]) {
                ++next;
                const double bend = std::max({bendSpan, bendAt(i), bendAt(i + 1)});
                if (SpanMeasure(cv, L, s, left, i + 1, bend) <= s.minRatio) {
                    listed[kept++] = mesh.x[i];
                    bendSpan = std::max(bendSpan, bendAt(i));
                    continue;
                }
            }
            left = i;
            bendSpan = bendAt(i);
        }
    }
    listed.resize(kept);
}

// The points the measures of cv's state place, into `placed`: 1 they differ from the present
// ones, 0 not, -1 they would not fit. With `full` given, a refinement that would not fit is placed
// at the smallest ratio that fits and *full is set. The removals are listed where `removals` says
// so, and only where no cut changes the mesh.
int place_points(CalculationVariables& cv, bool* full, PointRemovals removals, Mesh& placed)
{
    const int layers = layer_count(cv);
    const int n = cv.mesh.n_points;
    std::vector<double>* listed = removals == PointRemovals::Listed ? &cv.listedRemovals : nullptr;
    cv.listedRemovals.clear();
    if (layers <= 0 || n < 2 || n > MAX_MESH_POINTS) return 0;
    // A diverged state gives no measure worth following; the iteration reports it itself.
    if (!finite_state(cv, n)) return 0;

    RemeshSettings s = ReadRemeshSettings(cv);
    s.depletedByDensities = DepletedByDensities(cv, s);
    // The measures fill every entry the placing reads (each layer's points, from its first).
    MeshArray intervalRatio;
    start_mesh(placed, cv.mesh.n_layers);
    for (int L = 0; L < layers; ++L) MeasureLayerIntervals(cv, L, s, intervalRatio.data());
    int result = PlaceNewPoints(cv.mesh, cv.initial_mesh, layers, s, intervalRatio.data(), placed, listed);
    if (result == -1 && full != nullptr) {
        *full = true;
        // The placing passed measures on where it removed points: the measures are taken again
        // here, where a mesh is full, rather than kept aside at every call.
        MeshArray measured{};
        for (int L = 0; L < layers; ++L) MeasureLayerIntervals(cv, L, s, measured.data());
        // A removal passes its measure on to the next interval, which may then be cut where the
        // count did not foresee it: the ratio is widened until the points fit.
        s.maxRatio = ratio_that_fits(cv.mesh, layers, measured, s);
        for (int k = 0; k < kFitWidenings && result == -1; ++k, s.maxRatio *= kFitWidening) {
            intervalRatio = measured;
            start_mesh(placed, cv.mesh.n_layers);
            cv.listedRemovals.clear();
            result = PlaceNewPoints(cv.mesh, cv.initial_mesh, layers, s, intervalRatio.data(), placed, listed);
        }
    }
    // The removals are listed for the mesh as it stands: a mesh the cuts change, or would change,
    // is one they were not found on.
    if (result != 0) cv.listedRemovals.clear();
    else if (listed != nullptr) keep_spans_within(cv, s, *listed);
    cv.listedOnPoints = n;
    return result;
}

// Re-meshes cv: the points placed and, when they changed, the state carried onto them.
int recalculate_intervals(CalculationVariables& cv, bool* full, PointRemovals removals)
{
    // Most calls find the mesh good as it is: the new points are placed first, and the working
    // data of carrying the state is made only when they differ from the present ones.
    Mesh placed;
    const int result = place_points(cv, full, removals, placed);
    if (result != 1) return result;
    const int layers = layer_count(cv);
    SizeMesh(placed, placed.last_point[layers - 1] + 1);

    const auto owned = std::make_unique<Workspace>();
    Workspace& w = *owned;
    w.oldMesh = cv.mesh;
    w.newMesh = std::move(placed);
    carry_state(cv, w, layers);
    return 1;
}

}  // namespace

int RecalculateIntervals(CalculationVariables& cv, PointRemovals removals)
{
    return recalculate_intervals(cv, nullptr, removals);
}

int RecalculateIntervalsWithinCapacity(CalculationVariables& cv, bool& full, PointRemovals removals)
{
    full = false;
    return recalculate_intervals(cv, &full, removals);
}

void ListRemovals(CalculationVariables& cv)
{
    Mesh placed;
    place_points(cv, nullptr, PointRemovals::Listed, placed);
}

int RemoveListedPoints(CalculationVariables& cv)
{
    std::vector<double>& listed = cv.listedRemovals;
    const Mesh& mesh = cv.mesh;
    const int layers = layer_count(cv);
    const int n = mesh.n_points;
    const int removed = int(listed.size());
    if (removed == 0 || cv.listedOnPoints != n || layers <= 0 || n - removed < 2 * layers ||
        n > MAX_MESH_POINTS) {
        listed.clear();
        return 0;
    }
    // The list holds interior points of the layers in the order of the mesh: the target keeps every
    // other point, and the layers' bounds move down by the points removed before them. Its positions
    // and bounds are all the carrying reads.
    Mesh target;
    target.n_points = n - removed;
    target.x.resize(std::size_t(target.n_points));
    target.n_layers = mesh.n_layers;
    std::size_t next = 0;
    int k = 0;
    for (int L = 0; L < layers; ++L) {
        target.first_point[L] = k;
        for (int i = mesh.first_point[L]; i <= mesh.last_point[L]; ++i) {
            const bool interior = i > mesh.first_point[L] && i < mesh.last_point[L];
            if (interior && next < listed.size() && mesh.x[i] == listed[next]) {
                ++next;
                continue;
            }
            if (k >= target.n_points) break;
            target.x[k++] = mesh.x[i];
        }
        target.last_point[L] = k - 1;
        target.layer_points[L] = target.last_point[L] - target.first_point[L] + 1;
    }
    listed.clear();
    // A list found on another mesh of as many points names positions this one does not hold.
    if (next != std::size_t(removed) || k != target.n_points) return 0;
    return CarryStateToMesh(cv, target) == 1 ? 1 : 0;
}

int CarryStateToMesh(CalculationVariables& cv, const Mesh& target)
{
    const int layers = layer_count(cv);
    const int n = cv.mesh.n_points;
    if (layers <= 0 || n < 2 || n > MAX_MESH_POINTS || target.n_points < 2 || target.n_points > MAX_MESH_POINTS)
        return -1;
    // The same layers, each opening where it did and closing at the same position.
    for (int L = 0; L < layers; ++L) {
        const int f = target.first_point[L], l = target.last_point[L];
        if (f < 0 || l <= f || l >= target.n_points || (L > 0 && f != target.last_point[L - 1] + 1) ||
            target.x[f] != cv.mesh.x[cv.mesh.first_point[L]] || target.x[l] != cv.mesh.x[cv.mesh.last_point[L]])
            return -1;
        for (int i = f; i < l; ++i)
            if (!(target.x[i + 1] > target.x[i])) return -1;
    }
    if (target.last_point[layers - 1] != target.n_points - 1) return -1;
    bool same = target.n_points == n;
    for (int i = 0; same && i < n; ++i) same = target.x[i] == cv.mesh.x[i];
    if (same) return 0;
    const auto owned = std::make_unique<Workspace>();
    Workspace& w = *owned;
    w.oldMesh = cv.mesh;
    start_mesh(w.newMesh, cv.mesh.n_layers);
    SizeMesh(w.newMesh, target.n_points);
    for (int L = 0; L < layers; ++L) {
        w.newMesh.first_point[L] = target.first_point[L];
        w.newMesh.last_point[L] = target.last_point[L];
    }
    std::copy_n(target.x.begin(), target.n_points, w.newMesh.x.begin());
    carry_state(cv, w, layers);
    return 1;
}

