// How the line of a device quantity is written in the files: the unit text after its numbers in
// a definition file (SI units) and in a material file (the user's units), and the format of its
// numbers. The rows of the table of device quantities point to these; they are kept out of
// model/quantities.h, which nearly every file includes, so that only the writers see them.
#pragma once

#include <string>
#include <vector>

#include "model/quantities.h"

// The format of a written number: fixed point, or exponent form with two exponent digits; with
// no width and no precision, the plain "%f" of the file layer.
struct NumberFormat {
    int width = 0;   // 0: not given
    int precision = 0;
    bool exponent = false;
};

// How the key of a graded quantity's line names the kind of its grading.
enum class GradingInKey {
    No,            // "v_th_n"
    XYOrUniform,   // "Na(x)", "Na(y)" or "Na(uniform)"
    XOrY,          // "Nt(x)" when graded on position, else "Nt(y)"
};

// The writers of the files. The two writers of a definition file differ in the format of a few
// numbers; the material file writes its numbers as the definition file does.
enum class QuantityWriter { SavedProblem, Settings, Material };

struct QuantityFileLine {
    const char* siUnit;     // after the numbers in a definition file: "[m/s]"; "" none
    const char* userUnit;   // after the numbers in a material file: "[cm/s]"; nullptr: no line there
    NumberFormat number;
    NumberFormat settings{};       // the settings writer's format where it differs (width 0: the same)
    NumberFormat rightContact{};   // a contact's at the right contact where it differs (width 0: the same)
    // The definition-file unit of a density of a defect distributed in energy ("[/m^3 eV]"), where
    // it differs from that of a single level; nullptr: the same.
    const char* siUnitPerEnergy = nullptr;
    GradingInKey gradingInKey = GradingInKey::No;
    // What stands between the key and the numbers: " : " but for a few lines of older form.
    const char* afterKey = " : ";
};

// The row's line; the row must have one (its fileLine).
const QuantityFileLine& FileLine(const DeviceQuantity& q);
// The unit text after the row's numbers in the writer's file; `perEnergy` for a defect density
// distributed in energy.
const char* FileUnit(const DeviceQuantity& q, QuantityWriter writer, bool perEnergy = false);
// The format of the row's numbers in the writer's file, at the right contact when asked.
NumberFormat FileNumberFormat(const DeviceQuantity& q, QuantityWriter writer, bool rightContact = false);
// The form a number of that format is written in: the exponent form where the fixed form's digits
// would write a value that is not 0 as 0 (a width of 1e-7 eV as "0.0000", which is not what was set and
// which a quantity that must be more than 0 cannot read back as), and six digits where the format gives
// neither width nor digits.
NumberFormat CarryingFormat(NumberFormat format, double value);
// The number a saved definition file holds, in SI units, for the row's value kept in the user's unit:
// its text read back. A device the editors made calculates with the very numbers its saved file gives
// a later run (a thickness worked out as 0.1 + 0.2 um is the file's 3.000e-07 m); a value read from a
// file is given back as the file's number.
double AsSavedInSI(const DeviceQuantity& q, double value);
// The format as the file layer writes it: "%f[w9p3e2]", "%f[w7p3]".
std::string NumberFormatText(NumberFormat format);
// The key of the row's line for a profile graded as `gradedOn` says ("Na(x)", "v_th_n").
std::string FileLineKey(const DeviceQuantity& q, int gradedOn = 0);
// The graded material rows of a run of a layer's lines in a definition file, or in a material
// file, in the order of their lines.
std::vector<const DeviceQuantity*> RowsOfRun(DefinitionRun run);
std::vector<const DeviceQuantity*> RowsOfRun(MaterialRun run);
