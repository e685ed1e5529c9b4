#include "model/conversion.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "model/quantitylines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

int META_Mode = 0;

namespace {

constexpr int LAW_POINT_TABLE = 13;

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
