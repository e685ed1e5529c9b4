// The two working points as records the application owns: `wp`, the working point of the action
// panel, and `secondwp`, the initial state's. A script, a batch, the fit, a settings file and the
// panels' own callbacks change them here, each value judged by its one range (its quantity row's
// where it has one); the panels only show them, and the calculation reads them. No value on its
// way to a solve passes through a panel control.
#pragma once

#include <optional>
#include <string>

#include "model/workpoint.h"

// What can be set on a working point, in the unit in which a user gives it.
enum class WorkPointField {
    Temperature,        // K
    Voltage,            // V, in the cell's voltage reference (as the panel shows it)
    Steps,              // steps from 0 V to V
    Frequency,          // Hz (action working point only)
    Dark,               // 1 dark, 0 lit
    CutoffOn,           // 1 when the spectrum is cut off
    CutoffShort,        // nm
    CutoffLong,         // nm
    NeutralDensity,     // of the neutral-density filter
    Transmission,       // %, of the neutral-density filter: 100 x 10^-ND
    GenerationFromFile, // 1 when the generation is read from a G(x) file
    Attenuation,        // %, of a G(x) file
    IlluminatedFrom,    // 1 from the right, 0 from the left (action working point only)
    SeriesOn,           // 1 when the series resistance is in circuit (action only)
    SeriesResistance,   // Ohm cm2 (action only)
    ShuntOn,            // 1 when the shunt is in circuit (action only)
    ShuntResistance,    // Ohm cm2, the inverse of the shunt conductance (action only)
    ShuntConductance,   // S/cm2 (action only)
};

// The record of the action working point (initial false) or of the initial state (true).
WorkPoint& WorkPointRecord(bool initial);

// Why the value is refused for the field, naming the quantity, the value and its range ("T: 0 lies
// outside its range (1 to 2000 K)"); nothing when it is taken. The same text on every path.
std::optional<std::string> WorkPointRefusal(WorkPointField field, double value);
// The unit in which a user gives the field ("K", "Ohm.cm2"; "" none).
const char* WorkPointUnit(WorkPointField field);
// The field's range as that refusal names it ("1 to 2000", "a whole number 2 to 2001"); empty for a
// field without one.
std::string WorkPointRangeText(WorkPointField field);

// Puts a value given in the field's user unit into the record, after WorkPointRefusal. A refused
// value changes nothing; its refusal is returned. The caller shows the record (ShowWorkPoint).
std::optional<std::string> SetWorkPointValue(bool initial, WorkPointField field, double value);

// The field's value as a user gives it.
double WorkPointValue(bool initial, WorkPointField field);

// The cell's voltage and current references as the cell panel offers them: whether the panel offers
// their change (a definition file that gives them, or the more numerical settings, allow it) and the
// two choices. The panel's rings write it; a definition file, the more numerical settings and the
// end of a batch or fit put it back and show it. A calculation takes the references from here.
struct CellReferences {
    int shown = 1;
    int voltageAppliedTo = -1;   // -1 the left contact, 1 the right contact
    int cellReference = 1;       // 1 consumer, 0 generator
};
CellReferences& CellReferenceRecord();

// The cell's voltage sign the records' voltages are kept in (internal voltage = shown x sign).
int WorkPointVoltageSign();
// Takes the cell's voltage and current references (CellReferenceRecord) into the action record and
// the cell (as a calculation starts), and brings both records' voltages to the cell's voltage sign, so that the
// voltage a user gave stays the one shown.
void TakeCellReferences();
void AlignWorkPointVoltages();
// The records' voltages are taken as given in the cell's default reference (sign +1), as the panels start.
void ResetWorkPointVoltageSign();

// The working point of the pass that brings the metastable defects to the initial state: the initial
// state's record with the action record's illuminated side, resistances, references and problem,
// at the default frequency.
WorkPoint InitialStateCalculationPoint();

// The cut-off pair of a record in order: mode 2 keeps a reversed pair, any other mode puts it in
// increasing order; a negative wavelength becomes 1 nm and the two are at least 1 nm apart.
void OrderCutoffWavelengths(WorkPoint& point, int mode);
