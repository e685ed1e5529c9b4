// The device quantities a user can give (in a definition or material file, with the script's set
// command or in an editor), described once: a row per quantity with its name, its key in a
// definition file, its unit there and the factor from that unit to SI, and the range a value must
// lie in. Every place where such a value enters checks it against its row, so a value is judged
// the same way wherever it comes from, and a value outside the range is refused with the field,
// the value and the range, never stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/records.h"

// The range of a quantity. Every value must be a finite number besides.
enum class ValueRange {
    Any,           // any finite number: energies, affinities
    NotNegative,   // 0 or more: doping densities, recombination constants, absorption
    Positive,      // more than 0: thicknesses, band gaps, permittivities, densities of states,
                   // mobilities, masses, velocities (quantities that are divided by)
};

// The record a quantity belongs to. Records share key names ("Relative electron mass" of a layer
// and of a contact), so a quantity is looked up within its record.
enum class QuantityRecord {
    Material,         // a layer's material
    Contact,          // a front or back contact
    BulkDefect,       // a defect of a layer (each of its levels)
    Metastable,       // a metastable transition between two defects of a layer
    InterfaceDefect,  // a defect at an interface between two layers
};

struct DeviceQuantity {
    const char* name;       // the quantity, as reports name it
    const char* fileKey;    // the key of its line in a definition or material file (SI units there)
    const char* userUnit;   // the unit in which editors and the script's set command give it ("" none)
    double userToSI;        // a value in userUnit times this is the value in SI units
    ValueRange range;
    // The member of a layer's material that holds it: a graded profile or a plain number.
    Profile MaterialParameters::*profile = nullptr;
    double MaterialParameters::*number = nullptr;
    QuantityRecord record = QuantityRecord::Material;
};

// The quantity of the given name or file key (exact) in the record; nullptr when none.
const DeviceQuantity* FindDeviceQuantity(std::string_view name, QuantityRecord record = QuantityRecord::Material);

// True when the value is finite and within the range.
bool InValueRange(double value, ValueRange range);
// "any finite number", "0 or more" or "more than 0".
std::string ValueRangeText(ValueRange range);
// Why a value given in the user's unit is refused, naming the field, the value and the range ("Eg:
// -1 lies outside its range (more than 0 eV)"); nothing when the value is taken. A value whose SI
// value is no finite number (1e308 /cm3) is refused too: no file could hold it.
std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, std::string_view field = {});
