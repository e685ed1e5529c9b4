// The numerical settings, described once: a row per setting with its member, its key in the
// convergence section of a definition file and the line the writers write, its script path, its
// controls on the numerical panels, its range and (through the record's defaults) its default.
// The definition-file reader and writers, the panels, 'set numerical', the all-settings file, the
// comparison with the defaults and the reference page are driven by the rows, so a new setting is
// one row plus the code that uses it.
//
// The settings form one record, judged whole by one check (every field's range and the relations
// between fields): every way a value enters (a panel, a script, a settings or definition file)
// puts it into a copy, judges the copy and takes it only when the check finds nothing, so a
// refused value leaves the record as it was and is refused with the same words everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "model/parameters.h"

struct GenerationParameters;

// The fewest photons (per m2 and second) and the least power (W/m2) of the QE probe light: a probe
// that the QE's difference of two currents of a cell in the sun cannot resolve in double precision.
inline constexpr double kFewestQEPhotons = 1e10;
inline constexpr double kLeastQEPower = 1e-8;

// The record: the solver's settings and the three settings of the QE probe light, which live in
// the generation record beside the working point's light.
struct NumericalSettings {
    ConvergenceParameters conv;
    int qeMode = 1;             // 1 constant number of photons, 0 constant incident power
    double qePower = 1.0;       // incident power of the QE probe light (W/m2)
    double qePhotons = 3e22;    // its number of photons (per m2 and second)
};

// The record as parameter set 1's settings and the generation record hold it, and back.
NumericalSettings NumericalSettingsOf(const ConvergenceParameters& conv, const GenerationParameters& qe);
void PutNumericalSettings(const NumericalSettings& s, ConvergenceParameters& conv, GenerationParameters& qe);
// The defaults (those of DefaultParameters).
NumericalSettings DefaultNumericalSettings();

// One row per setting, in the order the definition-file writers write the ones they write.
enum class NumericalField {
    ClampPsi, ClampN, ClampP, TerminationPsi, TerminationFn, TerminationFp, TerminationMeta, MaxMetaIter,
    ClampMeta, UseMetaClamping, MaxIter, DefectDiscretisations, WidthTail, WidthGauss, TunnelMassChoice,
    ApplyTunnelPaths, TunnelBtoB, TunnelContact, TunnelIface, TunnelIntraband, QEMode, QEPhotons, QEPower,
    RecalculateMesh, MaxMeshChanges, MaxNeighbourRatio, MinNeighbourRatio, GenerationLimit, RecombinationLimit,
    ChargeInFlatband, AllowReferenceChange,
    // Not in the definition file.
    ClampInitial, IpvTolerance, CurrentTolAbs, CurrentTolRel, ExtractionLimitSmall, ExtractionLimit, BoxWeights,
    SwitchIteration, MaxIterPsiAlone, MaxIterPsi, MaxIterU, MaxIterV, IpvMaxIter, IterationMethod, ClampingMode,
    ClampRamp, ActionPsi, ActionU, ActionV, ActionSpare, SparsePsi, SparseUV, DampingPsi, DampingU,
    DampingV, Alpha, Beta, Gamma, UVDefinition, NumericalSwitch, RecordVoltageMax, RecordVoltageStep,
    TunnelEnergyLimit,
    Count
};

// When the definition-file writers write a row's line.
enum class NumericalLine {
    None,         // not written
    Differs,      // the save-problem writer when it differs from its default; the settings writer always
    QEPhotons,    // as Differs, the save-problem writer only while the QE mode is 1
    QEPower,      // as Differs, the save-problem writer only while the QE mode is 0
    MeshSwitch,   // both writers always, with the convergence group
    Mesh,         // the save-problem writer while the mesh is adaptive; the settings writer always
    Tail,         // after the mesh lines when it differs (save-problem writer); after the
                  // Mott-Schottky lines always (settings writer), unless settingsLine is empty
};

struct NumericalRow {
    NumericalField field;
    const char* member;     // the record's member ("clamp_psi", "subLoopMaxiter[1]")
    const char* name;       // the setting as messages and the reference page name it
    const char* unit;       // the unit of its value in the record and the files ("" none)
    double lowest, highest;
    bool aboveLowest;       // the lowest value itself is refused
    bool whole;             // a whole number
    // The convergence section of a definition file: the key the reader looks for (null none) and
    // the line the writers write (a format of the one value).
    const char* fileKey;
    NumericalLine line;
    const char* fileLine;
    const char* settingsLine;   // the settings writer's line where it differs from fileLine
    // Its path after 'set' ("numerical.recalculate_mesh.points"); null none. The value is given in
    // the unit of the panel (times panelFactor the record's).
    const char* scriptPath;
    // Its controls on the numerical panel and on the more numerical settings panel (0 none). A
    // control shows the value times panelFactor.
    int control;
    int moreControl;
    double panelFactor;
    // Words of the range for the reference page where a number range says too little ("" none).
    const char* meaning;
    // The unit the panel and the script give the value in, where it is not `unit` (null: `unit`).
    const char* panelUnit = nullptr;
    // What a script's `set` of the row also puts into the same judged record: the QE mode its light
    // chooses, the adaptive mesh a mesh setting needs (Count: nothing).
    NumericalField scriptAlso = NumericalField::Count;
    double scriptAlsoValue = 0.0;
};

std::span<const NumericalRow> NumericalRows();
const NumericalRow& NumericalRowOf(NumericalField field);

// The field's value in the record, and putting one in unjudged.
double NumericalValue(const NumericalSettings& s, NumericalField field);
void PutNumericalValue(NumericalSettings& s, NumericalField field, double value);
// Of the solver's settings alone (the QE rows read 0 and put nothing).
double NumericalValue(const ConvergenceParameters& conv, NumericalField field);

// The setting's range in words ("a whole number 1 to 1000", "above 0 to 1 kT").
std::string NumericalRangeText(const NumericalRow& row);

// The same in the unit the panel and the script give the value in ("above 0 to 1e+26 per cm2 and
// second").
std::string NumericalPanelRangeText(const NumericalRow& row);
const char* NumericalPanelUnit(const NumericalRow& row);

// The row whose script path the argument's parts name (each part begins with the path's part; a part
// past the path is empty where a longer path continues it, and passed over where none does), or null.
const NumericalRow* NumericalRowOfScriptPath(const std::string parts[4]);

// The field's range as its refusal names it, without the unit ("1.1 to 3", "above 0").
std::string NumericalRangeText(NumericalField field);

// Why the value is refused for the field, naming the setting, the value and its range
// ("maximum ratio between neighbouring points: 5 lies outside its range (1.1 to 3)"); nothing when
// it is taken.
std::optional<std::string> NumericalRefusal(NumericalField field, double value);

// Why a value given in the panel's unit (a panel's field, a script's `set`) is refused, quoting the
// text as given with its unit ("number of photons of the QE light: 2e26 per cm2 and second lies
// outside its range (above 0 to 1e+26 per cm2 and second)"; a value that is no finite number: "...: is
// not a finite number ("nan")"); nothing when it is taken. The record's relations are judged by
// SetNumericalValue.
std::optional<std::string> NumericalGivenRefusal(const NumericalRow& row, const std::string& text, double value);

// The record's one check: every field in its range, and the relations between fields (the
// smallest neighbour ratio of the re-meshing at most its largest). Why the record cannot be taken,
// or nothing.
std::optional<std::string> NumericalSettingsRefusal(const NumericalSettings& s);

// Puts the value into a copy of the record and judges the copy; the record takes the copy only
// when it is taken. The refusal, or nothing.
std::optional<std::string> SetNumericalValue(NumericalSettings& s, NumericalField field, double value);
// The same for parameter set 1's settings and the generation record's QE settings.
std::optional<std::string> SetNumericalValue(ConvergenceParameters& conv, GenerationParameters& qe,
                                             NumericalField field, double value);
// The QE light's number of photons (QEPhotons) or its power (QEPower), with the QE mode that uses
// it, as a script or a batch sets it: put into a copy judged whole, taken only when the check finds
// nothing. The refusal, or nothing.
std::optional<std::string> SetQEProbe(NumericalSettings& s, NumericalField field, double value);

// True when the two records hold the same value in every field (exact comparison).
bool SameNumericalSettings(const NumericalSettings& a, const NumericalSettings& b);
bool SameConvergenceSettings(const ConvergenceParameters& a, const ConvergenceParameters& b);
