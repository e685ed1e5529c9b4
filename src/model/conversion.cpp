#include "model/conversion.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "model/quantitylines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

int META_Mode = 0;

namespace {

constexpr int LAW_POINT_TABLE = 13;

// The shortest decimal that reads back as `x`, with its exponent moved by `k`, read back: 2.123456
// moved by -6 is the double nearest 2.123456e-06. Nothing where the moved number lies outside the
// doubles' normal range.
std::optional<double> MovedDecimal(double x, int k)
{
    if (!std::isfinite(x)) return std::nullopt;
    char text[64];
    const auto written = std::to_chars(text, text + 40, x, std::chars_format::scientific);
    if (written.ec != std::errc()) return std::nullopt;
    *written.ptr = '\0';
    char* e = std::find(text, written.ptr, 'e');
    if (e == written.ptr) return std::nullopt;
    const int exponent = std::atoi(e + 1) + k;
    const int length = std::snprintf(e, static_cast<std::size_t>(text + sizeof text - e), "e%d", exponent);
    double moved = 0.0;
    const auto read = std::from_chars(text, e + length, moved);
    if (read.ec != std::errc() || !std::isfinite(moved)) return std::nullopt;
    if (moved != 0.0 && std::fabs(moved) < std::numeric_limits<double>::min()) return std::nullopt;
    return moved;
}

// The number of significant digits of the shortest decimal that reads back as `x` (finite).
int ShortestDigits(double x)
{
    char text[64];
    const auto written = std::to_chars(text, text + 40, x, std::chars_format::scientific);
    if (written.ec != std::errc()) return std::numeric_limits<int>::max();
    return static_cast<int>(std::count_if(text, std::find(text, written.ptr, 'e'), [](char c) { return c >= '0' && c <= '9'; }));
}

// The k of a factor 10^k (as the number 1e<k> holds it; 10^k itself for |k| up to 22), or nothing for
// a factor that is no power of ten.
std::optional<int> PowerOfTen(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor)) return std::nullopt;
    const int k = static_cast<int>(std::lround(std::log10(factor)));
    if (k < -22 || k > 22) return std::nullopt;
    const std::optional<double> power = MovedDecimal(1.0, k);
    if (!power || *power != factor) return std::nullopt;
    return k;
}

// A value with this many significant digits or fewer is one a person wrote: it converts on its
// decimal form. Past them a value is the program's or a file's own number, which converts as the
// exact product rounded once. Where the two differ, the product's SI value is left without a user
// value that converts to it; with more digits taken as written, a file's SI value of 16 or 17 digits
// would more often be such a one and would not come back to the bit.
constexpr int kWrittenDigits = 10;

// The user value `user` of the unit 10^k in SI units.
double PowerOfTenToSI(double user, int k)
{
    if (ShortestDigits(user) <= kWrittenDigits)
        if (const std::optional<double> si = MovedDecimal(user, k)) return *si;
    // 10^|k| is exact: the quotient by it is the exact product by 10^k, rounded once.
    const double power = *MovedDecimal(1.0, std::abs(k));
    return k >= 0 ? user * power : user / power;
}

// `start` where it passes, else the nearest of its neighbours (a few steps either way) that passes;
// nothing where none does.
template <class Passes>
std::optional<double> NearestPassing(double start, Passes passes)
{
    if (passes(start)) return start;
    double up = start, down = start;
    for (int step = 0; step < 4; ++step) {
        up = std::nextafter(up, HUGE_VAL);
        if (passes(up)) return up;
        down = std::nextafter(down, -HUGE_VAL);
        if (passes(down)) return down;
    }
    return std::nullopt;
}

// The user value of 10^k whose conversion is `si` exactly, nearest the SI value's decimal moved into
// the user unit; nothing where no such value lies near it.
std::optional<double> UserValueGivingBack(double si, int k)
{
    const std::optional<double> start = MovedDecimal(si, -k);
    if (!start) return std::nullopt;
    return NearestPassing(*start, [si, k](double user) { return PowerOfTenToSI(user, k) == si; });
}

// A factor that is no power of ten: the quotient, or one of its nearest neighbours whose product is
// `si` again.
double QuotientGivingBack(double si, double factor)
{
    const double quotient = si / factor;
    if (!std::isfinite(quotient)) return quotient;
    return NearestPassing(quotient, [si, factor](double user) { return user * factor == si; }).value_or(quotient);
}

}  // namespace

// A factor that is a power of ten converts a value of up to ten digits on its decimal form, so that the
// two ways are inverses on what a person types and a file holds: 2.123456 um is the double nearest
// 2.123456e-06 m (the product 2.123456 * 1e-6 lies one bit below it), which a file writes as
// "2.123456e-06" and which reads back as 2.123456 um.
double ToSI(double user, double factor)
{
    if (factor == 1.0) return user;
    const std::optional<int> k = PowerOfTen(factor);
    if (!k || !std::isfinite(user)) return user * factor;
    return PowerOfTenToSI(user, *k);
}

// The user value whose conversion is `si`, so that a value read from a file in SI units is written
// back as the very number read. Where the user unit's numbers are coarser than the SI value's, no
// user value may give it back: then the nearest user value that its own SI value gives back, so that
// the file saved, read and saved again holds the same numbers.
double FromSI(double si, double factor)
{
    if (factor == 1.0) return si;
    const std::optional<int> k = PowerOfTen(factor);
    if (!k) return QuotientGivingBack(si, factor);
    const std::optional<double> start = MovedDecimal(si, -*k);
    if (!start) return si / factor;
    if (const std::optional<double> exact = UserValueGivingBack(si, *k)) return *exact;
    const auto keptThroughSI = [k = *k](double user) { return UserValueGivingBack(PowerOfTenToSI(user, k), k) == user; };
    return NearestPassing(*start, keptThroughSI).value_or(*start);
}

namespace {

// Turns a value between the unit systems, each way by the rule of ToSI and FromSI.
struct UnitConverter {
    bool toSI;

    void operator()(double& value, double factor) const
    {
        value = toSI ? ToSI(value, factor) : FromSI(value, factor);
    }
    // A value of a row: towards SI the number its saved file holds, so that a device made in the
    // editors and the same device read from its file calculate with the same numbers.
    void operator()(double& value, const DeviceQuantity& q) const
    {
        value = toSI ? AsSavedInSI(q, value) : FromSI(value, q.userToSI);
    }

    // The end values, the law parameters that are values of the quantity and, when asked
    // for and the law is a point table, every value of the table.
    void operator()(Profile& p, const DeviceQuantity& q, bool withPointTable) const
    {
        (*this)(p.valueA, q);
        (*this)(p.valueB, q);
        (*this)(p.left, q);
        (*this)(p.right, q);
        if (p.par1Scales == 1) {
            (*this)(p.par1, q);
        }
        if (p.par2Scales == 1) {
            (*this)(p.par2, q);
        }
        if (withPointTable && p.law == LAW_POINT_TABLE) {
            for (double& y : p.ylist) {
                (*this)(y, q.userToSI);
            }
        }
    }
};

// Every quantity of the table converts by its row's factor (a factor of 1 leaves the value as it
// is). What no row holds (the optical cross-section tables) converts here by hand.
template <class Record>
void ConvertRows(Record& r, const UnitConverter& conv)
{
    for (const DeviceQuantity& q : DeviceQuantities())
        if (double* x = QuantityNumber(r, q)) conv(*x, q);
}

void ConvertContact(ContactParameters& c, const UnitConverter& conv)
{
    ConvertRows(c, conv);
}

// The graded quantities of a material; the thickness is converted before them, since their
// profiles take it over.
void ConvertMaterial(MaterialParameters& m, const UnitConverter& conv)
{
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (Profile* p = MaterialProfile(m, q)) conv(*p, q, false);
        if (q.absorptionNumber) conv(*QuantityNumber(m, q), q);
    }
}

void ConvertLevel(BulkRecombinationParameters& level, const UnitConverter& conv)
{
    ConvertRows(level, conv);
    for (double& s : level.optCaptElectrons.sigmas) {
        conv(s, FACTOR_CROSS_SECTION);
    }
    for (double& s : level.optCaptHoles.sigmas) {
        conv(s, FACTOR_CROSS_SECTION);
    }
    // A level's density may be a point table, whose values convert with it.
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == QuantityRecord::BulkDefect && q.levelProfile) conv(level.*q.levelProfile, q, true);
}

void ConvertMetastable(MetaStableDefectParameters& t, const UnitConverter& conv)
{
    ConvertRows(t, conv);
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == QuantityRecord::Metastable && q.metaProfile) conv(t.*q.metaProfile, q, false);
}

void ConvertInterfaceDefect(InterfaceRecombinationParameters& d, const UnitConverter& conv)
{
    ConvertRows(d, conv);
}

const DeviceQuantity& Thickness() { return Quantity(QuantityRow::thickness); }

int LayersInUse(const CellParameters& cell)
{
    return std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
}

int DefectsInUse(const LayerParameters& layer)
{
    return std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
}

int LevelsInUse(const LayerParameters& layer, int defect)
{
    return std::clamp(layer.srh[defect][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
}

int InterfaceDefectsInUse(const InterfaceParameters& interface)
{
    return std::clamp(interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
}

// The material of a uniformly composed layer takes the value of its pure material (or keeps
// its end values for a uniform composition y) in every quantity but the permittivity and the
// absorption. A quantity graded on position keeps its grading: its end values are the user's
// values at the layer's edges, not values of a composition, and the composition being uniform
// says nothing about them.
void MakeLayerUniform(LayerParameters& layer)
{
    int which;
    switch (layer.material.compositionMode) {
    case 0:
        which = 0;
        break;
    case 20:
        which = 1;
        break;
    case 21:
        which = 2;
        break;
    default:
        return;
    }
    MaterialParameters& m = layer.material;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.profile == nullptr || &q == &Quantity(QuantityRow::eps)) continue;
        Profile& p = m.*(q.profile);
        if (p.gradedOn != 1) {
            MakeUniform(p, which);
        }
    }
    for (int d = 0; d < DefectsInUse(layer); ++d) {
        for (int k = 0; k < LevelsInUse(layer, d); ++k) {
            if (layer.srh[d][k].Nt.gradedOn != 1) {
                MakeUniform(layer.srh[d][k].Nt, which);
            }
        }
    }
}

} // namespace

void parameterset2_to_1(const CellParameters& device)
{
    CellParameters& cell = parameterset1.cellParas;
    CopyCellParameters(cell, device);
    const UnitConverter conv{true};

    ConvertContact(cell.leftContact, conv);
    ConvertContact(cell.rightContact, conv);

    const int layers = LayersInUse(cell);
    for (int i = 0; i < layers; ++i) {
        LayerParameters& layer = cell.layer[i];
        MakeLayerUniform(layer);
        conv(layer.material.thickness, Thickness());
        UpdateThicknessInProfiles_Layer(layer);
        ConvertMaterial(layer.material, conv);
    }
    for (int i = 0; i < layers; ++i) {
        LayerParameters& layer = cell.layer[i];
        for (int d = 0; d < DefectsInUse(layer); ++d) {
            for (int k = 0; k < LevelsInUse(layer, d); ++k) {
                BulkRecombinationParameters& level = layer.srh[d][k];
                ConvertLevel(level, conv);
                if (level.spatialProfile == 0) {
                    level.Nright = level.Nleft;
                }
            }
        }
        for (MetaStableDefectParameters& t : layer.metadefect) {
            ConvertMetastable(t, conv);
        }
    }

    META_Mode = CheckMETAMode(device);

    for (int i = 0; i < layers - 1; ++i) {
        InterfaceParameters& interface = cell.interface[i];
        for (int d = 0; d < InterfaceDefectsInUse(interface); ++d) {
            ConvertInterfaceDefect(interface.ifdefect[d], conv);
        }
    }

    if (NW.sheet < 0 || NW.sheet >= cell.numberOfLayers) {
        SelectEpsilonForMottSchottky(device, NW);
    }
    if (NW.sheet >= 0 && NW.sheet < MAX_LAYERS) {
        const Profile& eps = cell.layer[NW.sheet].material.eps;
        NW.epsilon = NW.sheetSide == -1 ? eps.left : eps.right;
    }
}

void parameterset1_to_2(CellParameters& device, const InputParameters& set)
{
    CopyCellParameters(device, set.cellParas);
    const UnitConverter conv{false};
    ConvertContact(device.leftContact, conv);
    ConvertContact(device.rightContact, conv);
    const int layers = LayersInUse(device);
    for (int i = 0; i < layers; ++i) {
        LayerParameters1_to_2(device.layer[i]);
    }
    for (int i = 0; i < layers - 1; ++i) {
        InterfaceParameters1_to_2(device.interface[i]);
    }
}

void LayerParameters1_to_2(LayerParameters& layer)
{
    const UnitConverter conv{false};
    conv(layer.material.thickness, Thickness());
    UpdateThicknessInProfiles_Layer(layer);
    ConvertMaterial(layer.material, conv);
    for (int d = 0; d < DefectsInUse(layer); ++d) {
        for (int k = 0; k < LevelsInUse(layer, d); ++k) {
            ConvertLevel(layer.srh[d][k], conv);
        }
    }
    for (MetaStableDefectParameters& t : layer.metadefect) {
        ConvertMetastable(t, conv);
    }
}

void InterfaceParameters1_to_2(InterfaceParameters& interface)
{
    const UnitConverter conv{false};
    for (int d = 0; d < InterfaceDefectsInUse(interface); ++d) {
        ConvertInterfaceDefect(interface.ifdefect[d], conv);
    }
}

void BulkRecombinationParameters1_to_2(BulkRecombinationParameters& level)
{
    ConvertLevel(level, UnitConverter{false});
}

void InterfaceRecombinationParameters1_to_2(InterfaceRecombinationParameters& defect)
{
    ConvertInterfaceDefect(defect, UnitConverter{false});
}

void InitialiseParameterset2(CellParameters& device)
{
    // The scratch set is large; it lives only for this construction.
    auto scratch = std::make_unique<InputParameters>();
    InitialiseInputParameters(*scratch);
    InitialiseCellDefinition(device);
    parameterset1_to_2(device, *scratch);
}

void SelectEpsilonForMottSchottky(const CellParameters& device, NWSettings& settings)
{
    int best = -1;
    int side = 0;
    double smallest = 1e99;
    bool junction = false;
    const int layers = LayersInUse(device);
    for (int i = 0; i <= layers - 2; ++i) {
        const MaterialParameters& a = device.layer[i].material;
        const MaterialParameters& b = device.layer[i + 1].material;
        const double d1 = a.Nd.right - a.Na.right;
        const double d2 = b.Nd.left - b.Na.left;
        if (d1 * d2 < 0.0) {
            junction = true;
        }
        if (!junction) {
            continue;
        }
        const double a1 = std::fabs(a.eps.right * d1);
        const double a2 = std::fabs(b.eps.left * d2);
        if (a1 < smallest || a2 < smallest) {
            if (a1 < a2) {
                best = i;
                side = +1;
                smallest = a1;
            } else {
                best = i + 1;
                side = -1;
                smallest = a2;
            }
        }
    }
    if (best < 0) {
        best = 0;
    }
    if (side == 0) {
        side = +1;
    }
    const MaterialParameters& m = device.layer[best].material;
    double permittivity;
    int dopingType;
    if (side == -1) {
        permittivity = m.eps.left;
        dopingType = m.Nd.left > m.Na.left ? 1 : 0;
    } else {
        permittivity = m.eps.right;
        dopingType = m.Nd.right > m.Na.right ? 1 : 0;
    }
    settings.sheet = best;
    settings.sheetSide = side;
    settings.epsilon = permittivity;
    settings.dopingType = dopingType;
}
