// The numerical settings that a script, a settings file or a definition file can give, each judged
// by its one range wherever it enters: the numerical panel, 'set numerical', the general settings
// of an all-settings file and the convergence section of a definition file refuse the same values
// with the same words, and a value taken goes into the numerical record (the ConvergenceParameters
// of parameter set 1) and nowhere else.
#pragma once

#include <optional>
#include <string>

#include "model/parameters.h"

enum class NumericalField {
    RecalculateMesh,        // 1 adaptive mesh, 0 fixed mesh
    MaxMeshChanges,         // re-meshes per iteration step
    MaxNeighbourRatio,      // largest ratio between neighbouring points
    MinNeighbourRatio,      // smallest ratio between neighbouring points
    GenerationLimit,        // uA/cm2
    RecombinationLimit,     // uA/cm2
    RecordVoltageMax,       // V, stop voltage of a recorded I-V
    RecordVoltageStep,      // V, largest increment of a recorded I-V
    DefectDiscretisations,  // energy levels of a distributed defect
    WidthTail,              // in characteristic energies
    WidthGauss,             // in characteristic energies
};

// The setting's name as messages give it ("maximum ratio between neighbouring points").
const char* NumericalFieldName(NumericalField field);

// The field's range as its refusal names it, without the unit ("1.1 to 3", "above 0").
std::string NumericalRangeText(NumericalField field);

// Why the value is refused for the field, naming the setting, the value and its range
// ("maximum ratio between neighbouring points: 5 lies outside its range (1.1 to 3)"); nothing when
// it is taken.
std::optional<std::string> NumericalRefusal(NumericalField field, double value);

// Puts the value into the record after NumericalRefusal; a refused value changes nothing and its
// refusal is returned.
std::optional<std::string> SetNumericalValue(ConvergenceParameters& settings, NumericalField field, double value);

// Copies the field's value from one record into another, unjudged (to put a value back).
void CopyNumericalValue(ConvergenceParameters& to, const ConvergenceParameters& from, NumericalField field);

// The field's value in the record.
double NumericalValue(const ConvergenceParameters& settings, NumericalField field);
