/*
 * Describes each numerical setting by one table row and reads, judges, changes and compares the
 * settings through that table. The settings live in two records, the convergence parameters and
 * the QE part of a generation record, and are gathered into one NumericalSettings to be worked on.
 * The setters make a change on a copy, judge the value by its row and the copy as a whole, and
 * hand it back only when both pass. Refusals come back as text, and an empty optional means
 * accepted. Two switches, RealOf and IntOf, tie each field to its place in the record.
 */
#include "model/numerical_settings.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "model/generation_record.h"
#include "model/globals.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/numbertext.h"

namespace {

using F = NumericalField;
using L = NumericalLine;

// Shared upper end of the iteration counts. It fits an int and is exact as a double, the type in
// which values are judged, and it lies well under the bound that PutNumericalValue sets before its
// cast.
constexpr int kManyIterations = 1000000;

// The smallest width of a distribution, and (below, in the rows) the smallest recording voltages: the
// all-settings file writes them in fixed notation with 4, 6 and 8 decimals, and a smaller value would
// be written as 0, which no reader takes.
constexpr double kSmallestWidth = 1e-4;

// The rows. Ranges: where a panel gives one (the iteration limits from 1, the defect levels 2 to
// 100, the mesh ratios and changes), that one; elsewhere what keeps the setting meaningful: a
// clamp, a tolerance, a width, a damping or a step of 0 or less stops the iteration or the grid
// from doing anything, a tolerance of a kT or more takes the first iterate as the solution, and a
// switch or choice takes the values its users know. The mesh's generation and recombination limits
// take 0, compared without division: every interval with a non-zero rate then counts. The upper ends are far beyond any use and keep
// every value a number the files write and read back.
// clang-format off
constexpr std::array<NumericalRow, static_cast<std::size_t>(F::Count)> kRows = {{
    {F::ClampPsi, "clamp_psi", "clamp of the potential update", "kT", 0, 1000, true, false,
     "clamp_psi", L::Differs, "clamp_psi : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_CLAMPPSI, PANEL_MORENUMERICAL_CLAMPPSI, 1, ""},
    {F::ClampN, "clamp_n", "clamp of the electron update", "kT", 0, 1000, true, false,
     "clamp_n", L::Differs, "clamp_n : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_CLAMPN, PANEL_MORENUMERICAL_CLAMPN, 1, ""},
    {F::ClampP, "clamp_p", "clamp of the hole update", "kT", 0, 1000, true, false,
     "clamp_p", L::Differs, "clamp_p : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_CLAMPP, PANEL_MORENUMERICAL_CLAMPP, 1, ""},
    {F::TerminationPsi, "termination_psi", "termination of the potential loop", "kT", 0, 1, true, false,
     "termination_psi", L::Differs, "termination_psi : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_TERMPSI, PANEL_MORENUMERICAL_TERMPSI, 1, ""},
    {F::TerminationFn, "termination_Fn", "termination of the electron loop", "kT", 0, 1, true, false,
     "termination_Fn", L::Differs, "termination_Fn : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_TERMFN, PANEL_MORENUMERICAL_TERMN, 1, ""},
    {F::TerminationFp, "termination_Fp", "termination of the hole loop", "kT", 0, 1, true, false,
     "termination_Fp", L::Differs, "termination_Fp : %f[w9p2e2] units kT\n", nullptr, nullptr,
     PANEL_NUMERICAL_TERMFP, PANEL_MORENUMERICAL_TERMP, 1, ""},
    {F::TerminationMeta, "termination_Meta_full", "termination of the metastable update", "", 0, 1, true, false,
     "termination_Meta_full", L::Differs, "termination_Meta_full : %f[w9p2e2] (rel.)\n", nullptr, nullptr,
     PANEL_NUMERICAL_TERMMETA, 0, 1, ""},
    {F::MaxMetaIter, "maxmetaiter_full", "iteration limit of the metastable update", "", 1, kManyIterations, false,
     true, "maxmetaiter_full", L::Differs, "maxmetaiter_full : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_MAXMETAITER, 0, 1, ""},
    {F::ClampMeta, "clamp_meta", "clamp of the metastable update", "", 0, 1, true, false,
     "clamp_meta", L::Differs, "clamp_meta : %f[w9p2e2] (rel.)\n", nullptr, nullptr,
     PANEL_NUMERICAL_CLAMPMETA, 0, 1, ""},
    {F::UseMetaClamping, "usemetaclamping", "clamping of the metastable update", "", 0, 1, false, true,
     "usemetaclamping", L::Differs, "usemetaclamping : %i\n", nullptr, nullptr,
     PANEL_NUMERICAL_USEMETACLAMPING, 0, 1, "0 off; 1 on"},
    {F::MaxIter, "maxiter", "maximum iterations", "", 1, kManyIterations, false, true,
     "maxiter", L::Differs, "maxiter : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_MAXITER, PANEL_MORENUMERICAL_MAXITER, 1, ""},
    {F::DefectDiscretisations, "defectdiscretisations", "defect discretisations", "", 2, 100, false, true,
     "defectdiscretisations", L::Differs, "defectdiscretisations : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_DISCRETISATIONS, 0, 1, ""},
    {F::WidthTail, "widthtail", "width of a tail distribution", "", kSmallestWidth, 100, false, false,
     "widthtail", L::Differs, "widthtail : %f[w9p2e2]\n", nullptr, nullptr,
     PANEL_NUMERICAL_WIDTHTAIL, 0, 1, ""},
    {F::WidthGauss, "widthgauss", "width of a gaussian distribution", "", kSmallestWidth, 100, false, false,
     "widthgauss", L::Differs, "widthgauss : %f[w9p2e2]\n", nullptr, nullptr,
     PANEL_NUMERICAL_WIDTHGAUSS, 0, 1, ""},
    {F::TunnelMassChoice, "TunnelMassChoice", "choice of the tunnelling mass", "", 0, 4, false, true,
     "TunnelMassChoice", L::Differs, "TunnelMassChoice : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELMASS, 0, 1,
     "0 the smaller mass; 1 the larger; 2 arithmetic mean; 3 geometric mean; 4 reduced mass"},
    {F::ApplyTunnelPaths, "applyTunnelPaths", "allowed tunnel paths", "", 0, 2, false, true,
     "Apply allowed tunnel paths to", L::Differs,
     "Apply allowed tunnel paths to : %i[w5] (0 != to all layers, interfaces and contacts; 1 != to none; "
     "2 != to individual user selected)\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELPATHS, 0, 1,
     "0 all layers, interfaces and contacts; 1 none; 2 individual, as set in the editors"},
    {F::TunnelBtoB, "TunnelBtoB_allowed", "band-to-band tunnelling", "", 0, 1, false, true,
     "TunnelBtoB_allowed", L::Differs, "TunnelBtoB_allowed : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELBTOB, 0, 1, "0 off; 1 on"},
    {F::TunnelContact, "Tunnelcontact_allowed", "tunnelling to the contacts", "", 0, 1, false, true,
     "Tunnelcontact_allowed", L::Differs, "Tunnelcontact_allowed : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELCONTACT, 0, 1, "0 off; 1 on"},
    {F::TunnelIface, "Tunneliface_allowed", "tunnelling to interface defects", "", 0, 1, false, true,
     "Tunneliface_allowed", L::Differs, "Tunneliface_allowed : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELIFACE, 0, 1, "0 off; 1 on"},
    {F::TunnelIntraband, "Tunnelintraband_allowed", "intraband tunnelling", "", 0, 1, false, true,
     "Tunnelintraband_allowed", L::Differs, "Tunnelintraband_allowed : %i[w5]\n", nullptr, nullptr,
     PANEL_NUMERICAL_TUNNELINTRABAND, 0, 1, "0 off; 1 on"},
    {F::QEMode, "qeMode", "QE calculation mode", "", 0, 1, false, true,
     "QE calculation mode", L::Differs, "QE calculation mode: %i[w2] (0: cst. incident power, 1: cst. # of photons)\n",
     nullptr, nullptr, PANEL_NUMERICAL_QEMODE, 0, 1,
     "1 constant number of photons; 0 constant incident power"},
    // The QE probe light's number of photons and power: far above any light a cell is measured
    // under, and never so small that the probe's current is lost in the rounding of a cell's: the QE
    // is a difference of two currents of a cell in the light, to be known to 1e-4 of the probe's
    // photon current q N. The sun's photons (some 4e21 per m2 and second) carry a current whose
    // rounding (2.2e-16 of it) is 1e-4 of the current of 1e10 photons, the fewest taken; the least
    // power carries as many photons at 200 nm, and more at every longer wavelength.
    {F::QEPhotons, "qePhotons", "number of photons of the QE light", "per m2 and second", kFewestQEPhotons, 1e30,
     false, false, "number of photons", L::QEPhotons, "number of photons : %f[w9p2e2]\n", nullptr, "qe.photonflux",
     PANEL_NUMERICAL_QEPHOTONS, 0, kPerSquareMetreToPerSquareCentimetre, "", "per cm2 and second", F::QEMode, 1},
    {F::QEPower, "qePower", "incident power of the QE light", "W/m2", kLeastQEPower, 1e8, false, false,
     "incident power", L::QEPower, "incident power : %f[w9p2e2]\n", nullptr, "qe.photonpower",
     PANEL_NUMERICAL_QEPOWER, 0, kWattPerSquareMetreToMilliwattPerSquareCentimetre, "", "mW/cm2", F::QEMode, 0},
    {F::RecalculateMesh, "recalculateMesh", "recalculate mesh", "", 0, 1, false, true,
     "recalculate mesh", L::MeshSwitch, "recalculate mesh : %i[w2] (0: fixed mesh, 1: adaptive mesh)\n", nullptr,
     "numerical.recalculate_mesh", PANEL_NUMERICAL_RECALCULATEMESH, 0, 1, "0 fixed mesh; 1 adaptive mesh"},
    {F::MaxMeshChanges, "maxMeshChanges", "maximum mesh changes per iteration step", "", 1, 1000, false, true,
     "maximum mesh changes per iteration step", L::Mesh, "maximum mesh changes per iteration step : %i[w2]\n",
     "maximum mesh changes per iteration step : %i[w3]\n", "numerical.recalculate_mesh.points",
     PANEL_NUMERICAL_MAXMESHCHANGES, 0, 1, "", nullptr, F::RecalculateMesh, 1},
    {F::MaxNeighbourRatio, "maxNeighbourRatio", "maximum ratio between neighbouring points", "", 1.1, 3.0, false,
     false, "maximum ratio between neighbouring points", L::Mesh,
     "maximum ratio between neighbouring points : %f[w9p2e2]\n", nullptr, "numerical.recalculate_mesh.max_ratio",
     PANEL_NUMERICAL_MAXRATIO, 0, 1, "", nullptr, F::RecalculateMesh, 1},
    {F::MinNeighbourRatio, "minNeighbourRatio", "minimum ratio between neighbouring points", "", 1.0, 1.3, false,
     false, "minimum ratio between neighbouring points", L::Mesh,
     "minimum ratio between neighbouring points : %f[w9p2e2]\n", nullptr, "numerical.recalculate_mesh.min_ratio",
     PANEL_NUMERICAL_MINRATIO, 0, 1, "at most the maximum ratio", nullptr, F::RecalculateMesh, 1},
    {F::GenerationLimit, "generationLimit", "generation limit", "uA/cm2", 0, 1e9, false, false,
     "generation limit", L::Mesh, "generation limit : %f[w9p2e2] microA/cm2\n", nullptr,
     "numerical.recalculate_mesh.generation_limit", PANEL_NUMERICAL_GENERATIONLIMIT, 0, 1, "", nullptr,
     F::RecalculateMesh, 1},
    {F::RecombinationLimit, "recombinationLimit", "recombination limit", "uA/cm2", 0, 1e9, false, false,
     "recombination limit", L::Mesh, "recombination limit : %f[w9p2e2] microA/cm2\n", nullptr,
     "numerical.recalculate_mesh.recombination_limit", PANEL_NUMERICAL_RECOMBINATIONLIMIT, 0, 1, "", nullptr,
     F::RecalculateMesh, 1},
    {F::ChargeInFlatband, "chargeInFlatband", "charge in defects in the flat-band condition", "", 0, 1, false, true,
     "Include charge in defects in the calculation of the flatband condition", L::Tail,
     "Include charge in defects in the calculation of the flatband condition : %i[w2]\t(1=yes, 0=no)\n",
     "Include charge in defects in the calculation of the flatband condition : %i[w2]\t(1=yes, 0=no)\n", nullptr,
     0, PANEL_MORENUMERICAL_FLATBANDCHARGE, 1, "0 no; 1 yes"},
    // Written by the save-problem writer, but the reader passes the line over.
    {F::AllowReferenceChange, "allowReferenceChange", "change of voltage or current references", "", 0, 1, false,
     true, nullptr, L::Tail, "Allow change of Voltage or Current references : %i[w2]\t(1=yes, 0=no)\n", "", nullptr,
     0, PANEL_MORENUMERICAL_ALLOWREFERENCES, 1, "0 hidden; 1 shown"},

    {F::ClampInitial, "clampInitial", "initial clamp", "kT", 0, 1000, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_CLAMPINITIAL, 1, ""},
    {F::IpvTolerance, "ipvTolerance", "tolerance of the occupation iteration", "", 0, 1, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_IPVTOLERANCE, 1, ""},
    {F::CurrentTolAbs, "currentTolAbs", "absolute current tolerance", "mA/cm2", 0, 1, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_CURRENTTOLABS, 1, ""},
    {F::CurrentTolRel, "currentTolRel", "relative current tolerance", "", 0, 1, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_CURRENTTOLREL, 1, ""},
    {F::ExtractionLimitSmall, "extractionLimitSmall", "absolute tolerance of the current extraction", "mA/cm2", 0, 1,
     false, false, nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_EXTRACTIONABS, 1, ""},
    {F::ExtractionLimit, "extractionLimit", "relative tolerance of the current extraction", "", 0, 1, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_EXTRACTIONREL, 1, ""},
    {F::BoxWeights, "boxWeights", "box weights", "", 0, 1, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_BOXWEIGHTS, 1,
     "0 left out; 1 the charge and recombination of the half intervals"},
    {F::SwitchIteration, "switchIteration", "switch-over iteration", "", 0, kManyIterations, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_SWITCHITERATION, 1, ""},
    {F::MaxIterPsiAlone, "subLoopMaxiter[0]", "iteration limit of the potential alone", "", 1, kManyIterations,
     false, true, nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_LIMITALONE, 1, ""},
    {F::MaxIterPsi, "subLoopMaxiter[1]", "iteration limit of the potential loop", "", 1, kManyIterations, false,
     true, nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_LIMITPSI, 1, ""},
    {F::MaxIterU, "subLoopMaxiter[2]", "iteration limit of the electron loop", "", 1, kManyIterations, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_LIMITN, 1, ""},
    {F::MaxIterV, "subLoopMaxiter[3]", "iteration limit of the hole loop", "", 1, kManyIterations, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_LIMITP, 1, ""},
    {F::IpvMaxIter, "ipvMaxiter", "iteration limit of the occupation iteration", "", 1, kManyIterations, false,
     true, nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_IPVMAXITER, 1, ""},
    {F::IterationMethod, "iterationMethod", "iteration scheme", "", 11, 14, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_SCHEME, 1,
     "11 psi, EFn and EFp one after the other; 12 psi, then (EFn, EFp) coupled; 13 (psi, EFn, EFp) fully "
     "coupled; 14 11 until the switch-over iteration, then 13"},
    {F::ClampingMode, "clampingMode", "clamping mode", "", 0, 4, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_CLAMPINGMODE, 1,
     "0 none; 1 the update scaled down; 2 each value clipped; 3 the update scaled down; 4 soft clip"},
    {F::ClampRamp, "clampRamp", "ramp of the clamp (iterations)", "", 0, kManyIterations, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_CLAMPRAMP, 1, ""},
    {F::ActionPsi, "subLoopMessageMode[0]", "action of the potential loop at its limit", "", 0, 4, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_ACTIONPSI, 1,
     "1 failure with a message; 2 failure; 3 message, result taken; 0 and 4 result taken"},
    {F::ActionU, "subLoopMessageMode[1]", "action of the electron loop at its limit", "", 0, 4, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_ACTIONN, 1,
     "1 failure with a message; 2 failure; 3 message, result taken; 0 and 4 result taken"},
    {F::ActionV, "subLoopMessageMode[2]", "action of the hole loop at its limit", "", 0, 4, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_ACTIONP, 1,
     "1 failure with a message; 2 failure; 3 message, result taken; 0 and 4 result taken"},
    {F::ActionSpare, "subLoopMessageMode[3]", "action of the spare loop at its limit", "", 0, 4, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, 0, 1, ""},
    {F::SparsePsi, "sparsePsi", "sparse elements of the potential loop", "", 0, 3, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_SPARSEPSI, 1, ""},
    {F::SparseUV, "sparseUV", "sparse elements of the carrier loops", "", 0, 3, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_SPARSEN, 1,
     "1 when far elements exist; 3 always; 0 and 2 never"},
    {F::DampingPsi, "damping[0]", "damping of the potential loop", "", 0, 2, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_DAMPPSI, 1, ""},
    {F::DampingU, "damping[1]", "damping of the electron loop", "", 0, 2, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_DAMPN, 1, ""},
    {F::DampingV, "damping[2]", "damping of the hole loop", "", 0, 2, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_DAMPP, 1, ""},
    {F::Alpha, "alpha", "alpha of u and v", "", -100, 100, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_ALPHA, 1, ""},
    {F::Beta, "beta", "beta of u and v", "", 0, 1, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_BETA, 1, ""},
    {F::Gamma, "gamma", "gamma of u and v", "", 0, 1e10, true, false,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_GAMMA, 1, ""},
    {F::UVDefinition, "uvDefinition", "choice of u and v", "", 0, 1, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, 0, PANEL_MORENUMERICAL_UVDEFINITION, 1,
     "1 traditional; 0 new style"},
    {F::NumericalSwitch, "numericalSwitch", "batch steps from the previous working point", "", 0, 1, false, true,
     nullptr, L::None, nullptr, nullptr, nullptr, PANEL_NUMERICAL_BATCHWORKPOINT, 0, 1, "0 no; 1 yes"},
    {F::RecordVoltageMax, "recordVoltageMax", "maximum voltage for the recording", "V", 1e-6, 100, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, PANEL_NUMERICAL_RECORDVMAX, 0, 1, ""},
    {F::RecordVoltageStep, "recordVoltageStep", "minimum voltage increment for the recording", "V", 1e-8, 10, false,
     false, nullptr, L::None, nullptr, nullptr, nullptr, PANEL_NUMERICAL_RECORDVSTEP, 0, 1, ""},
    {F::TunnelEnergyLimit, "tunnelEnergyLimit", "tunnelling energy limit", "kT", 0, 100, false, false,
     nullptr, L::None, nullptr, nullptr, nullptr, PANEL_NUMERICAL_TUNNELENERGYLIMIT, 0, 1, ""},
}};
// clang-format on

constexpr bool RowsInOrder()
{
    // NumericalRowOf uses a field's number as the index of its row, so row i must describe field
    // i. Two rows swapped, or one left out before the last, would otherwise give settings each
    // other's ranges and names.
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].field) != i) return false;
    return true;
}
// Checked while compiling, so a field added to the enum without its row in the same place stops
// the build instead of misdirecting a setting at run time.
static_assert(RowsInOrder(), "one row per field, in the order of NumericalField");

// The field's place in the record: a double or an int of it.
double* RealOf(NumericalSettings& s, NumericalField field)
{
    // A null result means that the field is no double of the record, and callers then try IntOf.
    // Each field belongs in exactly one of the two switches. One missing from both still compiles,
    // but it reads as 0 and takes no value, and if its range excludes 0 then
    // NumericalSettingsRefusal turns down the whole record.
    ConvergenceParameters& c = s.conv;
    switch (field) {
    case F::ClampPsi: return &c.clamp_psi;
    case F::ClampN: return &c.clamp_n;
    case F::ClampP: return &c.clamp_p;
    case F::TerminationPsi: return &c.termination_psi;
    case F::TerminationFn: return &c.termination_Fn;
    case F::TerminationFp: return &c.termination_Fp;
    case F::TerminationMeta: return &c.termination_Meta_full;
    case F::ClampMeta: return &c.clamp_meta;
    case F::WidthTail: return &c.widthtail;
    case F::WidthGauss: return &c.widthgauss;
    // The QE light's settings stand in the record itself, beside the convergence parameters,
    // because they come from the generation record.
    case F::QEPhotons: return &s.qePhotons;
    case F::QEPower: return &s.qePower;
    case F::MaxNeighbourRatio: return &c.maxNeighbourRatio;
    case F::MinNeighbourRatio: return &c.minNeighbourRatio;
    case F::GenerationLimit: return &c.generationLimit;
    case F::RecombinationLimit: return &c.recombinationLimit;
    case F::ClampInitial: return &c.clampInitial;
    case F::IpvTolerance: return &c.ipvTolerance;
    case F::CurrentTolAbs: return &c.currentTolAbs;
    case F::CurrentTolRel: return &c.currentTolRel;
    case F::ExtractionLimitSmall: return &c.extractionLimitSmall;
    case F::ExtractionLimit: return &c.extractionLimit;
    // The damping array runs in the order potential, electrons, holes, with no entry for the
    // potential alone. Its indices are therefore one lower than those of the matching iteration
    // limits in IntOf.
    case F::DampingPsi: return &c.damping[0];
    case F::DampingU: return &c.damping[1];
    case F::DampingV: return &c.damping[2];
    case F::Alpha: return &c.alpha;
    case F::Beta: return &c.beta;
    case F::Gamma: return &c.gamma;
    case F::RecordVoltageMax: return &c.recordVoltageMax;
    case F::RecordVoltageStep: return &c.recordVoltageStep;
    case F::TunnelEnergyLimit: return &c.tunnelEnergyLimit;
    default: return nullptr;
    }
}

// Counterpart of RealOf for the settings stored as int, switches and choices included. Their rows
// are marked whole, so that a fraction is refused before PutNumericalValue would cut it off. The
// pointer leads into `s` and is valid as long as `s` is.
int* IntOf(NumericalSettings& s, NumericalField field)
{
    ConvergenceParameters& c = s.conv;
    switch (field) {
    case F::MaxMetaIter: return &c.maxmetaiter_full;
    case F::UseMetaClamping: return &c.usemetaclamping;
    case F::MaxIter: return &c.maxiter;
    case F::DefectDiscretisations: return &c.defectdiscretisations;
    case F::TunnelMassChoice: return &c.TunnelMassChoice;
    case F::ApplyTunnelPaths: return &c.applyTunnelPaths;
    case F::TunnelBtoB: return &c.TunnelBtoB_allowed;
    case F::TunnelContact: return &c.Tunnelcontact_allowed;
    case F::TunnelIface: return &c.Tunneliface_allowed;
    case F::TunnelIntraband: return &c.Tunnelintraband_allowed;
    case F::QEMode: return &s.qeMode;
    case F::RecalculateMesh: return &c.recalculateMesh;
    case F::MaxMeshChanges: return &c.maxMeshChanges;
    case F::ChargeInFlatband: return &c.chargeInFlatband;
    case F::AllowReferenceChange: return &c.allowReferenceChange;
    case F::BoxWeights: return &c.boxWeights;
    case F::SwitchIteration: return &c.switchIteration;
    // Index 0 is the limit of the potential solved alone, and the three loops follow from 1:
    // potential, electrons, holes.
    case F::MaxIterPsiAlone: return &c.subLoopMaxiter[0];
    case F::MaxIterPsi: return &c.subLoopMaxiter[1];
    case F::MaxIterU: return &c.subLoopMaxiter[2];
    case F::MaxIterV: return &c.subLoopMaxiter[3];
    case F::IpvMaxIter: return &c.ipvMaxiter;
    case F::IterationMethod: return &c.iterationMethod;
    case F::ClampingMode: return &c.clampingMode;
    case F::ClampRamp: return &c.clampRamp;
    // Here the potential loop has index 0, while its iteration limit above has index 1. The two
    // arrays are shifted against each other, so an index from one must not be used in the other.
    case F::ActionPsi: return &c.subLoopMessageMode[0];
    case F::ActionU: return &c.subLoopMessageMode[1];
    case F::ActionV: return &c.subLoopMessageMode[2];
    case F::ActionSpare: return &c.subLoopMessageMode[3];
    case F::SparsePsi: return &c.sparsePsi;
    case F::SparseUV: return &c.sparseUV;
    case F::UVDefinition: return &c.uvDefinition;
    case F::NumericalSwitch: return &c.numericalSwitch;
    default: return nullptr;
    }
}

// The three settings kept in the generation record. A convergence record by itself has no value
// for them, so the functions that take only such a record leave them out.
bool IsQE(NumericalField f) { return f == F::QEMode || f == F::QEPhotons || f == F::QEPower; }

}  // namespace

// Takes just the three QE settings from `qe`. The rest of the generation record is not carried
// along, which is why the way back needs the caller's own record to write into.
NumericalSettings NumericalSettingsOf(const ConvergenceParameters& conv, const GenerationParameters& qe)
{
    NumericalSettings s;
    s.conv = conv;
    s.qeMode = qe.qeMode;
    s.qePower = qe.qePower;
    s.qePhotons = qe.qePhotons;
    return s;
}

// Replaces the whole convergence record, including whatever it holds that no row describes, but
// touches only three members of `qe`. Nothing is judged here: the values should have passed
// NumericalSettingsRefusal, as they have when SetNumericalValue calls this.
void PutNumericalSettings(const NumericalSettings& s, ConvergenceParameters& conv, GenerationParameters& qe)
{
    conv = s.conv;
    qe.qeMode = s.qeMode;
    qe.qePower = s.qePower;
    qe.qePhotons = s.qePhotons;
}

// Read from the global defaults at each call, so a change to DefaultParameters shows in the next
// result. The record returned is a copy, and changing it leaves the defaults alone.
NumericalSettings DefaultNumericalSettings()
{
    NumericalSettings s;
    s.conv = DefaultParameters.convergence;
    s.qeMode = DefaultParameters.qeMode;
    s.qePower = DefaultParameters.qePower;
    s.qePhotons = DefaultParameters.qePhotons;
    return s;
}

// The span looks into the constant table, so it stays valid for the whole run, and a row's
// position in it equals its field's number.
std::span<const NumericalRow> NumericalRows() { return kRows; }

const NumericalRow& NumericalRowOf(NumericalField field)
{
    const auto i = static_cast<std::size_t>(field);
    // Catches F::Count and numbers beyond it. A negative number cast to an enum value is caught
    // too, because it becomes a very large one in the unsigned conversion.
    if (i >= kRows.size()) throw std::out_of_range("no such numerical setting");
    return kRows[i];
}

double NumericalValue(const NumericalSettings& s, NumericalField field)
{
    // The cast lets one pair of switches serve both reading and writing. It does no harm to a
    // const record, since the pointers are taken as pointers to const here and nothing is written
    // through them.
    auto& m = const_cast<NumericalSettings&>(s);
    if (const double* real = RealOf(m, field)) return *real;
    // An int setting is returned as a double, which holds every 32-bit int exactly, so comparing
    // two settings as doubles is the same as comparing them as ints.
    if (const int* whole = IntOf(m, field)) return *whole;
    return 0.0;
}

double NumericalValue(const ConvergenceParameters& conv, NumericalField field)
{
    // The QE settings answer 0 here, which says nothing about the light in use. A caller that
    // needs them must go through NumericalSettingsOf with the generation record.
    if (IsQE(field)) return 0.0;
    NumericalSettings s;
    // Copies the whole record for one value. That is fine for panels and comparisons but a waste
    // inside a solver loop, where the member should be read directly.
    s.conv = conv;
    return NumericalValue(s, field);
}

// Writes without judging: neither the range nor the rest of the record is looked at, and a field
// known to neither switch is passed over silently. Use SetNumericalValue for a value from outside.
// For an int setting a fraction is cut off, 2.9 becoming 2, and a value that is not finite or
// reaches 2e9 in size is stored as 0, because casting a number outside the range of int is
// undefined.
void PutNumericalValue(NumericalSettings& s, NumericalField field, double value)
{
    if (double* real = RealOf(s, field)) {
        *real = value;
    } else if (int* whole = IntOf(s, field)) {
        // Only a judged value is put in as a whole number; anything else must not reach the cast.
        *whole = std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(value) : 0;
    }
}

// The wording follows the test in NumericalRefusal: "above" marks a lowest value that is itself
// refused. The potential clamp reads "above 0 to 1000 kT", and the iteration scheme "a whole
// number 11 to 14". The limits are in the unit of the files.
std::string NumericalRangeText(const NumericalRow& r)
{
    std::string range = r.whole ? "a whole number " : "";
    range += r.aboveLowest ? "above " + ShortNumber(r.lowest) + " to " + ShortNumber(r.highest)
                           : ShortNumber(r.lowest) + " to " + ShortNumber(r.highest);
    if (r.unit[0]) range += std::string(" ") + r.unit;
    return range;
}

// Most settings are shown in the unit they are stored in and name no panel unit of their own. This
// unit belongs to values multiplied by panelFactor, so the two have to be used together.
const char* NumericalPanelUnit(const NumericalRow& r) { return r.panelUnit ? r.panelUnit : r.unit; }

std::string NumericalPanelRangeText(const NumericalRow& r)
{
    // Works on a copy of the row, with limits and unit changed together, and lets
    // NumericalRangeText do the wording. The highest photon number, 1e30 per m2 and second, is
    // thus shown as 1e26 per cm2 and second. Whether the row takes whole numbers, and whether its
    // lowest value is excluded, carry over unchanged.
    NumericalRow shown = r;
    shown.lowest = r.lowest * r.panelFactor;
    shown.highest = r.highest * r.panelFactor;
    shown.unit = NumericalPanelUnit(r);
    return NumericalRangeText(shown);
}

// Finds the row that a script command names by up to four words; `parts` must have four entries,
// the unused ones empty. The result is null when no row fits. With "numerical", "recalculate_mesh"
// and "points" the mesh switch is passed over, because longer paths continue it, and the row of
// the mesh changes is returned. With "qe", "photonflux" and a further word the photon row is still
// returned, since no path continues that one.
const NumericalRow* NumericalRowOfScriptPath(const std::string parts[4])
{
    const auto pathParts = [](const char* path) {
        // Starts with one empty part and opens another at each dot, so "qe.photonflux" gives two
        // parts and a path without a dot gives one.
        std::vector<std::string> out(1);
        for (const char* c = path; *c; ++c) {
            if (*c == '.') out.emplace_back();
            else out.back() += *c;
        }
        return out;
    };
    const NumericalRow* found = nullptr;
    std::size_t foundParts = 0;
    for (const NumericalRow& r : kRows) {
        // Settings without a script path cannot be reached by a script through this lookup.
        if (r.scriptPath == nullptr) continue;
        const std::vector<std::string> path = pathParts(r.scriptPath);
        // `parts` holds four words, so a longer path would make the comparison below read past its
        // end.
        if (path.size() > 4) continue;
        bool names = true;
        // The script's word has to begin with the path's word, case ignored, so a longer word
        // matches as well. A missing word is empty and matches nothing: "numerical" alone does not
        // name the mesh switch.
        for (std::size_t k = 0; k < path.size() && names; ++k) names = BeginsWithNoCase(parts[k], path[k]);
        if (!names) continue;
        // A part past the path of a row that other rows continue ("recalculate_mesh.points" continues
        // "recalculate_mesh") names one of those or none: the path does not name this row, whose
        // setting it would change in its place. Past any other row's path it names nothing, and the
        // row is named (the caller says what it passed over).
        if (path.size() < 4 && !parts[path.size()].empty()) {
            // The closing dot limits the search to paths with a further part. Without it the row's
            // own path would count as its continuation, and every row with a word left over would
            // be passed over.
            const std::string stem = std::string(r.scriptPath) + ".";
            bool continued = false;
            for (const NumericalRow& other : kRows)
                continued = continued || (other.scriptPath != nullptr && BeginsWithNoCase(other.scriptPath, stem));
            if (continued) continue;
        }
        // The path with more parts wins, being the more exact name. Between paths of equal length
        // the earlier row stays.
        if (path.size() > foundParts) {
            found = &r;
            foundParts = path.size();
        }
    }
    return found;
}

// Judges a value as the user typed it. `value` is in the panel's unit and `text` is what stood in
// the panel or script, used for the message and to recognise words such as "nan". The range itself
// is tested by NumericalRefusal, so panels and files hold to the same limits.
std::optional<std::string> NumericalGivenRefusal(const NumericalRow& r, const std::string& text, double value)
{
    std::string given = text;
    while (!given.empty() && IsSpaceOrTab(given.front())) given.erase(given.begin());
    while (!given.empty() && IsSpaceOrTab(given.back())) given.pop_back();
    // "nan", "inf", "-infinity": no finite number, whichever way it was read.
    const bool notFinite = IsNonFiniteWord(given) || !std::isfinite(value);
    // Reported apart from the range and with the text as given, since a number printed for it
    // would tell the user nothing.
    if (notFinite) return std::string(r.name) + ": is not a finite number (\"" + given + "\")";
    // The row's limits are in the stored unit, so the value is converted back before the test. The
    // text NumericalRefusal returns is dropped, because it speaks in that stored unit; the message
    // below is put together again in the unit the user sees.
    if (!NumericalRefusal(r.field, r.panelFactor == 1.0 ? value : value * (1.0 / r.panelFactor))) return std::nullopt;
    // A value read from a script variable is named with the number it stood for.
    double read = 0.0;
    char* end = nullptr;
    read = std::strtod(given.c_str(), &end);
    // The text counts as a plain number only if strtod reads all of it and arrives at the same
    // value. A variable x that stood for 2000, given as a clamp, is therefore shown as "x" in
    // quotes, followed by (2000) kT, while a typed 2000 is shown as it is.
    const bool plain = !given.empty() && end != nullptr && *end == '\0' && read == value;
    std::string shown = plain ? given : "\"" + given + "\" (" + ShortNumber(value) + ")";
    const char* unit = NumericalPanelUnit(r);
    if (unit[0]) shown += std::string(" ") + unit;
    return std::string(r.name) + ": " + shown + " lies outside its range (" + NumericalPanelRangeText(r) + ")";
}

std::optional<std::string> NumericalRefusal(NumericalField field, double value)
{
    const NumericalRow& r = NumericalRowOf(field);
    // The highest value is always allowed, the lowest only when the row does not exclude it. A
    // clamp of 0 is refused and one of 1000 taken, while a generation limit of 0 passes. Comparing
    // with the floor refuses 2.5 for a count. The finite test stands first, so NaN and infinities
    // are turned down whatever the limits are.
    const bool inside = std::isfinite(value) && (r.aboveLowest ? value > r.lowest : value >= r.lowest) &&
                        value <= r.highest && (!r.whole || value == std::floor(value));
    if (inside) return std::nullopt;
    return std::string(r.name) + ": " + ShortNumber(value) + " lies outside its range (" + NumericalRangeText(r) + ")";
}

std::optional<std::string> NumericalSettingsRefusal(const NumericalSettings& s)
{
    // Ranges come first, in table order, and the first setting that fails is the one reported. The
    // comparison of the two ratios further down can thus rely on both being finite and in range.
    // Equal ratios pass; a smallest of 1.3 with a largest of 1.1 does not, although each is within
    // its own range.
    for (const NumericalRow& r : kRows)
        if (auto why = NumericalRefusal(r.field, NumericalValue(s, r.field))) return why;
    // The re-meshing removes a point whose ratios multiply to at most the smallest ratio and splits
    // an interval at the largest: with the smallest above the largest a point would be split and
    // removed in turn.
    if (s.conv.minNeighbourRatio > s.conv.maxNeighbourRatio)
        return std::string(NumericalRowOf(F::MinNeighbourRatio).name) + " (" + ShortNumber(s.conv.minNeighbourRatio) +
               ") lies above the " + NumericalRowOf(F::MaxNeighbourRatio).name + " (" +
               ShortNumber(s.conv.maxNeighbourRatio) + ")";
    // The recording's maximum voltage and increment are no pair to judge: the recording's I-V sweep
    // takes the increment only where the sweep's own is larger, and its points are cut to what a
    // sweep can have, with a warning, when it is set up.
    return std::nullopt;
}

// All or nothing: `s` is changed only after both tests pass. The order of calls matters for the
// mesh ratios. To go from a smallest of 1.0 and a largest of 1.1 to 1.2 and 1.5, set the largest
// first, since a smallest of 1.2 would be refused beside the old 1.1.
std::optional<std::string> SetNumericalValue(NumericalSettings& s, NumericalField field, double value)
{
    if (auto why = NumericalRefusal(field, value)) return why;
    NumericalSettings candidate = s;
    PutNumericalValue(candidate, field, value);
    // Judges the whole record and not just the new value, so a setting that was already out of
    // range blocks the change of any other one, and the refusal then names that setting.
    if (auto why = NumericalSettingsRefusal(candidate)) return why;
    s = candidate;
    return std::nullopt;
}

// Sets the photon number or the power of the QE light together with the mode that makes it count.
// Setting the value alone would leave the calculation in the mode it had, where the other quantity
// may be the one in use.
std::optional<std::string> SetQEProbe(NumericalSettings& s, NumericalField field, double value)
{
    if (field != F::QEPhotons && field != F::QEPower) return std::string("not a setting of the QE light");
    NumericalSettings candidate = s;
    // Mode 1 holds the number of photons constant and mode 0 the incident power. The mode is put
    // into the copy, so a refused value leaves the caller's mode as it was.
    candidate.qeMode = field == F::QEPhotons ? 1 : 0;
    if (auto why = SetNumericalValue(candidate, field, value)) return why;
    s = candidate;
    return std::nullopt;
}

// The same for callers that keep the two records apart. They are gathered, changed and judged as
// one, then written back together; a refusal returns before the writing, so neither record is left
// half changed.
std::optional<std::string> SetNumericalValue(ConvergenceParameters& conv, GenerationParameters& qe,
                                             NumericalField field, double value)
{
    NumericalSettings s = NumericalSettingsOf(conv, qe);
    if (auto why = SetNumericalValue(s, field, value)) return why;
    PutNumericalSettings(s, conv, qe);
    return std::nullopt;
}

// Compares setting by setting through the table, so a member that no row describes makes no
// difference. The comparison is exact, without a tolerance: a value that lost its last digits in a
// file counts as changed. A NaN differs from everything, itself included.
bool SameNumericalSettings(const NumericalSettings& a, const NumericalSettings& b)
{
    for (const NumericalRow& r : kRows)
        if (NumericalValue(a, r.field) != NumericalValue(b, r.field)) return false;
    return true;
}

// For callers that have no generation record at hand. The QE settings are left out, so two sets
// that differ only in the QE light count as the same here but not in SameNumericalSettings.
bool SameConvergenceSettings(const ConvergenceParameters& a, const ConvergenceParameters& b)
{
    for (const NumericalRow& r : kRows)
        if (!IsQE(r.field) && NumericalValue(a, r.field) != NumericalValue(b, r.field)) return false;
    return true;
}
