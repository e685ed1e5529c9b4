// Problem definition files (".def"): the reader `lees_structuurfile` and the two writers, the
// one of the save-problem command (`data_naar_file`, in the application) and `SaveDefinitionFile`
// (script save command and the all-settings file). Both writers share one engine and differ only in a few lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/nwsettings.h"
#include "model/parameters.h"
#include "model/workpoint.h"

// The two writers of the format.
enum class DefWriterKind {
    SaveProblem = 1,   // data_naar_file: leaves out numerical settings at their defaults
    Settings = 2,      // SaveDefinitionFile: always writes every numerical key it knows
};

// Results of the reader.
inline constexpr int DEFFILE_READ_OK = 1;
inline constexpr int DEFFILE_READ_FAILED = -1;

// Writes a whole definition file (header, remarks, every section) from `set` into an open file.
// Writing refreshes the older density fields of each bulk defect's first level from its
// density profile, as the file carries both forms.
void WriteDefinitionFile(int file, InputParameters& set, DefWriterKind kind);

// The second writer: converts the committed cell into parameter set 1 and writes it into a
// file its caller opened (and closes). The file ends with the last working-point line and no
// line end.
void SaveDefinitionFile(int file);

// Everything a definition file sets: the problem's parameter set and the settings of the working
// problem that the file carries with it. Reading fills one of these and touches nothing else; the
// application makes it the current problem.
struct ProblemDefinition {
    InputParameters set;           // the device and the numerical settings, the mesh settings among them
    // The illumination side and the references of the working point, where the file gives them: an
    // item the file leaves out keeps the working point's value (TakeWorkPointItemsOfTheFile).
    std::optional<int> illuminatedFrom;
    std::optional<int> voltageAppliedTo;
    std::optional<int> cellReference;
    // The series-resistance and shunt lines as the file gives them (switch, value in SI units),
    // also where their switch is off: the action panel shows them.
    int seriesSwitch = 0;
    double seriesResistance = 0.0;
    int shuntSwitch = 0;
    double shuntConductance = 0.0;
    NWSettings nw;                 // the Mott-Schottky analysis
    int qeMode = 1;                // the quantum-efficiency calculation: constant power or photon flux
    double qePower = 1.0;
    double qePhotons = 3e22;
    double rfront = 0.0;           // internal front reflection and transmission
    double tfront = 1.0;
    bool opticalCapture = false;   // a defect level captures optically: the optical-capture mode goes on
    std::vector<std::string> remarks;   // the file's comment lines, for the remarks box
};

// Reads a definition file into `out`. Returns 1 on success and -1 on failure: a file that cannot
// be opened, or whose content is refused (every number is checked where it is read; the report
// names the file, the line and the key). Nothing but `out` is written, and `out` only on success;
// the device and the numerical settings the file does not give take their defaults; of the
// working point only what the file gives is marked to be taken.
int lees_structuurfile(const std::string& path, ProblemDefinition& out);

// Puts the items of the working point that a definition file carries into `to`. The illumination
// side, the references and a resistance or conductance whose switch the file leaves off stay as they
// were where the file does not give them; the two switches are on only where the file switches them
// on, so that an earlier problem's resistances are not in circuit for this one.
void TakeWorkPointItemsOfTheFile(const ProblemDefinition& read, WorkPoint& to);
