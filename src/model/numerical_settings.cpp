#include "model/numerical_settings.h"

#include <cmath>
#include <cstdio>

namespace {

struct Range {
    const char* name;
    double lowest, highest;
    bool aboveLowest;   // the lowest value itself is refused
    bool whole;
    const char* unit;
};

// The ranges the numerical panel offers; the re-meshing rule needs a largest ratio above 1, and a
// limit, a width or a voltage step of 0 or less means nothing.
Range RangeOf(NumericalField field)
{
    constexpr double kNoLimit = 1e30;
    switch (field) {
    case NumericalField::RecalculateMesh: return {"recalculate mesh", 0, 1, false, true, ""};
    case NumericalField::MaxMeshChanges: return {"maximum mesh changes per iteration step", 1, 1000, false, true, ""};
    case NumericalField::MaxNeighbourRatio:
        return {"maximum ratio between neighbouring points", 1.1, 3.0, false, false, ""};
    case NumericalField::MinNeighbourRatio:
        return {"minimum ratio between neighbouring points", 1.0, 1.3, false, false, ""};
    case NumericalField::GenerationLimit: return {"generation limit", 0, kNoLimit, true, false, "uA/cm2"};
    case NumericalField::RecombinationLimit: return {"recombination limit", 0, kNoLimit, true, false, "uA/cm2"};
    case NumericalField::RecordVoltageMax:
        return {"maximum voltage for the recording", -kNoLimit, kNoLimit, false, false, "V"};
    case NumericalField::RecordVoltageStep:
        return {"minimum voltage increment for the recording", 0, kNoLimit, true, false, "V"};
    case NumericalField::DefectDiscretisations: return {"defect discretisations", 2, 100, false, true, ""};
    case NumericalField::WidthTail: return {"width of a tail distribution", 0, kNoLimit, true, false, ""};
    case NumericalField::WidthGauss: return {"width of a gaussian distribution", 0, kNoLimit, true, false, ""};
    }
    return {"numerical setting", 0, 0, false, false, ""};
}

std::string Short(double x)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", x);
    return b;
}

}  // namespace

const char* NumericalFieldName(NumericalField field) { return RangeOf(field).name; }

std::string NumericalRangeText(NumericalField field)
{
    const Range r = RangeOf(field);
    std::string range;
    if (r.highest >= 1e30 && r.lowest <= -1e30) range = "a finite number";
    else if (r.highest >= 1e30) range = (r.aboveLowest ? "above " : "at least ") + Short(r.lowest);
    else range = (r.whole ? "a whole number " : "") + Short(r.lowest) + " to " + Short(r.highest);
    return range;
}

std::optional<std::string> NumericalRefusal(NumericalField field, double value)
{
    const Range r = RangeOf(field);
    const bool inside = std::isfinite(value) && (r.aboveLowest ? value > r.lowest : value >= r.lowest) &&
                        value <= r.highest && (!r.whole || value == std::floor(value));
    if (inside) return std::nullopt;
    std::string range = NumericalRangeText(field);
    if (r.unit[0]) range += std::string(" ") + r.unit;
    return std::string(r.name) + ": " + Short(value) + " lies outside its range (" + range + ")";
}

namespace {

double* RealOf(ConvergenceParameters& c, NumericalField field)
{
    switch (field) {
    case NumericalField::MaxNeighbourRatio: return &c.maxNeighbourRatio;
    case NumericalField::MinNeighbourRatio: return &c.minNeighbourRatio;
    case NumericalField::GenerationLimit: return &c.generationLimit;
    case NumericalField::RecombinationLimit: return &c.recombinationLimit;
    case NumericalField::RecordVoltageMax: return &c.recordVoltageMax;
    case NumericalField::RecordVoltageStep: return &c.recordVoltageStep;
    case NumericalField::WidthTail: return &c.widthtail;
    case NumericalField::WidthGauss: return &c.widthgauss;
    default: return nullptr;
    }
}

int* IntOf(ConvergenceParameters& c, NumericalField field)
{
    switch (field) {
    case NumericalField::RecalculateMesh: return &c.recalculateMesh;
    case NumericalField::MaxMeshChanges: return &c.maxMeshChanges;
    case NumericalField::DefectDiscretisations: return &c.defectdiscretisations;
    default: return nullptr;
    }
}

}  // namespace

std::optional<std::string> SetNumericalValue(ConvergenceParameters& settings, NumericalField field, double value)
{
    if (auto why = NumericalRefusal(field, value)) return why;
    if (double* real = RealOf(settings, field)) *real = value;
    else if (int* whole = IntOf(settings, field)) *whole = static_cast<int>(value);
    return std::nullopt;
}

double NumericalValue(const ConvergenceParameters& settings, NumericalField field)
{
    auto& c = const_cast<ConvergenceParameters&>(settings);
    if (const double* real = RealOf(c, field)) return *real;
    if (const int* whole = IntOf(c, field)) return *whole;
    return 0.0;
}

void CopyNumericalValue(ConvergenceParameters& to, const ConvergenceParameters& from, NumericalField field)
{
    auto& source = const_cast<ConvergenceParameters&>(from);
    if (double* real = RealOf(to, field)) *real = *RealOf(source, field);
    else if (int* whole = IntOf(to, field)) *whole = *IntOf(source, field);
}
