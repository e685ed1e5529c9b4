/*
 * Holds the two working points in the units of the calculation and converts to and from the units
 * a user gives. A value is judged first, by its quantity row or else by a range kept here, and
 * only then converted and stored; reading applies the inverse conversion. Both records' voltages
 * share one sign, so a change of the cell's references must go through the alignment, which turns
 * both voltages and that sign together. The point for the initial-state pass is composed from both
 * records, so the references have to be taken before it is asked for.
 */
#include "app/workpoint_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/globals.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "platform/numbertext.h"

namespace {

// The voltage sign the records' voltages were last brought to; a change of the cell's references
// between then and a calculation turns them over, so that what the user gave stays what is shown.
int recordVoltageSign = 1;

// Writing this changes neither the cell nor a record; that happens when TakeCellReferences reads
// it.
CellReferences cellReferences;

// A field without a row of the quantity table: its range, the one its panel control offers.
struct OwnRange {
    const char* name;
    double lowest, highest;
    const char* unit;
    // When set, a value with a fraction is refused, not rounded.
    bool whole;
};

// The fields fall into three groups: those with a row here, those with a range in OwnRangeOf, and
// the switches, which have neither and only need a finite number. The row is asked first
// everywhere.
std::optional<QuantityRow> RowOf(WorkPointField field)
{
    switch (field) {
    case WorkPointField::Temperature: return QuantityRow::wp_T;
    case WorkPointField::Voltage: return QuantityRow::wp_V;
    case WorkPointField::Frequency: return QuantityRow::wp_f;
    case WorkPointField::SeriesResistance: return QuantityRow::wp_Rs;
    case WorkPointField::ShuntResistance: return QuantityRow::wp_Rsh;
    case WorkPointField::ShuntConductance: return QuantityRow::wp_Gsh;
    default: return std::nullopt;
    }
}

// The darkest neutral-density filter.
constexpr double kDarkestNeutralDensity = 30.0;

std::optional<OwnRange> OwnRangeOf(WorkPointField field)
{
    switch (field) {
    case WorkPointField::Steps: return OwnRange{"steps from 0 V to V", 2, MAX_SWEEP_POINTS, "", true};
    case WorkPointField::CutoffShort: return OwnRange{"shortest wavelength", 0, 100000, "nm", false};
    case WorkPointField::CutoffLong: return OwnRange{"longest wavelength", 0, 100000, "nm", false};
    case WorkPointField::NeutralDensity: return OwnRange{"neutral density", 0, kDarkestNeutralDensity, "", false};
    case WorkPointField::Transmission: return OwnRange{"ND filter transmission", 0, 100, "%", false};
    case WorkPointField::Attenuation: return OwnRange{"filter transmission", 0, 100, "%", false};
    default: return std::nullopt;
    }
}

// The shunt conductance (S/cm2) of a shunt resistance (Ohm cm2), as given: a resistance and the
// conductance that is its inverse are one shunt, whichever of the two a script, a batch or a file
// gives. A resistance of 0 (within the quantity's range) is the action panel's smallest, 1e-6.
// The panel raises what is typed below 1e-6 to it, and shows it.
double ConductanceOfResistance(double r) { return r > 0.0 ? 1.0 / r : 1e6; }

}  // namespace

WorkPoint& WorkPointRecord(bool initial) { return initial ? secondwp : wp; }

CellReferences& CellReferenceRecord() { return cellReferences; }

const char* WorkPointUnit(WorkPointField field)
{
    if (const auto row = RowOf(field)) return Quantity(*row).userUnit;
    // The optional dies on return, but the pointer stays good because the units in OwnRangeOf are
    // string literals.
    if (const auto own = OwnRangeOf(field)) return own->unit;
    return "";
}

std::string WorkPointRangeText(WorkPointField field)
{
    if (const auto row = RowOf(field)) return ValueRangeText(Quantity(*row).range);
    if (const auto own = OwnRangeOf(field)) {
        std::string text = (own->whole ? "a whole number " : "") + ShortNumber(own->lowest) + " to " + ShortNumber(own->highest);
        if (own->unit[0]) text += std::string(" ") + own->unit;
        return text;
    }
    return "";
}

std::optional<std::string> WorkPointRefusal(WorkPointField field, double value)
{
    if (const auto row = RowOf(field)) return QuantityRefusal(Quantity(*row), value);
    if (const auto own = OwnRangeOf(field)) {
        // Steps of 2.5 fail here since the floor is 2; for a field that need not be whole this is
        // true whatever the value. Infinities and NaN are refused below with the same range text.
        const bool whole = !own->whole || value == std::floor(value);
        if (std::isfinite(value) && value >= own->lowest && value <= own->highest && whole) return std::nullopt;
        return std::string(own->name) + ": " + ShortNumber(value) + " lies outside its range (" + WorkPointRangeText(field) + ")";
    }
    if (!std::isfinite(value)) return "is not a finite number (\"" + ShortNumber(value) + "\")";
    return std::nullopt;
}

std::optional<std::string> SetWorkPointValue(bool initial, WorkPointField field, double value)
{
    if (auto why = WorkPointRefusal(field, value)) return why;
    WorkPoint& w = WorkPointRecord(initial);
    const auto flag = [](double v) { return static_cast<int>(v); };
    switch (field) {
    case WorkPointField::Temperature: w.temperature = value; break;
    // The sign is +1 or -1, so the same factor in WorkPointValue undoes it: with sign -1, 0.5 V is
    // stored as -0.5 and read back as 0.5.
    case WorkPointField::Voltage: w.voltage = value * recordVoltageSign; break;
    case WorkPointField::Steps: w.steps = static_cast<int>(value); break;
    case WorkPointField::Frequency: w.frequency = value; break;
    case WorkPointField::Dark: w.dark = flag(value); break;
    case WorkPointField::CutoffOn: w.cutoffOn = flag(value); break;
    case WorkPointField::CutoffShort: w.cutoffShort = value; break;
    case WorkPointField::CutoffLong: w.cutoffLong = value; break;
    case WorkPointField::NeutralDensity:
        w.neutralDensity = value;
        // The power in the cell is kept in step with the density: 1000 after the cut-off and a
        // density of 2 give 10. It uses the powerAfterCutoff held at this moment, so a later
        // change of that power needs this product again.
        w.powerInCell = std::pow(10.0, -value) * w.powerAfterCutoff;
        break;
    case WorkPointField::Transmission:
        // A transmission below what the darkest filter lets through (ND 30, 1e-28 %) is that filter:
        // the density stays within its own range, so that every file it is written to reads back.
        w.neutralDensity = std::min(-std::log10(std::max(value, 1e-300) / 100.0), kDarkestNeutralDensity);
        w.powerInCell = std::pow(10.0, -w.neutralDensity) * w.powerAfterCutoff;
        break;
    case WorkPointField::GenerationFromFile: w.generationFromFile = flag(value); break;
    case WorkPointField::Attenuation: w.attenuation = value; break;
    // Any value but 0 counts as 1 here, whereas the other switches are cut to an integer.
    case WorkPointField::IlluminatedFrom: w.illuminatedFrom = value != 0.0 ? 1 : 0; break;
    case WorkPointField::SeriesOn: w.seriesResistanceOn = flag(value); break;
    case WorkPointField::SeriesResistance: w.seriesResistance = value * kSquareCentimetreToSquareMetre; break;
    case WorkPointField::ShuntOn: w.shuntOn = flag(value); break;
    case WorkPointField::ShuntResistance:
        // Resistance and conductance share this one stored value, so whichever is set last
        // replaces the other: 1000 Ohm cm2 is kept as 1e-3 S/cm2, converted to per square metre.
        w.shuntConductance = ConductanceOfResistance(value) * kPerSquareCentimetreToPerSquareMetre;
        break;
    case WorkPointField::ShuntConductance: w.shuntConductance = value * kPerSquareCentimetreToPerSquareMetre; break;
    }
    return std::nullopt;
}

double WorkPointValue(bool initial, WorkPointField field)
{
    const WorkPoint& w = WorkPointRecord(initial);
    switch (field) {
    case WorkPointField::Temperature: return w.temperature;
    case WorkPointField::Voltage: return w.voltage * recordVoltageSign;
    case WorkPointField::Steps: return w.steps;
    case WorkPointField::Frequency: return w.frequency;
    case WorkPointField::Dark: return w.dark;
    case WorkPointField::CutoffOn: return w.cutoffOn;
    case WorkPointField::CutoffShort: return w.cutoffShort;
    case WorkPointField::CutoffLong: return w.cutoffLong;
    case WorkPointField::NeutralDensity: return w.neutralDensity;
    // Worked out from the density, the only one of the two that is stored; a transmission set to 0
    // % therefore reads back as 1e-28 %.
    case WorkPointField::Transmission: return 100.0 * std::pow(10.0, -w.neutralDensity);
    case WorkPointField::GenerationFromFile: return w.generationFromFile;
    case WorkPointField::Attenuation: return w.attenuation;
    case WorkPointField::IlluminatedFrom: return w.illuminatedFrom;
    case WorkPointField::SeriesOn: return w.seriesResistanceOn;
    case WorkPointField::SeriesResistance: return w.seriesResistance * kSquareMetreToSquareCentimetre;
    case WorkPointField::ShuntOn: return w.shuntOn;
    case WorkPointField::ShuntResistance: {
        const double g = w.shuntConductance * kPerSquareMetreToPerSquareCentimetre;
        // Avoids dividing by a zero conductance: anything below 1e-30 S/cm2 reads as 1e30 Ohm cm2.
        return g < 1e-30 ? 1e30 : 1.0 / g;
    }
    case WorkPointField::ShuntConductance: return w.shuntConductance * kPerSquareMetreToPerSquareCentimetre;
    }
    return 0.0;
}

int WorkPointVoltageSign() { return recordVoltageSign; }

// Changes the sign alone. A stored -0.5 that read as 0.5 under sign -1 reads as -0.5 afterwards,
// whereas AlignWorkPointVoltages keeps the value read.
void ResetWorkPointVoltageSign() { recordVoltageSign = 1; }

void AlignWorkPointVoltages()
{
    const int sign = zonnecel.voltageSign;
    // Makes repeated calls harmless: without it, a second call would turn the voltages back while
    // the sign stayed.
    if (sign == recordVoltageSign) return;
    // The signs are +1 or -1: the turn is exact.
    wp.voltage = -wp.voltage;
    secondwp.voltage = -secondwp.voltage;
    recordVoltageSign = sign;
}

void TakeCellReferences()
{
    const CellReferences& r = cellReferences;
    if (r.shown) {
        wp.referencesShown = 1;
        wp.voltageAppliedTo = r.voltageAppliedTo;
        wp.cellReference = r.cellReference;
        zonnecel.voltageSign = wp.voltageAppliedTo == -1 ? 1 : -1;
        // The current sign follows the voltage sign for a consumer and opposes it for a generator:
        // a voltage on the right contact with a generator gives voltage sign -1 and current sign
        // +1.
        zonnecel.currentSign = wp.cellReference == 1 ? zonnecel.voltageSign : -zonnecel.voltageSign;
    } else {
        // With the choice hidden, the defaults apply whatever the two choices hold; the choices
        // themselves stay in cellReferences for when it is shown again.
        wp.referencesShown = 0;
        wp.voltageAppliedTo = -1;
        wp.cellReference = 1;
        zonnecel.voltageSign = 1;
        zonnecel.currentSign = 1;
    }
    // Has to follow the assignments above, since it compares the cell's new voltage sign with the
    // old one.
    AlignWorkPointVoltages();
}

WorkPoint InitialStateCalculationPoint()
{
    // A copy, so the initial state's own record keeps its values.
    WorkPoint r = secondwp;
    r.frequency = WorkPoint{}.frequency;
    r.illuminatedFrom = wp.illuminatedFrom;
    r.seriesResistanceOn = wp.seriesResistanceOn;
    r.seriesResistance = wp.seriesResistance;
    r.shuntOn = wp.shuntOn;
    r.shuntConductance = wp.shuntConductance;
    r.referencesShown = wp.referencesShown;
    r.voltageAppliedTo = wp.voltageAppliedTo;
    r.cellReference = wp.cellReference;
    r.problemname = wp.problemname;
    return r;
}

void OrderCutoffWavelengths(WorkPoint& point, int mode)
{
    double s = point.cutoffShort, l = point.cutoffLong;
    // Negatives go before the swap: 0.5 and -3 become 0.5 and 1, while swapping first would leave
    // 1 and 0.5, reversed.
    if (s < 0) s = 1.0;
    if (l < 0) l = 1.0;
    if (mode != 2 && s > l) std::swap(s, l);
    // A pair within 1e-4 nm counts as equal and gets a width: 500 and 500 become 500 and 501.
    if (std::fabs(l - s) <= 1e-4) l = s + 1.0;
    point.cutoffShort = s;
    point.cutoffLong = l;
}
